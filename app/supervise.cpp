#include "app/supervise.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace app {
namespace {

// Beyond this many restarts something keeps killing the saver at once; the
// session then stays locked, which is the safe way to fail.
constexpr int kMaxRestarts = 20;
// More profile text than this is not a control.ini.
constexpr size_t kMaxHeld = 1 << 20;

}  // namespace

int Supervise(const std::function<int(int lockedNote, const std::string& held)>& run) {
  std::string held;
  for (int restarts = 0;; ++restarts) {
    int note[2];
    // A socket, so that a note to a supervisor that is gone raises no SIGPIPE.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, note) != 0) return run(-1, held);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
      close(note[0]);
      close(note[1]);
      return run(-1, held);
    }
    if (pid == 0) {
      close(note[0]);
      std::exit(run(note[1], held));
    }
    close(note[1]);
    // The note ends when the child does.
    std::string got;
    char buf[4096];
    for (;;) {
      const ssize_t n = read(note[0], buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      if (got.size() < kMaxHeld + 1) got.append(buf, static_cast<size_t>(n));
    }
    close(note[0]);
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    const bool locked = !got.empty() && got[0] == 'L';
    // A child that died before sending all of it leaves the last whole text.
    if (locked && got.size() > 1 && got.size() <= kMaxHeld + 1) held = got.substr(1);
    if (WIFEXITED(st)) return WEXITSTATUS(st);
    const int sig = WIFSIGNALED(st) ? WTERMSIG(st) : 0;
    if (!locked) return 128 + sig;
    if (restarts >= kMaxRestarts) {
      std::fprintf(stderr, "fretmoor: the saver keeps dying; the session stays locked\n");
      return 1;
    }
    std::fprintf(stderr, "fretmoor: the saver died (signal %d) while locked; starting it again\n",
                 sig);
    const timespec pause{0, 200 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

}  // namespace app
