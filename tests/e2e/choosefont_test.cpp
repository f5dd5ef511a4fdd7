// The font dialog, driven by scripted keys on the headless screen.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/headless/headless.h"
#include "platform/gdi/font.h"
#include "platform/internal/draw.h"
#include "platform/layer.h"
#include "platform/win.h"

// fontconfig keeps a few bytes of its set-up until the process ends.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\n";
}

namespace {

using layer::HeadlessBackend;

class FontDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_ = std::make_unique<HeadlessBackend>(800, 600);
    layer::Initialize(backend_.get());
    families_ = layer::EnumerateFontFamilies();
    ASSERT_FALSE(families_.empty());
    face_ = Has("Liberation Sans") ? "Liberation Sans" : families_.front();
    lf_ = LOGFONT{};
    lf_.lfHeight = -16;  // 12 points
    lf_.lfWidth = 7;
    lf_.lfEscapement = 900;
    lf_.lfWeight = FW_NORMAL;
    lf_.lfQuality = PROOF_QUALITY;
    std::strcpy(lf_.lfFaceName, face_.c_str());
    cf_ = CHOOSEFONT{};
    cf_.lStructSize = CHOOSEFONT_SIZE16;
    cf_.lpLogFont = &lf_;
    cf_.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS;
    cf_.rgbColors = RGB(255, 0, 0);
  }
  void TearDown() override { layer::Shutdown(); }

  bool Has(const std::string& f) {
    for (const std::string& g : families_)
      if (g == f) return true;
    return false;
  }
  void Key(WPARAM vk, char ch = 0, bool shift = false) {
    backend_->QueueKey(vk, static_cast<uint16_t>(ch), shift);
  }
  void Tabs(int n) {
    for (int i = 0; i < n; ++i) Key(VK_TAB, '\t');
  }
  BOOL Run() {
    backend_->QueueWait(50);
    return ChooseFont(&cf_);
  }

  std::unique_ptr<HeadlessBackend> backend_;
  std::vector<std::string> families_;
  std::string face_;
  LOGFONT lf_{};
  CHOOSEFONT cf_{};
};

TEST_F(FontDialog, OkKeepsWhatItWasGivenAndTheOtherFields) {
  backend_->QueueWait(50);
  Key(VK_RETURN, '\r');
  ASSERT_TRUE(Run());
  EXPECT_EQ(lf_.lfHeight, -16);
  EXPECT_EQ(lf_.lfWeight, FW_NORMAL);
  EXPECT_STREQ(lf_.lfFaceName, face_.c_str());
  EXPECT_EQ(lf_.lfWidth, 7);
  EXPECT_EQ(lf_.lfEscapement, 900);
  EXPECT_EQ(lf_.lfQuality, PROOF_QUALITY);
  EXPECT_EQ(cf_.rgbColors, RGB(255, 0, 0));
  EXPECT_EQ(cf_.iPointSize, 120);
}

TEST_F(FontDialog, CancelAndEscapeWriteNothing) {
  for (WPARAM vk : {VK_ESCAPE, WPARAM(0)}) {
    LOGFONT before = lf_;
    // Change the style first, so that something would be written.
    Tabs(1);
    Key(VK_DOWN);
    if (vk) {
      Key(vk, 0x1B);
    } else {
      Tabs(3);  // style -> size -> OK -> Cancel
      Key(VK_SPACE, ' ');
    }
    EXPECT_FALSE(Run());
    EXPECT_EQ(std::memcmp(&before, &lf_, sizeof lf_), 0);
    EXPECT_EQ(cf_.rgbColors, RGB(255, 0, 0));
  }
}

TEST_F(FontDialog, StyleSizeEffectsAndColourFromTheKeyboard) {
  Tabs(1);
  Key(VK_DOWN);  // Italic
  Key(VK_DOWN);  // Bold
  Tabs(1);
  backend_->QueueText("20");
  Tabs(3);  // OK, Cancel, Strikeout
  Key(VK_SPACE, ' ');
  Tabs(1);  // Underline
  Key(VK_SPACE, ' ');
  Tabs(1);  // Color
  Key(VK_DOWN);  // Red -> Lime
  Key(VK_RETURN, '\r');
  ASSERT_TRUE(Run());
  EXPECT_EQ(lf_.lfWeight, FW_BOLD);
  EXPECT_EQ(lf_.lfItalic, 0);
  EXPECT_EQ(lf_.lfHeight, -27);  // 20 points at 96 dpi, rounded
  EXPECT_EQ(lf_.lfStrikeOut, 1);
  EXPECT_EQ(lf_.lfUnderline, 1);
  EXPECT_EQ(cf_.rgbColors, RGB(0, 255, 0));
}

TEST_F(FontDialog, HeightsBecomePoints) {
  struct Case {
    int16_t height;
    int16_t points;
  } cases[] = {{-16, 12}, {-13, 10}, {-11, 8}, {-96, 72}, {-15, 11}};
  for (const Case& c : cases) {
    lf_.lfHeight = c.height;
    backend_->QueueWait(10);
    Key(VK_RETURN, '\r');
    ASSERT_TRUE(Run());
    EXPECT_EQ(cf_.iPointSize, c.points * 10) << c.height;
  }
}

TEST_F(FontDialog, AClassicFaceOpensOnItsMappedFamily) {
  std::string mapped = layer::gdi::MapClassicFace("Helv");
  if (!Has(mapped)) GTEST_SKIP() << mapped << " is not installed";
  std::strcpy(lf_.lfFaceName, "helv");
  Key(VK_RETURN, '\r');
  ASSERT_TRUE(Run());
  EXPECT_STREQ(lf_.lfFaceName, mapped.c_str());
}

TEST_F(FontDialog, ABadSizeIsRefusedAndTheDialogStays) {
  Tabs(2);
  backend_->QueueText("200");
  Key(VK_RETURN, '\r');  // the complaint
  backend_->QueueWait(10);
  Key(VK_RETURN, '\r');  // closes the message box
  Key(VK_ESCAPE, 0x1B);
  EXPECT_FALSE(Run());
  EXPECT_EQ(lf_.lfHeight, -16);
}

TEST_F(FontDialog, TypingAFaceSelectsItInTheList) {
  std::string last = families_.back();
  backend_->QueueText(last.c_str());
  Key(VK_RETURN, '\r');
  ASSERT_TRUE(Run());
  EXPECT_STREQ(lf_.lfFaceName, last.c_str());
}

}  // namespace
