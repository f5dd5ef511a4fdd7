#include "platform/backend/x11/x11_output.h"

#include <X11/Xlibint.h>
#include <time.h>

#include <cstddef>
#include <initializer_list>

namespace layer::x11 {

// XFlush always reads the socket too; this lets a caller skip it when there
// is nothing to send.
[[gnu::hot]] bool HasUnsentRequests(Display* dpy) { return dpy->bufptr != dpy->buffer; }

size_t WaitReadBytes() {
  // Xlib's header defines max as a macro, which also keeps std::max out.
  size_t end = offsetof(_XDisplay, qlen) + sizeof(int);
  for (size_t e : {offsetof(_XDisplay, bufptr) + sizeof(char*),
                   offsetof(_XDisplay, buffer) + sizeof(char*)})
    if (e > end) end = e;
  return end;
}

Display* OpenDisplay(const char* name) {
  Display* dpy = XOpenDisplay(name);
  for (int i = 0; i < 3 && !dpy; ++i) {
    const timespec pause{0, 2 * 1000 * 1000};
    nanosleep(&pause, nullptr);
    dpy = XOpenDisplay(name);
  }
  return dpy;
}

}  // namespace layer::x11
