// The X11 backend's idle sleep. A screen saver spends its life waking every
// few milliseconds to find nothing to do, so the sleep itself is what it
// costs. Here the main thread sleeps in clock_nanosleep to an absolute
// deadline, the cheapest timed sleep the kernel has, and a watcher thread,
// asleep in poll() on the descriptors, wakes it with a signal when one of
// them has something to read.
#pragma once
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cstdint>

namespace layer::x11 {

class IdleSleeper {
 public:
  IdleSleeper() = default;
  IdleSleeper(const IdleSleeper&) = delete;
  IdleSleeper& operator=(const IdleSleeper&) = delete;
  ~IdleSleeper() { Stop(); }

  // Starts watching fdA and fdB (either may be -1) for the calling thread,
  // which is then the only one to call Ready, Rearm and SleepUntil. False when
  // no watcher could be started; the caller then waits some other way.
  bool Start(int fdA, int fdB);
  void Stop();
  bool running() const { return running_; }

  // True when the watcher saw something to read. The caller reads what is
  // there, then calls Rearm, after which the watcher looks again.
  bool Ready() const { return ready_.load(std::memory_order_relaxed) != 0; }
  void Rearm();

  // Sleeps until the absolute CLOCK_MONOTONIC time `until`, or until the
  // watcher sees something to read or a signal arrives. True when the time
  // was reached (at once when it is already past); false when something cut
  // the sleep short or was already waiting.
  bool SleepUntil(const timespec& until);

 private:
  static void* Watch(void* self);
  void WatchLoop();

  bool running_ = false;
  pthread_t main_{};
  pthread_t watcher_{};
  int fds_[2] = {-1, -1};
  int stopFd_ = -1;
  // Set by the watcher, cleared by the main thread; the watcher waits on it
  // (a futex) while it is set, so a descriptor left readable does not spin.
  alignas(64) std::atomic<uint32_t> ready_{0};
  std::atomic<uint32_t> sleeping_{0};
  std::atomic<bool> stop_{false};
};

// Milliseconds of CLOCK_MONOTONIC, the clock the sleeper's deadlines are in.
// `at` receives the same reading, so that a deadline in milliseconds can be
// turned into an absolute time without a second read.
uint32_t MonotonicMs(timespec* at = nullptr);

// The absolute time at which the millisecond `deadline` begins, given a
// reading `at` of the clock that MonotonicMs(at) turned into `nowMs`.
timespec DeadlineTime(uint32_t deadline, uint32_t nowMs, const timespec& at);

}  // namespace layer::x11
