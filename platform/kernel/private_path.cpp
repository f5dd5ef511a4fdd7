// Whether another local user could change what a path leads to. A lock
// trusts its own files only when nobody else can replace them.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/kernel/kernel_private.h"
#include "platform/layer.h"

namespace layer::kernel {
namespace {

std::string UserName(uid_t uid) {
  if (struct passwd* pw = getpwuid(uid)) return pw->pw_name;
  return std::to_string(uid);
}

std::string Octal(mode_t mode) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04o", static_cast<unsigned>(mode & 07777));
  return buf;
}

}  // namespace

bool PrivateEntry(const std::string& path, const struct stat& st, bool above,
                  std::string* why) {
  if (st.st_uid != geteuid() && st.st_uid != 0) {
    if (why)
      *why = path + " belongs to " + UserName(st.st_uid) +
             ", not to you; fix: use a profile directory of your own "
             "(--profile-dir), or as root: chown " + UserName(geteuid()) +
             " " + path;
    return false;
  }
  // Others may create entries in a sticky folder above (as in /tmp), but
  // never rename or remove ours.
  const bool sticky = above && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !sticky) {
    if (why)
      *why = path + " can be written by " +
             ((st.st_mode & S_IWOTH) ? "all users" : "its group") +
             " (mode " + Octal(st.st_mode) + "); fix: chmod go-w " + path;
    return false;
  }
  return true;
}

bool PrivatePath(const std::string& path, std::string* resolved,
                 std::string* why) {
  char buf[PATH_MAX];
  if (!realpath(path.c_str(), buf)) {
    if (why) *why = path + ": " + std::strerror(errno);
    return false;
  }
  const std::string real(buf);
  // From the root down: "/", each folder on the way, then the path itself.
  for (size_t end = 0; end <= real.size(); ++end) {
    if (end != 0 && end < real.size() && real[end] != '/') continue;
    const std::string part = end == 0 ? "/" : real.substr(0, end);
    const bool last = end == real.size() || part == real;
    struct stat st;
    if (lstat(part.c_str(), &st) != 0) {
      if (why) *why = part + ": " + std::strerror(errno);
      return false;
    }
    // A link here now was not one a moment ago when the path was resolved.
    if (S_ISLNK(st.st_mode)) {
      if (why) *why = part + " changed while it was being checked";
      return false;
    }
    if (!PrivateEntry(part, st, !last, why)) return false;
    if (last) break;
  }
  if (resolved) *resolved = real;
  return true;
}

}  // namespace layer::kernel

namespace layer {

bool PathIsPrivate(const std::string& path, std::string* why) {
  return kernel::PrivatePath(path, nullptr, why);
}

}  // namespace layer
