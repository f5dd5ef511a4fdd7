// What the bench's two start probes (bench/proc_probe.cpp on X11,
// bench/wl_probe.cpp on Wayland) share: their options, the desktop they
// show, and what they need to know of the command they time (whether it has
// ended, the processes it started) and how to end it all.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

constexpr double kGiveUpMs = 5000;
constexpr uint32_t kDesktop = 0x008080;  // teal, as the classic desktop
// The points of the screen looked at for the desktop's colour.
constexpr int kGridRows = 9, kGridCols = 16;

// A pixel of the phrases' default colour, white: each colour byte near
// full, so that an edge's blend or a pointer is not taken for a phrase.
inline bool White(unsigned a, unsigned b, unsigned c) { return a >= 0xE0 && b >= 0xE0 && c >= 0xE0; }

inline double NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// [--desktop-shows] [--phrase] -- CMD...
struct StartOptions {
  bool desktopShows = false;  // "Clear" off: covered is when it is grabbed
  bool phrase = false;        // wait for the first phrase too
  char** cmd = nullptr;
};

// Reads the options from argv[from]; false when they are not understood.
inline bool ParseStart(int argc, char** argv, int from, StartOptions* o) {
  int at = from;
  for (; at < argc && std::strcmp(argv[at], "--") != 0; ++at) {
    if (std::strcmp(argv[at], "--desktop-shows") == 0) o->desktopShows = true;
    else if (std::strcmp(argv[at], "--phrase") == 0) o->phrase = true;
    else return false;
  }
  if (at + 1 >= argc) return false;
  o->cmd = argv + at + 1;
  return true;
}

// The command's status once it has ended, or -1 while it runs.
inline int Ended(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, WNOHANG) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// pid and every process below it, parents first.
inline std::vector<pid_t> Family(pid_t pid) {
  std::vector<pid_t> all{pid};
  for (size_t i = 0; i < all.size(); ++i) {
    const std::string dir = "/proc/" + std::to_string(all[i]) + "/task";
    DIR* d = opendir(dir.c_str());
    if (!d) continue;
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream kids(dir + "/" + e->d_name + "/children");
      for (pid_t k; kids >> k;) all.push_back(k);
    }
    closedir(d);
  }
  return all;
}

// Says what the command had not done when it ended (status ended) or the
// time ran out (ended -1); the probe's status.
inline int Missed(const char* probe, const char* cmd, const char* what, int ended) {
  if (ended >= 0)
    std::fprintf(stderr, "%s: %s ended with status %d before it %s\n", probe, cmd, ended, what);
  else
    std::fprintf(stderr, "%s: %s had not %s within %.0f s\n", probe, cmd, what, kGiveUpMs / 1000);
  return 1;
}

// Starts the command in a session of its own, with its output on the
// probe's stderr, so that the figures on stdout are the probe's alone and no
// helper the command leaves behind holds the pipe they are read through. The
// probe becomes the reaper of all it starts: a helper whose parent is gone
// is the probe's child, not init's, and EndAll still finds it.
inline pid_t Launch(char** argv) {
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    dup2(STDERR_FILENO, STDOUT_FILENO);
    execvp(argv[0], argv);
    _exit(127);
  }
  return pid;
}

// Ends the command's group and everything below the probe, at once and
// again until the probe has no child left: a guardian that is only told to
// go may start its saver again, and a helper that made a session of its own
// or forked as its parent died is still below the probe.
inline void EndAll(pid_t pid, bool running) {
  if (running) kill(-pid, SIGKILL);
  for (;;) {
    const std::vector<pid_t> all = Family(getpid());
    for (size_t i = 1; i < all.size(); ++i) kill(all[i], SIGKILL);
    if (waitpid(-1, nullptr, 0) < 0) return;
  }
}

}  // namespace bench
