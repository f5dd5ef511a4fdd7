// The password scramble on any text: the length is kept, no NUL appears,
// every replaced byte is safe, and the case of the typed text never matters.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "password/password.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Longer than any edit allows, to reach the 8-bit wrap of the length.
  std::string typed(reinterpret_cast<const char*>(data), size < 300 ? size : 300);
  typed.erase(std::remove(typed.begin(), typed.end(), '\0'), typed.end());

  std::string upper = typed;
  AnsiUpper(upper.data());
  std::string twice = upper;
  AnsiUpper(twice.data());
  if (twice != upper) abort();  // upper-casing is idempotent

  std::string s = typed;
  ScramblePassword(s.data());
  if (std::strlen(s.c_str()) != typed.size()) abort();
  for (size_t i = 0; i < s.size(); ++i) {
    const BYTE b = static_cast<BYTE>(s[i]);
    if (b != static_cast<BYTE>(upper[i]) && !IsSafeByte(b)) abort();
  }
  // Typed in another case, or already upper-cased, the result is the same.
  std::string again = upper;
  ScramblePassword(again.data());
  if (again != s) abort();
  std::string lower = typed;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  ScramblePassword(lower.data());
  if (lower != s) abort();
  return 0;
}
