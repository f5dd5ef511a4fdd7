#include "app/xscreensaver_prefs.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace app {

namespace {

// More than any settings file holds; a bigger one is read this far.
constexpr size_t kMaxBytes = 1u << 20;

// Our entry as XScreenSaver lays out the lines of its list.
constexpr const char* kEntryLine = "\t\t\t\tfretmoor --root\t\t\t    \\n";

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

// An odd run of backslashes at the end continues the line; an even one is
// escaped backslashes.
bool Continues(std::string_view line) {
  size_t n = 0;
  while (n < line.size() && line[line.size() - 1 - n] == '\\') ++n;
  return n % 2 == 1;
}

std::string HomeOf(const Env& env) {
  auto it = env.find("HOME");
  if (it != env.end() && !it->second.empty()) return it->second;
  if (struct passwd* pw = getpwuid(getuid()))
    if (pw->pw_dir) return pw->pw_dir;
  return {};
}

// The file's text, at most kMaxBytes of it; false on a read error.
bool ReadAll(int fd, std::string* text) {
  char buf[8192];
  while (text->size() < kMaxBytes) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    text->append(buf, static_cast<size_t>(n));
  }
  return true;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The programs resource that counts: the last one.
const PrefsResource* ProgramsOf(const std::vector<PrefsResource>& all) {
  const PrefsResource* found = nullptr;
  for (const PrefsResource& r : all)
    if (SameWord(r.name, "programs")) found = &r;
  return found;
}

// The program an entry of the list runs: past the '-' that turns it off,
// a visual ("GL:", "default-n:") and a quoted name.
std::string_view ProgramOf(std::string_view entry) {
  entry = Trim(entry);
  if (!entry.empty() && entry.front() == '-') entry = Trim(entry.substr(1));
  // A visual is a word ended by a colon, with or without a blank after it.
  size_t name = 0;
  while (name < entry.size() && (std::isalnum(static_cast<unsigned char>(entry[name])) ||
                                 entry[name] == '-' || entry[name] == '_'))
    ++name;
  if (name > 0 && name < entry.size() && entry[name] == ':') entry = Trim(entry.substr(name + 1));
  if (!entry.empty() && entry.front() == '"') {
    const size_t close = entry.find('"', 1);
    entry = close == std::string_view::npos ? std::string_view() : Trim(entry.substr(close + 1));
  }
  entry = entry.substr(0, entry.find_first_of(" \t"));
  const size_t slash = entry.rfind('/');
  return slash == std::string_view::npos ? entry : entry.substr(slash + 1);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::vector<PrefsResource> PrefsResources(const std::string& text) {
  std::vector<PrefsResource> out;
  size_t pos = 0;
  while (pos < text.size()) {
    PrefsResource r;
    std::string joined;
    for (;;) {
      size_t end = text.find('\n', pos);
      if (end == std::string::npos) end = text.size();
      std::string_view part(text.data() + pos, end - pos);
      r.lastLine = pos;
      r.end = end;
      pos = end + 1;
      if (!part.empty() && part.back() == '\r') part.remove_suffix(1);
      if (!Continues(part)) {
        joined.append(part);
        break;
      }
      part.remove_suffix(1);
      joined.append(part);
      r.oneLine = false;
      if (pos > text.size()) {
        r.openAtEnd = true;
        break;
      }
      if (pos == text.size()) {  // a continuation into the empty end
        r.lastLine = r.end = text.size();
        break;
      }
    }
    std::string_view l = Trim(joined);
    const size_t colon = l.find(':');
    if (l.empty() || l[0] == '#' || l[0] == '!' || colon == std::string_view::npos) continue;
    r.name = std::string(Trim(l.substr(0, colon)));
    std::string_view v = l.substr(colon + 1);
    while (!v.empty() && std::isspace(static_cast<unsigned char>(v.front()))) v.remove_prefix(1);
    r.value = std::string(v);
    out.push_back(std::move(r));
  }
  return out;
}

bool DesktopImagesAllowed(const std::string& text) {
  bool allowed = true;
  for (const PrefsResource& r : PrefsResources(text)) {
    if (!SameWord(r.name, "grabdesktopimages")) continue;
    const int t = Truth(Trim(r.value));
    if (t >= 0) allowed = t != 0;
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
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) ReadAll(fd, &text);
  close(fd);
  return DesktopImagesAllowed(text);
}

// The entries are separated by "\n" as two characters, the lines joined.
bool ListsFretmoor(const std::string& text) {
  const std::vector<PrefsResource> all = PrefsResources(text);
  const PrefsResource* programs = ProgramsOf(all);
  if (!programs) return false;
  std::string_view rest = programs->value;
  while (!rest.empty()) {
    const size_t sep = rest.find("\\n");
    if (ProgramOf(rest.substr(0, sep)) == "fretmoor") return true;
    if (sep == std::string_view::npos) break;
    rest.remove_prefix(sep + 2);
  }
  return false;
}

std::string WithFretmoorListed(const std::string& text) {
  const std::vector<PrefsResource> all = PrefsResources(text);
  const PrefsResource* programs = ProgramsOf(all);
  std::string out = text;
  if (!programs) {
    // Only our entry: XScreenSaver adds the system's hacks to the list.
    if (!out.empty() && out.back() != '\n') out += '\n';
    return out + "programs:\t\\\n" + kEntryLine + "\n";
  }
  if (ListsFretmoor(text)) return out;
  std::string_view value = Trim(programs->value);
  const bool needsSeparator = !value.empty() && !value.ends_with("\\n");
  // Where the last line is a blank one that an earlier backslash reached,
  // the entry takes its place; otherwise it goes on a line of its own.
  const std::string_view last(text.data() + programs->lastLine,
                              programs->end - programs->lastLine);
  const bool blankLast = !programs->oneLine && !programs->openAtEnd && Trim(last).empty();
  std::string insert = programs->openAtEnd ? "\n" : "";
  if (needsSeparator) insert += "\\n";
  if (!blankLast && !programs->openAtEnd) insert += "\\\n";
  else if (needsSeparator) insert += "\\\n";
  insert += kEntryLine;
  if (programs->end == text.size()) insert += '\n';
  out.insert(programs->end, insert);
  return out;
}

int AddToXScreenSaver(const Env& env, std::string* message) {
  const std::string home = HomeOf(env);
  if (home.empty()) {
    *message = "no home folder to find ~/.xscreensaver in";
    return 1;
  }
  std::string path = home + "/.xscreensaver";
  struct stat before{};
  bool existed = true;
  if (lstat(path.c_str(), &before) != 0) {
    if (errno != ENOENT) {
      *message = "cannot read " + path + ": " + std::strerror(errno);
      return 1;
    }
    existed = false;
  } else if (S_ISLNK(before.st_mode)) {
    // A link (a dotfiles folder, say) is followed: the file it names is
    // the one edited, and the link stays.
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved)) {
      *message = path + " is a link to nothing (" + std::strerror(errno) +
                 "); left as it is";
      return 1;
    }
    path = resolved;
  }

  std::string text;
  if (existed) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0 || fstat(fd, &before) != 0 || !S_ISREG(before.st_mode) ||
        !ReadAll(fd, &text)) {
      *message = "cannot read " + path + " as a file; left as it is";
      if (fd >= 0) close(fd);
      return 1;
    }
    close(fd);
    if (before.st_uid != geteuid()) {
      *message = path + " belongs to another user; left as it is";
      return 1;
    }
    if (static_cast<size_t>(before.st_size) >= kMaxBytes) {
      *message = path + " is too big to be XScreenSaver's settings; left as it is";
      return 1;
    }
  }
  const std::string edited = WithFretmoorListed(text);
  if (existed && edited == text) {
    *message = path + " already lists fretmoor";
    return 0;
  }

  // A new file beside the old one, complete on disk before it takes the
  // old one's name, so that a crash leaves one or the other.
  const size_t slash = path.rfind('/');
  const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
  std::string temp = dir + "/.xscreensaver.fretmoor-XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    *message = "cannot write in " + dir + ": " + std::strerror(errno);
    return 1;
  }
  const mode_t mode = existed ? (before.st_mode & 07777) : NewFileMode();
  bool ok = fchmod(fd, mode) == 0;
  // The old file's group where we may give it; else our own, the mode kept.
  if (ok && existed) (void)!fchown(fd, static_cast<uid_t>(-1), before.st_gid);
  ok = ok && WriteAll(fd, edited) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  // Someone else (xscreensaver-settings) may have written it meanwhile:
  // then theirs stands and the user runs us again.
  struct stat now{};
  const bool changed = existed ? lstat(path.c_str(), &now) != 0 || !SameFile(before, now)
                               : lstat(path.c_str(), &now) == 0 || errno != ENOENT;
  // A file that was not there is never put over one that came meanwhile.
  const unsigned flags = existed ? 0 : RENAME_NOREPLACE;
  if (!ok || changed || renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), flags) != 0) {
    const int err = errno;
    unlink(temp.c_str());
    *message = changed ? path + " changed while it was being edited; left as it is, try again"
                       : "cannot write " + path + ": " + std::strerror(err);
    return 1;
  }
  const int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  *message = std::string("added \"") + kXScreenSaverEntry + "\" to the programs of " + path;
  return 0;
}

}  // namespace app
