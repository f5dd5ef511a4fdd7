#include "platform/backend/x11/guard_x.h"

namespace layer::guard {

void Cover::CopyDesktop() {
  if (desktop) XFreePixmap(dpy, desktop);
  const int screen = DefaultScreen(dpy);
  desktop = XCreatePixmap(dpy, root, static_cast<unsigned>(width),
                          static_cast<unsigned>(height),
                          static_cast<unsigned>(DefaultDepth(dpy, screen)));
  // Without IncludeInferiors the copy would leave out the windows lying on the root.
  XGCValues v{};
  v.subwindow_mode = IncludeInferiors;
  v.graphics_exposures = False;
  GC gc = XCreateGC(dpy, desktop, GCSubwindowMode | GCGraphicsExposures, &v);
  XCopyArea(dpy, root, desktop, gc, 0, 0, static_cast<unsigned>(width),
            static_cast<unsigned>(height), 0, 0);
  XFreeGC(dpy, gc);
}

void Cover::Make() {
  Create();
  Show();
}

void Cover::Create() {
  const int screen = DefaultScreen(dpy);
  // Taken anew each time: another client may have destroyed the last one.
  overlay = TakeOverlay(dpy, root);
  if (overlay) {
    XSelectInput(dpy, overlay, StructureNotifyMask | SubstructureNotifyMask);
    if (shape) WatchShape(dpy, overlay);
  }
  XSetWindowAttributes a{};
  unsigned long mask = CWOverrideRedirect | CWEventMask;
  // Black where no window of the saver shows: between two savers, and on
  // new screen area before the saver hears of it. With "Clear" off the
  // first frame keeps the screen's pixels, as the saver itself does until
  // its first tick puts the desktop copy over them.
  if (clearless) {
    a.background_pixmap = None;
    mask |= CWBackPixmap;
  } else {
    a.background_pixel = BlackPixel(dpy, screen);
    mask |= CWBackPixel;
  }
  a.override_redirect = True;
  a.event_mask = StructureNotifyMask | VisibilityChangeMask | KeyPressMask | KeyReleaseMask;
  // The place is chosen before the cover exists: the look for a manager's
  // redirect then has no screen-sized window of ours to copy and paint.
  inOverlay = overlay && !Composited(dpy, root);
  window = XCreateWindow(dpy, Parent(), 0, 0, static_cast<unsigned>(width),
                         static_cast<unsigned>(height), 0, CopyFromParent, InputOutput,
                         CopyFromParent, mask, &a);
  if (shape) WatchShape(dpy, window);
  mapped = false;
}

void Cover::Show() {
  Place();
  if (clearless) {
    // Only the first frame: what shows through later is black.
    XSetWindowBackground(dpy, window, BlackPixel(dpy, DefaultScreen(dpy)));
    clearless = false;
  }
}

void Cover::Choose() {
  const bool want = overlay && !Composited(dpy, root);
  if (want == inOverlay) return;
  inOverlay = want;
  XReparentWindow(dpy, window, Parent(), 0, 0);
  Place();
}

void Cover::Fit() {
  ::Window r;
  int x, y;
  unsigned w, h, border, depth;
  if (XGetGeometry(dpy, root, &r, &x, &y, &w, &h, &border, &depth)) {
    width = static_cast<int>(w);
    height = static_cast<int>(h);
  }
  Place();
}

void Cover::Place() {
  const unsigned w = static_cast<unsigned>(width), h = static_cast<unsigned>(height);
  if (overlay) {
    XMoveResizeWindow(dpy, overlay, 0, 0, w, h);
    XMapRaised(dpy, overlay);
  }
  XMoveResizeWindow(dpy, window, 0, 0, w, h);
  XMapRaised(dpy, window);
}

void Cover::Raise() {
  if (overlay) XRaiseWindow(dpy, overlay);
  XRaiseWindow(dpy, window);
}

}  // namespace layer::guard
