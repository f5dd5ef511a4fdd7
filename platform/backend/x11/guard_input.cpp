/*
 * Translates between X events and the fixed-size records of the guard channel. RecordFor turns
 * input into a record, and EventForRecord builds an event from one for the window its caller
 * names. Both return false for kinds they do not carry and then leave the output untouched.
 */
#include <X11/Xutil.h>

#include <algorithm>

#include "platform/backend/x11/guard_x.h"

namespace layer::guard {

namespace {

// Saturates instead of wrapping: 40000 becomes 32767, not a negative position.
int16_t Clamp16(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

}  // namespace

// The saver turns keys into characters itself; the guardian only names the
// key symbol the server's map gives in that state.
bool RecordFor(XEvent& e, Record* out) {
  Record r;
  switch (e.type) {
    case KeyPress:
    case KeyRelease: {
      r.kind = e.type == KeyPress ? Kind::KeyDown : Kind::KeyUp;
      char buf[8];
      KeySym ks = NoSymbol;
      // Called for the key symbol alone; the text in buf is dropped.
      XLookupString(&e.xkey, buf, sizeof buf, &ks, nullptr);
      r.keycode = e.xkey.keycode;
      r.keysym = static_cast<uint32_t>(ks);
      r.state = static_cast<uint16_t>(e.xkey.state);
      r.x = Clamp16(e.xkey.x_root);
      r.y = Clamp16(e.xkey.y_root);
      r.time = static_cast<uint32_t>(e.xkey.time);
      break;
    }
    case ButtonPress:
    case ButtonRelease:
      r.kind = e.type == ButtonPress ? Kind::ButtonDown : Kind::ButtonUp;
      // A button number of 300 becomes 255, where a bare cast would make it 44.
      r.button = static_cast<uint8_t>(std::min(e.xbutton.button, 255u));
      r.state = static_cast<uint16_t>(e.xbutton.state);
      r.x = Clamp16(e.xbutton.x_root);
      r.y = Clamp16(e.xbutton.y_root);
      r.time = static_cast<uint32_t>(e.xbutton.time);
      break;
    case MotionNotify:
      r.kind = Kind::Move;
      r.state = static_cast<uint16_t>(e.xmotion.state);
      r.x = Clamp16(e.xmotion.x_root);
      r.y = Clamp16(e.xmotion.y_root);
      r.time = static_cast<uint32_t>(e.xmotion.time);
      break;
    default:
      return false;
  }
  *out = r;
  return true;
}

bool EventForRecord(Display* dpy, ::Window window, const Record& r, XEvent* out) {
  // Zeroed, so fields that a record has no value for, such as the subwindow, read as none.
  XEvent e{};
  switch (r.kind) {
    case Kind::KeyDown:
    case Kind::KeyUp:
      e.type = r.kind == Kind::KeyDown ? KeyPress : KeyRelease;
      e.xkey.keycode = r.keycode;
      e.xkey.state = r.state;
      break;
    case Kind::ButtonDown:
    case Kind::ButtonUp:
      e.type = r.kind == Kind::ButtonDown ? ButtonPress : ButtonRelease;
      e.xbutton.button = r.button;
      e.xbutton.state = r.state;
      break;
    case Kind::Move:
      e.type = MotionNotify;
      e.xmotion.state = r.state;
      break;
    // Resize and the saver's own messages have no input event to become.
    default:
      return false;
  }
  // Key, button and motion events share the layout up to the state.
  e.xkey.display = dpy;
  e.xkey.window = window;
  e.xkey.root = DefaultRootWindow(dpy);
  e.xkey.time = r.time;
  // Window and root positions are set alike, which fits a window at the root's origin, where the
  // cover is put.
  e.xkey.x = e.xkey.x_root = r.x;
  e.xkey.y = e.xkey.y_root = r.y;
  e.xkey.same_screen = True;
  *out = e;
  return true;
}

}  // namespace layer::guard
