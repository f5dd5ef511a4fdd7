// Windows: creation, activation and its refusal, destruction, classes and
// stale handles.
#include "user/user_fixture.h"

#include "platform/internal/window.h"

namespace usertest {
namespace {

using WindowTest = UserTest;

TEST_F(WindowTest, VisibleCreationShowsActivatesFocusesThenPaintsWhenIdle) {
  HWND a = Popup(0, 0, 200, 100);
  ASSERT_NE(a, 0);
  Name(a, "A");
  // All of this is sent before creation returns, with no pump in between. WM_PAINT is missing
  // because it waits for the message loop. The 0 with WM_SETFOCUS says that no window had the
  // focus before.
  ExpectLog({{a, WM_CREATE},
             {a, WM_SHOWWINDOW, 1},
             {a, WM_ACTIVATEAPP, 1},
             {a, WM_NCACTIVATE, 1},
             {a, WM_ACTIVATE, WA_ACTIVE},
             {a, WM_SETFOCUS, 0}});
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(GetFocus(), a);
  ClearLog();
  Pump();
  ExpectLog({{a, WM_PAINT}, {a, WM_ERASEBKGND}});
  ClearLog();
  Pump();
  ExpectLog({});  // painted once, nothing left
}

TEST_F(WindowTest, HiddenCreationSendsOnlyCreateAndChildrenMoveWithParent) {
  HWND a = Popup(10, 20, 200, 100, 0, 0);
  HWND c = Child(a, 7, 5, 6, 50, 40);
  Name(a, "A");
  Name(c, "C");
  // The child gets WM_SHOWWINDOW for its own visible style even though its parent is hidden.
  ExpectLog({{a, WM_CREATE}, {c, WM_CREATE}, {c, WM_SHOWWINDOW, 1}});
  EXPECT_EQ(GetActiveWindow(), 0);
  EXPECT_FALSE(IsWindowVisible(c));  // its parent is hidden
  RECT r;
  GetWindowRect(c, &r);
  // Child positions count from the parent: 10 + 5 = 15 across and 20 + 6 = 26 down.
  EXPECT_EQ(r.left, 15);
  EXPECT_EQ(r.top, 26);
  // Only the parent is moved. The child keeps its offset of 5,6 and so ends up at 105,106 on the
  // screen.
  MoveWindow(a, 100, 100, 200, 100, FALSE);
  GetWindowRect(c, &r);
  EXPECT_EQ(r.left, 105);
  EXPECT_EQ(r.top, 106);
  POINT p{0, 0};
  ClientToScreen(c, &p);
  EXPECT_EQ(p.x, 105);
  // The child's corner, taken to the screen and back into the parent, gives its offset again: 105
  // - 100 = 5.
  ScreenToClient(a, &p);
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.y, 6);
  EXPECT_EQ(GetWindowWord(c, GWW_ID), 7);
  EXPECT_EQ(GetParent(c), a);
  EXPECT_EQ(GetWindow(a, GW_CHILD), c);
}

TEST_F(WindowTest, DestroyingAnOwnedWindowGivesActivationAndFocusBackToTheOwner) {
  HWND a = Popup(0, 0, 300, 200);
  HWND b = Popup(50, 50, 100, 100, a);
  HWND c = Child(b, 1, 0, 0, 20, 20);
  Name(a, "A");
  Name(b, "B");
  Name(c, "C");
  EXPECT_EQ(GetActiveWindow(), b);
  // Puts the focus on a window inside b, so destroying b has to take it away from a descendant and
  // not from b itself.
  SetFocus(c);
  ClearLog();
  ASSERT_TRUE(DestroyWindow(b));
  // Activation and focus move to the owner before anything is destroyed. WM_KILLFOCUS names the
  // window that gains the focus and WM_SETFOCUS the one that loses it. WM_DESTROY then goes from
  // parent to child, WM_NCDESTROY from child to parent.
  ExpectLog({{b, WM_NCACTIVATE, 0},
             {b, WM_ACTIVATE, WA_INACTIVE},
             {a, WM_NCACTIVATE, 1},
             {a, WM_ACTIVATE, WA_ACTIVE},
             {c, WM_KILLFOCUS, a},
             {a, WM_SETFOCUS, c},
             {b, WM_DESTROY},
             {c, WM_DESTROY},
             {c, WM_NCDESTROY},
             {b, WM_NCDESTROY}});
  EXPECT_FALSE(IsWindow(b));
  EXPECT_FALSE(IsWindow(c));
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(GetFocus(), a);
}

TEST_F(WindowTest, DestroyingAnOwnerDestroysWhatItOwnsFirst) {
  HWND a = Popup(0, 0, 300, 200);
  HWND b = Popup(50, 50, 100, 100, a);
  Name(a, "A");
  Name(b, "B");
  ClearLog();
  DestroyWindow(a);
  // The owned window is finished, down to its WM_NCDESTROY, before the owner gets its WM_DESTROY.
  ExpectLog({{b, WM_DESTROY}, {b, WM_NCDESTROY}, {a, WM_DESTROY}, {a, WM_NCDESTROY}},
            {WM_DESTROY, WM_NCDESTROY});
  // No window is left to take over, so both go back to 0.
  EXPECT_EQ(GetActiveWindow(), 0);
  EXPECT_EQ(GetFocus(), 0);
}

TEST_F(WindowTest, ZeroFromNcActivateRefusesTheChange) {
  HWND a = Popup(0, 0, 640, 480);
  Name(a, "A");
  // Answers only the loss of activation, where wParam is 0; being activated still gets the
  // default. It is set once a is already active.
  handlers_[a] = [](HWND, UINT m, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_NCACTIVATE && wp == 0) return 0;
    return std::nullopt;
  };
  ClearLog();
  HWND b = Popup(10, 10, 100, 100);
  Name(b, "B");
  // The new window is created and shown, but the change stops at the refusal, so it gets no
  // WM_NCACTIVATE, WM_ACTIVATE or WM_SETFOCUS.
  ExpectLog({{b, WM_CREATE}, {b, WM_SHOWWINDOW, 1}, {a, WM_NCACTIVATE, 0}});
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(GetFocus(), a);
  EXPECT_EQ(SetActiveWindow(b), 0);
  EXPECT_EQ(SetFocus(b), 0);
  EXPECT_EQ(GetFocus(), a);
  // A window going away cannot refuse.
  DestroyWindow(a);
  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_EQ(GetFocus(), b);
}

TEST_F(WindowTest, MinusOneFromCreateFailsTheCreation) {
  WNDCLASS wc{};
  // The lambda captures nothing, which lets it convert to a plain window procedure.
  wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    return m == WM_CREATE ? -1 : DefWindowProc(w, m, wp, lp);
  };
  wc.lpszClassName = "Refuser";
  ASSERT_NE(RegisterClass(&wc), 0);
  // The class is found under another spelling of its name, so the 0 comes from the refused
  // WM_CREATE and not from a missing class.
  EXPECT_EQ(CreateWindow("refuser", "", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, 0, 0, 0,
                         nullptr),
            0);
  // The window asked to be visible, but it fails before it could be activated.
  EXPECT_EQ(GetActiveWindow(), 0);
  EXPECT_EQ(CreateWindow("NoSuchClass", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr), 0);
}

TEST_F(WindowTest, ClassNamesAreCaseBlindPerInstance) {
  WNDCLASS wc{};
  wc.lpfnWndProc = &DefWindowProc;
  wc.lpszClassName = "LOGWINDOW";
  EXPECT_EQ(RegisterClass(&wc), 0);  // same name, same instance
  wc.hInstance = 0x1234;
  EXPECT_NE(RegisterClass(&wc), 0);  // another instance may have its own
  wc.lpszClassName = nullptr;
  EXPECT_EQ(RegisterClass(&wc), 0);
}

TEST_F(WindowTest, DisablingTheFocusWindowDropsTheFocusAndSendsEnable) {
  HWND a = Popup(0, 0, 100, 100);
  Name(a, "A");
  ClearLog();
  // The result tells whether the window was disabled before the call, so the first call gives
  // false and the other two true.
  EXPECT_FALSE(EnableWindow(a, FALSE));
  EXPECT_TRUE(EnableWindow(a, FALSE));  // already disabled
  EXPECT_TRUE(EnableWindow(a, TRUE));
  // The focus goes before WM_ENABLE is sent. The second call changes nothing and sends nothing.
  ExpectLog({{a, WM_KILLFOCUS, 0}, {a, WM_ENABLE, 0}, {a, WM_ENABLE, 1}});
  // Enabling the window again does not bring the focus back.
  EXPECT_EQ(GetFocus(), 0);
  EXPECT_TRUE(IsWindowEnabled(a));
}

TEST_F(WindowTest, TopmostWindowsAndOwnedWindowsStackAboveOthers) {
  HWND saver = Popup(0, 0, 640, 480, 0, WS_VISIBLE, WS_EX_TOPMOST);
  // Has no topmost style of its own; it stands above the topmost window because that window owns
  // it.
  HWND prompt = Popup(100, 100, 200, 100, saver);
  HWND plain = Popup(0, 0, 50, 50);  // activated last, still below the topmost
  const auto& z = layer::TopLevelZOrder();
  ASSERT_EQ(z.size(), 3u);
  // The list runs from the bottom up: the first entry is the lowest window and the last one the
  // uppermost.
  EXPECT_EQ(z[0], plain);
  EXPECT_EQ(z[1], saver);
  EXPECT_EQ(z[2], prompt);
  POINT p{150, 150};
  // This point lies in both saver and prompt, and the upper one is found. The next point, 10,10,
  // lies in plain and saver, where saver is the upper one.
  EXPECT_EQ(WindowFromPoint(p), prompt);
  p = POINT{10, 10};
  EXPECT_EQ(WindowFromPoint(p), saver);
}

TEST_F(WindowTest, TextLongsAndWordsRoundTrip) {
  HWND a = Popup(0, 0, 100, 100, 0, 0);
  HWND b = Popup(0, 0, 100, 100, a, 0);
  EXPECT_TRUE(SetWindowText(a, "Fretmoor"));
  char buf[5];
  // Five bytes hold four characters and the terminator, and the terminator is not counted in the
  // result. The full length of 8 is still reported below.
  EXPECT_EQ(GetWindowText(a, buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "Fret");
  EXPECT_EQ(GetWindowTextLength(a), 8);
  EXPECT_EQ(GetWindowLong(a, GWL_STYLE), static_cast<LONG>(WS_POPUP));
  SetWindowLong(a, GWL_EXSTYLE, WS_EX_TOPMOST);
  EXPECT_EQ(GetWindowLong(a, GWL_EXSTYLE), static_cast<LONG>(WS_EX_TOPMOST));
  EXPECT_EQ(GetWindowWord(b, GWW_HWNDPARENT), a);
  // For a popup GetParent gives the owner.
  EXPECT_EQ(GetParent(b), a);
  SetWindowPtrData(a, 42);
  EXPECT_EQ(GetWindowPtrData(a), 42);
}

TEST_F(WindowTest, StaleAndForeignHandlesGiveFailureResults) {
  HWND a = Popup(0, 0, 100, 100);
  UINT timer = SetTimer(a, 1, 10, nullptr);
  EXPECT_NE(timer, 0);
  HMENU menu = GetSystemMenu(a, FALSE);
  ASSERT_NE(menu, 0);
  DestroyWindow(a);
  HDC dc = GetDC(0);  // a live handle of another kind
  // A destroyed window, a live device context and a number the test was never given must all fail
  // in the same way.
  for (HWND h : {a, static_cast<HWND>(dc), static_cast<HWND>(0x7777)}) {
    SCOPED_TRACE(h);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(IsWindowVisible(h));
    EXPECT_FALSE(PostMessage(h, WM_USER, 0, 0));
    EXPECT_EQ(SendMessage(h, WM_GETTEXTLENGTH, 0, 0), 0);
    EXPECT_FALSE(DestroyWindow(h));
    EXPECT_FALSE(ShowWindow(h, SW_SHOW));
    EXPECT_EQ(GetDC(h), 0);
    EXPECT_EQ(SetTimer(h, 1, 10, nullptr), 0);
    EXPECT_FALSE(KillTimer(h, 1));
    EXPECT_EQ(SetFocus(h), 0);
    EXPECT_EQ(SetActiveWindow(h), 0);
    EXPECT_EQ(GetWindowLong(h, GWL_STYLE), 0);
    EXPECT_EQ(GetWindowWord(h, GWW_HINSTANCE), 0);
    EXPECT_EQ(GetSystemMenu(h, FALSE), 0);
    EXPECT_EQ(GetParent(h), 0);
    // Starts at ones so that the 0 checked below shows that the rectangle was cleared and not just
    // left alone.
    RECT r{1, 1, 1, 1};
    GetWindowRect(h, &r);
    EXPECT_EQ(r.right, 0);
  }
  // The menu went away with its window, so its old handle gives -1 as well.
  EXPECT_EQ(EnableMenuItem(menu, SC_CLOSE, MF_GRAYED), -1);
  ReleaseDC(0, dc);
  EXPECT_TRUE(PostMessage(0, WM_USER, 0, 0));  // a message for no window is fine
}

TEST_F(WindowTest, SystemMenuIsAPrivateCopyUntilReverted) {
  HWND a = Popup(0, 0, 100, 100, 0, WS_VISIBLE | WS_CAPTION | WS_SYSMENU);
  HMENU m = GetSystemMenu(a, FALSE);
  ASSERT_NE(m, 0);
  // Asking again gives the same handle, so changes made through it last until the menu is
  // reverted.
  EXPECT_EQ(GetSystemMenu(a, FALSE), m);
  struct Case {
    UINT id, flags, set;
    // The state before the call, or -1 when there is no such item.
    int16_t prev;
  };
  const Case cases[] = {
      {SC_CLOSE, MF_BYCOMMAND, MF_DISABLED | MF_GRAYED, 0},
      {SC_CLOSE, MF_BYCOMMAND, MF_ENABLED, MF_DISABLED | MF_GRAYED},
      {6, MF_BYPOSITION, MF_GRAYED, 0},  // Close is the seventh entry
      {SC_TASKLIST, MF_BYCOMMAND, MF_GRAYED, 0},
      {SC_MOVE, MF_BYCOMMAND, MF_ENABLED, 0},
      {SC_RESTORE, MF_BYCOMMAND, MF_ENABLED, MF_DISABLED | MF_GRAYED},
      {0x1234, MF_BYCOMMAND, MF_GRAYED, -1},
      {40, MF_BYPOSITION, MF_GRAYED, -1},
  };
  // The order of the rows matters because each one changes the menu. The first greys Close, so the
  // second finds it greyed and enables it; the third, by position, finds it enabled and greys it
  // again.
  for (const Case& c : cases) {
    EXPECT_EQ(EnableMenuItem(m, c.id, c.flags | c.set), c.prev) << c.id;
  }
  EXPECT_EQ(GetMenuState(m, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
  // TRUE drops the changed copy and returns 0. The next call with FALSE makes a new one, in which
  // Close is no longer greyed.
  EXPECT_EQ(GetSystemMenu(a, TRUE), 0);
  HMENU fresh = GetSystemMenu(a, FALSE);
  EXPECT_EQ(GetMenuState(fresh, SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED, 0);
}

TEST_F(WindowTest, MetricsComeFromTheScreen) {
  // The backend was made with kW and kH, and the metrics report that size.
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), kW);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), kH);
  EXPECT_EQ(GetSystemMetrics(SM_PENWINDOWS), 0);
  EXPECT_EQ(GetSystemMetrics(SM_CXICON), 32);
}

TEST_F(WindowTest, RegisteredMessagesAreSharedAndCaseBlind) {
  UINT a = RegisterWindowMessage("Screen Saver.Fretmoor");
  // Registered messages start at 0xC000, above the range that applications number themselves.
  EXPECT_GE(a, 0xC000);
  EXPECT_EQ(RegisterWindowMessage("SCREEN SAVER.FRETMOOR"), a);
  EXPECT_NE(RegisterWindowMessage("Other"), a);
  EXPECT_EQ(RegisterWindowMessage(""), 0);
}

TEST_F(WindowTest, ShutdownLeavesNothingBehind) {
  HWND a = Popup(0, 0, 100, 100);
  SetTimer(0, 0, 10, nullptr);
  PostMessage(a, WM_USER, 0, 0);
  layer::Shutdown();
  // TearDown shuts the layer down again, so it must be running when the test ends. The same
  // backend is used for the second start.
  layer::Initialize(backend_.get());
  EXPECT_FALSE(IsWindow(a));
  EXPECT_EQ(GetActiveWindow(), 0);
  EXPECT_TRUE(layer::TopLevelZOrder().empty());
  MSG m;
  // The message posted before the shutdown must not reach the new session.
  EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
  WNDCLASS wc{};
  wc.lpfnWndProc = &CALLBACK_Log;
  wc.lpszClassName = "LogWindow";
  EXPECT_NE(RegisterClass(&wc), 0);  // the old class is gone too
}

// A window far larger than the screen keeps its rectangle, but its pixels
// stop at 4096 a side, and drawing past them is clipped, not a fault.
TEST_F(WindowTest, HugeWindowsGetBoundedPixels) {
  HWND a = Popup(0, 0, 30000, 20000);
  RECT r;
  GetWindowRect(a, &r);
  EXPECT_EQ(r.right, 30000);
  const layer::Surface* s = layer::GetWindowObject(a)->surface.get();
  EXPECT_EQ(s->width, 4096);
  EXPECT_EQ(s->height, 4096);
  // The pointer s was taken before this move and is read after it, so the move must resize the
  // same surface object and not put another in its place.
  MoveWindow(a, 0, 0, 32000, 300, FALSE);
  // 32000 is cut to 4096, while 300 lies under the limit and is kept.
  EXPECT_EQ(s->width, 4096);
  EXPECT_EQ(s->height, 300);
  HDC dc = GetDC(a);
  RECT all{0, 0, 32000, 300};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  ReleaseDC(a, dc);
  // The last stored pixel of the last row is white, so the fill ran up to the limit although it
  // asked for 32000 columns.
  EXPECT_EQ(s->Row(299)[4095], 0x00FFFFFFu);
}

}  // namespace
}  // namespace usertest
