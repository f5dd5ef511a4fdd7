// Whether Xlib holds requests it has not sent yet. Apart from the rest of the
// backend, since Xlib's internal header clashes with the layer's types.
#pragma once

#include <X11/Xlib.h>

namespace layer::x11 {

bool HasUnsentRequests(Display* dpy);

}  // namespace layer::x11
