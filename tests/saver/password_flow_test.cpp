// Whole saver runs with protection on: scripted input on the headless
// backend wakes the saver and answers the unlock prompt.
#include <string>

#include "password/password.h"
#include "saver_fixture.h"
#include "shell/saver.h"

namespace {

class PasswordFlowTest : public SaverFixture {
 protected:
  void SetUp() override {
    SaverFixture::SetUp();
    char stored[kPasswordBufferSize] = "secret";
    ScramblePassword(stored);
    WritePrivateProfileString("Screen Saver.Fretmoor", "PWProtected", "1",
                              "control.ini");
    WritePrivateProfileString("ScreenSaver", "Password", stored, "control.ini");
    WipeBuffer(stored, sizeof stored);
  }

  void Wake() {
    backend_->QueueWait(50);
    backend_->QueueKey('A', 'a');
    backend_->QueueWait(50);
  }
  void Answer(const char* text) {
    backend_->QueueText(text);
    backend_->QueueKey(VK_RETURN, '\r');
    backend_->QueueWait(50);
  }
  // Runs the saver to its end; false when the script ran out first.
  bool RunSaver(int16_t* exitCode) {
    try {
      *exitCode = SaverMain(instance_, 0, "/s", SW_SHOWNORMAL);
      return true;
    } catch (const layer::EndOfInput&) {
      return false;
    }
  }
};

TEST_F(PasswordFlowTest, CorrectPasswordInAnyCaseCloses) {
  Wake();
  Answer("SeCrEt");
  int16_t code = -1;
  ASSERT_TRUE(RunSaver(&code));
  EXPECT_EQ(code, 0);
}

TEST_F(PasswordFlowTest, WrongPasswordShowsTheBoxAndTheSaverRunsOn) {
  bool boxSeen = false;
  Wake();
  Answer("wrong");
  backend_->QueueAction([&] { boxSeen = fInvalidBoxOpen != 0; });
  backend_->QueueKey(VK_RETURN, '\r');  // dismisses the box
  backend_->QueueWait(50);
  backend_->QueueAction([&] { EXPECT_TRUE(IsWindow(hSaverWindow)); });
  Wake();
  Answer("secret");
  int16_t code = -1;
  ASSERT_TRUE(RunSaver(&code));
  EXPECT_TRUE(boxSeen);
  EXPECT_EQ(code, 0);
}

TEST_F(PasswordFlowTest, CancelKeepsTheSaverRunning) {
  Wake();
  backend_->QueueKey(VK_ESCAPE, 0x1B);
  backend_->QueueWait(50);
  int16_t code = -1;
  // Nothing more is typed, so the saver is still waiting when input ends.
  EXPECT_FALSE(RunSaver(&code));
}

}  // namespace
