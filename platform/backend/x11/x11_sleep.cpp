#include "platform/backend/x11/x11_sleep.h"

#include <sys/epoll.h>
#include <signal.h>
#include <sys/eventfd.h>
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
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  bool ok = stopFd_ >= 0 && epoll_ >= 0;
  // Edge-triggered: the watcher hears of each arrival once, so it can go
  // straight back to waiting while the main thread takes its time to read.
  for (int fd : {stopFd_, fdA, fdB}) {
    if (!ok || fd < 0) continue;
    epoll_event e{};
    e.events = EPOLLIN | EPOLLET;
    e.data.fd = fd;
    ok = epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &e) == 0;
  }
  if (!ok) {
    CloseFds();
    return false;
  }
  stop_ = false;
  ready_ = 0;
  sleeping_ = 0;
  main_ = pthread_self();
  InstallWakeHandler();

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 64 * 1024);  // a wait loop needs little
  // Every signal stays with the main thread: the watcher must never run a
  // handler, and a quit signal should interrupt the main thread's sleep.
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  ok = pthread_create(&watcher_, &attr, &IdleSleeper::Watch, this) == 0;
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  pthread_attr_destroy(&attr);
  if (!ok) {
    CloseFds();
    return false;
  }
  running_ = true;
  return true;
}

void IdleSleeper::Stop() {
  if (!running_) return;
  stop_ = true;
  const uint64_t one = 1;
  ssize_t n = write(stopFd_, &one, sizeof one);
  (void)n;
  pthread_join(watcher_, nullptr);
  CloseFds();
  running_ = false;
}

void IdleSleeper::CloseFds() {
  if (stopFd_ >= 0) close(stopFd_);
  if (epoll_ >= 0) close(epoll_);
  stopFd_ = epoll_ = -1;
}

void* IdleSleeper::Watch(void* self) {
  static_cast<IdleSleeper*>(self)->WatchLoop();
  return nullptr;
}

void IdleSleeper::WatchLoop() {
  for (;;) {
    epoll_event evs[3];
    const int n = epoll_wait(epoll_, evs, 3, -1);
    if (stop_) return;
    bool arrived = false;
    for (int i = 0; i < n; ++i) arrived = arrived || evs[i].data.fd != stopFd_;
    if (!arrived) continue;
    ready_.store(1);
    if (sleeping_.load()) pthread_kill(main_, WakeSignal());
  }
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
