// Font and colour settings through a real control.ini.
#include <cstring>

#include "display/display.h"
#include "saver_fixture.h"

namespace {

// Runs LoadSettings and SaveSettings against a control.ini in the test's own directory, comparing
// field values after a load and the exact file text after a save. Numbers are stored as unsigned
// decimals, so negative font fields go out as their 16-bit value and must come back with their
// sign. A load also narrows what it reads: colours and byte fields to 8 bits, the face name to 30
// characters.
class SettingsTest : public SaverFixture {};

TEST_F(SettingsTest, MissingSectionGivesTheDefaults) {
  // The file has a Red key, but under another section, so it must not affect the colour.
  WriteProfile("[Other]\r\nRed=1\r\n");
  DisplayState s{};
  LoadSettings(&s);
  EXPECT_EQ(s.rgbTextColor, 0x00FFFFFFu);
  EXPECT_EQ(s.lfFont.lfHeight, 34);
  EXPECT_EQ(s.lfFont.lfWidth, 0);
  EXPECT_EQ(s.lfFont.lfWeight, 400);
  EXPECT_EQ(s.lfFont.lfQuality, 2);
  EXPECT_EQ(s.lfFont.lfItalic, 0);
  EXPECT_EQ(s.lfFont.lfPitchAndFamily, 0);
  EXPECT_STREQ(s.lfFont.lfFaceName, "Arial");
}

TEST_F(SettingsTest, LoadKeepsLowBytesSixteenBitsAndThirtyCharacters) {
  WriteProfile(
      "[Screen Saver.Fretmoor]\r\n"
      "Red=300\r\nGreen=0\r\nBlue=511\r\n"
      "Height=65503\r\nWeight=900\r\nEscapement=65535\r\n"
      "Italic=257\r\nCharSet=255\r\n"
      "FaceName=ABCDEFGHIJKLMNOPQRSTUVWXYZ01234\r\n");
  DisplayState s{};
  LoadSettings(&s);
  // Only the low byte of each colour counts: 300 - 256 = 44, and 511 is 0x1FF, which leaves 255.
  EXPECT_EQ(s.rgbTextColor, RGB(44, 0, 255));
  // 65503 read as a signed 16-bit number is 65503 - 65536 = -33; in the same way 65535 becomes -1.
  EXPECT_EQ(s.lfFont.lfHeight, -33);
  EXPECT_EQ(s.lfFont.lfEscapement, -1);
  EXPECT_EQ(s.lfFont.lfWeight, 900);
  EXPECT_EQ(s.lfFont.lfItalic, 1);
  EXPECT_EQ(s.lfFont.lfCharSet, 255);
  // The file's name has 31 characters, 26 letters and 5 digits, so the last digit is dropped.
  EXPECT_STREQ(s.lfFont.lfFaceName, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
  EXPECT_EQ(s.lfFont.lfFaceName[31], '\0');
}

TEST_F(SettingsTest, SaveWritesEveryKeyAsUnsignedDecimal) {
  DisplayState s{};
  // Red is the lowest byte: 0x56 is 86, then green 0x34 is 52 and blue 0x12 is 18.
  s.rgbTextColor = 0xAB123456;  // the top byte is never saved
  s.lfFont.lfHeight = -33;
  s.lfFont.lfWidth = 0;
  s.lfFont.lfEscapement = 900;
  s.lfFont.lfOrientation = -1;
  s.lfFont.lfWeight = 700;
  s.lfFont.lfItalic = 1;
  s.lfFont.lfUnderline = 0;
  s.lfFont.lfStrikeOut = 1;
  s.lfFont.lfCharSet = 255;
  s.lfFont.lfOutPrecision = 3;
  s.lfFont.lfClipPrecision = 2;
  s.lfFont.lfQuality = 2;
  s.lfFont.lfPitchAndFamily = 34;
  // These 31 characters and their NUL exactly fill the 32-byte field. The save writes them all,
  // though a load gives back one fewer.
  std::strcpy(s.lfFont.lfFaceName, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");
  EXPECT_TRUE(SaveSettings(&s));
  EXPECT_EQ(ReadProfile(),
            "[Screen Saver.Fretmoor]\r\n"
            "Red=86\r\nGreen=52\r\nBlue=18\r\n"
            "Height=65503\r\nWidth=0\r\nEscapement=900\r\nOrientation=65535\r\n"
            "Weight=700\r\n"
            "Italic=1\r\nUnderline=0\r\nStrikeOut=1\r\nCharSet=255\r\n"
            "OutPrecision=3\r\nClipPrecision=2\r\nQuality=2\r\n"
            "PitchAndFamily=34\r\n"
            "FaceName=ABCDEFGHIJKLMNOPQRSTUVWXYZ01234\r\n");

  // Loading gives every field back, the colour without its top byte and the
  // face name cut to 30 characters.
  DisplayState back{};
  LoadSettings(&back);
  EXPECT_EQ(back.rgbTextColor, 0x00123456u);
  // Compares all the fields that lie before the face name, which is checked separately because it
  // comes back shorter.
  EXPECT_EQ(std::memcmp(&back.lfFont, &s.lfFont,
                        offsetof(LOGFONT, lfFaceName)), 0);
  EXPECT_STREQ(back.lfFont.lfFaceName, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
}

TEST_F(SettingsTest, NullRecordWritesNothing) {
  EXPECT_FALSE(SaveSettings(nullptr));
  LoadSettings(nullptr);
  EXPECT_FALSE(std::filesystem::exists(ProfilePath()));
}

TEST_F(SettingsTest, WriteProfileNumberUsesPlainDigits) {
  struct Case {
    uint16_t value;
    const char* text;
  } cases[] = {{0, "0"}, {255, "255"}, {65503, "65503"}, {65535, "65535"}};
  for (const Case& c : cases) {
    // Each row writes the same key, so the file must hold just the newest value and no second
    // line.
    WriteProfileNumber("S", "K", c.value, "control.ini");
    EXPECT_EQ(ReadProfile(), std::string("[S]\r\nK=") + c.text + "\r\n");
  }
}

}  // namespace
