#include "app/xscreensaver_prefs.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <string_view>

namespace app {

namespace {

// More than any settings file holds; a bigger one is read this far.
constexpr size_t kMaxBytes = 1u << 20;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool SameWord(std::string_view a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  return i == a.size() && !b[i];
}

// A resource's truth as the toolkit converts it; -1 for a word it refuses,
// which leaves the default.
int Truth(std::string_view v) {
  for (const char* w : {"true", "yes", "on", "1"})
    if (SameWord(v, w)) return 1;
  for (const char* w : {"false", "no", "off", "0"})
    if (SameWord(v, w)) return 0;
  return -1;
}

std::string HomeOf(const Env& env) {
  auto it = env.find("HOME");
  if (it != env.end() && !it->second.empty()) return it->second;
  if (struct passwd* pw = getpwuid(getuid()))
    if (pw->pw_dir) return pw->pw_dir;
  return {};
}

}  // namespace

// Lines of "name: value"; '#' and '!' start comments, and a line that ends
// in a backslash goes on on the next one. The last setting wins.
bool DesktopImagesAllowed(const std::string& text) {
  bool allowed = true;
  std::string line;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view part(text.data() + pos, end - pos);
    pos = end + 1;
    if (!part.empty() && part.back() == '\r') part.remove_suffix(1);
    if (!part.empty() && part.back() == '\\') {
      part.remove_suffix(1);
      line.append(part);
      continue;
    }
    line.append(part);
    std::string_view l = Trim(line);
    const size_t colon = l.find(':');
    if (!l.empty() && l[0] != '#' && l[0] != '!' && colon != std::string_view::npos &&
        SameWord(Trim(l.substr(0, colon)), "grabdesktopimages")) {
      const int t = Truth(Trim(l.substr(colon + 1)));
      if (t >= 0) allowed = t != 0;
    }
    line.clear();
  }
  return allowed;
}

bool DesktopImagesAllowedFor(const Env& env) {
  const std::string home = HomeOf(env);
  if (home.empty()) return true;
  const std::string path = home + "/.xscreensaver";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return true;
  struct stat st;
  std::string text;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char buf[8192];
    while (text.size() < kMaxBytes) {
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text.append(buf, static_cast<size_t>(n));
    }
  }
  close(fd);
  return DesktopImagesAllowed(text);
}

}  // namespace app
