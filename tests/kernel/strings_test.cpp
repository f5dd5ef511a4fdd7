/*
 * Checks the ANSI text calls: case mapping in code page 1252, comparison, copying and wsprintf.
 * The tests need no fixture, as each works on its own buffers. Characters are compared as uint8_t
 * because plain char may be signed, which would make bytes from 0x80 up negative.
 */
#include <string>

#include "kernel/kernel_fixture.h"
#include "platform/win.h"

namespace {

TEST(AnsiCase, Cp1252UpperCaseTable) {
  struct Case {
    uint8_t lower, upper;
  };
  // The distance between the cases varies: 0x20 for 0xE9, 0x10 for 0x9A and 0x60 for 0xFF, so a
  // single offset would not do.
  const Case pairs[] = {
      {'a', 'A'}, {'z', 'Z'}, {0xE0, 0xC0}, {0xE9, 0xC9}, {0xF6, 0xD6},
      {0xF8, 0xD8}, {0xFE, 0xDE}, {0x9A, 0x8A}, {0x9C, 0x8C}, {0x9E, 0x8E},
      {0xFF, 0x9F}};
  for (const Case& c : pairs) {
    EXPECT_EQ(uint8_t(AnsiUpperChar(char(c.lower))), c.upper) << int(c.lower);
    EXPECT_EQ(uint8_t(AnsiLowerChar(char(c.upper))), c.lower) << int(c.upper);
    EXPECT_EQ(uint8_t(AnsiUpperChar(char(c.upper))), c.upper) << int(c.upper);
  }
  // Characters without a case partner stay.
  for (uint8_t same : {uint8_t('1'), uint8_t('@'), uint8_t('['), uint8_t('{'),
                       uint8_t(0xF7), uint8_t(0xD7), uint8_t(0xDF), uint8_t(0xB5),
                       uint8_t(0x80), uint8_t(0x9B), uint8_t(0x00)}) {
    // 0xF7 and 0xD7 are 0x20 apart like a pair of letters, but they are the division and
    // multiplication signs.
    EXPECT_EQ(uint8_t(AnsiUpperChar(char(same))), same) << int(same);
    EXPECT_EQ(uint8_t(AnsiLowerChar(char(same))), same) << int(same);
  }
}

TEST(AnsiCase, UpperInPlaceAndByValue) {
  char s[] = "pass\xE9word\xFF!";
  EXPECT_EQ(AnsiUpper(s), s);
  EXPECT_STREQ(s, "PASS\xC9WORD\x9F!");
  // A character passed in place of a pointer comes back upper-cased.
  LPSTR c = AnsiUpper(reinterpret_cast<LPSTR>(uintptr_t{'q'}));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(c), uintptr_t{'Q'});
}

TEST(AnsiCompare, CaseBlindAndOrdered) {
  EXPECT_EQ(lstrcmpi("/S", "/s"), 0);
  EXPECT_EQ(lstrcmpi("caf\xE9", "CAF\xC9"), 0);
  EXPECT_EQ(lstrcmpi("\x9C", "\x8C"), 0);
  EXPECT_NE(lstrcmpi("/s ", "/s"), 0);  // the whole text counts
  EXPECT_LT(lstrcmpi("abc", "ABD"), 0);
  EXPECT_GT(lstrcmpi("b", "A"), 0);
  EXPECT_LT(lstrcmpi("", "a"), 0);
  EXPECT_NE(lstrcmp("a", "A"), 0);
  EXPECT_EQ(lstrcmp("same", "same"), 0);
  EXPECT_LT(lstrcmp("a", "\xE9"), 0);  // bytes compare unsigned
}

TEST(AnsiText, LengthAndCopy) {
  EXPECT_EQ(lstrlen("hello"), 5);
  EXPECT_EQ(lstrlen(""), 0);
  EXPECT_EQ(lstrlen(nullptr), 0);
  char buf[8] = "xxxxxxx";
  EXPECT_EQ(lstrcpy(buf, "abc"), buf);
  EXPECT_STREQ(buf, "abc");
}

TEST(Wsprintf, NumbersAre16BitUnlessLong) {
  char buf[64];
  // Only the low 16 bits count: 65536 - 33 = 65503, five digits. Read as signed below, the same
  // word is -33 again.
  EXPECT_EQ(wsprintf(buf, "%u", -33), 5);
  EXPECT_STREQ(buf, "65503");
  wsprintf(buf, "%d", 65503);
  EXPECT_STREQ(buf, "-33");
  wsprintf(buf, "%ld|%lu|%lx", int32_t(-70000), uint32_t(4000000000u), 0xABCDEF);
  EXPECT_STREQ(buf, "-70000|4000000000|abcdef");
  wsprintf(buf, "[%5d][%-3s][%c][%04X][%%]", 42, "ab", 'z', 0xBEEF);
  EXPECT_STREQ(buf, "[   42][ab ][z][BEEF][%]");
}

TEST(Wsprintf, OutputStopsAt1024Bytes) {
  std::string big(3000, 'x');
  std::string buf(4000, '\1');
  // The cap of 1024 includes the NUL, so 1023 characters are left and "tail" is lost.
  EXPECT_EQ(wsprintf(buf.data(), "%s%s", big.c_str(), "tail"), 1023);
  EXPECT_EQ(buf[1023], '\0');
  EXPECT_EQ(buf[1024], '\1');  // nothing written past the cap
}

}  // namespace
