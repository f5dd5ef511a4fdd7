/*
 * Turns a password into text of the same length that a profile line can hold. ScramblePassword
 * upper-cases it, then ScrambleText XORs its bytes in place, once forward and once backward. Any
 * change to the steps or their order makes passwords already stored stop matching.
 */
#include "password/password.h"

bool IsSafeByte(BYTE b) {
  if (b >= 0x21 && b <= 0x7E) return b != 0x3D && b != 0x5B && b != 0x5D;
  if (b == 0x91 || b == 0x92) return true;
  return b >= 0xA0;
}

void ScrambleStep(BYTE& w, uint16_t v) {
  // For example, 0x3E with v = 3 gives 0x3D, which is refused, so w stays 0x3E. Zero is refused
  // too, which keeps the length fixed.
  const BYTE c = static_cast<BYTE>(w ^ (v & 0xFF));
  // A rejected candidate leaves the byte for the next step.
  if (IsSafeByte(c)) w = c;
}

namespace {

void ScramblePosition(LPSTR s, int16_t n, int16_t i, int16_t neighbour,
                      bool first) {
  BYTE w = static_cast<BYTE>(s[i]);
  ScrambleStep(w, static_cast<uint16_t>(n));
  if (first) {
    ScrambleStep(w, kScrambleEndByte);
  } else {
    ScrambleStep(w, static_cast<uint16_t>(i));
    // The neighbour has already been changed in this pass, so each byte carries on to the next.
    ScrambleStep(w, static_cast<BYTE>(s[neighbour]));
  }
  s[i] = static_cast<char>(w);
}

}  // namespace

void ScrambleText(LPSTR s) {
  const int16_t n = lstrlen(s);
  if (n == 0) return;
  for (int16_t i = 0; i < n; ++i)
    ScramblePosition(s, n, i, static_cast<int16_t>(i - 1), i == 0);
  // A one-character text gets the forward pass only.
  if (n < 2) return;
  for (int16_t i = static_cast<int16_t>(n - 1); i >= 0; --i)
    ScramblePosition(s, n, i, static_cast<int16_t>(i + 1), i == n - 1);
}

void ScramblePassword(LPSTR s) {
  AnsiUpper(s);
  ScrambleText(s);
}

void WipeBuffer(void* p, size_t n) {
  volatile unsigned char* v = static_cast<volatile unsigned char*>(p);
  while (n--) *v++ = 0;
}
