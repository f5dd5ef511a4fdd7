// Damaged settings and profile files: the saver starts, draws or draws
// nothing, closes on input with status 0, and never writes the file.
#include <random>

#include "fixture.h"

namespace {

const char* const kKeys[] = {
    "PWProtected", "Clear",      "Red",          "Green",          "Blue",
    "Height",      "Width",      "Escapement",   "Orientation",    "Weight",
    "Italic",      "Underline",  "StrikeOut",    "CharSet",        "OutPrecision",
    "ClipPrecision", "Quality",  "PitchAndFamily", "FaceName"};
const char* const kGarbage[] = {"abc", "", "-1", "99999999999", "0x10", " 12 "};

class BadSettingsTest : public ReliabilityFixture {
 protected:
  // One run on this file's text: wakes, and answers an empty password in
  // case the garbage turned protection on (no password is stored).
  void RunOn(const std::string& text) {
    Restart();
    WriteProfile(text);
    const Counts before = Live();
    QueueRunThenKey(1500);
    backend_->QueueKey(VK_RETURN, '\r');
    backend_->QueueWait(50);
    EXPECT_EQ(Run(), 0);
    EXPECT_FALSE(IsWindow(hSaverWindow));
    ExpectNoLeaks(before);
    EXPECT_TRUE(ReadProfile() == text) << "the saver changed control.ini";
  }
};

TEST_F(BadSettingsTest, EveryKeyWithEveryGarbageValue) {
  for (const char* value : kGarbage) {
    std::string all = "[Screen Saver.Fretmoor]\r\n";
    for (const char* key : kKeys) {
      SCOPED_TRACE(testing::Message() << key << "='" << value << "'");
      RunOn(std::string("[Screen Saver.Fretmoor]\r\n") + key + "=" + value +
            "\r\n");
      all += std::string(key) + "=" + value + "\r\n";
    }
    SCOPED_TRACE(testing::Message() << "every key ='" << value << "'");
    RunOn(all);
  }
}

TEST_F(BadSettingsTest, RandomBytesAsTheWholeFile) {
  for (unsigned seed = 1; seed <= 8; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    std::string text(4096, '\0');
    for (char& c : text) c = static_cast<char>(rng());
    // Half the files get headers and line ends among the noise.
    if (seed % 2 == 0)
      for (size_t i = 0; i < text.size(); i += 61)
        text.replace(i, 25, "\r\n[Screen Saver.Fretmoor]\n");
    RunOn(text);
  }
}

TEST_F(BadSettingsTest, TenMegabyteFileWithTheSectionAtItsEnd) {
  std::string text;
  text.reserve(10u << 20);
  for (int i = 0; text.size() < (10u << 20); ++i)
    text += "[Other" + std::to_string(i) + "]\r\nKey=" + std::string(100, 'v') +
            "\r\n; comment\r\n";
  text += "[Screen Saver.Fretmoor]\r\nRed=0\r\nHeight=60\r\nFaceName=Courier\r\n";
  RunOn(text);
}

TEST_F(BadSettingsTest, FaceNameOfTwoHundredCharacters) {
  RunOn("[Screen Saver.Fretmoor]\r\nFaceName=" + std::string(200, 'F') + "\r\n");
  RunOn("[Screen Saver.Fretmoor]\r\nFaceName=" + std::string(200, '\xE9') +
        "\r\nHeight=32767\r\nWidth=65535\r\nWeight=65535\r\n");
}

}  // namespace
