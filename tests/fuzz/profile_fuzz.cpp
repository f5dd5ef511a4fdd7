// The profile reader and writer on any control.ini. The input is the file,
// optionally preceded by "section|key|value" and a NUL that choose the
// write. After a write that succeeds the key reads back as written and
// every line the write did not target is byte for byte the same; after one
// that fails the file is unchanged.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/layer.h"
#include "platform/win.h"

namespace {

const std::string& Dir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/fm-fuzz-profile-XXXXXX";
    std::string d = mkdtemp(tmpl);
    layer::SetProfileDirectory(d);
    return d;
  }();
  return dir;
}

std::string Path() { return Dir() + "/control.ini"; }

std::string ReadAll() {
  std::ifstream in(Path(), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string Trim(std::string s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front())) s.erase(s.begin());
  while (!s.empty() && blank(s.back())) s.pop_back();
  return s;
}

// Lines with their ends kept.
std::vector<std::string> Lines(const std::string& t) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < t.size()) {
    size_t nl = t.find('\n', pos);
    size_t end = nl == std::string::npos ? t.size() : nl + 1;
    out.push_back(t.substr(pos, end - pos));
    pos = end;
  }
  return out;
}

void Check(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string in(reinterpret_cast<const char*>(data), size);
  std::string section = "Screen Saver.Fretmoor", key = "Red", value = "128";
  const size_t nul = in.find('\0');
  if (nul != std::string::npos && nul < 256) {
    std::string target = in.substr(0, nul);
    in.erase(0, nul + 1);
    size_t a = target.find('|'), b = a == std::string::npos ? a : target.find('|', a + 1);
    if (b != std::string::npos) {
      section = target.substr(0, a);
      key = target.substr(a + 1, b - a - 1);
      value = target.substr(b + 1);
    }
  }
  {
    std::ofstream out(Path(), std::ios::binary | std::ios::trunc);
    out << in;
  }

  // Reads of every kind, with buffers just big enough and too small.
  char buf[512];
  for (int16_t n : {int16_t{1}, int16_t{2}, int16_t{7}, int16_t{sizeof buf}}) {
    GetPrivateProfileString(section.c_str(), key.c_str(), "d", buf, n, "control.ini");
    Check(std::strlen(buf) < static_cast<size_t>(n));
    GetPrivateProfileString(nullptr, nullptr, "", buf, n, "control.ini");
    GetPrivateProfileString(section.c_str(), nullptr, "", buf, n, "control.ini");
  }
  GetPrivateProfileInt(section.c_str(), key.c_str(), 5, "control.ini");
  GetPrivateProfileInt("Screen Saver.Fretmoor", "PWProtected", 0, "control.ini");

  const std::string before = ReadAll();
  Check(before == in);
  const BOOL wrote = WritePrivateProfileString(section.c_str(), key.c_str(),
                                               value.c_str(), "control.ini");
  const std::string after = ReadAll();
  if (!wrote) {
    Check(after == before);
    return 0;
  }
  std::vector<char> back(value.size() + 16);
  GetPrivateProfileString(section.c_str(), key.c_str(), "\x01", back.data(),
                          static_cast<int16_t>(back.size()), "control.ini");
  Check(std::string(back.data()) == Trim(value));

  // A last line without its end gets one when lines follow it.
  std::string old = before;
  if (!old.empty() && old.back() != '\n' && after.compare(0, old.size() + 2, old + "\r\n") == 0)
    old += "\r\n";
  const auto o = Lines(old), n = Lines(after);
  size_t p = 0;
  while (p < o.size() && p < n.size() && o[p] == n[p]) ++p;
  size_t s = 0;
  while (s < o.size() - p && s < n.size() - p && o[o.size() - 1 - s] == n[n.size() - 1 - s]) ++s;
  const size_t oldMid = o.size() - p - s, newMid = n.size() - p - s;
  // Only the targeted line may go, and only it and a new header may come.
  Check(oldMid <= 1);
  Check(newMid <= 2);
  bool keyLine = false;
  for (size_t i = p; i < p + newMid; ++i) {
    std::string l = n[i];
    while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
    const size_t eq = l.find('=');
    if (eq != std::string::npos && l.substr(eq + 1) == value) keyLine = true;
    else Check(!l.empty() && l[0] == '[');
  }
  Check(keyLine || (oldMid == 0 && newMid == 0));
  return 0;
}
