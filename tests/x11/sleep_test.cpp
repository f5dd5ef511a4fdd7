// The backend's idle sleep: deadlines in milliseconds turned into absolute
// times, and a sleep that a readable descriptor or a signal cuts short.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "platform/backend/x11/x11_sleep.h"

using layer::x11::DeadlineTime;
using layer::x11::IdleSleeper;
using layer::x11::MonotonicMs;

namespace {

int64_t Ns(const timespec& t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

struct Pipe {
  int fd[2] = {-1, -1};
  Pipe() { EXPECT_EQ(0, pipe2(fd, O_CLOEXEC | O_NONBLOCK)); }
  ~Pipe() {
    close(fd[0]);
    close(fd[1]);
  }
  void Put() { ASSERT_EQ(1, write(fd[1], "x", 1)); }
  void Drain() {
    char c;
    while (read(fd[0], &c, 1) == 1) {
    }
  }
};

timespec FromNow(int64_t ms) {
  timespec at;
  const uint32_t now = MonotonicMs(&at);
  return DeadlineTime(now + static_cast<uint32_t>(ms), now, at);
}

}  // namespace

TEST(X11Sleep, DeadlineTimes) {
  struct Case {
    uint32_t deadline, nowMs;
    timespec at;
    timespec want;
  };
  const Case cases[] = {
      // From the start of the current millisecond.
      {1010, 1000, {1, 250'000}, {1, 10'000'000}},
      {1000, 1000, {1, 999'999}, {1, 0}},
      // Across a second.
      {2005, 1990, {1, 990'400'000}, {2, 5'000'000}},
      // Already past: a time behind the reading.
      {995, 1000, {1, 500'000}, {0, 995'000'000}},
      // The millisecond count wraps; the difference does not.
      {4u, 0xFFFFFFFEu, {4294967, 294'100'000}, {4294967, 300'000'000}},
  };
  for (const Case& c : cases) {
    const timespec got = DeadlineTime(c.deadline, c.nowMs, c.at);
    EXPECT_EQ(Ns(c.want), Ns(got)) << c.deadline << " from " << c.nowMs;
  }
}

TEST(X11Sleep, RunsToTheDeadlineWhenNothingArrives) {
  Pipe p;
  IdleSleeper s;
  ASSERT_TRUE(s.Start(p.fd[0], -1));
  const timespec until = FromNow(20);
  EXPECT_TRUE(s.SleepUntil(until));
  timespec after;
  MonotonicMs(&after);
  EXPECT_GE(Ns(after), Ns(until));
  EXPECT_FALSE(s.Ready());
  // A time already past is reached at once.
  EXPECT_TRUE(s.SleepUntil(FromNow(-5)));
}

TEST(X11Sleep, ReadableDescriptorEndsTheSleep) {
  for (int fdIndex = 0; fdIndex < 2; ++fdIndex) {
    Pipe a, b;
    IdleSleeper s;
    ASSERT_TRUE(s.Start(a.fd[0], b.fd[0]));
    Pipe& hit = fdIndex == 0 ? a : b;
    std::thread writer([&] {
      usleep(20 * 1000);
      hit.Put();
    });
    // An hour: only the descriptor can end this within the test's time.
    while (!s.Ready()) EXPECT_FALSE(s.SleepUntil(FromNow(3600 * 1000)));
    writer.join();
    EXPECT_TRUE(s.TakeReady());
    EXPECT_FALSE(s.TakeReady());
    hit.Drain();
    // Taken and read: the next sleep runs to its deadline again.
    EXPECT_TRUE(s.SleepUntil(FromNow(10)));
    EXPECT_FALSE(s.Ready());
  }
}

TEST(X11Sleep, DataAlreadyWaitingSkipsTheSleep) {
  Pipe p;
  p.Put();
  IdleSleeper s;
  ASSERT_TRUE(s.Start(p.fd[0], -1));
  while (!s.Ready()) s.SleepUntil(FromNow(3600 * 1000));
  // Until taken, further sleeps return at once, unreached.
  EXPECT_FALSE(s.SleepUntil(FromNow(3600 * 1000)));
  EXPECT_TRUE(s.TakeReady());
  // Data left unread is not news: the sleep runs to its end.
  EXPECT_TRUE(s.SleepUntil(FromNow(10)));
  // New data is, though the old is still there.
  p.Put();
  while (!s.Ready()) EXPECT_FALSE(s.SleepUntil(FromNow(3600 * 1000)));
}

TEST(X11Sleep, StopsAndStartsAgain) {
  Pipe p;
  p.Put();
  IdleSleeper s;
  ASSERT_TRUE(s.Start(p.fd[0], -1));
  while (!s.Ready()) s.SleepUntil(FromNow(3600 * 1000));
  s.Stop();  // must not hang on the watcher's wait
  EXPECT_FALSE(s.running());
  ASSERT_TRUE(s.Start(p.fd[0], -1));  // and starts again
}

TEST(X11Sleep, OtherSignalsReachTheMainThread) {
  // The watcher blocks every signal, so a process-directed one is handled
  // by the sleeping thread and ends its sleep.
  static volatile sig_atomic_t got = 0;
  struct sigaction sa{}, old{};
  sa.sa_handler = [](int) { got = 1; };
  sigemptyset(&sa.sa_mask);
  sigaction(SIGUSR1, &sa, &old);
  Pipe p;
  IdleSleeper s;
  ASSERT_TRUE(s.Start(p.fd[0], -1));
  std::thread killer([] {
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &one, nullptr);
    usleep(20 * 1000);
    kill(getpid(), SIGUSR1);
  });
  while (!got) EXPECT_FALSE(s.SleepUntil(FromNow(3600 * 1000)));
  killer.join();
  sigaction(SIGUSR1, &old, nullptr);
}
