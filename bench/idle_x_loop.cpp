// The reference load: the floor for an X client that wakes 100 times a
// second. Like the saver it keeps a connection open, since it must hear its
// events while it sleeps, and before each wait does what any Xlib client
// must: flush and handle what XPending reports, since poll() cannot see
// events that Xlib has already read into its queue. Then it waits in poll()
// on the connection until the next 10 ms deadline (absolute, so that it does
// not drift). Runs until killed.
#include <X11/Xlib.h>
#include <poll.h>
#include <time.h>

#include <cstdint>

namespace {

int64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

int main() {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return 1;
  pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
  int64_t next = NowMs() + 10;
  for (;;) {
    while (XPending(dpy) > 0) {
      XEvent e;
      XNextEvent(dpy, &e);
    }
    const int64_t left = next - NowMs();
    if (left <= 0) {
      next += 10;  // the tick, which does nothing
      continue;
    }
    poll(&fd, 1, static_cast<int>(left));
  }
}
