// Text routines over code page 1252, and wsprintf.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/kernel/kernel_private.h"

namespace layer::kernel {
namespace {

struct CaseTables {
  uint8_t upper[256];
  uint8_t lower[256];
  CaseTables() {
    for (int c = 0; c < 256; ++c) upper[c] = lower[c] = static_cast<uint8_t>(c);
    auto pair = [this](int lo, int up) {
      upper[lo] = static_cast<uint8_t>(up);
      lower[up] = static_cast<uint8_t>(lo);
    };
    for (int c = 'a'; c <= 'z'; ++c) pair(c, c - 0x20);
    // The accented letters of 1252: a-grave .. thorn, except the division
    // sign, and the four letters that live in the 0x80 row.
    for (int c = 0xE0; c <= 0xFE; ++c)
      if (c != 0xF7) pair(c, c - 0x20);
    pair(0x9A, 0x8A);  // s caron
    pair(0x9C, 0x8C);  // oe
    pair(0x9E, 0x8E);  // z caron
    pair(0xFF, 0x9F);  // y diaeresis
  }
};

const CaseTables& Tables() {
  static const CaseTables t;
  return t;
}

// The 0x80 row of 1252 in UTF-16; 0 where the code page has no character.
constexpr uint16_t kRow80[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

uint8_t UpperByte(uint8_t c) { return Tables().upper[c]; }
uint8_t LowerByte(uint8_t c) { return Tables().lower[c]; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const CaseTables& t = Tables();
  for (size_t i = 0; i < a.size(); ++i)
    if (t.upper[static_cast<uint8_t>(a[i])] != t.upper[static_cast<uint8_t>(b[i])])
      return false;
  return true;
}

bool Utf16ToCp1252(uint16_t unit, uint8_t* out) {
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
    *out = static_cast<uint8_t>(unit);
    return true;
  }
  for (int i = 0; i < 32; ++i) {
    if (kRow80[i] != 0 && kRow80[i] == unit) {
      *out = static_cast<uint8_t>(0x80 + i);
      return true;
    }
  }
  return false;
}

}  // namespace layer::kernel

using layer::kernel::LowerByte;
using layer::kernel::UpperByte;

int16_t lstrlen(LPCSTR s) {
  if (!s) return 0;
  size_t n = std::strlen(s);
  return static_cast<int16_t>(n > 0x7FFF ? 0x7FFF : n);
}

LPSTR lstrcpy(LPSTR dst, LPCSTR src) {
  if (!dst) return nullptr;
  if (!src) {
    *dst = '\0';
    return dst;
  }
  std::memmove(dst, src, std::strlen(src) + 1);
  return dst;
}

int16_t lstrcmp(LPCSTR a, LPCSTR b) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(a ? a : "");
  const unsigned char* q = reinterpret_cast<const unsigned char*>(b ? b : "");
  for (;; ++p, ++q) {
    if (*p != *q) return *p < *q ? -1 : 1;
    if (*p == 0) return 0;
  }
}

int16_t lstrcmpi(LPCSTR a, LPCSTR b) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(a ? a : "");
  const unsigned char* q = reinterpret_cast<const unsigned char*>(b ? b : "");
  for (;; ++p, ++q) {
    uint8_t x = UpperByte(*p), y = UpperByte(*q);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

LPSTR AnsiUpper(LPSTR s) {
  // A "pointer" with a zero high word is one character passed by value, and
  // the upper-cased character comes back the same way.
  if (IS_INTRESOURCE(s)) {
    uintptr_t c = reinterpret_cast<uintptr_t>(s) & 0xFF;
    return reinterpret_cast<LPSTR>(static_cast<uintptr_t>(UpperByte(static_cast<uint8_t>(c))));
  }
  for (unsigned char* p = reinterpret_cast<unsigned char*>(s); *p; ++p)
    *p = UpperByte(*p);
  return s;
}

char AnsiUpperChar(char c) {
  return static_cast<char>(UpperByte(static_cast<uint8_t>(c)));
}

char AnsiLowerChar(char c) {
  return static_cast<char>(LowerByte(static_cast<uint8_t>(c)));
}

// The original's formatter: %d %i %u %x %X %c %s with flags, width and
// precision. Without 'l' a number is a 16-bit word, with 'l' a 32-bit long,
// as the 16-bit callers pass them. The output stops at 1024 bytes.
int wsprintf(LPSTR buf, LPCSTR fmt, ...) {
  constexpr size_t kCap = 1024;
  if (!buf) return 0;
  if (!fmt) {
    buf[0] = '\0';
    return 0;
  }
  std::string out;
  va_list ap;
  va_start(ap, fmt);
  for (const char* p = fmt; *p && out.size() < kCap;) {
    if (*p != '%') {
      out += *p++;
      continue;
    }
    const char* start = p++;
    if (*p == '%') {
      out += '%';
      ++p;
      continue;
    }
    std::string conversion = "%";
    while (*p == '-' || *p == '#' || *p == '0' || *p == ' ' || *p == '+') conversion += *p++;
    while (*p >= '0' && *p <= '9') conversion += *p++;
    if (*p == '.') {
      conversion += *p++;
      while (*p >= '0' && *p <= '9') conversion += *p++;
    }
    bool isLong = false;
    while (*p == 'l' || *p == 'L' || *p == 'h') isLong = (*p++ != 'h') || isLong;
    char conv = *p;
    if (conv == '\0') {
      out.append(start, p);
      break;
    }
    ++p;
    char piece[kCap + 1];
    int n = -1;
    switch (conv) {
      case 'd':
      case 'i': {
        int v = va_arg(ap, int);
        long value = isLong ? static_cast<int32_t>(v) : static_cast<int16_t>(v);
        n = std::snprintf(piece, sizeof piece, (conversion + "ld").c_str(), value);
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        unsigned v = va_arg(ap, unsigned);
        unsigned long value = isLong ? static_cast<uint32_t>(v) : static_cast<uint16_t>(v);
        n = std::snprintf(piece, sizeof piece, (conversion + "l" + conv).c_str(), value);
        break;
      }
      case 'c': {
        int v = va_arg(ap, int);
        n = std::snprintf(piece, sizeof piece, (conversion + "c").c_str(), v & 0xFF);
        break;
      }
      case 's': {
        const char* v = va_arg(ap, const char*);
        n = std::snprintf(piece, sizeof piece, (conversion + "s").c_str(), v ? v : "(null)");
        break;
      }
      default:
        // Not a conversion of the original: the text is copied as it stands.
        out.append(start, p);
        continue;
    }
    if (n > 0) out.append(piece, std::min<size_t>(static_cast<size_t>(n), kCap));
  }
  va_end(ap);
  if (out.size() > kCap - 1) out.resize(kCap - 1);
  std::memcpy(buf, out.c_str(), out.size() + 1);
  return static_cast<int>(out.size());
}
