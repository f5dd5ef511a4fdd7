#include "platform/backend/x11/x11_output.h"

#include <X11/Xlibint.h>

namespace layer::x11 {

// XFlush always reads the socket too; this lets a caller skip it when there
// is nothing to send.
[[gnu::hot]] bool HasUnsentRequests(Display* dpy) { return dpy->bufptr != dpy->buffer; }

}  // namespace layer::x11
