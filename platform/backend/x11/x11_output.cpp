/*
 * Connects to the X server, making up to four attempts with two milliseconds between them.
 */
#include "platform/backend/x11/x11_output.h"

#include <time.h>

namespace layer::x11 {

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
