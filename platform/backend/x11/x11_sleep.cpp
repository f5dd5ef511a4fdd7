#include "platform/backend/x11/x11_sleep.h"

#include <linux/futex.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>

namespace layer::x11 {

namespace {

constexpr long kNsPerMs = 1000 * 1000;
constexpr long kNsPerSec = 1000 * kNsPerMs;

// What the main thread's sleep runs to. The wake signal's handler sets it
// to the distant past: a signal that lands after the last look at ready_
// but before the sleep starts then makes the sleep return at once, and one
// that lands during the sleep interrupts it.
timespec g_sleepUntil{};

void OnWakeSignal(int) {
  g_sleepUntil.tv_sec = 0;
  g_sleepUntil.tv_nsec = 0;
}

int WakeSignal() { return SIGRTMIN; }

void InstallWakeHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction sa{};
    sa.sa_handler = OnWakeSignal;
    sigemptyset(&sa.sa_mask);
    // Restarting keeps a late signal from failing some unrelated call; the
    // sleep it is meant for is never restarted.
    sa.sa_flags = SA_RESTART;
    sigaction(WakeSignal(), &sa, nullptr);
  });
}

long Futex(std::atomic<uint32_t>* word, int op, uint32_t value) {
  return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), op, value, nullptr, nullptr, 0);
}

}  // namespace

[[gnu::hot]] uint32_t MonotonicMs(timespec* at) {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  if (at) *at = ts;
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                               static_cast<uint64_t>(ts.tv_nsec) / kNsPerMs);
}

[[gnu::hot]] timespec DeadlineTime(uint32_t deadline, uint32_t nowMs, const timespec& at) {
  // From the start of the current millisecond, so that a deadline is met
  // the moment the millisecond clock reaches it.
  const int64_t left = static_cast<int32_t>(deadline - nowMs);
  int64_t ns = at.tv_nsec - at.tv_nsec % kNsPerMs + left * kNsPerMs;
  timespec t{at.tv_sec + static_cast<time_t>(ns / kNsPerSec), static_cast<long>(ns % kNsPerSec)};
  if (t.tv_nsec < 0) {
    t.tv_nsec += kNsPerSec;
    --t.tv_sec;
  }
  return t;
}

bool IdleSleeper::Start(int fdA, int fdB) {
  if (running_) return true;
  stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stopFd_ < 0) return false;
  fds_[0] = fdA;
  fds_[1] = fdB;
  stop_ = false;
  ready_ = 0;
  sleeping_ = 0;
  main_ = pthread_self();
  InstallWakeHandler();

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 64 * 1024);  // poll and futex need little
  // Every signal stays with the main thread: the watcher must never run a
  // handler, and a quit signal should interrupt the main thread's sleep.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  const bool ok = pthread_create(&watcher_, &attr, &IdleSleeper::Watch, this) == 0;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  pthread_attr_destroy(&attr);
  if (!ok) {
    close(stopFd_);
    stopFd_ = -1;
    return false;
  }
  running_ = true;
  return true;
}

void IdleSleeper::Stop() {
  if (!running_) return;
  stop_ = true;
  // Changing the word first: a watcher about to wait on it then does not.
  ready_ = 0;
  Futex(&ready_, FUTEX_WAKE_PRIVATE, 1);
  const uint64_t one = 1;
  ssize_t n = write(stopFd_, &one, sizeof one);
  (void)n;
  pthread_join(watcher_, nullptr);
  close(stopFd_);
  stopFd_ = -1;
  running_ = false;
}

void* IdleSleeper::Watch(void* self) {
  static_cast<IdleSleeper*>(self)->WatchLoop();
  return nullptr;
}

void IdleSleeper::WatchLoop() {
  while (!stop_) {
    pollfd p[3] = {{stopFd_, POLLIN, 0}, {fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
    const int n = poll(p, 3, -1);  // a descriptor of -1 is skipped
    if (stop_ || (n > 0 && p[0].revents)) return;
    if (n <= 0) continue;
    // Tell the main thread, then wait until it has read what is there.
    ready_.store(1);
    if (sleeping_.load()) pthread_kill(main_, WakeSignal());
    while (ready_.load() == 1 && !stop_) Futex(&ready_, FUTEX_WAIT_PRIVATE, 1);
  }
}

void IdleSleeper::Rearm() {
  ready_.store(0);
  Futex(&ready_, FUTEX_WAKE_PRIVATE, 1);
}

[[gnu::hot]] bool IdleSleeper::SleepUntil(const timespec& until) {
  g_sleepUntil = until;
  // Paired with the watcher's store to ready_ and load of sleeping_: either
  // this thread sees ready_, or the watcher sees sleeping_ and signals.
  sleeping_.store(1);
  bool reached = false;
  if (ready_.load() == 0) {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    // Any signal ends it early, and the wake signal's handler zeroes the
    // time it runs to: neither counts as reaching it.
    reached = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &g_sleepUntil, nullptr) == 0 &&
              g_sleepUntil.tv_sec != 0;
  }
  sleeping_.store(0, std::memory_order_relaxed);
  return reached;
}

}  // namespace layer::x11
