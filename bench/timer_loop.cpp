// The reference load: a bare loop that wakes every 10 ms and does nothing,
// as cheap as a 10 ms timer can be. Runs until killed.
#include <time.h>

int main() {
  timespec next;
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (;;) {
    next.tv_nsec += 10 * 1000 * 1000;
    if (next.tv_nsec >= 1000 * 1000 * 1000) {
      next.tv_nsec -= 1000 * 1000 * 1000;
      ++next.tv_sec;
    }
    // Absolute deadlines, so that the loop does not drift.
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
  }
}
