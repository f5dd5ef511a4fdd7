// The saver window's input watch, as tables of message sequences run
// against SaverDefaultProc with a stub password asker.
#include <vector>

#include "saver_fixture.h"
#include "shell/saver.h"
#include "shell/window.h"

namespace {

struct Asker {
  static inline int calls = 0;
  static inline BOOL answer = 0;
  static inline HWND wnd = 0;
  static inline LRESULT nestedResult = -1;
  static BOOL Answer(HWND w) {
    ++calls;
    return answer;
  }
  // Delivers a key press to the window while "the prompt is open".
  static BOOL ReEnter(HWND w) {
    ++calls;
    nestedResult = SendMessage(wnd, WM_KEYDOWN, 'A', 0);
    return answer;
  }
};

class InputWatchTest : public SaverFixture {
 protected:
  void SetUp() override {
    SaverFixture::SetUp();
    WNDCLASS wc = {};
    wc.lpfnWndProc = SaverDefaultProc;
    wc.hInstance = instance_;
    wc.lpszClassName = "InputWatchTestClass";
    ASSERT_NE(RegisterClass(&wc), 0);
    wnd_ = CreateWindowEx(WS_EX_TOPMOST, "InputWatchTestClass", "",
                          WS_POPUP | WS_VISIBLE, 0, 0, kScreenW, kScreenH, 0,
                          0, instance_, nullptr);
    ASSERT_NE(wnd_, 0);
    hSaverWindow = wnd_;
    Asker::calls = 0;
    Asker::answer = 0;
    Asker::wnd = wnd_;
    Asker::nestedResult = -1;
    previous_ = SetPasswordAsker(Asker::Answer);
  }
  void TearDown() override {
    SetPasswordAsker(previous_);
    SaverFixture::TearDown();
  }

  // One message of a sequence: where the pointer is first, what is sent,
  // and what must hold afterwards.
  struct Step {
    int16_t x, y;        // pointer position before the message
    UINT msg;
    WPARAM wParam;
    int asks;            // password asks so far
    bool closePosted;    // a WM_CLOSE is waiting for the window
    BOOL anchored;       // fMouseAnchored afterwards
  };

  void Run(const std::vector<Step>& steps) {
    int n = 0;
    for (const Step& s : steps) {
      SCOPED_TRACE(testing::Message() << "step " << n++);
      SetCursorPos(s.x, s.y);
      SendMessage(wnd_, s.msg, s.wParam, 0);
      EXPECT_EQ(Asker::calls, s.asks);
      EXPECT_EQ(ClosePosted(), s.closePosted);
      EXPECT_EQ(fMouseAnchored, s.anchored);
    }
  }

  bool ClosePosted() {
    MSG m;
    return PeekMessage(&m, wnd_, WM_CLOSE, WM_CLOSE, PM_NOREMOVE) != 0;
  }

  HWND wnd_ = 0;
  PasswordAsker previous_ = nullptr;
};

TEST_F(InputWatchTest, FirstMoveOnlyAnchorsThenTravelOfFourWakes) {
  Asker::answer = 0;
  Run({
      {300, 300, WM_MOUSEMOVE, 0, 0, false, 1},  // anchor, however far
      {302, 301, WM_MOUSEMOVE, 0, 0, false, 1},  // travel 3: no wake
      {297, 300, WM_MOUSEMOVE, 0, 0, false, 1},  // travel 3 the other way
      {302, 302, WM_MOUSEMOVE, 0, 1, false, 0},  // travel 4: refused wake
      {320, 320, WM_MOUSEMOVE, 0, 1, false, 1},  // new anchor only
      {320, 324, WM_MOUSEMOVE, 0, 2, false, 0},
  });
  EXPECT_EQ(fAskingPassword, 0);
}

TEST_F(InputWatchTest, RefusedKeyWakeKeepsTheAnchor) {
  Run({
      {100, 100, WM_MOUSEMOVE, 0, 0, false, 1},
      {100, 100, WM_KEYDOWN, 'A', 1, false, 1},
      {104, 100, WM_MOUSEMOVE, 0, 2, false, 0},  // wakes at once
  });
}

TEST_F(InputWatchTest, DeactivationMeasuresTravelAndKeepsAnchorOnRefusal) {
  Run({
      {50, 50, WM_ACTIVATE, WA_INACTIVE, 0, false, 1},   // only anchors
      {52, 51, WM_ACTIVATEAPP, 0, 0, false, 1},          // within 3
      {60, 60, WM_ACTIVATE, WA_ACTIVE, 0, false, 1},     // becoming active
      {60, 60, WM_ACTIVATEAPP, 0, 1, false, 1},          // wakes, anchor kept
  });
}

TEST_F(InputWatchTest, AcceptedWakePostsCloseAndBlocksLaterWakes) {
  Asker::answer = 1;
  Run({
      {10, 10, WM_SYSKEYDOWN, VK_MENU, 1, true, 0},
      {10, 10, WM_KEYDOWN, 'B', 1, true, 0},
      {20, 20, WM_LBUTTONDOWN, 0, 1, true, 0},
  });
  EXPECT_EQ(fAskingPassword, 1);
}

TEST_F(InputWatchTest, NotWakeEvents) {
  Run({
      {10, 10, WM_KEYUP, 'A', 0, false, 0},
      {10, 10, WM_CHAR, 'a', 0, false, 0},
      {10, 10, WM_LBUTTONUP, 0, 0, false, 0},
      {10, 10, WM_LBUTTONDBLCLK, 0, 0, false, 0},
      {10, 10, WM_SYSCOMMAND, SC_SCREENSAVE, 0, false, 0},
      {10, 10, WM_SYSCOMMAND, SC_CLOSE, 0, false, 0},
  });
  EXPECT_TRUE(IsWindow(wnd_));
}

TEST_F(InputWatchTest, EachButtonWakes) {
  Run({
      {10, 10, WM_LBUTTONDOWN, 0, 1, false, 0},
      {10, 10, WM_RBUTTONDOWN, 0, 2, false, 0},
      {10, 10, WM_MBUTTONDOWN, 0, 3, false, 0},
  });
}

TEST_F(InputWatchTest, ClickNudgesThePointer) {
  struct Case {
    POINT from, to;
  } cases[] = {
      {{100, 100}, {101, 99}},
      {{639, 479}, {638, 478}},  // clipped both ways: goes left instead
      {{0, 0}, {1, 0}},          // the move back up is clipped at the top
  };
  for (const Case& c : cases) {
    SetCursorPos(c.from.x, c.from.y);
    SendMessage(wnd_, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    POINT p;
    GetCursorPos(&p);
    EXPECT_EQ(p.x, c.to.x) << "from " << c.from.x << "," << c.from.y;
    EXPECT_EQ(p.y, c.to.y) << "from " << c.from.x << "," << c.from.y;
  }
}

TEST_F(InputWatchTest, SysCommandResults) {
  EXPECT_EQ(SendMessage(wnd_, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 0);
  EXPECT_EQ(SendMessage(wnd_, WM_SYSCOMMAND, SC_CLOSE, 0), 0);
  EXPECT_TRUE(IsWindow(wnd_));
  // The low four bits are not masked: this one reaches DefWindowProc.
  SendMessage(wnd_, WM_SYSCOMMAND, static_cast<WPARAM>(SC_CLOSE | 0x3), 0);
  MSG m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  EXPECT_FALSE(IsWindow(wnd_));
}

TEST_F(InputWatchTest, NcActivateRefusedUnlessAsking) {
  EXPECT_EQ(SendMessage(wnd_, WM_NCACTIVATE, 0, 0), 0);
  fAskingPassword = 1;
  // A wake in progress lets DefWindowProc answer (nonzero: go inactive).
  EXPECT_NE(SendMessage(wnd_, WM_NCACTIVATE, 0, 0), 0);
  fAskingPassword = 0;
}

TEST_F(InputWatchTest, ReEntryWhileAskingOpensNoSecondPrompt) {
  SetPasswordAsker(Asker::ReEnter);
  Run({{10, 10, WM_KEYDOWN, 'A', 1, false, 0}});
  EXPECT_EQ(Asker::nestedResult, 0);
  EXPECT_EQ(fAskingPassword, 0);
}

TEST_F(InputWatchTest, ProtectionOffAllowsCloseAtOnce) {
  SetPasswordAsker(AskForPassword);
  WriteProfile("[Screen Saver.Fretmoor]\r\nPWProtected=0\r\n");
  EXPECT_EQ(AskForPassword(wnd_), 1);
  std::remove(ProfilePath().c_str());
  EXPECT_EQ(AskForPassword(wnd_), 1);
}

TEST_F(InputWatchTest, SecondInstanceCreatesNoWindow) {
  EXPECT_EQ(CreateSaverWindow(instance_, instance_, SW_SHOWNORMAL, "/s"), 0);
  EXPECT_EQ(SaverMain(instance_, instance_, "/s", SW_SHOWNORMAL), 0);
  EXPECT_EQ(uHelpMessage != 0, true);  // the hook was still put in place
}

}  // namespace
