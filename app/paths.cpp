#include "app/paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/layer.h"

namespace app {

namespace {

bool IsDir(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Canonical(const std::string& p) {
  char buf[PATH_MAX];
  if (!realpath(p.c_str(), buf)) return p;
  return buf;
}

}  // namespace

std::string ProfileDirFor(const Options& o, const Env& env, std::string* error) {
  if (!o.profileDir.empty()) return o.profileDir;
  std::string d = EnvValue(env, "FRETMOOR_PROFILE_DIR");
  if (!d.empty()) return d;
  d = EnvValue(env, "XDG_CONFIG_HOME");
  if (!d.empty() && d[0] == '/') return d + "/fretmoor";
  std::string home = EnvValue(env, "HOME");
  if (home.empty()) {
    if (struct passwd* pw = getpwuid(getuid())) home = pw->pw_dir ? pw->pw_dir : "";
  }
  if (home.empty()) {
    *error = "no profile directory: HOME is not set (use --profile-dir)";
    return {};
  }
  return home + "/.config/fretmoor";
}

bool ProfileDirUsable(const std::string& dir, std::string* error) {
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return true;
  *error = dir + " is not a directory";
  return false;
}

std::string ExecutableDir() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  buf[n] = '\0';
  std::string p(buf);
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
}

std::string DataDirFor(const std::string& exeDir) {
  // The build tree keeps the data in a folder of its own.
  if (Canonical(exeDir) == Canonical(FRETMOOR_BUILD_APP_DIR))
    return FRETMOOR_BUILD_DATA_DIR;
  // An install keeps it at the same place from the program, wherever its
  // prefix was moved to (a home directory, a package's staging tree).
  std::string beside = exeDir + "/" FRETMOOR_DATA_DIR_FROM_BIN;
  if (IsDir(beside)) return Canonical(beside);
  return FRETMOOR_DATA_DIR_DEFAULT;
}

std::string LibraryDirFor(const std::string& exeDir) {
  if (IsFile(exeDir + "/libpwkabout.so")) return exeDir;
  std::string beside = exeDir + "/" FRETMOOR_LIB_DIR_FROM_BIN;
  if (IsFile(beside + "/libpwkabout.so")) return Canonical(beside);
  return FRETMOOR_LIB_DIR_DEFAULT;
}

namespace {

// The lock file for this user, this display and one kind of lock; empty
// when the folder it would live in cannot be trusted.
std::string LockPath(const Env& env, const std::string& displayName, const char* kind) {
  uid_t uid = getuid();
  std::string dir = EnvValue(env, "XDG_RUNTIME_DIR");
  if (dir.empty() || dir[0] != '/') {
    dir = "/tmp/fretmoor-" + std::to_string(uid);
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
  }
  // Someone else's directory, or one others can write to, could fake a
  // running instance or swap the file: then run without the lock.
  if (!IsDir(dir) || !layer::PathIsPrivate(dir)) return std::string();

  std::string display = displayName.empty() ? EnvValue(env, "DISPLAY") : displayName;
  // ":0" and ":0.0" are the same display.
  size_t colon = display.rfind(':');
  if (colon != std::string::npos) {
    size_t dot = display.find('.', colon);
    if (dot != std::string::npos) display.resize(dot);
  }
  for (char& c : display)
    if (c == '/') c = '_';
  return dir + "/fretmoor-" + display + kind + ".lock";
}

}  // namespace

LockResult TakeLock(const Env& env, const std::string& display, const char* kind) {
  const std::string path = LockPath(env, display, kind);
  if (path.empty()) return LockResult::Unavailable;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return LockResult::Unavailable;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    bool held = errno == EWOULDBLOCK;
    close(fd);
    return held ? LockResult::Held : LockResult::Unavailable;
  }
  // Kept open on purpose: the kernel drops the lock when the process ends.
  return LockResult::Taken;
}

bool AnotherInstanceRuns(const Env& env, const std::string& displayName) {
  return TakeLock(env, displayName, "") == LockResult::Held;
}

}  // namespace app
