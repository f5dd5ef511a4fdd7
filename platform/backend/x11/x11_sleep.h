// The X11 backend's idle sleep. A screen saver spends its life waking every
// few milliseconds to find nothing to do, so the sleep itself is what it
// costs. Here the main thread sleeps in clock_nanosleep to an absolute
// deadline, the cheapest timed sleep the kernel has, and a watcher thread,
// asleep in epoll on the descriptors, wakes it with a signal when something
// arrives on one of them.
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
  // which is then the only one to call Ready, TakeReady and SleepUntil. False when
  // no watcher could be started; the caller then waits some other way.
  bool Start(int fdA, int fdB);
  void Stop();
  bool running() const { return running_; }

  // True when something arrived since the last TakeReady. TakeReady also
  // clears the note; the caller then reads what is there, so that anything
  // arriving after the note was cleared is noted again.
  bool Ready() const { return ready_.load(std::memory_order_relaxed) != 0; }
  bool TakeReady() {
    if (!Ready()) return false;
    ready_.store(0);
    return true;
  }

  // Sleeps until the absolute CLOCK_MONOTONIC time `until`, or until the
  // watcher sees something to read or a signal arrives. True when the time
  // was reached (at once when it is already past); false when something cut
  // the sleep short or was already waiting.
  bool SleepUntil(const timespec& until);

 private:
  static void* Watch(void* self);
  void WatchLoop();
  void CloseFds();

  bool running_ = false;
  pthread_t main_{};
  pthread_t watcher_{};
  int stopFd_ = -1;
  int epoll_ = -1;
  // Set by the watcher on each arrival, cleared by the main thread.
  std::atomic<uint32_t> ready_{0};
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
