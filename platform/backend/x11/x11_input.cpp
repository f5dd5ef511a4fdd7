#include "platform/backend/x11/x11_input.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <time.h>

#include <algorithm>

#include "platform/backend/x11/x11_charset.h"
#include "platform/backend/x11/x11_ime.h"
#include "platform/backend/x11/x11_keys.h"
#include "platform/backend/x11/x11_scale.h"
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

void InputTranslator::Translate(XEvent& e, std::deque<InputEvent>* out) {
  InputEvent ev;
  switch (e.type) {
    case KeyPress:
    case KeyRelease:
      Key(e.xkey, out);
      return;
    case ButtonPress:
    case ButtonRelease:
      if (Button(e.xbutton, &ev)) out->push_back(ev);
      return;
    case MotionNotify:
      if (Motion(e.xmotion, &ev)) out->push_back(ev);
      return;
    default:
      return;
  }
}

// A press takes its text from the input method where one opened, so that
// dead keys and compose sequences type the character they make; text the
// code page lacks types nothing.
void InputTranslator::Key(XKeyEvent& e, std::deque<InputEvent>* out) {
  const bool press = e.type == KeyPress;
  KeySym ks = 0;
  std::string text;
  bool composed = false;
  if (press && ime_.Lookup(e, &text, &ks)) {
    text = AnsiFromUtf8(text);
    composed = e.keycode == 0;  // the method's own event: the end of a sequence
  } else {
    char buf[8];
    const int n = XLookupString(&e, buf, sizeof buf, &ks, nullptr);
    uint16_t latin = AnsiFromKeysym(ks);
    if (!latin && n == 1) latin = static_cast<uint8_t>(buf[0]);  // control characters
    if ((e.state & ControlMask) && n == 1) latin = static_cast<uint8_t>(buf[0]);
    if (latin) text.assign(1, static_cast<char>(latin));
  }
  uint16_t vk = VirtualKeyFromKeysym(XLookupKeysym(&e, 0));
  if (!vk) vk = VirtualKeyFromKeysym(ks);
  if (!press || vk == VK_DELETE) text.clear();
  if (!vk && text.empty()) return;
  InputEvent ev;
  ev.type = press ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp;
  ev.vk = vk;
  ev.ch = text.empty() ? 0 : static_cast<uint8_t>(text[0]);
  Position(e.window, e.x, e.y, e.x_root, e.y_root, &ev);
  if (vk && !composed) down_[vk & 0xFF] = press;
  out->push_back(ev);
  // A sequence's character has no key of its own to let go, and the rest
  // of a longer text goes as keys of their own.
  for (size_t i = 0; i < text.size(); ++i) {
    if (i > 0) {
      ev.type = InputEvent::Type::KeyDown;
      ev.ch = static_cast<uint8_t>(text[i]);
      ev.vk = VirtualKeyFromKeysym(ev.ch);
      out->push_back(ev);
    }
    if (i > 0 || composed) {
      ev.type = InputEvent::Type::KeyUp;
      ev.ch = 0;
      out->push_back(ev);
    }
  }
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
  rootX_ = rx;
  rootY_ = ry;
  // The layer's pixels are scale_ of the server's on a side.
  rx = ToLogical(rx - originX_, scale_);
  ry = ToLogical(ry - originY_, scale_);
  if (windowPositions_) {
    if (const WindowRecord* r = windows_.ByXid(w)) {
      if (const Window* lw = GetWindowObject(r->hwnd)) {
        rx = lw->rect.left + ToLogical(ex, scale_);
        ry = lw->rect.top + ToLogical(ey, scale_);
      }
    }
  }
  out->x = static_cast<int16_t>(std::clamp(rx, -32768, 32767));
  out->y = static_cast<int16_t>(std::clamp(ry, -32768, 32767));
  // The black over the other monitors is the saver's: the pointer there is
  // over the saver's window, as it would be were the window that wide.
  if (const WindowRecord* s = windows_.Saver()) out->hwnd = s->hwnd;
  lastX_ = out->x;
  lastY_ = out->y;
}

}  // namespace layer::x11
