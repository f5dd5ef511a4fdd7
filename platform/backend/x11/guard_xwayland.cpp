/*
 * Tells an Xwayland server from a real X server; a helper whose extension is missing answers
 * false, so the next test gets its turn, and a server that passes none counts as real.
 */
#include <X11/extensions/XInput.h>
#include <X11/extensions/Xrandr.h>

#include <cstring>

#include "platform/backend/x11/guard_x.h"

namespace layer::guard {

namespace {

bool HasXWaylandOutput(Display* dpy) {
  int ev, err;
  if (!XRRQueryExtension(dpy, &ev, &err)) return false;
  // The Current call returns what the server already knows, without a slow probe of the hardware.
  XRRScreenResources* res = XRRGetScreenResourcesCurrent(dpy, DefaultRootWindow(dpy));
  if (!res) return false;
  bool found = false;
  for (int i = 0; i < res->noutput && !found; ++i) {
    XRROutputInfo* info = XRRGetOutputInfo(dpy, res, res->outputs[i]);
    if (!info) continue;
    // Only the first 8 characters count, so XWAYLAND0 and XWAYLAND12 both match. The name belongs
    // to info and must be compared before the free.
    found = info->name && std::strncmp(info->name, "XWAYLAND", 8) == 0;
    XRRFreeOutputInfo(info);
  }
  XRRFreeScreenResources(res);
  return found;
}

bool HasXWaylandDevice(Display* dpy) {
  int op, ev, err;
  if (!XQueryExtension(dpy, "XInputExtension", &op, &ev, &err)) return false;
  int n = 0;
  XDeviceInfo* devices = XListInputDevices(dpy, &n);
  if (!devices) return false;
  bool found = false;
  for (int i = 0; i < n && !found; ++i) {
    const char* name = devices[i].name;
    // The whole name, or the name and a colon with anything after it: "xwayland-pointer:13"
    // matches, "xwayland-pointers" does not.
    found = name && (std::strcmp(name, "xwayland-pointer") == 0 ||
                     std::strcmp(name, "xwayland-keyboard") == 0 ||
                     std::strncmp(name, "xwayland-pointer:", 17) == 0 ||
                     std::strncmp(name, "xwayland-keyboard:", 18) == 0);
  }
  XFreeDeviceList(devices);
  return found;
}

}  // namespace

// Only the server is asked: an X server started inside a Wayland desktop
// inherits WAYLAND_DISPLAY and is still a real one.
bool IsXWayland(Display* dpy) {
  int op, ev, err;
  if (XQueryExtension(dpy, "XWAYLAND", &op, &ev, &err)) return true;
  return HasXWaylandOutput(dpy) || HasXWaylandDevice(dpy);
}

}  // namespace layer::guard
