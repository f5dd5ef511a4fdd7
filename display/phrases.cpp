#include "display/display.h"

namespace {

// The generator's one shared state; 1 until first seeded.
uint32_t ulRandomState = 1;

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// The text's length, or -1 when it is longer than a list may be built from.
int16_t BoundedLength(LPCSTR text) {
  int16_t n = 0;
  while (text[n] != '\0') {
    if (n == kMaxPhraseText) return -1;
    ++n;
  }
  return n;
}

}  // namespace

void SeedRandom(uint16_t seed) { ulRandomState = seed; }

int16_t NextRandom() {
  ulRandomState = ulRandomState * 214013u + 2531011u;
  return static_cast<int16_t>((ulRandomState >> 16) & 0x7FFF);
}

void BuildPhraseList(DisplayState* state, LPSTR text) {
  const int16_t length = BoundedLength(text);
  if (length < 0) return;
  const HGLOBAL block =
      GlobalAlloc(GHND, static_cast<DWORD>(length) + 2);
  LPSTR out = block ? static_cast<LPSTR>(GlobalLock(block)) : nullptr;
  if (!out) {
    if (block) GlobalFree(block);
    return;
  }
  state->lpPhrases = out;
  state->cPhrases = 0;
  // Any run of CR and LF is one break; blank lines give no phrase.
  LPSTR p = text;
  while (*p != '\0') {
    while (IsLineEnd(*p)) *p++ = '\0';
    if (*p == '\0') break;
    ++state->cPhrases;
    while (*p != '\0' && !IsLineEnd(*p)) *out++ = *p++;
    *out++ = '\0';
  }
  *out = '\0';
}

LPCSTR PickPhrase(DisplayState* state) {
  // An empty list has no range to choose from: no phrase this tick.
  if (!state || state->cPhrases == 0 || !state->lpPhrases) return nullptr;
  const uint16_t r = static_cast<uint16_t>(NextRandom());
  uint16_t n = static_cast<uint16_t>(r % state->cPhrases);
  LPCSTR p = state->lpPhrases;
  while (*p != '\0' && n != 0) {
    while (*p != '\0') ++p;
    ++p;
    --n;
  }
  return p;
}
