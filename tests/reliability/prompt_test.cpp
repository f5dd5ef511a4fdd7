// The unlock prompt holds the screen: floods of input and the usual ways of
// closing or switching away neither open a second prompt nor end the run
// while a password is required. A long virtual run keeps its memory flat.
#include <chrono>

#include "fixture.h"
#include "password/password.h"

namespace {

class PromptTest : public ReliabilityFixture {
 protected:
  void SetUp() override {
    ReliabilityFixture::SetUp();
    Protect();
  }
  void Protect() {
    char stored[kPasswordBufferSize] = "secret";
    ScramblePassword(stored);
    WriteProfile(std::string("[Screen Saver.Fretmoor]\r\nPWProtected=1\r\n"
                             "[ScreenSaver]\r\nPassword=") +
                 stored + "\r\n");
  }
  // Top-level windows that the saver window owns: open prompts.
  static int Prompts() {
    int n = 0;
    for (HWND w = GetWindow(hSaverWindow, GW_HWNDFIRST); w;
         w = GetWindow(w, GW_HWNDNEXT))
      n += GetWindow(w, GW_OWNER) == hSaverWindow && IsWindowVisible(w);
    return n;
  }
  void Wake() {
    backend_->QueueWait(50);
    backend_->QueueKey('A', 'a');
    backend_->QueueWait(50);
  }
  // Cancels whatever prompt is open, then unlocks for real.
  void QueueUnlock() {
    backend_->QueueAction([] {
      if (fAskingPassword) SendMessage(GetActiveWindow(), WM_COMMAND, IDCANCEL, 0);
    });
    backend_->QueueWait(50);
    Wake();
    backend_->QueueText("secret");
    backend_->QueueKey(VK_RETURN, '\r');
    backend_->QueueWait(50);
  }
};

TEST_F(PromptTest, FloodOfInputOpensNoSecondPromptAndEndsNothing) {
  Wake();
  HWND prompt = 0;
  int checks = 0;
  backend_->QueueAction([&] {
    prompt = GetActiveWindow();
    ASSERT_EQ(Prompts(), 1);
  });
  constexpr int kEvents = 100000;
  for (int i = 0; i < kEvents; ++i) {
    switch (i % 3) {
      case 0: backend_->QueueKey('X', 'x'); break;
      case 1: backend_->QueueMove(static_cast<int16_t>(10 + i % 97), 10); break;
      default: backend_->QueueClick(5, static_cast<int16_t>(5 + i % 7),
                                    static_cast<uint8_t>(i % 2)); break;
    }
    if (i % 1000 == 999) backend_->QueueWait(10);
    if (i % 10000 == 9999)
      backend_->QueueAction([&] {
        ++checks;
        EXPECT_TRUE(IsWindow(hSaverWindow));
        EXPECT_TRUE(IsWindow(prompt));
        EXPECT_EQ(GetActiveWindow(), prompt);
        EXPECT_EQ(Prompts(), 1);
        EXPECT_TRUE(fAskingPassword);
      });
  }
  QueueUnlock();
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(checks, kEvents / 10000);
  EXPECT_NE(prompt, 0);
}

struct CloseCase {
  const char* name;
  bool toPrompt;  // else to the saver window
  UINT msg;
  WPARAM wParam;
  bool promptStays;  // WM_CLOSE cancels the prompt, which the saver survives
};

class PromptCloseTest : public PromptTest,
                        public ::testing::WithParamInterface<CloseCase> {};

TEST_P(PromptCloseTest, RefusedWhilePasswordRequired) {
  const CloseCase& c = GetParam();
  Wake();
  HWND prompt = 0;
  backend_->QueueAction([&] {
    prompt = GetActiveWindow();
    ASSERT_EQ(Prompts(), 1);
    SendMessage(c.toPrompt ? prompt : hSaverWindow, c.msg, c.wParam, 0);
  });
  backend_->QueueWait(50);
  bool saverAlive = false, promptAlive = false;
  backend_->QueueAction([&] {
    saverAlive = IsWindow(hSaverWindow);
    promptAlive = IsWindow(prompt) && Prompts() == 1;
  });
  QueueUnlock();
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(saverAlive);
  EXPECT_EQ(promptAlive, c.promptStays);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, PromptCloseTest,
    ::testing::Values(
        CloseCase{"PromptClose", true, WM_CLOSE, 0, false},
        CloseCase{"PromptScClose", true, WM_SYSCOMMAND, SC_CLOSE, true},
        CloseCase{"PromptTaskList", true, WM_SYSCOMMAND, SC_TASKLIST, true},
        CloseCase{"PromptNextWindow", true, WM_SYSCOMMAND, SC_NEXTWINDOW, true},
        CloseCase{"SaverClose", false, WM_CLOSE, 0, true},
        CloseCase{"SaverScClose", false, WM_SYSCOMMAND, SC_CLOSE, true},
        CloseCase{"SaverTaskList", false, WM_SYSCOMMAND, SC_TASKLIST, true},
        CloseCase{"SaverNextWindow", false, WM_SYSCOMMAND, SC_NEXTWINDOW, true},
        CloseCase{"SaverAltF4", false, WM_SYSKEYDOWN, VK_F4, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Alt+F4 typed at the keyboard reaches the prompt's edit, then the saver
// window once the prompt is cancelled: neither ends the run.
TEST_F(PromptTest, AltF4AtTheKeyboardEndsNothing) {
  Wake();
  backend_->QueueKey(VK_F4, 0, false, false, true);
  backend_->QueueWait(50);
  bool stillAsking = false;
  backend_->QueueAction([&] { stillAsking = fAskingPassword && Prompts() == 1; });
  backend_->QueueKey(VK_ESCAPE, 0x1B);
  backend_->QueueWait(50);
  backend_->QueueKey(VK_F4, 0, false, false, true);  // wakes: a new prompt
  backend_->QueueWait(50);
  bool reasked = false;
  backend_->QueueAction([&] { reasked = fAskingPassword && Prompts() == 1; });
  QueueUnlock();
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(stillAsking);
  EXPECT_TRUE(reasked);
}

// Ten virtual hours of ticks, a phrase every second: the live handles of
// every kind are the same after the first hour and at the end.
TEST_F(PromptTest, TenHoursKeepMemoryFlat) {
  WriteProfile("");
  constexpr uint32_t kHour = 3600u * 1000u;
  Counts early{}, late{};
  DWORD t0 = 0, t1 = 0;
  backend_->QueueWait(kHour);
  backend_->QueueAction([&] { early = Live(); t0 = GetTickCount(); });
  backend_->QueueWait(9 * kHour);
  backend_->QueueAction([&] { late = Live(); t1 = GetTickCount(); });
  backend_->QueueKey('A', 'a');
  backend_->QueueWait(50);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Run(), 0);
  const auto secs = std::chrono::duration<double>(
      std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(early, late);
  EXPECT_EQ(t1 - t0, 9 * kHour);
  RecordProperty("real_seconds", std::to_string(secs));
}

}  // namespace
