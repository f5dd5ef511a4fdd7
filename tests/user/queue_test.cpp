// The message queue: the order of what it hands out, timers on the virtual
// clock, the quit message, message-filter hooks, nested loops and the end of
// a saver's start.
#include "user/user_fixture.h"

#include <cstring>
#include <fstream>
#include <string>

#include "platform/gdi/font.h"

namespace usertest {
namespace {

using QueueTest = UserTest;

TEST_F(QueueTest, PostedThenInputThenPaintThenTimer) {
  HWND a = Popup(0, 0, 100, 100);
  Name(a, "A");
  Pump();  // the first paint
  // Due at 10 ms, which the clock reaches only through the wait below, so the timer cannot fire
  // before the other sources are filled.
  SetTimer(a, 9, 10, nullptr);
  backend_->QueueWait(10);
  layer::InputEvent ev;
  ASSERT_FALSE(backend_->WaitEvent(10, &ev));  // the clock is now at the tick
  // The paint, the key and the posted message are made in the reverse of the order expected, so
  // the log shows the queue's ranking and not the order of arrival.
  InvalidateRect(a, nullptr, TRUE);
  backend_->QueueKey('A', 'a');
  PostMessage(a, WM_USER, 0, 0);
  ClearLog();
  Pump();
  // The character from the key comes back as a posted message, ahead of the
  // key's release, which is still input.
  ExpectLog({{a, WM_USER},
             {a, WM_KEYDOWN, 'A'},
             {a, WM_CHAR, 'a'},
             {a, WM_KEYUP, 'A'},
             {a, WM_PAINT},
             {a, WM_ERASEBKGND},
             {a, WM_TIMER, 9}});
}

TEST_F(QueueTest, QuitComesAfterPostedMessagesWithItsCode) {
  HWND a = Popup(0, 0, 100, 100);
  Pump();
  // The quit is asked for first on purpose: WM_USER, posted after it, must still be handed out
  // before it.
  PostQuitMessage(3);
  PostMessage(a, WM_USER, 0, 0);
  MSG m;
  ASSERT_TRUE(GetMessage(&m, 0, 0, 0));
  EXPECT_EQ(m.message, WM_USER);
  // GetMessage returns false for WM_QUIT but still fills in the message, so the exit code can be
  // read from wParam.
  EXPECT_FALSE(GetMessage(&m, 0, 0, 0));
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 3);
  EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));  // taken once
}

TEST_F(QueueTest, PeekWithoutRemoveLeavesTheMessage) {
  PostMessage(0, WM_USER, 5, 0);
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_NOREMOVE));
  // The range WM_USER to WM_USER finds the same message again, which shows that the first peek
  // left it in place. This call takes it, and the next one finds nothing.
  ASSERT_TRUE(PeekMessage(&m, 0, WM_USER, WM_USER, PM_REMOVE));
  EXPECT_EQ(m.wParam, 5);
  EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE));
}

// Timer callbacks are plain functions without a context argument, so what they record is kept in
// statics, as pairs of timer id and time.
struct Ticks {
  static inline std::vector<std::pair<UINT, uint32_t>> seen;
  // Zero lets the timers run on. Otherwise the timer whose tick brings the count to this number is
  // killed from inside its own callback.
  static inline UINT killAt = 0;
  static void Proc(HWND, UINT msg, UINT id, DWORD time) {
    // Recorded before the check, so the tick that kills the timer counts too: killAt 37 leaves 37
    // entries.
    seen.emplace_back(id, time);
    if (killAt && seen.size() == killAt) KillTimer(0, id);
  }
};

class TimerTest : public UserTest {
 protected:
  // Statics outlive a test, so the ticks and the kill count of the test before must be cleared
  // here.
  void SetUp() override {
    UserTest::SetUp();
    Ticks::seen.clear();
    Ticks::killAt = 0;
  }
};

TEST_F(TimerTest, EveryTenMillisecondTickArrivesUnderTheVirtualClock) {
  // With no window the layer picks the id itself and returns it; zero would mean failure.
  UINT id = SetTimer(0, 0, 10, &Ticks::Proc);
  ASSERT_NE(id, 0);
  backend_->QueueWait(1000);
  RunUntilEnd();
  // 1000 ms at one tick per 10 ms gives 100, the last one due exactly when the wait ends and still
  // delivered.
  ASSERT_EQ(Ticks::seen.size(), 100u);
  EXPECT_EQ(Ticks::seen.front().second, 10u);
  EXPECT_EQ(Ticks::seen.back().second, 1000u);
  EXPECT_EQ(backend_->NowMs(), 1000u);
}

TEST_F(TimerTest, NoTickAfterKillTimer) {
  Ticks::killAt = 37;
  SetTimer(0, 0, 10, &Ticks::Proc);
  backend_->QueueWait(1000);
  RunUntilEnd();
  EXPECT_EQ(Ticks::seen.size(), 37u);
}

TEST_F(TimerTest, WindowlessTimersGetDistinctIdsAndInterleaveByDueTime) {
  UINT a = SetTimer(0, 0, 10, &Ticks::Proc);
  UINT b = SetTimer(0, 0, 25, &Ticks::Proc);
  ASSERT_NE(a, b);
  backend_->QueueWait(100);
  RunUntilEnd();
  // At 50 and 100 both timers are due at once, and the one set first comes first.
  std::vector<std::pair<UINT, uint32_t>> want = {
      {a, 10}, {a, 20}, {b, 25}, {a, 30}, {a, 40}, {a, 50}, {b, 50},
      {a, 60}, {a, 70}, {b, 75}, {a, 80}, {a, 90}, {a, 100}, {b, 100}};
  EXPECT_EQ(Ticks::seen, want);
}

TEST_F(TimerTest, LateTicksCoalesceAndTheNextOneKeepsToTheGrid) {
  SetTimer(0, 0, 10, &Ticks::Proc);
  backend_->QueueWait(95);
  backend_->QueueMove(1, 1);
  layer::InputEvent ev;
  // Calling the backend directly moves the clock without the message loop, so no timer message is
  // taken on the way. The queued move is what ends this wait.
  ASSERT_TRUE(backend_->WaitEvent(layer::kNoDeadline, &ev));  // sleeps past nine ticks
  ASSERT_EQ(backend_->NowMs(), 95u);  // nine ticks overdue
  Pump();
  ASSERT_EQ(Ticks::seen.size(), 1u);
  // 95 + 5 = 100, the next multiple of ten. Had the period restarted at the late tick, the next
  // would be due at 105 and this wait would end too early to see it.
  backend_->QueueWait(5);
  RunUntilEnd();
  ASSERT_EQ(Ticks::seen.size(), 2u);
  EXPECT_EQ(Ticks::seen[1].second, 100u);
}

TEST_F(TimerTest, WindowTimersComeToTheWindowProcedure) {
  HWND a = Popup(0, 0, 10, 10);
  Name(a, "A");
  EXPECT_EQ(SetTimer(a, 4, 30, nullptr), 4);
  backend_->QueueWait(90);
  ClearLog();
  RunUntilEnd();
  // The first paint is logged as well, so only WM_TIMER is compared: ticks at 30, 60 and 90, each
  // with the timer id in wParam.
  ExpectLog({{a, WM_TIMER, 4}, {a, WM_TIMER, 4}, {a, WM_TIMER, 4}}, {WM_TIMER});
  EXPECT_TRUE(KillTimer(a, 4));
  EXPECT_FALSE(KillTimer(a, 4));
}

TEST_F(TimerTest, ANestedLoopInsideAWindowProcedureStillDispatchesTimers) {
  HWND a = Popup(0, 0, 10, 10);
  Name(a, "A");
  // Static so that both the callback of the local struct and the handler can reach them. They keep
  // their values between runs and are therefore set anew below.
  static bool done;
  static HWND target;
  done = false;
  target = a;
  handlers_[a] = [](HWND w, UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    // An empty result sends the message on to DefWindowProc. WM_USER + 1 goes this way and only
    // leaves its entry in the log.
    if (m != WM_USER) return std::nullopt;
    // A modal loop: ends on its flag and a posted null message.
    MSG msg;
    while (!done && GetMessage(&msg, 0, 0, 0)) DispatchMessage(&msg);
    return 1;
  };
  struct Tick {
    static void Proc(HWND, UINT, UINT id, DWORD time) {
      Ticks::seen.emplace_back(id, time);
      // Posted at 20 ms from inside a callback. Its log entry shows that the nested loop also
      // delivers window messages, not only ticks.
      if (Ticks::seen.size() == 2) PostMessage(target, WM_USER + 1, 0, 0);
      if (Ticks::seen.size() == 5) {
        // The loop tests the flag before it asks for another message, so it ends as soon as this
        // callback returns, with the clock at 50.
        done = true;
        PostMessage(0, WM_NULL, 0, 0);
      }
    }
  };
  SetTimer(0, 0, 10, &Tick::Proc);
  PostMessage(a, WM_USER, 0, 0);
  backend_->QueueWait(1000);
  MSG m;
  // Takes WM_USER ahead of the window's first paint and before the clock has moved, so all five
  // ticks fall inside the dispatch below.
  ASSERT_TRUE(GetMessage(&m, 0, 0, 0));
  ClearLog();
  DispatchMessage(&m);
  EXPECT_EQ(Ticks::seen.size(), 5u);
  EXPECT_EQ(backend_->NowMs(), 50u);
  ExpectLog({{a, WM_USER}, {a, WM_USER + 1}}, {WM_USER, WM_USER + 1});
}

struct Hooks {
  static inline std::vector<std::string> calls;
  // Holds the hook that was installed before Second. DefHookProc gets its address and calls on
  // through it, so it must be set before a message is filtered.
  static inline HOOKPROC nextOfSecond = nullptr;
  static LRESULT First(int16_t code, WPARAM, LPARAM l) {
    calls.push_back("first " + std::to_string(code));
    return reinterpret_cast<MSG*>(l)->message == WM_USER ? 7 : 0;
  }
  static LRESULT Second(int16_t code, WPARAM w, LPARAM l) {
    calls.push_back("second " + std::to_string(code));
    return DefHookProc(code, w, l, &nextOfSecond);
  }
};

TEST_F(QueueTest, MessageFilterHooksChainFromTheHead) {
  Hooks::calls.clear();
  MSG m{};
  m.message = WM_USER;
  EXPECT_EQ(CallMsgFilter(&m, MSGF_DIALOGBOX), 0);  // no hook
  EXPECT_EQ(SetWindowsHook(WH_MSGFILTER, &Hooks::First), nullptr);
  Hooks::nextOfSecond = SetWindowsHook(WH_MSGFILTER, &Hooks::Second);
  EXPECT_EQ(Hooks::nextOfSecond, &Hooks::First);
  // Second runs first because it was installed last. It passes the call on, and the 7 that First
  // gives for WM_USER comes back through it.
  EXPECT_EQ(CallMsgFilter(&m, MSGF_MESSAGEBOX), 7);
  EXPECT_EQ(Hooks::calls, (std::vector<std::string>{"second 1", "first 1"}));
  HOOKPROC none = nullptr;
  EXPECT_EQ(DefHookProc(0, 0, 0, &none), 0);
  EXPECT_TRUE(UnhookWindowsHook(WH_MSGFILTER, &Hooks::Second));
  EXPECT_FALSE(UnhookWindowsHook(WH_MSGFILTER, &Hooks::Second));
  Hooks::calls.clear();
  m.message = WM_KEYDOWN;
  // With Second gone, First is the head again, and it answers 0 to a message other than WM_USER.
  EXPECT_EQ(CallMsgFilter(&m, MSGF_DIALOGBOX), 0);
  EXPECT_EQ(Hooks::calls, (std::vector<std::string>{"first 0"}));
}

TEST_F(QueueTest, DispatchedTimerMessageCallsItsCallbackWithTheTime) {
  static HWND gotWnd;
  static UINT gotId;
  struct P {
    static void Proc(HWND w, UINT msg, UINT id, DWORD) {
      gotWnd = w;
      gotId = id;
    }
  };
  // Starts at a value other than 0, so the 0 checked below can only have come from the callback.
  gotWnd = 1;
  gotId = 0;
  UINT id = SetTimer(0, 0, 10, &P::Proc);
  backend_->QueueWait(10);
  MSG m;
  ASSERT_TRUE(GetMessage(&m, 0, 0, 0));
  EXPECT_EQ(m.message, WM_TIMER);
  DispatchMessage(&m);
  EXPECT_EQ(gotWnd, 0);
  EXPECT_EQ(gotId, id);
  // A tick taken before KillTimer is not delivered after it.
  backend_->QueueWait(10);
  ASSERT_TRUE(GetMessage(&m, 0, 0, 0));
  KillTimer(0, id);
  gotId = 0;
  DispatchMessage(&m);
  EXPECT_EQ(gotId, 0);
}

// Whether fontconfig's catalogue is loaded: its caches are mapped in.
bool CatalogueMapped() {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find("fontconfig") != std::string::npos && line.find(".cache-") != std::string::npos)
      return true;
  return false;
}

HFONT MakeFont(const char* face) {
  LOGFONT lf{};
  lf.lfHeight = -24;
  std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirect(&lf);
}

// Whether text in the font leaves ink on black.
bool Inks(HFONT font, const char* text) {
  HDC dc = CreateCompatibleDC(0);
  HBITMAP bm = CreateCompatibleBitmap(dc, 200, 40);
  HGDIOBJ oldBm = SelectObject(dc, bm);
  HGDIOBJ oldFont = SelectObject(dc, font);
  RECT r{0, 0, 200, 40};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  SetTextColor(dc, RGB(255, 255, 255));
  SetBkMode(dc, TRANSPARENT);
  TextOut(dc, 2, 2, text, static_cast<int16_t>(std::strlen(text)));
  bool inked = false;
  for (int16_t y = 0; y < 40 && !inked; ++y)
    for (int16_t x = 0; x < 200 && !inked; ++x) inked = GetPixel(dc, x, y) != 0;
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBm);
  DeleteObject(bm);
  DeleteDC(dc);
  return inked;
}

// A saver's start ends at its loop's first wait, and the font catalogue goes
// then; fonts made before keep drawing, and one asked for later (a dialog's)
// reads the catalogue again. Without the call (the configuration dialog) it
// stays for the Font dialog.
TEST_F(QueueTest, ASaversFirstWaitLetsTheFontCatalogueGoAndALaterFontReadsItAgain) {
  for (bool saver : {false, true}) {
    SCOPED_TRACE(saver ? "saver" : "configuration dialog");
    HFONT phrase = MakeFont("Arial");
    ASSERT_NE(phrase, 0);
    ASSERT_TRUE(CatalogueMapped());
    if (saver) layer::TrimAtFirstWait();
    EXPECT_TRUE(CatalogueMapped());  // not before the wait
    SetTimer(0, 0, 10, nullptr);
    backend_->QueueWait(10);
    MSG m;
    ASSERT_TRUE(GetMessage(&m, 0, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
    EXPECT_EQ(CatalogueMapped(), !saver);
    EXPECT_TRUE(Inks(phrase, "Qz@"));  // glyphs it had not drawn before
    HFONT later = MakeFont("Times New Roman");
    ASSERT_NE(later, 0);
    EXPECT_TRUE(Inks(later, "Password"));
    EXPECT_TRUE(CatalogueMapped());
    // The Font dialog's names come from the catalogue read again.
    EXPECT_EQ(layer::gdi::MatchedFamily("Times New Roman"), "Liberation Serif");
    DeleteObject(later);
    DeleteObject(phrase);
    KillTimer(0, m.wParam);
  }
}

}  // namespace
}  // namespace usertest
