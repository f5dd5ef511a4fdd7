// The guardian's pieces that speak Xlib, one concern a file.
#pragma once

#include <X11/Xlib.h>

#include "platform/backend/guard_channel.h"

namespace layer::guard {

// guard_xwayland.cpp: the XWAYLAND extension, else RandR outputs named
// XWAYLAND<n>, else input devices named xwayland-pointer/-keyboard.
bool IsXWayland(Display* dpy);

// guard_grab.cpp: one try each; both grab on the root, so no window of
// ours that another client unmaps can break them.
Cursor MakeBlankCursor(Display* dpy, ::Window root);
bool TryGrabKeyboard(Display* dpy, ::Window root);
bool TryGrabPointer(Display* dpy, ::Window root, Cursor cursor);

// guard_input.cpp: the record of a key, button or motion event; false for
// any other event.
bool RecordFor(XEvent& e, Record* out);

// The event a record stands for, on dpy, as if it had come to window: the
// saver's own event handling then takes it as it takes the server's. False
// for records that are no input event (Resize).
bool EventForRecord(Display* dpy, ::Window window, const Record& r, XEvent* out);

// guard_cover.cpp: the desktop copy and the covering window.
struct Cover {
  Display* dpy = nullptr;
  ::Window root = 0;
  ::Window window = 0;
  Pixmap desktop = 0;
  int width = 0, height = 0;
  bool mapped = false;

  // The root as it shows now, into a pixmap of its size.
  void CopyDesktop();
  // A new override-redirect window over the whole root, mapped and raised.
  void Make();
  // Back to the root's size at 0,0, as a child of the root, on top.
  void Fit();
  void Raise();
};

}  // namespace layer::guard
