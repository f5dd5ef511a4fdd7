// Input: keys to the focus, system keys and commands, the pointer and its
// clipping, mouse messages and disabled windows.
#include <algorithm>

#include "user/user_fixture.h"

namespace usertest {
namespace {

using InputTest = UserTest;

TEST_F(InputTest, KeysGoToTheFocusAndWithoutFocusToTheActiveWindowAsSystemKeys) {
  HWND a = Popup(0, 0, 200, 200);
  HWND c = Child(a, 1, 0, 0, 50, 50);
  Name(a, "A");
  Name(c, "C");
  SetFocus(c);
  Pump();
  ClearLog();
  backend_->QueueKey('X', 'x');
  Pump();
  SetFocus(0);
  backend_->QueueKey('Y', 'y');
  Pump();
  ExpectLog({{c, WM_KEYDOWN, 'X'},
             {c, WM_CHAR, 'x'},
             {c, WM_KEYUP, 'X'},
             {c, WM_KILLFOCUS, 0},
             {a, WM_SYSKEYDOWN, 'Y'},
             {a, WM_SYSCHAR, 'y'},
             {a, WM_SYSKEYUP, 'Y'}});
}

TEST_F(InputTest, AltMakesSystemKeysAndGetKeyStateFollowsTheModifiers) {
  HWND a = Popup(0, 0, 200, 200);
  Name(a, "A");
  static std::vector<int16_t> shiftSeen;
  static std::vector<LPARAM> altBits;
  shiftSeen.clear();
  altBits.clear();
  handlers_[a] = [](HWND, UINT m, WPARAM, LPARAM lp) -> std::optional<LRESULT> {
    if (m == WM_KEYDOWN || m == WM_SYSKEYDOWN) {
      shiftSeen.push_back(static_cast<int16_t>(GetKeyState(VK_SHIFT) & 0x8000 ? 1 : 0));
      altBits.push_back(lp & KF_ALTDOWN_LPARAM);
    }
    return std::nullopt;
  };
  Pump();
  ClearLog();
  backend_->QueueKey('Q', 0, false, false, true);  // Alt+Q
  backend_->QueueKey('R', 'R', true);             // Shift+R
  Pump();
  ExpectLog({{a, WM_SYSKEYDOWN, VK_MENU},
             {a, WM_SYSKEYDOWN, 'Q'},
             {a, WM_SYSKEYUP, 'Q'},
             {a, WM_SYSKEYUP, VK_MENU},
             {a, WM_KEYDOWN, VK_SHIFT},
             {a, WM_KEYDOWN, 'R'},
             {a, WM_CHAR, 'R'},
             {a, WM_KEYUP, 'R'},
             {a, WM_KEYUP, VK_SHIFT}});
  EXPECT_EQ(altBits, (std::vector<LPARAM>{KF_ALTDOWN_LPARAM, KF_ALTDOWN_LPARAM, 0, 0}));
  EXPECT_EQ(shiftSeen, (std::vector<int16_t>{0, 0, 1, 1}));
  EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0);
}

TEST_F(InputTest, AltF4ClosesTheTopLevelWindowThroughSystemCommand) {
  HWND a = Popup(0, 0, 200, 200);
  HWND c = Child(a, 1, 0, 0, 50, 50);
  Name(a, "A");
  Name(c, "C");
  SetFocus(c);
  ClearLog();
  backend_->QueueKey(VK_F4, 0, false, false, true);
  Pump();
  ExpectLog({{c, WM_SYSKEYDOWN, VK_MENU},
             {c, WM_SYSKEYDOWN, VK_F4},
             {a, WM_SYSCOMMAND, SC_CLOSE},
             {a, WM_CLOSE},
             {a, WM_DESTROY},
             {c, WM_DESTROY}},
            {WM_SYSKEYDOWN, WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY});
  EXPECT_FALSE(IsWindow(a));
}

TEST_F(InputTest, AltEscCyclesForwardAndAltShiftEscBack) {
  HWND a = Popup(0, 0, 100, 100);
  HWND b = Popup(100, 0, 100, 100);
  HWND c = Popup(200, 0, 100, 100);
  ASSERT_EQ(GetActiveWindow(), c);
  struct Step {
    bool shift;
    HWND active;
  };
  // Forward sends the active window to the bottom; back raises the bottom one.
  const Step steps[] = {{false, b}, {false, a}, {false, c}, {true, a}, {true, b}};
  for (const Step& s : steps) {
    backend_->QueueKey(VK_ESCAPE, 0x1B, s.shift, false, true);
    Pump();
    EXPECT_EQ(GetActiveWindow(), s.active);
  }
}

TEST_F(InputTest, CtrlEscPostsTaskListInsteadOfTheKey) {
  HWND a = Popup(0, 0, 100, 100);
  Name(a, "A");
  ClearLog();
  backend_->QueueKey(VK_ESCAPE, 0x1B, false, true);
  Pump();
  ExpectLog({{a, WM_KEYDOWN, VK_CONTROL}, {a, WM_SYSCOMMAND, SC_TASKLIST}},
            {WM_KEYDOWN, WM_SYSCOMMAND, WM_CHAR});
  EXPECT_TRUE(IsWindow(a));
}

TEST_F(InputTest, SetCursorPosClipsToTheScreen) {
  struct Case {
    int16_t x, y, wantX, wantY;
  };
  const Case cases[] = {{100, 100, 100, 100}, {-5, -5, 0, 0},     {640, 480, 639, 479},
                        {639, 479, 639, 479}, {-1, 300, 0, 300}, {700, -20, 639, 0}};
  for (const Case& c : cases) {
    SetCursorPos(c.x, c.y);
    POINT p;
    GetCursorPos(&p);
    EXPECT_EQ(p.x, c.wantX) << c.x << "," << c.y;
    EXPECT_EQ(p.y, c.wantY) << c.x << "," << c.y;
    EXPECT_EQ(backend_->PointerX(), c.wantX);
    EXPECT_EQ(backend_->PointerY(), c.wantY);
  }
}

TEST_F(InputTest, APointerNudgeInTheBottomRightCornerEndsUpAndLeft) {
  // The saver's nudge: one right and down, read back, then two up (and two
  // left when the first move was clipped both ways).
  SetCursorPos(639, 479);
  POINT p, q;
  GetCursorPos(&p);
  p.x += 1;
  p.y += 1;
  SetCursorPos(p.x, p.y);
  GetCursorPos(&q);
  if (q.x != p.x && q.y != p.y) p.x -= 2;
  p.y -= 2;
  SetCursorPos(p.x, p.y);
  GetCursorPos(&q);
  EXPECT_EQ(q.x, 638);
  EXPECT_EQ(q.y, 478);
}

TEST_F(InputTest, SetCursorPosQueuesAMoveOnlyWhenThePointerMoves) {
  HWND a = Popup(0, 0, 640, 480);
  Name(a, "A");
  Pump();
  ClearLog();
  SetCursorPos(320, 240);  // where it already is
  Pump();
  SetCursorPos(10, 20);
  Pump();
  ExpectLog({{a, WM_SETCURSOR, a}, {a, WM_MOUSEMOVE, 0}});
  EXPECT_EQ(log_.back().lParam, static_cast<LPARAM>(MAKELONG(10, 20)));
}

// Three monitors side by side, the screen the middle one: the pointer goes
// over all of them.
class WideBackend : public layer::HeadlessBackend {
 public:
  using HeadlessBackend::HeadlessBackend;
  RECT PointerBounds() override { return RECT{-320, 0, 1280, 480}; }
};

class MonitorsTest : public UserTest {
 protected:
  std::unique_ptr<layer::HeadlessBackend> MakeBackend() override {
    return std::make_unique<WideBackend>(kW, kH);
  }
};

// Beyond the screen a move goes to the window there, else to the one whose
// cover the display shows there (the saver's, over the other monitors), and
// is clipped only at the outer edges.
TEST_F(MonitorsTest, MovesBeyondTheScreenKeepTheirPositions) {
  HWND saver = Popup(0, 0, kW, kH, 0, WS_VISIBLE, WS_EX_TOPMOST);
  HWND right = Popup(700, 100, 100, 100);
  Name(saver, "Saver");
  Name(right, "Right");
  struct Case {
    int16_t x, y;
    HWND cover, want;
    int16_t ptX, ptY, clientX, clientY;
  };
  const Case cases[] = {
      {100, 100, saver, saver, 100, 100, 100, 100},
      {900, 240, saver, saver, 900, 240, 900, 240},   // right of the screen
      {901, 240, saver, saver, 901, 240, 901, 240},   // one sideways step there
      {-200, 50, saver, saver, -200, 50, -200, 50},   // left, at negative x
      {750, 150, saver, right, 750, 150, 50, 50},     // a window there comes first
      {1500, 600, saver, saver, 1279, 479, 1279, 479},
      {-400, -10, saver, saver, -320, 0, -320, 0},
      {900, 300, 0, 0, 900, 300, 0, 0},  // nothing of ours shows there
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    ClearLog();
    layer::InputEvent ev;
    ev.x = c.x;
    ev.y = c.y;
    ev.hwnd = c.cover;
    backend_->QueueEvent(ev);
    Pump();
    std::vector<Step> want;
    if (c.want) want = {{c.want, WM_MOUSEMOVE, 0}};
    ExpectLog(want, {WM_MOUSEMOVE});
    for (const Logged& l : log_) {
      if (l.msg != WM_MOUSEMOVE) continue;
      EXPECT_EQ(l.lParam, static_cast<LPARAM>(MAKELONG(static_cast<WORD>(c.clientX),
                                                       static_cast<WORD>(c.clientY))));
    }
    POINT p;
    GetCursorPos(&p);
    EXPECT_EQ(p.x, c.ptX);
    EXPECT_EQ(p.y, c.ptY);
  }
}

TEST_F(MonitorsTest, SetCursorPosClipsToTheOuterEdges) {
  struct Case {
    int16_t x, y, wantX, wantY;
  };
  const Case cases[] = {{900, 100, 900, 100}, {-320, 479, -320, 479}, {2000, -5, 1279, 0},
                        {-1000, 900, -320, 479}};
  for (const Case& c : cases) {
    SetCursorPos(c.x, c.y);
    POINT p;
    GetCursorPos(&p);
    EXPECT_EQ(p.x, c.wantX) << c.x << "," << c.y;
    EXPECT_EQ(p.y, c.wantY) << c.x << "," << c.y;
    EXPECT_EQ(backend_->PointerX(), c.wantX);
    EXPECT_EQ(backend_->PointerY(), c.wantY);
  }
}

TEST_F(InputTest, MouseReachesOnlyEnabledWindows) {
  struct Case {
    bool enabled;
    bool expectMouse;
  };
  for (Case c : {Case{true, true}, Case{false, false}}) {
    SCOPED_TRACE(c.enabled);
    HWND a = Popup(0, 0, 640, 480);
    Name(a, "A");
    Pump();
    EnableWindow(a, c.enabled);
    ClearLog();
    backend_->QueueClick(30, 40);
    Pump();
    std::vector<Step> want;
    if (c.expectMouse) {
      want = {{a, WM_SETCURSOR, a},    {a, WM_MOUSEMOVE, 0},   {a, WM_SETCURSOR, a},
              {a, WM_LBUTTONDOWN, MK_LBUTTON}, {a, WM_SETCURSOR, a}, {a, WM_LBUTTONUP, 0}};
    }
    ExpectLog(want);
    DestroyWindow(a);
  }
}

TEST_F(InputTest, AClickActivatesAnInactiveWindowBeforeTheButtonMessage) {
  HWND a = Popup(0, 0, 100, 100);
  HWND b = Popup(200, 0, 100, 100);
  HWND c = Child(a, 1, 10, 10, 20, 20);
  Name(a, "A");
  Name(b, "B");
  Name(c, "C");
  Pump();
  ClearLog();
  backend_->QueueClick(15, 15);
  Pump();
  ExpectLog({{c, WM_MOUSEMOVE},
             {b, WM_NCACTIVATE, 0},
             {b, WM_ACTIVATE, WA_INACTIVE},
             {a, WM_NCACTIVATE, 1},
             {a, WM_ACTIVATE, WA_CLICKACTIVE},
             {c, WM_LBUTTONDOWN, MK_LBUTTON},
             {c, WM_LBUTTONUP, 0}},
            {WM_MOUSEMOVE, WM_NCACTIVATE, WM_ACTIVATE, WM_LBUTTONDOWN, WM_LBUTTONUP});
  EXPECT_EQ(GetActiveWindow(), a);
  // Client coordinates of the child.
  EXPECT_EQ(log_.back().lParam, static_cast<LPARAM>(MAKELONG(5, 5)));
}

// The classic caption moves its window: a press on the bar and a drag take
// the window along, and no client message is made of them; a double click
// on the system-menu box sends the Close command. A press on the client
// area stays the window's own.
TEST_F(InputTest, TheCaptionMovesTheWindowAndItsMenuBoxClosesIt) {
  HWND a = Popup(100, 100, 200, 120, 0, WS_VISIBLE | WS_CAPTION | WS_SYSMENU);
  Name(a, "A");
  Pump();
  ClearLog();
  using layer::InputEvent;
  auto button = [&](InputEvent::Type t, int16_t x, int16_t y) {
    InputEvent ev;
    ev.type = t;
    ev.x = x;
    ev.y = y;
    backend_->QueueEvent(ev);
  };
  backend_->QueueMove(150, 105);  // on the bar, right of the menu box
  button(InputEvent::Type::ButtonDown, 150, 105);
  backend_->QueueMove(180, 125);
  backend_->QueueMove(250, 205);
  button(InputEvent::Type::ButtonUp, 250, 205);
  backend_->QueueMove(260, 215);  // after the drag: the window stays
  Pump();
  RECT r;
  GetWindowRect(a, &r);
  EXPECT_EQ(200, r.left);
  EXPECT_EQ(200, r.top);
  EXPECT_EQ(400, r.right);
  EXPECT_EQ(320, r.bottom);
  ExpectLog({}, {WM_LBUTTONDOWN, WM_LBUTTONUP});

  ClearLog();
  backend_->QueueClick(210, 210);  // the menu box, once: nothing
  Pump();
  EXPECT_TRUE(IsWindow(a));
  backend_->QueueClick(210, 210);
  Pump();
  ExpectLog({{a, WM_SYSCOMMAND, SC_CLOSE}, {a, WM_CLOSE}, {a, WM_DESTROY}},
            {WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY});
  EXPECT_FALSE(IsWindow(a));
}

TEST_F(InputTest, CaptureTakesTheMouseWherEverItIs) {
  HWND a = Popup(0, 0, 100, 100);
  HWND b = Popup(200, 0, 100, 100);
  Name(a, "A");
  Name(b, "B");
  Pump();
  SetCapture(a);
  ClearLog();
  backend_->QueueMove(250, 50);
  Pump();
  ReleaseCapture();
  backend_->QueueMove(251, 50);
  Pump();
  ExpectLog({{a, WM_MOUSEMOVE}, {b, WM_MOUSEMOVE}}, {WM_MOUSEMOVE});
}

// The wheel turns for the window under the pointer, whichever has the focus
// or is active; it activates nothing, and a disabled window or one under a
// capture elsewhere does not get it.
TEST_F(InputTest, TheWheelGoesToTheWindowUnderThePointer) {
  HWND a = Popup(0, 0, 100, 100);
  HWND c = Child(a, 1, 10, 10, 20, 20);
  HWND b = Popup(200, 0, 100, 100);
  Name(a, "A");
  Name(b, "B");
  Name(c, "C");
  Pump();
  ASSERT_EQ(GetActiveWindow(), b);
  const std::set<UINT> only{WM_MOUSEWHEEL, WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS};
  const WPARAM down2 = static_cast<WPARAM>(-2 * WHEEL_DELTA);

  ClearLog();
  backend_->QueueWheel(15, 15, -2);
  backend_->QueueWheel(250, 50, 1);
  Pump();
  ExpectLog({{c, WM_MOUSEWHEEL, down2}, {b, WM_MOUSEWHEEL, WHEEL_DELTA}}, only);
  auto wheel = std::find_if(log_.begin(), log_.end(),
                            [](const Logged& l) { return l.msg == WM_MOUSEWHEEL; });
  ASSERT_NE(wheel, log_.end());
  EXPECT_EQ(wheel->lParam, static_cast<LPARAM>(MAKELONG(15, 15)));  // the screen's
  EXPECT_EQ(GetActiveWindow(), b);

  SetCapture(b);
  ClearLog();
  backend_->QueueWheel(15, 15, 1);
  Pump();
  ReleaseCapture();
  EnableWindow(a, FALSE);
  backend_->QueueWheel(16, 15, 1);
  Pump();
  ExpectLog({{b, WM_MOUSEWHEEL, WHEEL_DELTA}}, only);
}

TEST_F(InputTest, SetCursorZeroHidesThePointerAndReturnsThePrevious) {
  HCURSOR arrow = LoadCursor(0, IDC_ARROW);
  ASSERT_NE(arrow, 0);
  EXPECT_EQ(SetCursor(arrow), 0);
  EXPECT_EQ(SetCursor(0), arrow);
  EXPECT_EQ(SetCursor(0), 0);
}

// Requests that a real display makes of its own: a window manager's close
// and a resized hack window.
TEST_F(InputTest, DisplayRequestsCloseThroughSystemCommandAndResizeFullScreenWindows) {
  HWND full = Popup(0, 0, kW, kH, 0, WS_VISIBLE, WS_EX_TOPMOST);
  HWND small = Popup(10, 10, 100, 100);
  Name(full, "F");
  Name(small, "S");
  ClearLog();
  layer::InputEvent close;
  close.type = layer::InputEvent::Type::Close;
  close.hwnd = small;
  backend_->QueueEvent(close);
  layer::InputEvent resize;
  resize.type = layer::InputEvent::Type::ScreenResized;
  resize.x = 320;
  resize.y = 200;
  backend_->QueueEvent(resize);
  Pump();
  ExpectLog({{small, WM_SYSCOMMAND, SC_CLOSE}, {small, WM_CLOSE}, {small, WM_DESTROY}},
            {WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY});
  RECT r;
  GetWindowRect(full, &r);
  EXPECT_EQ(r.right, 320);
  EXPECT_EQ(r.bottom, 200);
}

// A close request that arrives with other input, in one burst, is handed out
// with no further input: the loop must not go to sleep while it waits.
TEST_F(InputTest, ACloseRequestInABurstIsHandedOutWithoutFurtherInput) {
  enum class Burst { CloseAlone, KeyThenClose, CloseThenKey };
  for (Burst b : {Burst::CloseAlone, Burst::KeyThenClose, Burst::CloseThenKey}) {
    SCOPED_TRACE(static_cast<int>(b));
    HWND w = Popup(10, 10, 100, 100);
    Name(w, "W");
    SetFocus(w);
    Pump();
    ClearLog();
    layer::InputEvent close;
    close.type = layer::InputEvent::Type::Close;
    close.hwnd = w;
    if (b == Burst::KeyThenClose) backend_->QueueKey('A', 'a');
    backend_->QueueEvent(close);
    if (b == Burst::CloseThenKey) backend_->QueueKey('B', 'b');
    RunUntilEnd();  // waiting with nothing more queued ends the run
    std::vector<Step> want;
    if (b == Burst::KeyThenClose) want.push_back({w, WM_KEYDOWN, 'A'});
    want.push_back({w, WM_SYSCOMMAND, SC_CLOSE});
    want.push_back({w, WM_CLOSE});
    ExpectLog(want, {WM_KEYDOWN, WM_SYSCOMMAND, WM_CLOSE});
  }
}

}  // namespace
}  // namespace usertest
