/*
 * Chooses the X window to draw in and records its visual, depth and size. Set makes a plain
 * window, takes the id it is given, or falls back to the virtual root, then reads the attributes
 * under an error trap. Only a window that answers gets its events selected.
 */
#include "platform/backend/x11/x11_target.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>

namespace layer::x11 {

namespace {

// The root's child that window managers with a virtual root mark as such.
XWindow VirtualRoot(Connection& c) {
  XWindow rootRet, parent, *kids = nullptr;
  unsigned n = 0;
  XWindow found = c.root();
  // A failed query, like a search that finds nothing, leaves the real root as the answer.
  if (!XQueryTree(c.dpy(), c.root(), &rootRet, &parent, &kids, &n)) return found;
  for (unsigned i = 0; i < n && found == c.root(); ++i) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(c.dpy(), kids[i], c.atoms().vroot, 0, 1, False, XA_WINDOW, &type,
                           &format, &count, &after, &data) == Success &&
        data) {
      // Xlib hands format 32 data back as an array of longs, which is why one item can be read as
      // an XWindow.
      if (type == XA_WINDOW && format == 32 && count == 1)
        found = *reinterpret_cast<XWindow*>(data);
      XFree(data);
    }
  }
  if (kids) XFree(kids);
  return found;
}

XWindow OwnWindow(Connection& c) {
  const int w = std::min(c.RootWidth(), 800), h = std::min(c.RootHeight(), 600);
  XSetWindowAttributes a{};
  a.background_pixel = BlackPixel(c.dpy(), c.screen());
  a.event_mask = StructureNotifyMask | ExposureMask;  // from its first showing on
  XWindow xid = XCreateWindow(c.dpy(), c.root(), 0, 0, w, h, 0, CopyFromParent, InputOutput,
                              CopyFromParent, CWBackPixel | CWEventMask, &a);
  XStoreName(c.dpy(), xid, "Fretmoor");
  XClassHint cls{const_cast<char*>("fretmoor"), const_cast<char*>("Fretmoor")};
  XSetClassHint(c.dpy(), xid, &cls);
  Atom del = c.atoms().wmDelete;
  XSetWMProtocols(c.dpy(), xid, &del, 1);
  XMapWindow(c.dpy(), xid);
  return xid;
}

}  // namespace

bool Target::Set(Connection& c, unsigned long id, bool ownWindow, std::string* error) {
  xid = ownWindow ? OwnWindow(c) : id ? id : VirtualRoot(c);
  XWindowAttributes at;
  // The trap is set before the query because an id from outside may name no window, and Xlib's
  // default error handler would end the process.
  ErrorTrap trap(c.dpy());
  if (!XGetWindowAttributes(c.dpy(), xid, &at) || trap.Failed()) {
    char buf[64];
    snprintf(buf, sizeof buf, "no such window 0x%lx", xid);
    *error = buf;
    return false;
  }
  visual = at.visual;
  depth = at.depth;
  // A width of 0 becomes 1, so later sizes are positive.
  width = std::clamp(at.width, 1, 32767);
  height = std::clamp(at.height, 1, 32767);
  // Only structure and exposure: someone else may own its input. The root
  // is never exposed to us; our own drawing covers it.
  long mask = StructureNotifyMask;
  if (xid != c.root()) mask |= ExposureMask;
  XSelectInput(c.dpy(), xid, mask);
  return true;
}

}  // namespace layer::x11
