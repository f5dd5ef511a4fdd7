// Whole saver runs with protection on: scripted input on the headless
// backend wakes the saver and answers the unlock prompt.
#include <string>

#include "password/password.h"
#include "saver_fixture.h"
#include "shell/saver.h"

namespace {

class PasswordFlowTest : public SaverFixture {
 public:
  using SaverFixture::backend_;  // for the rows of the retry test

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
  backend_->QueueWait(layer::WrongTryDelayMs(1));  // a try after a wrong one waits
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

// After a wrong password the next try is judged a second after it at the
// soonest, on the virtual clock; the first try waits for nothing, and what is
// typed while a try waits is kept. Each row is what follows the wrong try and
// the dismissed box, and when the saver closes, counted from the latest wrong
// try (-1: it runs on).
TEST_F(PasswordFlowTest, ATryAfterAWrongOneIsJudgedASecondLater) {
  struct Case {
    const char* what;
    void (*then)(PasswordFlowTest*);
    int64_t closesAt;  // after the first wrong try
  };
  const Case cases[] = {
      {"the right password at once", [](PasswordFlowTest* t) { t->Wake(); t->Answer("secret"); },
       1000},
      {"typing goes on while the Return waits",
       [](PasswordFlowTest* t) {
         t->Wake();
         t->backend_->QueueText("sec");
         t->backend_->QueueKey(VK_RETURN, '\r');
         t->backend_->QueueWait(300);
         t->backend_->QueueText("ret");
         t->backend_->QueueKey(VK_RETURN, '\r');  // adds nothing
       },
       1000},
      {"Escape drops the waiting try",
       [](PasswordFlowTest* t) {
         t->Wake();
         t->Answer("secret");
         t->backend_->QueueKey(VK_ESCAPE, 0x1B);
       },
       -1},
      {"a try judged wrong after its wait starts the next wait",
       [](PasswordFlowTest* t) {
         t->Wake();
         t->Answer("nope");
         t->backend_->QueueWait(1000);
         t->backend_->QueueKey(VK_RETURN, '\r');  // dismisses the second box
         t->Wake();
         t->Answer("secret");
       },
       2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DWORD returnAt = 0;
    bool judgedAtOnce = false;
    Wake();
    backend_->QueueAction([&] { returnAt = GetTickCount(); });
    Answer("wrong");
    // The box is up 50 ms on: the try was not kept waiting.
    backend_->QueueAction([&] { judgedAtOnce = fInvalidBoxOpen; });
    backend_->QueueKey(VK_RETURN, '\r');  // dismisses the box
    backend_->QueueWait(50);
    c.then(this);
    backend_->QueueWait(2000);
    int16_t code = -1;
    const bool closed = RunSaver(&code);
    EXPECT_TRUE(judgedAtOnce);  // the first try was judged at once
    if (c.closesAt < 0) {
      EXPECT_FALSE(closed);
    } else {
      ASSERT_TRUE(closed);
      EXPECT_EQ(code, 0);
      const int64_t at = static_cast<int64_t>(GetTickCount() - returnAt);
      EXPECT_GE(at, c.closesAt);
      EXPECT_LT(at, c.closesAt + 20);
    }
    // A fresh saver for the next row; the clock goes on.
    layer::Shutdown();
    ResetSaverGlobals();
    layer::Initialize(backend_.get());
    layer::SetProfileDirectory(dir_);
    instance_ = layer::RegisterModule("FRETMOOR", kFretmoorRes, kFretmoorResSize);
    hSaverInstance = instance_;
    LoadSaverStrings(instance_);
  }
}

// From the third wrong try in a row the wait doubles, up to a minute; only
// a right password starts the count afresh.
TEST_F(PasswordFlowTest, WrongTriesInARowWaitLongerFromTheThird) {
  const struct {
    int wrong;
    DWORD wait;
  } cases[] = {{0, 0},     {1, 1000},  {2, 1000},  {3, 2000},  {4, 4000},
               {6, 16000}, {7, 32000}, {8, 60000}, {12, 60000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wrong);
    for (int i = 0; i < c.wrong; ++i) PasswordTried(FALSE);
    EXPECT_EQ(GetPasswordTryWait(), c.wait);
    PasswordTried(TRUE);
    EXPECT_EQ(GetPasswordTryWait(), 0u);
  }
}

}  // namespace
