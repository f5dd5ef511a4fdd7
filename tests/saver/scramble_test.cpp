// The password scramble: the safe-byte set, single steps, and whole texts
// worked out by hand from the two-pass rule.
#include <gtest/gtest.h>

#include <string>

#include "password/password.h"

namespace {

std::string Scrambled(std::string text, bool upperFirst = false) {
  std::string buf = text;
  buf.resize(text.size() + 1);  // room for the NUL the routine relies on
  if (upperFirst)
    ScramblePassword(buf.data());
  else
    ScrambleText(buf.data());
  buf.resize(text.size());
  return buf;
}

TEST(ScrambleStepTest, AcceptsOnlySafeCandidates) {
  struct Case {
    BYTE candidate;
    bool accepted;
  } cases[] = {
      {0x20, false}, {0x3D, false}, {0x5B, false}, {0x5D, false},
      {0x7F, false}, {0x80, false}, {0x90, false}, {0x93, false},
      {0x9F, false}, {0x00, false}, {0x0A, false}, {0x21, true},
      {0x7E, true},  {0x91, true},  {0x92, true},  {0xA0, true},
      {0xFF, true},  {0x41, true},
  };
  for (const Case& c : cases) {
    // Starting from 0x00 with v = candidate, the step forms exactly c.
    BYTE w = 0x00;
    ScrambleStep(w, c.candidate);
    EXPECT_EQ(w, c.accepted ? c.candidate : 0x00)
        << "candidate 0x" << std::hex << int(c.candidate);
    EXPECT_EQ(IsSafeByte(c.candidate), c.accepted);
  }
}

TEST(ScrambleStepTest, UsesOnlyTheLowByteOfTheValue) {
  BYTE w = 0x41;
  ScrambleStep(w, 0x0102);  // 0x41 ^ 0x02 = 0x43
  EXPECT_EQ(w, 0x43);
}

TEST(ScrambleTextTest, KnownTexts) {
  struct Case {
    const char* typed;
    const char* scrambled;
  } cases[] = {
      {"", ""},
      // One character: length step then end-byte step only.
      {"A", "\xE5"},
      // Both steps rejected: the typed byte stays.
      {"!", "!"},
      // Each position is first in one pass and ordinary in the other.
      {"AB", "\x41\xA5"},
      {"SECRET", "\xB2\x44\xF1\xF4\x53\xB4"},
      {"ABCDEFGHIJKLMNOPQRST",
       "\xE4\xE0\x52\xB6\xB2\x56\xE4\xB9\xA1\x56\xF7\xF3\x56\xA1\xA9\x4A\xE3"
       "\xF4\x41\xA2"},
  };
  for (const Case& c : cases) {
    const std::string out = Scrambled(c.typed);
    EXPECT_EQ(out, std::string(c.scrambled)) << "typed \"" << c.typed << "\"";
    EXPECT_EQ(out.size(), std::string(c.typed).size());
    EXPECT_EQ(out.find('\0'), std::string::npos);
  }
}

TEST(ScramblePasswordTest, LetterCaseNeverMatters) {
  const std::string upper = Scrambled("SECRET", true);
  EXPECT_EQ(upper, Scrambled("secret", true));
  EXPECT_EQ(upper, Scrambled("SeCrEt", true));
  EXPECT_EQ(upper, Scrambled("SECRET"));
}

TEST(WipeBufferTest, ClearsEveryByte) {
  char buf[21] = "password";
  WipeBuffer(buf, sizeof buf);
  for (char c : buf) EXPECT_EQ(c, 0);
}

}  // namespace
