// Modal loops: nesting, the message-filter hook, refused deactivation, quit,
// and message boxes.
#include "dialog_fixture.h"

namespace dlgtest {
namespace {

class ModalTest : public DialogTest {};

// These globals carry test state into TestHook, a plain function that can capture nothing. While
// this one is null, nothing is logged.
std::vector<std::pair<int16_t, UINT>>* g_hookLog = nullptr;
bool g_takeF1 = false;
// Has to be registered before g_takeF1 is set, because TestHook posts whatever number is here.
UINT g_helpMessage = 0;
HOOKPROC g_nextHook = nullptr;

// Answers 1 to take a message and 0 to let it through to the dialog or box. Negative codes go
// straight to the next hook, without a look at lParam.
LRESULT TestHook(int16_t code, WPARAM wParam, LPARAM lParam) {
  if (code < 0) return DefHookProc(code, wParam, lParam, &g_nextHook);
  auto* msg = reinterpret_cast<MSG*>(lParam);
  // Only key-down messages go in, so the WM_CHAR or key-up that belongs to the same key adds no
  // second entry.
  if (g_hookLog && msg->message == WM_KEYDOWN) g_hookLog->push_back({code, msg->wParam});
  if (g_takeF1 && code == MSGF_DIALOGBOX && msg->message == WM_KEYDOWN &&
      msg->wParam == VK_F1) {
    // The key may be addressed to a focused control, so climb until a window without WS_CHILD is
    // reached; that one is the dialog.
    HWND top = msg->hwnd;
    while (GetWindowLong(top, GWL_STYLE) & WS_CHILD) top = GetParent(top);
    // Posted rather than sent, so the message arrives after the hook has returned.
    PostMessage(top, g_helpMessage, 0, 0);
    return 1;
  }
  return 0;
}

// Ends with 5, which is neither IDOK (1) nor IDCANCEL (2), so the caller can tell that this very
// value came back through DialogBox.
BOOL InnerProc(HWND d, UINT m, WPARAM w, LPARAM) {
  if (m == WM_INITDIALOG) return TRUE;
  if (m == WM_COMMAND && w == IDOK) {
    EndDialog(d, 5);
    return TRUE;
  }
  return FALSE;
}

TEST_F(ModalTest, NestedDialogRunsInsideAndDisablesItsOwner) {
  int16_t inner = 0;
  BOOL outerEnabledDuring = TRUE;
  HWND outer = 0;
  rec_.onMessage = [&](HWND d, UINT m, WPARAM w, LPARAM) -> BOOL {
    if (m != WM_COMMAND || w != 50) return FALSE;
    outer = d;
    // DialogBox runs its own loop inside the outer dialog's WM_COMMAND, and that inner loop uses
    // up the queued steps until Enter ends it.
    inner = DialogBox(inst_, MAKEINTRESOURCE(kInner), d, InnerProc);
    return TRUE;
  };
  Key('I', 'i', false, true);  // Alt+I: the outer dialog's button
  Then([&] { outerEnabledDuring = IsWindowEnabled(outer); });
  Key(VK_RETURN, '\r');        // the inner dialog's OK
  BOOL outerEnabledAfter = FALSE;
  Then([&] { outerEnabledAfter = IsWindowEnabled(outer); });
  Key(VK_ESCAPE, 0x1B);        // then the outer one's Cancel
  EXPECT_EQ(Run(kOuter), IDCANCEL);
  EXPECT_EQ(inner, 5);
  EXPECT_FALSE(outerEnabledDuring);
  EXPECT_TRUE(outerEnabledAfter);
  // Command 50, which the handler above answered with TRUE, is not among the expected commands.
  ExpectCommands({{IDCANCEL, BN_CLICKED}});
}

TEST_F(ModalTest, HookSeesDialogAndMessageBoxCodes) {
  std::vector<std::pair<int16_t, UINT>> log;
  g_hookLog = &log;
  g_nextHook = SetWindowsHook(WH_MSGFILTER, TestHook);
  int16_t boxResult = 0;
  rec_.onMessage = [&](HWND d, UINT m, WPARAM w, LPARAM) -> BOOL {
    if (m != WM_COMMAND || w != 16) return FALSE;
    boxResult = MessageBox(d, "Text", "Caption", MB_OK | MB_ICONHAND);
    return TRUE;
  };
  Key('X', 'x');                // typed in the dialog
  Key('M', 'm', false, true);   // opens the box
  Key(VK_RETURN, '\r');         // closes the box
  Key(VK_ESCAPE, 0x1B);
  Run(kNav);
  UnhookWindowsHook(WH_MSGFILTER, TestHook);
  // The log is a local vector, so the pointer must be cleared before the test ends; a later test
  // that installs TestHook would write through it.
  g_hookLog = nullptr;
  EXPECT_EQ(boxResult, IDOK);
  // The order shows the nesting: X in the dialog's loop, Enter in the box's, then Esc in the
  // dialog's again.
  std::vector<std::pair<int16_t, UINT>> want = {{MSGF_DIALOGBOX, 'X'},
                                                {MSGF_MESSAGEBOX, VK_RETURN},
                                                {MSGF_DIALOGBOX, VK_ESCAPE}};
  // Alt+M comes as WM_SYSKEYDOWN, which this log leaves out.
  EXPECT_EQ(log, want);
}

TEST_F(ModalTest, HookThatTakesF1KeepsItFromTheDialog) {
  g_helpMessage = RegisterWindowMessage("DialogTestHelp");
  g_takeF1 = true;
  g_nextHook = SetWindowsHook(WH_MSGFILTER, TestHook);
  int helps = 0;
  rec_.onMessage = [&](HWND, UINT m, WPARAM, LPARAM) -> BOOL {
    if (m == g_helpMessage) ++helps;
    return FALSE;
  };
  Key(VK_F1);
  // A letter typed after F1 must still arrive, which shows that the hook took the one key and
  // nothing after it.
  Type("a");
  std::string text;
  Then([&] { text = Text(11); });
  Key(VK_ESCAPE, 0x1B);
  Run(kNav);
  UnhookWindowsHook(WH_MSGFILTER, TestHook);
  g_takeF1 = false;
  EXPECT_EQ(helps, 1);
  EXPECT_EQ(text, "a");
}

LRESULT PlainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); }

// A procedure that answers nonzero to being deactivated keeps the focus of
// the screen; one that answers 0 lets it go.
TEST_F(ModalTest, RefusedDeactivation) {
  WNDCLASS wc{};
  wc.lpfnWndProc = PlainProc;
  wc.hInstance = inst_;
  wc.lpszClassName = "OtherClass";
  RegisterClass(&wc);
  HWND other = CreateWindow("OtherClass", "Other", WS_POPUP | WS_VISIBLE | WS_CAPTION, 0,
                            0, 100, 100, 0, 0, inst_, nullptr);
  ASSERT_TRUE(other);
  for (bool refuse : {true, false}) {
    SCOPED_TRACE(refuse);
    // A fresh Recorder drops the last round's dialog and its handler, which held a reference to
    // that round's flag.
    rec_ = Recorder{};
    rec_.onMessage = [&](HWND, UINT m, WPARAM w, LPARAM) -> BOOL {
      // For all three messages a zero wParam means that the window or application is losing
      // activation.
      bool deactivate = (m == WM_ACTIVATE || m == WM_NCACTIVATE || m == WM_ACTIVATEAPP) && w == 0;
      return refuse && deactivate;
    };
    HWND active = 0;
    Then([&] {
      SetActiveWindow(other);
      active = GetActiveWindow();
    });
    ThenEnd();
    Run(kNav);
    // One check serves both rounds: with refuse true the dialog must still be active, with refuse
    // false it must not be.
    EXPECT_EQ(active == rec_.dlg, refuse);
  }
}

TEST_F(ModalTest, QuitEndsTheDialogAndIsHandedOn) {
  Then([] { PostQuitMessage(3); });
  int16_t r = Run(kNav);
  MSG msg{};
  // The dialog's loop has to put WM_QUIT back for the loop outside it. PM_REMOVE takes it off
  // again here, exit code 3 included.
  BOOL got = PeekMessage(&msg, 0, 0, 0, PM_REMOVE);
  EXPECT_EQ(r, 0);
  ASSERT_TRUE(got);
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3);
  EXPECT_FALSE(IsWindow(rec_.dlg));
}

TEST_F(ModalTest, EndDialogDuringInitEndsAtOnce) {
  // Nothing is queued to close the dialog, so the 42 can come only from this call, made before any
  // input was handled.
  rec_.onInit = [](HWND d) { EndDialog(d, 42); };
  EXPECT_EQ(Run(kNav), 42);
  EXPECT_FALSE(IsWindow(rec_.dlg));
  EXPECT_FALSE(EndDialog(rec_.dlg, 1));
}

// Message boxes end on Enter, Esc, Space and a click, centred on the screen.
TEST_F(ModalTest, MessageBoxAnswers) {
  struct Case {
    const char* name;
    UINT flags;
    std::function<void(ModalTest*)> press;
    int16_t result;
  };
  const Case cases[] = {
      {"Enter", MB_OK, [](ModalTest* t) { t->Key(VK_RETURN, '\r'); }, IDOK},
      {"Esc on OK only", MB_OK, [](ModalTest* t) { t->Key(VK_ESCAPE, 0x1B); }, IDOK},
      {"Space", MB_OK | MB_ICONEXCLAMATION, [](ModalTest* t) { t->Key(VK_SPACE, ' '); }, IDOK},
      {"Esc with Cancel", MB_OKCANCEL, [](ModalTest* t) { t->Key(VK_ESCAPE, 0x1B); }, IDCANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RECT r{};
    // Queued ahead of the closing key, because the box is gone by the time MessageBox returns.
    Then([&] { GetWindowRect(GetActiveWindow(), &r); });
    c.press(this);
    EXPECT_EQ(MessageBox(0, "Line one\nLine two", "Box", c.flags), c.result);
    // Halving may lose a pixel: a box from 219 to 420 has its middle at 319, one off 320.
    EXPECT_LE(std::abs((r.left + r.right) / 2 - 320), 1);
    EXPECT_LE(std::abs((r.top + r.bottom) / 2 - 240), 1);
  }
}

TEST_F(ModalTest, MessageBoxClosesOnAClickOnOk) {
  Then([&] {
    HWND box = GetActiveWindow();
    HWND ok = GetDlgItem(box, IDOK);
    RECT r;
    GetWindowRect(ok, &r);
    // Queued from inside the action, as the button's place is known only once the box is up. The
    // box has a Cancel too, so IDOK shows which button was hit.
    backend_.QueueClick(static_cast<int16_t>((r.left + r.right) / 2),
                        static_cast<int16_t>((r.top + r.bottom) / 2));
  });
  EXPECT_EQ(MessageBox(0, "Click me", "Box", MB_OKCANCEL), IDOK);
}

}  // namespace
}  // namespace dlgtest
