/*
 * Makes an invisible pointer image and asks for the keyboard and pointer grabs. Each try asks once
 * and reports whether it succeeded, without waiting for another client to let go.
 */
#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include "platform/backend/x11/guard_x.h"

namespace layer::guard {

// Made with core requests: Xlib's cursor calls load the cursor-theme
// library first.
Cursor MakeBlankCursor(Display* dpy, ::Window root) {
  xcb_connection_t* c = XGetXCBConnection(dpy);
  const xcb_pixmap_t pm = xcb_generate_id(c);
  xcb_create_pixmap(c, 1, pm, static_cast<xcb_drawable_t>(root), 1, 1);
  const xcb_gcontext_t gc = xcb_generate_id(c);
  const uint32_t zero = 0;
  xcb_create_gc(c, gc, pm, XCB_GC_FOREGROUND, &zero);
  const xcb_rectangle_t all{0, 0, 1, 1};
  // A new pixmap's contents are undefined, so its one pixel is cleared first.
  xcb_poly_fill_rectangle(c, pm, gc, 1, &all);
  xcb_free_gc(c, gc);
  const xcb_cursor_t cursor = xcb_generate_id(c);
  // The same pixmap serves as image and mask. A zero mask bit shows nothing, so the colours do not
  // matter.
  xcb_create_cursor(c, cursor, pm, pm, 0, 0, 0, 0, 0, 0, 0, 0);
  xcb_free_pixmap(c, pm);
  return cursor;
}

bool TryGrabKeyboard(Display* dpy, ::Window root) {
  return XGrabKeyboard(dpy, root, False, GrabModeAsync, GrabModeAsync, CurrentTime) ==
         GrabSuccess;
}

bool TryGrabPointer(Display* dpy, ::Window root, Cursor cursor) {
  const unsigned mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
  return XGrabPointer(dpy, root, False, mask, GrabModeAsync, GrabModeAsync, None, cursor,
                      CurrentTime) == GrabSuccess;
}

}  // namespace layer::guard
