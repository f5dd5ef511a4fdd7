// WinHelp on the headless backend: what it refuses, what it shows, and that
// HELP_QUIT closes the window again.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/backend/headless/headless.h"
#include "platform/layer.h"
#include "platform/win.h"

namespace {

// SetUp hands the layer a raw pointer to the backend that backend_ owns. TearDown shuts the layer
// down while that object still exists, since the fixture's members are destroyed after it.
class WinHelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_ = std::make_unique<layer::HeadlessBackend>(800, 600);
    layer::Initialize(backend_.get());
    layer::SetDataDirectory(std::string(FRETMOOR_SOURCE_DIR) + "/resources");
  }
  void TearDown() override { layer::Shutdown(); }

  std::unique_ptr<layer::HeadlessBackend> backend_;
};

// Each row must give 0. The second names a file the next test can open, but with a topic number
// that is refused. The third leads back to that same file, so there it is the directory part of
// the name that is refused.
TEST_F(WinHelpTest, RefusesWhatItCannotShow) {
  const struct {
    const char* file;
    UINT command;
    DWORD data;
  } cases[] = {
      {"missing.hlp", HELP_CONTEXT, 9000},
      {"control.hlp", HELP_CONTEXT, 1234},
      {"../resources/control.hlp", HELP_CONTEXT, 9000},
      {"", HELP_CONTEXT, 9000},
  };
  for (const auto& c : cases) EXPECT_EQ(WinHelp(0, c.file, c.command, c.data), 0) << c.file;
}

TEST_F(WinHelpTest, ShowsTheTopicAndQuits) {
  EXPECT_NE(WinHelp(0, "control.hlp", HELP_CONTEXT, 9000), 0);
  HWND help = GetActiveWindow();
  ASSERT_NE(help, 0);
  char caption[64];
  GetWindowText(help, caption, sizeof caption);
  EXPECT_EQ(std::string(caption), "Control Panel - Help");
  EXPECT_TRUE(IsWindowVisible(help));

  // A second request reuses the window.
  EXPECT_NE(WinHelp(0, "control.hlp", HELP_CONTEXT, 9000), 0);
  EXPECT_EQ(GetActiveWindow(), help);

  // The quit request must destroy the window, not just hide it, so the handle itself is tested
  // afterwards.
  EXPECT_EQ(WinHelp(0, "control.hlp", HELP_QUIT, 0), TRUE);
  EXPECT_FALSE(IsWindow(help));
}

}  // namespace
