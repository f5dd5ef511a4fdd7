#include "app/supervise.h"

#include <fcntl.h>
#include <signal.h>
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

}  // namespace

int Supervise(const std::function<int(int lockedNote)>& run) {
  for (int restarts = 0;; ++restarts) {
    int note[2];
    if (pipe2(note, O_CLOEXEC) != 0) return run(-1);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
      close(note[0]);
      close(note[1]);
      return run(-1);
    }
    if (pid == 0) {
      close(note[0]);
      std::exit(run(note[1]));
    }
    close(note[1]);
    int st = 0;
    while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    char c;
    const bool locked = read(note[0], &c, 1) == 1;
    close(note[0]);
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
