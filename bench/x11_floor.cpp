// The floor of an X11 lock: a full-screen override-redirect black window,
// mapped on top, and the keyboard held. Nothing a locker needs less can
// cover and hold the screen, so its start and memory are the floor the
// bench sets the lockers against. Runs until killed.
#include <X11/Xlib.h>
#include <poll.h>
#include <time.h>

int main() {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return 1;
  const int scr = DefaultScreen(dpy);
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.background_pixel = BlackPixel(dpy, scr);
  const Window w = XCreateWindow(dpy, RootWindow(dpy, scr), 0, 0, DisplayWidth(dpy, scr),
                                 DisplayHeight(dpy, scr), 0, CopyFromParent, InputOutput,
                                 CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
  XMapRaised(dpy, w);
  // A grab fails while another client holds the keyboard: ask again, as a
  // locker does.
  const timespec pause{0, 1000 * 1000};
  while (XGrabKeyboard(dpy, w, False, GrabModeAsync, GrabModeAsync, CurrentTime) !=
         GrabSuccess)
    nanosleep(&pause, nullptr);
  pollfd p{ConnectionNumber(dpy), POLLIN, 0};
  for (;;) {
    while (XPending(dpy) > 0) {
      XEvent e;
      XNextEvent(dpy, &e);
    }
    if (poll(&p, 1, -1) < 0) return 1;
  }
}
