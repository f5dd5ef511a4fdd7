/*
 * Keeps a copy of the desktop and the window that hides it. CopyDesktop has to run before Make's
 * window shows, or the copy would hold the cover itself. Fit and Raise then work on the window
 * Make left behind.
 */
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
  const int screen = DefaultScreen(dpy);
  XSetWindowAttributes a{};
  // Black where no window of the saver shows: between two savers, and on
  // new screen area before the saver hears of it.
  a.background_pixel = BlackPixel(dpy, screen);
  // Keeps the window manager from intercepting the mapping or placing the window.
  a.override_redirect = True;
  a.event_mask = StructureNotifyMask | VisibilityChangeMask | KeyPressMask | KeyReleaseMask;
  window = XCreateWindow(dpy, root, 0, 0, static_cast<unsigned>(width),
                         static_cast<unsigned>(height), 0, CopyFromParent, InputOutput,
                         CopyFromParent, CWBackPixel | CWOverrideRedirect | CWEventMask, &a);
  // The map call is only a request; StructureNotifyMask brings the event that confirms it.
  mapped = false;
  XMapRaised(dpy, window);
}

void Cover::Fit() {
  ::Window r;
  int x, y;
  unsigned w, h, border, depth;
  // If the query fails, the last known size is used.
  if (XGetGeometry(dpy, root, &r, &x, &y, &w, &h, &border, &depth)) {
    width = static_cast<int>(w);
    height = static_cast<int>(h);
  }
  XMoveResizeWindow(dpy, window, 0, 0, static_cast<unsigned>(width),
                    static_cast<unsigned>(height));
  XMapRaised(dpy, window);
}

void Cover::Raise() { XRaiseWindow(dpy, window); }

}  // namespace layer::guard
