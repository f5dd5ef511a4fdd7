// The unlock prompt holds the screen while it is open, closes at once on
// Cancel, and what the screen shows meanwhile: the centred prompt, the box
// with the stop icon, and the phrases still changing behind them.
#include <string>
#include <vector>

#include "password_run_fixture.h"

namespace {

// A test queues its script on backend_, and RunProgram("/s") then plays it; code wrapped in Then
// runs at its turn in that script. Checks on what Then records therefore stand after RunProgram.
class UnlockHoldTest : public PasswordRunFixture {
 protected:
  void SetUp() override {
    PasswordRunFixture::SetUp();
    WritePrivateProfileString("Screen Saver.Fretmoor", "PWProtected", "1",
                              "control.ini");
    WritePrivateProfileString("ScreenSaver", "Password",
                              Scrambled("secret").c_str(), "control.ini");
  }
  // The first wait lets the saver run before the key, and the second gives the prompt time to
  // open, so a Then queued next finds it active.
  void Wake() {
    backend_->QueueWait(50);
    Key('A', 'a');
    backend_->QueueWait(50);
  }
  void Answer(const char* text) {
    Type(text);
    Enter();
    backend_->QueueWait(50);
  }
  // Windows on the screen besides the saver's own.
  static std::vector<HWND> Dialogs() {
    std::vector<HWND> out;
    // Besides the prompt and the stop box this also returns another program's visible top-level
    // window, which the caller has to subtract.
    for (HWND h : VisibleTopLevels())
      if (h != hSaverWindow) out.push_back(h);
    return out;
  }
};

// The password is split around the pokes: "sec" is typed before them and "ret" after. The final
// exit code 0 thus also shows that the same prompt kept its text and that no poked key was added
// to it.
TEST_F(UnlockHoldTest, SwitchingClosingAndASecondWakeDoNothing) {
  struct Case {
    const char* name;
    std::function<void()> poke;
  } cases[] = {
      {"Alt+F4", [this] { Key(VK_F4, 0, true); }},
      {"Ctrl+Esc", [this] { Key(VK_ESCAPE, 0x1B, false, true); }},
      {"Alt+Esc", [this] { Key(VK_ESCAPE, 0x1B, true); }},
      {"Alt+Shift+Esc",
       [this] { Key(VK_ESCAPE, 0x1B, true, false, true); }},
      {"system menu Close",
       [this] {
         // The active window is looked up inside the action, as no prompt exists yet while the
         // script is being built.
         Then([] { PostMessage(GetActiveWindow(), WM_SYSCOMMAND, SC_CLOSE, 0); });
         backend_->QueueWait(20);
       }},
      {"key reaching the saver",
       [this] {
         Then([] { PostMessage(hSaverWindow, WM_KEYDOWN, 'B', 1); });
         backend_->QueueWait(20);
       }},
      {"click beside the prompt",
       [this] {
         backend_->QueueClick(5, 5);
         backend_->QueueWait(20);
       }},
      {"mouse travel",
       [this] {
         backend_->QueueMove(600, 20);
         backend_->QueueMove(20, 460);
         backend_->QueueWait(20);
       }},
  };
  HWND prompt = 0;
  struct Seen {
    bool promptActive;
    size_t dialogs;
    bool saverAlive;
  };
  std::vector<Seen> seen;
  // Another program's window, so that switching has somewhere to go.
  WNDCLASS wc = {};
  wc.lpfnWndProc = DefWindowProc;
  wc.hInstance = instance_;
  wc.lpszClassName = "OtherProgram";
  ASSERT_NE(RegisterClass(&wc), 0);
  const HWND other = CreateWindow("OtherProgram", "Other", WS_POPUP | WS_VISIBLE | WS_CAPTION,
                                  10, 10, 200, 100, 0, 0, instance_, nullptr);
  ASSERT_NE(other, 0);
  Wake();
  Then([&prompt] { prompt = GetActiveWindow(); });
  Type("sec");  // half the password before, half after the pokes
  for (const Case& c : cases) {
    c.poke();
    Then([&] {
      // Queued right after its poke, so entry i of seen belongs to cases[i]. With the prompt and
      // the other program open, Dialogs() has 2 entries and 1 is stored; a closed prompt would
      // give 0, a second one 2.
      seen.push_back({GetActiveWindow() == prompt && IsWindow(prompt) != 0,
                      Dialogs().size() - 1, IsWindow(hSaverWindow) != 0});
    });
  }
  // A poke that moved the activation is already on record in seen; restoring it here lets the
  // second half of the password reach the prompt.
  Then([&prompt] { SetActiveWindow(prompt); });
  Answer("ret");
  EXPECT_EQ(RunProgram("/s"), 0);
  ASSERT_EQ(seen.size(), std::size(cases));
  for (size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_TRUE(seen[i].promptActive);
    EXPECT_EQ(seen[i].dialogs, 1u);
    EXPECT_TRUE(seen[i].saverAlive);
  }
}

TEST_F(UnlockHoldTest, CancelAndEscapeClosePromptAtOnceAndTheSaverRunsOn) {
  struct Case {
    const char* name;
    bool click;
  } cases[] = {{"Esc", false}, {"Cancel clicked", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<size_t> dialogs;
    // Queues a measurement instead of taking one, so it can be used while building the script and
    // again from inside a running action.
    auto count = [this, &dialogs] {
      Then([&dialogs] { dialogs.push_back(Dialogs().size()); });
    };
    Wake();
    count();
    Type("secret");  // typed, but never confirmed
    // Everything after the click is queued once the prompt's place is known.
    Then([&, click = c.click] {
      if (click)
        ClickNow(GetDlgItem(GetActiveWindow(), IDCANCEL));
      else
        Esc();
      // No wait is queued between the cancel and this count: a prompt still closing would be
      // recorded as 1 instead of 0.
      count();
      Then([] { EXPECT_EQ(GetActiveWindow(), hSaverWindow); });
      Wake();
      count();  // a new prompt
      Answer("secret");
    });
    EXPECT_EQ(RunProgram("/s"), 0);
    EXPECT_EQ(dialogs, (std::vector<size_t>{1, 0, 1}));
    EXPECT_EQ(fInvalidBoxOpen, 0);
    NewProcess();
  }
}

// Whether the screen shows this icon at (x, y): the icon is drawn over black
// and over white, and where both agree it is opaque and must match.
bool ScreenShowsIcon(const layer::Surface& screen, int16_t x, int16_t y,
                     LPCSTR name) {
  const int16_t cx = GetSystemMetrics(SM_CXICON);
  const int16_t cy = GetSystemMetrics(SM_CYICON);
  const HDC screenDc = GetDC(0);
  HDC dcs[2];
  HBITMAP bms[2];
  HGDIOBJ olds[2];
  const RECT all{0, 0, cx, cy};
  for (int i = 0; i < 2; ++i) {
    dcs[i] = CreateCompatibleDC(screenDc);
    bms[i] = CreateCompatibleBitmap(screenDc, cx, cy);
    olds[i] = SelectObject(dcs[i], bms[i]);
    FillRect(dcs[i], &all,
             static_cast<HBRUSH>(GetStockObject(i ? WHITE_BRUSH : BLACK_BRUSH)));
    DrawIcon(dcs[i], 0, 0, LoadIcon(0, name));
  }
  ReleaseDC(0, screenDc);
  int opaque = 0, matching = 0;
  for (int16_t j = 0; j < cy; ++j) {
    for (int16_t i = 0; i < cx; ++i) {
      const COLORREF a = GetPixel(dcs[0], i, j);
      // A transparent pixel shows the brush behind it, black in one copy and white in the other,
      // so it differs and is skipped.
      if (a != GetPixel(dcs[1], i, j)) continue;
      ++opaque;
      if (layer::ColorToPixel(a) == screen.Row(y + j)[x + i]) ++matching;
    }
  }
  for (int i = 0; i < 2; ++i) {
    // A bitmap cannot be deleted while selected into a device context, so the old one goes back
    // first.
    SelectObject(dcs[i], olds[i]);
    DeleteObject(bms[i]);
    DeleteDC(dcs[i]);
  }
  // Without the first condition an icon that drew nothing would count as a match, 0 of 0.
  return opaque > 0 && matching == opaque;
}

// Pixels that differ between two screens, outside the given rectangles.
int ChangedOutside(const layer::Surface& a, const layer::Surface& b,
                   const std::vector<RECT>& skip) {
  int changed = 0;
  for (int16_t y = 0; y < a.height; ++y)
    for (int16_t x = 0; x < a.width; ++x) {
      bool inside = false;
      // Right and bottom edges are outside: a rectangle from 10 to 20 skips 10 to 19.
      for (const RECT& r : skip)
        inside = inside || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
      if (!inside && a.Row(y)[x] != b.Row(y)[x]) ++changed;
    }
  return changed;
}

TEST_F(UnlockHoldTest, ScreenShowsCentredPromptThenStopBoxOverChangingPhrases) {
  layer::Surface before, after;
  RECT promptRect{}, boxRect{};
  POINT expectedAt{}, boxExpectedAt{};
  bool promptIcon = false, promptHasStop = true, boxIcon = false;
  std::string promptCaption, boxCaption;
  int promptChanged = 0, boxChanged = 0;

  backend_->QueueWait(1500);
  Wake();
  Then([&] {
    const HWND prompt = GetActiveWindow();
    GetWindowRect(prompt, &promptRect);
    // Each half in 16-bit arithmetic, truncated toward zero, then added.
    const int16_t w = static_cast<int16_t>(promptRect.right - promptRect.left);
    const int16_t h = static_cast<int16_t>(promptRect.bottom - promptRect.top);
    // For a width of 301, -301 / 2 is -150, so the left edge lies 150 left of the middle, not 151.
    expectedAt.x = static_cast<int16_t>(kScreenW / 2 + static_cast<int16_t>(-w) / 2);
    expectedAt.y = static_cast<int16_t>(kScreenH / 2 + static_cast<int16_t>(-h) / 2);
    promptCaption = TextOf(prompt);
    backend_->ComposeScreen(&before);
    RECT icon;
    GetWindowRect(GetDlgItem(prompt, IDC_PROMPT_ICON), &icon);
    promptIcon = ScreenShowsIcon(before, icon.left, icon.top, IDI_EXCLAMATION);
    // The same spot must fail for the other icon, which shows that the comparison tells the two
    // apart.
    promptHasStop = ScreenShowsIcon(before, icon.left, icon.top, IDI_HAND);
  });
  backend_->QueueWait(1000);
  Then([&] {
    backend_->ComposeScreen(&after);
    // The prompt's own area is left out, so a change inside it cannot pass for a changing phrase.
    promptChanged = ChangedOutside(before, after, {promptRect});
  });
  Answer("wrong");
  Then([&] {
    const HWND box = GetActiveWindow();
    GetWindowRect(box, &boxRect);
    // The box keeps its template place, counted from the prompt's client area.
    const HWND prompt = GetWindow(box, GW_OWNER);
    POINT origin{0, 0};
    ClientToScreen(prompt, &origin);
    // In dialog units, a quarter of the average character width and an eighth of the character
    // height, so 8 and 16 map to two characters across and two down.
    RECT place{8, 16, 0, 0};
    MapDialogRect(prompt, &place);
    boxExpectedAt = POINT{static_cast<int16_t>(origin.x + place.left),
                          static_cast<int16_t>(origin.y + place.top)};
    boxCaption = TextOf(box);
    backend_->ComposeScreen(&before);
    RECT icon;
    GetWindowRect(GetDlgItem(box, IDC_PROMPT_ICON), &icon);
    boxIcon = ScreenShowsIcon(before, icon.left, icon.top, IDI_HAND);
  });
  backend_->QueueWait(1000);
  Then([&] {
    backend_->ComposeScreen(&after);
    boxChanged = ChangedOutside(before, after, {promptRect, boxRect});
  });
  // Closes the box; the check after it expects the saver to be active again, so the prompt has to
  // go as well.
  Enter();
  Then([] { EXPECT_EQ(GetActiveWindow(), hSaverWindow); });
  EXPECT_EQ(RunProgram("/s"), -100);  // still running when the script ends

  EXPECT_EQ(promptRect.left, expectedAt.x);
  EXPECT_EQ(promptRect.top, expectedAt.y);
  EXPECT_EQ(promptCaption, "Fretmoor");
  EXPECT_TRUE(promptIcon);
  EXPECT_FALSE(promptHasStop);
  EXPECT_GT(promptChanged, 0);
  EXPECT_EQ(boxRect.left, boxExpectedAt.x);
  EXPECT_EQ(boxRect.top, boxExpectedAt.y);
  EXPECT_EQ(boxCaption, "Fretmoor");
  EXPECT_TRUE(boxIcon);
  EXPECT_GT(boxChanged, 0);
}

}  // namespace
