// The Wayland reference load: a loop that wakes every 10 ms and waits in
// poll() on an idle Wayland connection in between, the floor for a 100 Hz
// Wayland client. Runs until killed.
#include <poll.h>
#include <time.h>
#include <wayland-client.h>

int main() {
  wl_display* d = wl_display_connect(nullptr);
  if (!d || wl_display_roundtrip(d) < 0) return 1;
  pollfd p{wl_display_get_fd(d), POLLIN, 0};
  timespec next;
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (;;) {
    next.tv_nsec += 10 * 1000 * 1000;
    if (next.tv_nsec >= 1000 * 1000 * 1000) {
      next.tv_nsec -= 1000 * 1000 * 1000;
      ++next.tv_sec;
    }
    for (;;) {
      while (wl_display_prepare_read(d) != 0) wl_display_dispatch_pending(d);
      wl_display_flush(d);
      timespec now, left;
      clock_gettime(CLOCK_MONOTONIC, &now);
      left.tv_sec = next.tv_sec - now.tv_sec;
      left.tv_nsec = next.tv_nsec - now.tv_nsec;
      if (left.tv_nsec < 0) {
        left.tv_nsec += 1000 * 1000 * 1000;
        --left.tv_sec;
      }
      if (left.tv_sec < 0) {
        wl_display_cancel_read(d);
        break;
      }
      if (ppoll(&p, 1, &left, nullptr) > 0) {
        if (wl_display_read_events(d) < 0) return 1;
      } else {
        wl_display_cancel_read(d);
      }
      if (wl_display_dispatch_pending(d) < 0) return 1;
    }
  }
}
