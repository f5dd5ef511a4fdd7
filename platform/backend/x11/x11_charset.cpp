#include "platform/backend/x11/x11_charset.h"

#include <cstdint>

namespace layer::x11 {

namespace {

// Code points of 0x80..0x9F; 0 where the code page has nothing.
constexpr char32_t kUpper[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Gives -1 for no match. Code point 0 returns at the first test, so it cannot match the table's
// empty slots.
int AnsiOf(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (int i = 0; i < 32; ++i)
    if (kUpper[i] == cp) return 0x80 + i;
  return -1;
}

void AppendUtf8(char32_t cp, std::string* out) {
  if (cp < 0x80) {
    *out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out += static_cast<char>(0xC0 | (cp >> 6));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out += static_cast<char>(0xE0 | (cp >> 12));
    *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string AnsiFromUtf8(std::string_view s) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<uint8_t>(s[i]);
    int len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3
              : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (!len || i + len > s.size()) {
      ++i;  // a stray byte
      continue;
    }
    // The mask strips the length bits from the lead byte: E2 82 AC leaves 2, then the loop builds
    // 0x82 and 0x20AC, which ends up as 0x80.
    char32_t cp = len == 1 ? b : b & (0x7F >> len);
    bool ok = true;
    for (int k = 1; k < len; ++k) {
      const auto c = static_cast<uint8_t>(s[i + k]);
      if ((c & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    static constexpr char32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    // After a bad continuation byte only the lead is skipped, as that byte may start a character
    // itself.
    i += ok ? len : 1;
    if (!ok || cp < kLeast[len]) continue;  // broken, or a character spelt too long
    if (int a = AnsiOf(cp); a >= 0) out += static_cast<char>(a);
  }
  return out;
}

std::string Utf8FromAnsi(std::string_view s) {
  std::string out;
  // Room for the longest result at once: a password passes through here,
  // and no growth leaves a copy of it behind.
  out.reserve(s.size() * 3);
  for (char c : s) {
    const auto b = static_cast<uint8_t>(c);
    const char32_t cp = b >= 0x80 && b < 0xA0 ? kUpper[b - 0x80] : b;
    if (cp) AppendUtf8(cp, &out);
  }
  return out;
}

}  // namespace layer::x11
