#include "platform/backend/x11/x11_input.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <time.h>

#include <algorithm>

#include "platform/backend/x11/x11_keys.h"
#include "platform/backend/x11/x11_wait.h"
#include "platform/backend/x11/x11_windows.h"
#include "platform/internal/window.h"

namespace layer::x11 {

Grabs GrabKeyboardAndPointer(Connection& c, Cursor cursor) {
  Grabs g;
  for (int i = 0; i < 20 && !(g.keyboard && g.pointer); ++i) {
    if (i) {
      timespec pause{0, 50 * 1000 * 1000};
      while (nanosleep(&pause, &pause) != 0) {
      }
    }
    if (!g.keyboard)
      g.keyboard = XGrabKeyboard(c.dpy(), c.root(), False, GrabModeAsync, GrabModeAsync,
                                 CurrentTime) == GrabSuccess;
    if (!g.pointer)
      g.pointer = XGrabPointer(c.dpy(), c.root(), False, kPointerMask, GrabModeAsync,
                               GrabModeAsync, None, cursor, CurrentTime) == GrabSuccess;
  }
  return g;
}

bool InputTranslator::Translate(XEvent& e, InputEvent* out) {
  switch (e.type) {
    case KeyPress:
    case KeyRelease:
      return Key(e.xkey, out);
    case ButtonPress:
    case ButtonRelease:
      return Button(e.xbutton, out);
    case MotionNotify:
      return Motion(e.xmotion, out);
    default:
      return false;
  }
}

bool InputTranslator::Key(XKeyEvent& e, InputEvent* out) {
  char buf[8];
  KeySym ks = 0;
  const int n = XLookupString(&e, buf, sizeof buf, &ks, nullptr);
  uint16_t vk = VirtualKeyFromKeysym(XLookupKeysym(&e, 0));
  if (!vk) vk = VirtualKeyFromKeysym(ks);
  uint16_t ch = 0;
  if (e.type == KeyPress && vk != VK_DELETE) {
    ch = AnsiFromKeysym(ks);
    if (!ch && n == 1) ch = static_cast<uint8_t>(buf[0]);  // control characters
    if ((e.state & ControlMask) && n == 1) ch = static_cast<uint8_t>(buf[0]);
  }
  if (!vk && !ch) return false;
  if (vk) down_[vk & 0xFF] = e.type == KeyPress;
  *out = InputEvent{};
  out->type = e.type == KeyPress ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp;
  out->vk = vk;
  out->ch = ch;
  Position(e.window, e.x, e.y, e.x_root, e.y_root, out);
  return true;
}

bool InputTranslator::Button(const XButtonEvent& e, InputEvent* out) {
  static const int kMap[4] = {-1, 0, 2, 1};  // X buttons 1 2 3: left middle right
  if (e.button == Button4 || e.button == Button5) return Wheel(e, out);
  if (e.button < 1 || e.button > 3) return false;  // sideways wheel and extras
  *out = InputEvent{};
  out->type = e.type == ButtonPress ? InputEvent::Type::ButtonDown : InputEvent::Type::ButtonUp;
  out->button = static_cast<uint8_t>(kMap[e.button]);
  Position(e.window, e.x, e.y, e.x_root, e.y_root, out);
  return true;
}

// X turns the wheel into presses of buttons 4 (away from the user) and 5,
// each with its release; a notch is the press.
bool InputTranslator::Wheel(const XButtonEvent& e, InputEvent* out) {
  if (e.type != ButtonPress) return false;
  *out = InputEvent{};
  out->type = InputEvent::Type::Wheel;
  out->delta = e.button == Button4 ? WHEEL_DELTA : -WHEEL_DELTA;
  Position(e.window, e.x, e.y, e.x_root, e.y_root, out);
  return true;
}

bool InputTranslator::Motion(const XMotionEvent& e, InputEvent* out) {
  if (IsWarpEcho(e.x_root, e.y_root)) return false;
  *out = InputEvent{};
  out->type = InputEvent::Type::MouseMove;
  Position(e.window, e.x, e.y, e.x_root, e.y_root, out);
  return true;
}

void InputTranslator::NoteWarp(int x, int y) {
  warps_.push_back({x, y, MonotonicMs()});
  if (warps_.size() > 8) warps_.pop_front();
}

// The layer queued its own move for a warp; the server's report of it is
// dropped, with every older warp's that never came.
bool InputTranslator::IsWarpEcho(int x, int y) {
  const uint32_t now = MonotonicMs();
  while (!warps_.empty() && now - warps_.front().at > 1000) warps_.pop_front();
  for (size_t i = 0; i < warps_.size(); ++i) {
    if (warps_[i].x == x && warps_[i].y == y) {
      warps_.erase(warps_.begin(), warps_.begin() + static_cast<long>(i) + 1);
      return true;
    }
  }
  return false;
}

// A key held when the focus went elsewhere (Alt, after Alt+Tab) is
// released there: without this the layer would take every later key as an
// Alt combination until Alt was pressed again.
void InputTranslator::ReleaseKeysUp(Display* dpy, const char keys[32],
                                    std::deque<InputEvent>* out) {
  if (down_.none()) return;
  std::bitset<256> held;
  for (int kc = 8; kc < 256; ++kc) {
    if (!(keys[kc / 8] & (1 << (kc % 8)))) continue;
    if (uint16_t vk = VirtualKeyFromKeysym(XkbKeycodeToKeysym(dpy, static_cast<KeyCode>(kc), 0, 0)))
      held[vk & 0xFF] = true;
  }
  for (int vk = 0; vk < 256; ++vk) {
    if (!down_[vk] || held[vk]) continue;
    down_[vk] = false;
    InputEvent ev;
    ev.type = InputEvent::Type::KeyUp;
    ev.vk = static_cast<uint16_t>(vk);
    ev.x = lastX_;
    ev.y = lastY_;
    out->push_back(ev);
  }
}

void InputTranslator::Position(XWindow w, int ex, int ey, int rx, int ry, InputEvent* out) {
  rx -= originX_;
  ry -= originY_;
  if (windowPositions_) {
    if (const WindowRecord* r = windows_.ByXid(w)) {
      if (const Window* lw = GetWindowObject(r->hwnd)) {
        rx = lw->rect.left + ex;
        ry = lw->rect.top + ey;
      }
    }
  }
  out->x = static_cast<int16_t>(std::clamp(rx, -32768, 32767));
  out->y = static_cast<int16_t>(std::clamp(ry, -32768, 32767));
  lastX_ = out->x;
  lastY_ = out->y;
}

}  // namespace layer::x11
