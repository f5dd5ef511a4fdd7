// What the bench's probes need to know of the command they time: whether
// it has ended, the processes it started, their memory, and how to end them
// all.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace bench {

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

// A process's proportional memory in kB: a page that n processes map
// counts 1/n in each, so a segment shared with the server counts once
// between them.
inline long PssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string key; in >> key;) {
    long kb = 0;
    if (key == "Pss:" && in >> kb) return kb;
  }
  return 0;
}

inline long FamilyPssKb(pid_t pid) {
  long kb = 0;
  for (pid_t p : Family(pid)) kb += PssKb(p);
  return kb;
}

// Ends the command and all it started, at once: a guardian that is only
// told to go may start its saver again.
inline void EndAll(pid_t pid) {
  for (pid_t p : Family(pid)) kill(p, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace bench
