// Start and end of the window manager's own state.
#include "platform/backend/backend.h"
#include "platform/internal/gdi.h"
#include "platform/internal/init.h"
#include "platform/internal/window.h"
#include "platform/user/user_private.h"

namespace layer {

void InitUser() {
  user::ResetState();
  user::State& s = user::S();
  if (Backend* b = CurrentBackend()) {
    // The pointer starts in the middle of the screen.
    s.ptX = static_cast<int16_t>(b->ScreenWidth() / 2);
    s.ptY = static_cast<int16_t>(b->ScreenHeight() / 2);
  }
}

void ShutdownUser() {
  // Windows go without messages: the code behind their procedures may
  // already be shut down, and a test that failed half-way may have left a
  // modal loop unfinished.
  user::State& s = user::S();
  Backend* b = CurrentBackend();
  for (const user::LiveDC& d : s.dcs) FreeWindowDC(d.dc);
  s.dcs.clear();
  std::vector<HWND> all = s.windows;
  for (HWND h : all) {
    Window* w = user::W(h);
    if (!w) continue;
    if (w->sysMenu) user::FreeMenu(w->sysMenu);
    if (!w->parent && b) b->WindowDestroyed(h);
    FreeHandle(h, Kind::Window);
  }
  if (s.arrow) FreeHandle(s.arrow, Kind::Cursor);
  if (!s.pointerShown && b) b->SetPointerVisible(true);
  user::ResetState();
}

}  // namespace layer
