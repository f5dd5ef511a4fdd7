// The F1 message-filter hook.
#include "saver_fixture.h"
#include "shell/saver.h"

namespace {

// Checks which key events the help hook turns into a posted help message and which window receives
// it. SetUp builds a dialog with two nested children, and CallHook hands the hook a made-up
// message as the message filter would. HelpPostedTo then drains the queue, so each row starts with
// nothing left from the row before. A result of 1 means the hook took the key, and 0 means it went
// on down the chain.
class HelpHookTest : public SaverFixture {
 protected:
  void SetUp() override {
    SaverFixture::SetUp();
    // Must follow the base SetUp, whose reset sets this global to 0.
    uHelpMessage = RegisterWindowMessage(szSaverSection);
    ASSERT_NE(uHelpMessage, 0);
    WNDCLASS wc = {};
    wc.lpfnWndProc = DefWindowProc;
    wc.hInstance = instance_;
    wc.lpszClassName = "HelpHookTestClass";
    ASSERT_NE(RegisterClass(&wc), 0);
    dialog_ = CreateWindow("HelpHookTestClass", "Dialog",
                           WS_POPUP | WS_VISIBLE | WS_CAPTION, 10, 10, 200, 100,
                           0, 0, instance_, nullptr);
    // With the edit inside the group and the group inside the dialog, a key from edit_ has to be
    // carried up two levels to reach dialog_.
    group_ = CreateWindow("HelpHookTestClass", "", WS_CHILD | WS_VISIBLE, 0, 0,
                          100, 50, dialog_, 0, instance_, nullptr);
    edit_ = CreateWindow("HelpHookTestClass", "", WS_CHILD | WS_VISIBLE, 0, 0,
                         50, 20, group_, 0, instance_, nullptr);
    ASSERT_NE(edit_, 0);
  }

  // The window that a help message was posted to, or 0; the queue is left
  // empty.
  HWND HelpPostedTo() {
    // Filled by PeekMessage; if several help messages are queued, the window of the last one is
    // returned.
    MSG m;
    HWND to = 0;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
      if (m.message == uHelpMessage)
        to = m.hwnd;
      else
        DispatchMessage(&m);  // paints, so that nothing stays queued
    }
    return to;
  }

  // The hook gets the address of a local MSG, so the message exists only for the length of this
  // call.
  LRESULT CallHook(int16_t code, HWND wnd, UINT msg, WPARAM key) {
    MSG m = {};
    m.hwnd = wnd;
    m.message = msg;
    m.wParam = key;
    return HELPMESSAGEFILTERHOOKFUNCTION(code, 0, reinterpret_cast<LPARAM>(&m));
  }

  HWND dialog_ = 0, group_ = 0, edit_ = 0;
};

TEST_F(HelpHookTest, F1InADialogControlIsPostedToTheDialog) {
  struct Case {
    HWND from;
  } cases[] = {{edit_}, {group_}, {dialog_}};
  for (const Case& c : cases) {
    EXPECT_EQ(CallHook(MSGF_DIALOGBOX, c.from, WM_KEYDOWN, VK_F1), 1);
    EXPECT_EQ(HelpPostedTo(), dialog_);
  }
}

TEST_F(HelpHookTest, OtherMessagesPassThrough) {
  struct Case {
    int16_t code;
    HWND wnd;
    UINT msg;
    WPARAM key;
  } cases[] = {
      {MSGF_DIALOGBOX, edit_, WM_KEYUP, VK_F1},
      {MSGF_DIALOGBOX, edit_, WM_KEYDOWN, 'A'},
      {MSGF_DIALOGBOX, edit_, WM_CHAR, VK_F1},
      {MSGF_DIALOGBOX, 0, WM_KEYDOWN, VK_F1},  // no window to notify
      {-1, edit_, WM_KEYDOWN, VK_F1},
  };
  for (const Case& c : cases) {
    // No later hook: the chain's answer is 0, "not taken".
    EXPECT_EQ(CallHook(c.code, c.wnd, c.msg, c.key), 0);
    EXPECT_EQ(HelpPostedTo(), 0);
  }
}

TEST_F(HelpHookTest, MessageBoxesAndMenusKeepF1) {
  for (int16_t code : {MSGF_MESSAGEBOX, MSGF_MENU}) {
    EXPECT_EQ(CallHook(code, edit_, WM_KEYDOWN, VK_F1), 0);
    EXPECT_EQ(HelpPostedTo(), 0);
  }
}

}  // namespace
