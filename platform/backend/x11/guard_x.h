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

// guard_overlay.cpp: the Composite overlay, which stands above every
// normal window and which no client can redirect; 0 where the server has
// no Composite 0.3.
::Window TakeOverlay(Display* dpy, ::Window root);
// Whether a compositing manager draws the root's windows. It draws its
// own picture over whatever the overlay holds, so the cover then stays a
// window of the root, which the manager shows on top and which its own
// redirect keeps every other client from redirecting.
bool Composited(Display* dpy, ::Window root);
// Selects news of the compositing manager's coming and going (its
// selection's owner); the XFixes event number, or -1.
int WatchCompositor(Display* dpy);

// guard_shape.cpp: ShapeNotify for w, and its event number (-1 without the
// SHAPE extension).
int ShapeEventBase(Display* dpy);
void WatchShape(Display* dpy, ::Window w);
// A shape event another client caused: the window's shape of that kind is
// set back to its own rectangle. keepInput leaves the input shape alone (a
// compositing manager empties the overlay's, so that clicks pass it).
void UndoShape(Display* dpy, const XEvent& e, ::Window w, bool keepInput);

// guard_cover.cpp: the desktop copy and the covering window.
struct Cover {
  Display* dpy = nullptr;
  ::Window root = 0;
  ::Window overlay = 0;  // where the server has one, else 0
  bool inOverlay = false;  // the cover's parent: the overlay, else the root
  ::Window window = 0;
  Pixmap desktop = 0;
  int width = 0, height = 0;
  bool mapped = false;
  bool shape = false;      // watch the cover's and the overlay's shapes
  // The first frame: the screen's own pixels rather than black.
  bool clearless = false;

  // The root as it shows now, into a pixmap of its size.
  void CopyDesktop();
  // A new override-redirect window over the whole root, inside the
  // overlay where there is one, mapped and raised: Create, then Show.
  void Make();
  // The window made, not yet mapped.
  void Create();
  // Mapped and raised, over the whole root.
  void Show();
  // Asks the root's size, then Place().
  void Fit();
  // The overlay and the cover mapped, at 0,0 and the root's size, each on
  // top of its siblings. A request that changes nothing sends no event, so
  // every event may call it.
  void Place();
  void Raise();
  // Into the overlay, or onto the root while a compositing manager runs.
  void Choose();
  // What the cover is a child of.
  ::Window Parent() const { return inOverlay ? overlay : root; }
};

}  // namespace layer::guard
