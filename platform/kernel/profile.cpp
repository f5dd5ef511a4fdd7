// Profile files: sections of key=value lines in a real file of the profile
// directory. Reads go to the file each time (in saver mode a failed read
// answers from the last text that read well); writes change only the line
// they must and replace the file atomically, so a failure leaves it as it
// was.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/kernel_private.h"
#include "platform/layer.h"

namespace layer::kernel {
namespace {

using std::string;
using std::string_view;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

string_view Trim(string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Only a bare file name: the profile directory is the one place we touch.
bool ValidFileName(LPCSTR file) {
  if (!file || !*file) return false;
  string_view f(file);
  if (f == "." || f == "..") return false;
  return f.find('/') == string_view::npos;
}

string PathIn(const string& dir, string_view file) {
  string p = dir.empty() ? "." : dir;
  if (p.back() != '/') p += '/';
  p += file;
  return p;
}

enum class ReadResult { Ok, Missing, Unreadable };

// The whole file in one read. A pipe or a device is no profile: it is opened
// without waiting for a writer and refused. With privateOnly, a link, or a
// file that another user could have written, cannot be read either.
ReadResult ReadWhole(const string& path, string* out, struct stat* st,
                     bool privateOnly = false) {
  out->clear();
  const int flags =
      O_RDONLY | O_CLOEXEC | O_NONBLOCK | (privateOnly ? O_NOFOLLOW : 0);
  int fd = open(path.c_str(), flags);
  if (fd < 0)
    return (errno == ENOENT || errno == ENOTDIR) ? ReadResult::Missing
                                                  : ReadResult::Unreadable;
  if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode) ||
      (privateOnly && !PrivateEntry(path, *st, false, nullptr))) {
    close(fd);
    return ReadResult::Unreadable;
  }
  out->resize(static_cast<size_t>(st->st_size));
  size_t got = 0;
  while (got < out->size()) {
    ssize_t n = read(fd, out->data() + got, out->size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      out->clear();
      return ReadResult::Unreadable;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  out->resize(got);
  close(fd);
  return ReadResult::Ok;
}

// Saver mode's reads: what each file last read as, and the directory as it
// resolved when HeldPrivate was set.
struct Held {
  layer::ProfileReads reads = layer::ProfileReads::Plain;
  string directory;
  std::map<string, string, std::less<>> text;
};

Held& H() {
  static Held* h = new Held;
  return *h;
}

struct Line {
  size_t start = 0;
  size_t end = 0;   // end of the text, before the line end
  size_t next = 0;  // start of the following line
};

enum class LineType { Other, Section, Key };

LineType Classify(string_view text, const Line& l, string_view* name,
                  string_view* value) {
  string_view t = Trim(text.substr(l.start, l.end - l.start));
  if (t.empty() || t[0] == ';') return LineType::Other;
  if (t[0] == '[') {
    size_t close = t.find(']');
    *name = Trim(t.substr(1, close == string_view::npos ? string_view::npos : close - 1));
    return LineType::Section;
  }
  size_t eq = t.find('=');
  if (eq == string_view::npos) return LineType::Other;
  *name = Trim(t.substr(0, eq));
  *value = Trim(t.substr(eq + 1));
  return LineType::Key;
}

// Calls f(line) for each line until it returns false.
template <typename F>
void ForEachLine(string_view text, F f) {
  size_t pos = 0;
  while (pos < text.size()) {
    Line l;
    l.start = pos;
    size_t nl = text.find('\n', pos);
    if (nl == string_view::npos) {
      l.end = l.next = text.size();
    } else {
      l.next = nl + 1;
      l.end = (nl > pos && text[nl - 1] == '\r') ? nl - 1 : nl;
    }
    if (!f(l)) return;
    pos = l.next;
  }
}

// Where a section and one of its keys sit in a file's text. Only the first
// section of that name counts.
struct Place {
  bool section = false;
  Line header;
  size_t sectionEnd = 0;  // start of the next section's header, or the end
  bool key = false;
  Line keyLine;
  bool anyKey = false;
  Line lastKey;
};

Place Locate(string_view text, string_view section, string_view key) {
  Place p;
  bool inside = false;
  ForEachLine(text, [&](const Line& l) {
    string_view name, value;
    LineType t = Classify(text, l, &name, &value);
    if (t == LineType::Section) {
      if (inside) {
        p.sectionEnd = l.start;
        return false;
      }
      if (EqualNoCase(name, section)) {
        inside = p.section = true;
        p.header = l;
      }
      return true;
    }
    if (inside && t == LineType::Key) {
      if (!p.key && EqualNoCase(name, key)) {
        p.key = true;
        p.keyLine = l;
      }
      p.anyKey = true;
      p.lastKey = l;
    }
    return true;
  });
  if (inside && p.sectionEnd == 0) p.sectionEnd = text.size();
  return p;
}

// A held private read: the directory must still resolve as it did, without
// a link on the way, and nobody else may be able to change it.
bool ReadPrivate(string_view file, string* text) {
  Held& h = H();
  // A directory that could not be resolved (a home gone with its mount) is
  // taken as it resolves when it is back.
  if (h.directory.empty()) {
    char buf[PATH_MAX];
    if (!realpath(ProfileDirectory().c_str(), buf)) return false;
    h.directory = buf;
  }
  string now;
  if (!PrivatePath(h.directory, &now, nullptr) || now != h.directory)
    return false;
  struct stat st;
  return ReadWhole(PathIn(h.directory, file), text, &st, true) ==
         ReadResult::Ok;
}

bool Edit(const string& text, string_view section, LPCSTR key, LPCSTR value,
          string* out);

// A held file that reads well again, with every key of the held text that it
// no longer has put back as it was: a file emptied, cut short or rewritten
// without a section must not be weaker than one taken away. A key that is
// there takes effect with whatever value it has now.
string KeepLostKeys(const string& held, string now) {
  string section;
  ForEachLine(held, [&](const Line& l) {
    string_view name, value;
    const LineType t = Classify(held, l, &name, &value);
    if (t == LineType::Section) section.assign(name);
    if (t != LineType::Key || section.empty()) return true;
    // Only the first of a key in the first section of its name is read.
    const Place was = Locate(held, section, name);
    if (!was.key || was.keyLine.start != l.start || Locate(now, section, name).key) return true;
    string edited;
    if (Edit(now, section, string(name).c_str(), string(value).c_str(), &edited))
      now.swap(edited);
    return true;
  });
  return now;
}

// The file's text, or false when it is missing or cannot be read. Held reads
// that fail answer from the last good text, so that nothing a lock reads
// can turn off its password by going away.
bool ReadProfile(LPCSTR file, string* text) {
  if (!ValidFileName(file)) return false;
  Held& h = H();
  struct stat st;
  const string path = PathIn(ProfileDirectory(), file);
  if (h.reads == layer::ProfileReads::Plain)
    return ReadWhole(path, text, &st) == ReadResult::Ok;
  const bool good = h.reads == layer::ProfileReads::HeldPrivate
                        ? ReadPrivate(file, text)
                        : ReadWhole(path, text, &st) == ReadResult::Ok;
  if (good) {
    string& held = h.text[file];
    if (!held.empty() && held != *text) *text = KeepLostKeys(held, std::move(*text));
    held = *text;
    return true;
  }
  auto it = h.text.find(string_view(file));
  if (it == h.text.end()) return false;
  *text = it->second;
  return true;
}

struct Override {
  string file, section, key, value;
};

std::vector<Override>& Overrides() {
  static auto* overrides = new std::vector<Override>;
  return *overrides;
}

// A value given for this run only (a hack's options) stands in for the
// file's; it is never written back.
bool OverriddenValue(LPCSTR section, LPCSTR key, LPCSTR file, string* value) {
  if (!section || !key || !file) return false;
  for (const Override& o : Overrides()) {
    if (EqualNoCase(o.file, file) && EqualNoCase(o.section, Trim(section)) &&
        EqualNoCase(o.key, Trim(key))) {
      *value = o.value;
      return true;
    }
  }
  return false;
}

// The value of a key, or false when the key is absent.
bool ReadValue(LPCSTR section, LPCSTR key, LPCSTR file, string* value) {
  string text;
  if (OverriddenValue(section, key, file, value)) return true;
  if (!section || !key || !ReadProfile(file, &text)) return false;
  Place p = Locate(text, Trim(section), Trim(key));
  if (!p.key) return false;
  string_view name, v;
  Classify(text, p.keyLine, &name, &v);
  value->assign(v);
  return true;
}

// Copies a list of NUL-ended names ending in one more NUL, cut to fit as the
// original did.
int16_t CopyList(const string& list, LPSTR buf, int16_t size) {
  size_t cap = static_cast<size_t>(size);
  if (list.size() + 1 <= cap) {
    std::memcpy(buf, list.data(), list.size());
    buf[list.size()] = '\0';
    return static_cast<int16_t>(list.size() ? list.size() - 1 : 0);
  }
  if (cap < 2) {
    buf[0] = '\0';
    return 0;
  }
  std::memcpy(buf, list.data(), cap - 2);
  buf[cap - 2] = '\0';
  buf[cap - 1] = '\0';
  return static_cast<int16_t>(cap - 2);
}

bool HasAny(string_view s, const char* chars) {
  return s.find_first_of(chars) != string_view::npos;
}

bool MakeDirectories(const string& dir) {
  struct stat st;
  if (stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  size_t slash = dir.find_last_of('/');
  if (slash != string::npos && slash > 0 && !MakeDirectories(dir.substr(0, slash)))
    return false;
  // The folder holds the password's scramble: for this user alone.
  return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

bool WriteAll(int fd, const string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A writer killed between creating its temporary file and renaming it
// leaves the file behind. Ones older than ten minutes cannot belong to a
// write still going on, so each successful write clears them away.
void RemoveStaleTemps(const string& dir, string_view file) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return;
  const string prefix = string(".") + string(file) + ".";
  const time_t cutoff = time(nullptr) - 600;
  while (struct dirent* e = readdir(d)) {
    string_view name(e->d_name);
    if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix)
      continue;
    string tmp = PathIn(dir, string(name));
    struct stat st;
    if (lstat(tmp.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_uid == geteuid() && st.st_mtime < cutoff)
      unlink(tmp.c_str());
  }
  closedir(d);
}

// Writes text to a new file beside path and renames it over path.
bool ReplaceFile(const string& dir, const string& path, string_view file,
                 const string& text, const struct stat* old) {
  string tmp = PathIn(dir, string(".") + string(file) + ".XXXXXX");
  int fd = mkstemp(tmp.data());
  if (fd < 0) return false;
  // An existing file keeps its owner where we may give it, and its mode; a
  // new one holds the password's scramble and is for this user alone. The
  // owner goes first, since a change of owner may clear mode bits.
  mode_t mode;
  if (old) {
    mode = old->st_mode & 07777;
    if (old->st_uid != geteuid() || old->st_gid != getegid())
      (void)!fchown(fd, old->st_uid, old->st_gid);
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0600 & ~mask;
  }
  bool ok = fchmod(fd, mode) == 0;
  ok = ok && WriteAll(fd, text) && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    return false;
  }
  int dfd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  RemoveStaleTemps(dir, file);
  return true;
}

// The new text of the file, or false when nothing changes.
bool Edit(const string& text, string_view section, LPCSTR key, LPCSTR value,
          string* out) {
  string_view k = key ? Trim(key) : string_view();
  Place p = Locate(text, section, k);
  if (!key) {
    // A null key removes the whole section, header to the next header.
    if (!p.section) return false;
    *out = text.substr(0, p.header.start) + text.substr(p.sectionEnd);
    return true;
  }
  if (!value) {
    if (!p.key) return false;
    *out = text.substr(0, p.keyLine.start) + text.substr(p.keyLine.next);
    return true;
  }
  if (p.key) {
    // Keep the file's spelling of the key and the line's own ending.
    string_view name, old;
    Classify(text, p.keyLine, &name, &old);
    string line = string(name) + "=" + value;
    if (text.compare(p.keyLine.start, p.keyLine.end - p.keyLine.start, line) == 0)
      return false;
    *out = text.substr(0, p.keyLine.start) + line + text.substr(p.keyLine.end);
    return true;
  }
  string line = string(k) + "=" + value;
  if (p.section) {
    const Line& after = p.anyKey ? p.lastKey : p.header;
    bool ended = after.next > after.end;
    string eol = ended ? text.substr(after.end, after.next - after.end) : "\r\n";
    string insert = (ended ? "" : "\r\n") + line + (ended ? eol : "");
    *out = text.substr(0, after.next) + insert + text.substr(after.next);
    return true;
  }
  *out = text;
  if (!out->empty() && out->back() != '\n') *out += "\r\n";
  *out += "[" + string(section) + "]\r\n" + line + "\r\n";
  return true;
}

}  // namespace

void ResetProfileState() {
  Held& h = H();
  h.reads = layer::ProfileReads::Plain;
  h.directory.clear();
  h.text.clear();
}

}  // namespace layer::kernel

namespace layer {

void SetProfileReads(ProfileReads reads) {
  kernel::Held& h = kernel::H();
  h.reads = reads;
  h.directory.clear();
  if (reads == ProfileReads::HeldPrivate) {
    char buf[PATH_MAX];
    if (realpath(ProfileDirectory().c_str(), buf)) h.directory = buf;
  }
}

void SeedProfileText(const std::string& file, const std::string& bytes) {
  if (kernel::ValidFileName(file.c_str())) kernel::H().text[file] = bytes;
}

bool HeldProfileText(const std::string& file, std::string* bytes) {
  const kernel::Held& h = kernel::H();
  auto it = h.text.find(file);
  if (it == h.text.end()) return false;
  if (bytes) *bytes = it->second;
  return true;
}

bool ProfileIsPrivate(const std::string& file, std::string* why) {
  if (!kernel::ValidFileName(file.c_str())) {
    if (why) *why = file + " is not a bare file name";
    return false;
  }
  std::string dir;
  if (!kernel::PrivatePath(ProfileDirectory(), &dir, why)) return false;
  const std::string path = kernel::PathIn(dir, file);
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    // Nobody else can put a file in a private folder.
    if (errno == ENOENT) return true;
    if (why) *why = path + ": " + std::strerror(errno);
    return false;
  }
  if (S_ISLNK(st.st_mode)) {
    if (why)
      *why = path + " is a symbolic link; fix: put the file itself in its place";
    return false;
  }
  return kernel::PrivateEntry(path, st, false, why);
}

void SetProfileOverride(const std::string& file, const std::string& section,
                        const std::string& key, const std::string& value) {
  for (kernel::Override& o : kernel::Overrides()) {
    if (kernel::EqualNoCase(o.file, file) &&
        kernel::EqualNoCase(o.section, section) &&
        kernel::EqualNoCase(o.key, key)) {
      o.value = value;
      return;
    }
  }
  kernel::Overrides().push_back({file, section, key, value});
}

void ClearProfileOverrides() { kernel::Overrides().clear(); }

}  // namespace layer

using namespace layer::kernel;

UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, int16_t def, LPCSTR file) {
  std::string v;
  if (!ReadValue(section, key, file, &v)) return static_cast<UINT>(def);
  // Optional blanks and one sign, then decimal digits up to the first other
  // character, kept to 16 bits as the original's word arithmetic did.
  size_t i = 0;
  while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
  const bool negative = i < v.size() && v[i] == '-';
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) ++i;
  uint16_t n = 0;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i)
    n = static_cast<uint16_t>(n * 10u + static_cast<unsigned>(v[i] - '0'));
  return negative ? static_cast<uint16_t>(0u - n) : n;
}

int16_t GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR def,
                                LPSTR buf, int16_t size, LPCSTR file) {
  if (!buf || size <= 0) return 0;
  if (!section || !key) {
    // A null section lists the sections, a null key the keys of a section.
    std::string text, list;
    if (ReadProfile(file, &text)) {
      bool inside = false;
      std::string_view sec = section ? Trim(section) : std::string_view();
      ForEachLine(text, [&](const Line& l) {
        std::string_view name, value;
        LineType t = Classify(text, l, &name, &value);
        if (!section) {
          if (t == LineType::Section) list.append(name).push_back('\0');
          return true;
        }
        if (t == LineType::Section) {
          if (inside) return false;
          inside = EqualNoCase(name, sec);
        } else if (inside && t == LineType::Key) {
          list.append(name).push_back('\0');
        }
        return true;
      });
    }
    return CopyList(list, buf, size);
  }
  std::string v;
  if (!ReadValue(section, key, file, &v)) {
    // The default comes back without its trailing blanks, as a value read
    // from the file does.
    v = def ? def : "";
    v.erase(v.find_last_not_of(" \t") + 1);
  }
  size_t n = std::min(v.size(), static_cast<size_t>(size - 1));
  std::memcpy(buf, v.data(), n);
  buf[n] = '\0';
  return static_cast<int16_t>(n);
}

BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value,
                               LPCSTR file) {
  if (layer::ShouldFail(layer::Fault::ProfileWrite)) return FALSE;
  if (!ValidFileName(file) || !section) return FALSE;
  // Names that would end a line, open or close a header, or split a key from
  // its value would change the file's structure.
  std::string_view sec = Trim(section);
  if (HasAny(sec, "\r\n[]")) return FALSE;
  if (key) {
    std::string_view k = Trim(key);
    if (k.empty() || HasAny(k, "\r\n=") || k[0] == '[' || k[0] == ';')
      return FALSE;
  }
  if (value && HasAny(value, "\r\n")) return FALSE;

  const std::string& dir = layer::ProfileDirectory();
  std::string path = PathIn(dir, file);
  if (!MakeDirectories(dir.empty() ? "." : dir)) return FALSE;
  std::string text;
  struct stat st;
  ReadResult r = ReadWhole(path, &text, &st);
  if (r == ReadResult::Unreadable) return FALSE;
  bool exists = r == ReadResult::Ok;
  // rename() would replace a read-only file without complaint, so ask first;
  // the mode bits count even for a user whom access() lets through.
  if (exists && (!(st.st_mode & S_IWUSR) || access(path.c_str(), W_OK) != 0))
    return FALSE;
  std::string edited;
  if (!Edit(text, sec, key, value, &edited)) return TRUE;
  return ReplaceFile(dir.empty() ? "." : dir, path, file, edited,
                     exists ? &st : nullptr)
             ? TRUE
             : FALSE;
}
