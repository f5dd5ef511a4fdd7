// System menus and system metrics.
#include "platform/backend/backend.h"
#include "platform/internal/window.h"
#include "platform/user/user_private.h"

namespace layer::user {
namespace {

constexpr DWORD kMinimizeBox = 0x00020000;  // the top-level meaning of WS_GROUP
constexpr DWORD kMaximizeBox = 0x00010000;  // and of WS_TABSTOP

// The standard system menu, greyed where the window's style has no use for
// the command: a window that is neither minimized nor maximized cannot be
// restored.
HMENU NewSystemMenu(DWORD style) {
  auto m = std::make_unique<Menu>();
  auto add = [&m](UINT id, UINT state, const char* text) {
    m->items.push_back(MenuItem{id, state, text});
  };
  UINT grey = MF_GRAYED | MF_DISABLED;
  add(SC_RESTORE, grey, "&Restore");
  add(SC_MOVE, MF_ENABLED, "&Move");
  add(SC_SIZE, (style & WS_THICKFRAME) ? MF_ENABLED : grey, "&Size");
  add(SC_MINIMIZE, (style & kMinimizeBox) ? MF_ENABLED : grey, "Mi&nimize");
  add(SC_MAXIMIZE, (style & kMaximizeBox) ? MF_ENABLED : grey, "Ma&ximize");
  add(0, kMfSeparator, "");
  add(SC_CLOSE, MF_ENABLED, "&Close\tAlt+F4");
  add(0, kMfSeparator, "");
  add(SC_TASKLIST, MF_ENABLED, "S&witch To...\tCtrl+Esc");
  return NewHandle(Kind::Menu, std::move(m));
}

MenuItem* FindItem(HMENU menu, UINT id, UINT flags) {
  Menu* m = Lookup<Menu>(menu, Kind::Menu);
  if (!m) return nullptr;
  if (flags & MF_BYPOSITION) return id < m->items.size() ? &m->items[id] : nullptr;
  for (MenuItem& it : m->items) {
    if (!(it.state & kMfSeparator) && it.id == id) return &it;
  }
  return nullptr;
}

}  // namespace

void FreeMenu(HMENU menu) { FreeHandle(menu, Kind::Menu); }

}  // namespace layer::user

using namespace layer;
using namespace layer::user;

HMENU GetSystemMenu(HWND wnd, BOOL revert) {
  Window* w = W(wnd);
  if (!w) return 0;
  if (revert) {
    // Back to the standard menu: the private copy goes away.
    if (w->sysMenu) FreeMenu(w->sysMenu);
    w->sysMenu = 0;
    return 0;
  }
  if (!Lookup<Menu>(w->sysMenu, Kind::Menu)) w->sysMenu = NewSystemMenu(w->style);
  return w->sysMenu;
}

int16_t EnableMenuItem(HMENU menu, UINT id, UINT flags) {
  MenuItem* it = FindItem(menu, id, flags);
  if (!it) return -1;
  UINT mask = MF_GRAYED | MF_DISABLED;
  int16_t prev = static_cast<int16_t>(it->state & mask);
  it->state = static_cast<UINT>((it->state & ~mask) | (flags & mask));
  return prev;
}

UINT GetMenuState(HMENU menu, UINT id, UINT flags) {
  MenuItem* it = FindItem(menu, id, flags);
  return it ? it->state : static_cast<UINT>(0xFFFF);
}

int16_t GetSystemMetrics(int16_t index) {
  Backend* b = CurrentBackend();
  switch (index) {
    case SM_CXSCREEN:
      return b ? b->ScreenWidth() : 0;
    case SM_CYSCREEN:
      return b ? b->ScreenHeight() : 0;
    case SM_CYCAPTION:
      return 20;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return 4;
    case SM_CXICON:
    case SM_CYICON:
      return 32;
    case SM_PENWINDOWS:
      return 0;  // no pen extension
    default:
      return 0;
  }
}
