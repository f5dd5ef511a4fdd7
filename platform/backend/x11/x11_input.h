// Input: the keyboard and pointer grabs of saver mode, and X's key, button
// and motion events turned into the layer's input events.
#pragma once

#include <X11/Xlib.h>

#include <bitset>
#include <cstdint>
#include <deque>

#include "platform/backend/backend.h"
#include "platform/backend/x11/x11_connection.h"

namespace layer::x11 {

class InputMethod;
class WindowTable;

struct Grabs {
  bool keyboard = false;
  bool pointer = false;
};

// Grabs the keyboard and the pointer on the root, the pointer showing
// `cursor`. Another client (a menu, a drag) may hold them for a moment, so
// this keeps trying for about a second.
Grabs GrabKeyboardAndPointer(Connection& c, Cursor cursor);

// The pointer events a grab or a saver window asks for.
constexpr long kPointerMask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
constexpr long kInputMask = KeyPressMask | KeyReleaseMask | kPointerMask;
// What tells a window that the keyboard came back to it, and in what state.
constexpr long kFocusMask = FocusChangeMask | KeymapStateMask;

class InputTranslator {
 public:
  // windowPositions: positions are the layer's, from its window rectangles,
  // not the server's (a window manager places managed windows as it likes).
  // ime: where key presses take their text, when it opened.
  InputTranslator(const WindowTable& windows, bool windowPositions, InputMethod& ime)
      : windows_(windows), windowPositions_(windowPositions), ime_(ime) {}

  // The layer's events for a key, button or motion event, appended to out;
  // none for one it has no use for (the wheel, a key without a virtual key
  // or character, the echo of our own warp).
  void Translate(XEvent& e, std::deque<InputEvent>* out);

  // The layer moved the pointer to x,y on the root: the motion it causes is
  // not news.
  void NoteWarp(int x, int y);
  // Where the pointer last was on the root, by the events read so far.
  int rootX() const { return rootX_; }
  int rootY() const { return rootY_; }
  // Where the layer's 0,0 lies on the root, and the root's pixels to a
  // logical one.
  void SetOrigin(int x, int y, int scale) {
    originX_ = x;
    originY_ = y;
    scale_ = scale;
  }

  // The keyboard as it is now (XQueryKeymap's or KeymapNotify's bit per
  // keycode): a release for each key that the layer was told is down and
  // that is up now, its release having gone to another window.
  void ReleaseKeysUp(Display* dpy, const char keys[32], std::deque<InputEvent>* out);

 private:
  void Key(XKeyEvent& e, std::deque<InputEvent>* out);
  bool Button(const XButtonEvent& e, InputEvent* out);
  bool Wheel(const XButtonEvent& e, InputEvent* out);
  bool Motion(const XMotionEvent& e, InputEvent* out);
  bool IsWarpEcho(int x, int y);
  void Position(XWindow w, int ex, int ey, int rx, int ry, InputEvent* out);

  const WindowTable& windows_;
  bool windowPositions_;
  InputMethod& ime_;
  int originX_ = 0, originY_ = 0;
  int scale_ = 1;
  struct Warp {
    int x, y;
    uint32_t at;
  };
  std::deque<Warp> warps_;
  std::bitset<256> down_;  // virtual keys handed out as down
  int16_t lastX_ = 0, lastY_ = 0;
  int rootX_ = 0, rootY_ = 0;
};

}  // namespace layer::x11
