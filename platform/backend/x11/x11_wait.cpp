#include "platform/backend/x11/x11_wait.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/backend/backend.h"

namespace layer::x11 {

namespace {

int g_signalRead = -1;
volatile sig_atomic_t g_signalWrite = -1;
volatile sig_atomic_t g_quit = 0;

void OnQuitSignal(int sig) {
  const int saved = errno;
  g_quit = sig;
  const char c = 1;
  ssize_t n = write(g_signalWrite, &c, 1);
  (void)n;
  errno = saved;
}

}  // namespace

void CatchQuitSignals() {
  if (g_signalRead >= 0) return;
  int fds[2];
  // Non-blocking, so a full pipe cannot hang the handler.
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  g_signalRead = fds[0];
  g_signalWrite = fds[1];
  struct sigaction sa{};
  sa.sa_handler = OnQuitSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

bool QuitRequested() { return g_quit != 0; }

// XScreenSaver ends its hacks with SIGTERM and logs any other end as
// abnormal, so the hack dies of the signal it was sent, as every hack does.
void EndByQuitSignal() {
  const int sig = g_quit;
  if (sig != 0) {
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
  }
  _exit(0);
}

bool Sleep(int fd, uint32_t deadline, int other) {
  for (;;) {
    int timeout = -1;
    if (deadline != kNoDeadline) {
      // The signed difference survives the clock's wrap: deadline 5 at 0xFFFFFFFB leaves 10.
      const int32_t left = static_cast<int32_t>(deadline - MonotonicMs());
      if (left <= 0) return false;
      timeout = left;
    }
    // A descriptor of -1 (no quit signals caught) is passed over.
    pollfd fds[3] = {{fd, POLLIN, 0}, {g_signalRead, POLLIN, 0}, {other, POLLIN, 0}};
    const int n = poll(fds, 3, timeout);
    if (n > 0 || g_quit) return true;
    // Interrupted, or woken a little early: wait out the rest.
  }
}

}  // namespace layer::x11
