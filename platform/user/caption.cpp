// The caption of a top-level window, as the platform's window manager
// handles it: dragging it moves the window, and a double click on the
// system-menu box sends the window's Close command. Where the display's own
// window manager can move windows, it does the dragging.
#include <cstdlib>

#include "platform/backend/backend.h"
#include "platform/internal/look.h"
#include "platform/internal/window.h"
#include "platform/user/user_private.h"

namespace layer::user {
namespace {

enum class Part : uint8_t { None, Bar, MenuBox };

// Where on w's caption the pointer is, in screen coordinates.
Part PartAt(const Window& w, int16_t x, int16_t y) {
  if ((w.style & WS_CAPTION) != WS_CAPTION) return Part::None;
  const NonClientInsets in = InsetsFor(w.style, w.exStyle);
  const int16_t frame = in.left;
  const int16_t top = static_cast<int16_t>(w.rect.top + frame);
  const int16_t bottom = static_cast<int16_t>(w.rect.top + in.top - 1);  // above the line
  if (y < top || y >= bottom || x < w.rect.left + frame || x >= w.rect.right - frame)
    return Part::None;
  const int16_t box = static_cast<int16_t>(bottom - top);  // the box is square
  if ((w.style & WS_SYSMENU) && x < w.rect.left + frame + box) return Part::MenuBox;
  return Part::Bar;
}

// Two presses on the same box, soon and close by.
bool SecondClick(HWND wnd) {
  State& s = S();
  LastClick& last = s.lastMenuBoxClick;
  const uint32_t now = Now();
  const bool dbl = last.wnd == wnd && now - last.time <= kDoubleClickMs &&
                   std::abs(last.x - s.ptX) <= kDoubleClickSlop &&
                   std::abs(last.y - s.ptY) <= kDoubleClickSlop;
  last = dbl ? LastClick{} : LastClick{wnd, 0, now, s.ptX, s.ptY};
  return dbl;
}

}  // namespace

bool CaptionPress(HWND top, uint8_t button) {
  State& s = S();
  Window* w = W(top);
  if (!w || button != 0) return false;
  switch (PartAt(*w, s.ptX, s.ptY)) {
    case Part::None:
      return false;
    case Part::MenuBox:
      if (SecondClick(top)) PostMessage(top, WM_SYSCOMMAND, SC_CLOSE, 0);
      return true;
    case Part::Bar:
      break;
  }
  Backend* b = CurrentBackend();
  if (b && b->MoveWindowByDisplay(top, s.ptX, s.ptY)) return true;
  s.drag = CaptionDrag{top, static_cast<int16_t>(s.ptX - w->rect.left),
                       static_cast<int16_t>(s.ptY - w->rect.top)};
  return true;
}

bool CaptionDragging() {
  State& s = S();
  if (s.drag.wnd && !Alive(s.drag.wnd)) s.drag = CaptionDrag{};
  return s.drag.wnd != 0;
}

void CaptionDragInput(const InputEvent& ev) {
  State& s = S();
  const CaptionDrag d = s.drag;
  if (ev.type == InputEvent::Type::ButtonUp && ev.button == 0) s.drag = CaptionDrag{};
  Window* w = W(d.wnd);
  if (!w || ev.type == InputEvent::Type::ButtonDown) return;
  const int16_t x = static_cast<int16_t>(s.ptX - d.dx), y = static_cast<int16_t>(s.ptY - d.dy);
  if (x == w->rect.left && y == w->rect.top) return;
  MoveWindow(d.wnd, x, y, static_cast<int16_t>(w->rect.right - w->rect.left),
             static_cast<int16_t>(w->rect.bottom - w->rect.top), TRUE);
}

}  // namespace layer::user
