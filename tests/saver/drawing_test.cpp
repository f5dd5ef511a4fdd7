// Phrase drawing on the headless screen: the saver window is created as in
// saver mode and its ticks are delivered by calling TIMERPROC directly.
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "display/display.h"
#include "saver_fixture.h"
#include "shell/window.h"

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
// A colour unlike the black background, so pixels the saver left alone can be told from those it
// erased.
constexpr COLORREF kMarker = RGB(255, 0, 0);

// A test starts the saver window, advances it by whole ticks and then reads pixels or the display
// record. No real time passes, so the results do not depend on the speed of the machine.
class DrawingTest : public SaverFixture {
 protected:
  void StartSaver(const std::string& profile) {
    WriteProfile(profile);
    ASSERT_EQ(CreateSaverWindow(instance_, 0, SW_SHOWNORMAL, "/s"), 1);
    // Lets the messages from creating the window through before the display record is fetched.
    Pump();
    state_ = GetDisplayState();
    ASSERT_NE(state_, nullptr);
  }
  // The window goes before the base fixture is torn down. IsWindow is asked as well because
  // hSaverWindow may still hold the handle of a window already destroyed.
  void TearDown() override {
    if (hSaverWindow && IsWindow(hSaverWindow)) DestroyWindow(hSaverWindow);
    SaverFixture::TearDown();
  }

  // Empties the queue but drops timer messages, so that only Tick advances the counter; a stray
  // WM_TIMER would put the exact tick counts off by one.
  void Pump() {
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE))
      if (m.message != WM_TIMER) DispatchMessage(&m);
  }

  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) TIMERPROC(0, WM_TIMER, idTickTimer, 0);
  }

  // Replaces the module's phrases with the given ones.
  void UsePhrases(std::string text) {
    // The record keeps only the locked pointer, so GlobalHandle finds the block again, which is
    // unlocked before it is freed. The pointer is cleared before the new list is built, so it
    // never refers to freed memory. The text is taken by value because BuildPhraseList is given a
    // writable buffer.
    const HGLOBAL h = GlobalHandle(state_->lpPhrases);
    GlobalUnlock(h);
    GlobalFree(h);
    state_->lpPhrases = nullptr;
    BuildPhraseList(state_, text.data());
  }

  // Row by row from the top, so pixel x, y is at index y * kScreenW + x.
  std::vector<COLORREF> Screen() {
    const HDC dc = GetDC(hSaverWindow);
    std::vector<COLORREF> px;
    px.reserve(kScreenW * kScreenH);
    for (int16_t y = 0; y < kScreenH; ++y)
      for (int16_t x = 0; x < kScreenW; ++x) px.push_back(GetPixel(dc, x, y));
    ReleaseDC(hSaverWindow, dc);
    return px;
  }

  void FillScreen(COLORREF c) {
    const HDC dc = GetDC(hSaverWindow);
    const HBRUSH b = CreateSolidBrush(c);
    // FillRect leaves out the right and bottom edges, so these bounds cover exactly the whole
    // screen.
    const RECT r = {0, 0, kScreenW, kScreenH};
    FillRect(dc, &r, b);
    DeleteObject(b);
    ReleaseDC(hSaverWindow, dc);
  }

  // Right and bottom lie one past the phrase, which matches the test in In. The sums are computed
  // as int and need the cast back to 16 bits.
  RECT LastRect() const {
    return RECT{state_->xLast, state_->yLast,
                static_cast<int16_t>(state_->xLast + state_->cxLast),
                static_cast<int16_t>(state_->yLast + state_->cyLast)};
  }

  static bool In(const RECT& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
  }

  DisplayState* state_ = nullptr;
};

constexpr char kClearOn[] = "[Screen Saver.Fretmoor]\r\nClear=1\r\n";

TEST_F(DrawingTest, FirstTickDrawsAndTheNextComesExactly100TicksLater) {
  StartSaver(kClearOn);
  // The counter starts full, so the first tick draws at once and sets it to 0. After 99 more it
  // stands at 99 with the screen unchanged, and the next one draws again and returns it to 0.
  EXPECT_EQ(state_->nTicks, 100);
  const std::vector<COLORREF> blank = Screen();
  EXPECT_TRUE(std::all_of(blank.begin(), blank.end(),
                          [](COLORREF c) { return c == kBlack; }));

  Tick();
  const std::vector<COLORREF> first = Screen();
  const RECT r = LastRect();
  int lit = 0;
  for (int y = 0; y < kScreenH; ++y)
    for (int x = 0; x < kScreenW; ++x)
      if (first[y * kScreenW + x] != kBlack) {
        ++lit;
        EXPECT_TRUE(In(r, x, y)) << x << "," << y;
      }
  // Without this, a tick that drew nothing would pass the loop above.
  EXPECT_GT(lit, 0);
  // A one-line phrase never reaches the last column or row.
  EXPECT_LT(r.right, kScreenW);
  EXPECT_LT(r.bottom, kScreenH);

  Tick(99);
  EXPECT_EQ(state_->nTicks, 99);
  EXPECT_EQ(Screen(), first);
  Tick();
  EXPECT_EQ(state_->nTicks, 0);
  EXPECT_NE(Screen(), first);
}

TEST_F(DrawingTest, ClearOnErasesExactlyTheLastPhrasesRectangle) {
  StartSaver(kClearOn);
  Tick();
  const RECT old = LastRect();
  // Painting over everything, the old phrase included, makes each pixel erased by the next drawing
  // stand out as black.
  FillScreen(kMarker);
  Tick(100);
  const RECT now = LastRect();
  const std::vector<COLORREF> px = Screen();
  for (int y = 0; y < kScreenH; ++y)
    for (int x = 0; x < kScreenW; ++x) {
      // The new phrase may overlap the old rectangle and mixes text with background, so its area
      // is left out.
      if (In(now, x, y)) continue;
      const COLORREF want = In(old, x, y) ? kBlack : kMarker;
      ASSERT_EQ(px[y * kScreenW + x], want) << x << "," << y;
    }
}

TEST_F(DrawingTest, WrappedPhraseThenTheWholeScreenIsErased) {
  StartSaver(kClearOn);
  // Sixteen characters are added at a time, so the loop ends at 208, long enough to need wrapping
  // here.
  std::string longPhrase;
  while (longPhrase.size() < 200) longPhrase += "Leave me alone. ";
  UsePhrases(longPhrase + "\r\n");
  Tick();
  // A wrapped phrase records the full screen as its last rectangle, and that is why the next
  // drawing clears all of it.
  EXPECT_EQ(state_->xLast, 0);
  EXPECT_EQ(state_->yLast, 0);
  EXPECT_EQ(state_->cxLast, kScreenW);
  EXPECT_EQ(state_->cyLast, kScreenH);
  FillScreen(kMarker);
  Tick(100);
  const std::vector<COLORREF> px = Screen();
  EXPECT_EQ(std::count(px.begin(), px.end(), kMarker), 0);
}

TEST_F(DrawingTest, ClearOffPutsTheDesktopBack) {
  layer::Surface desktop;
  // Captured before the saver window exists, as afterwards that window would be part of the
  // picture.
  backend_->ComposeScreen(&desktop);
  StartSaver("[Screen Saver.Fretmoor]\r\nClear=0\r\n");
  FillScreen(kMarker);
  Tick();
  const RECT r = LastRect();
  const HDC dc = GetDC(hSaverWindow);
  // Every seventh pixel in both directions is enough to tell the desktop from the solid marker and
  // keeps the loop short.
  for (int16_t y = 0; y < kScreenH; y += 7)
    for (int16_t x = 0; x < kScreenW; x += 7) {
      if (In(r, x, y)) continue;
      ASSERT_EQ(GetPixel(dc, x, y), layer::PixelToColor(desktop.Row(y)[x]))
          << x << "," << y;
    }
  ReleaseDC(hSaverWindow, dc);
}

// The desktop copy is taken only where an erase draws it: with "Clear" on,
// the screen is never read.
class DesktopReadTest : public DrawingTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DesktopReadTest, TheDesktopIsReadOnlyWithClearOff) {
  const bool clear = GetParam();
  StartSaver(std::string("[Screen Saver.Fretmoor]\r\nClear=") + (clear ? "1" : "0") + "\r\n");
  Tick(201);
  EXPECT_EQ(backend_->screenReads(), clear ? 0 : 1);
  EXPECT_EQ(state_->hBackdrop == 0, clear);
}
INSTANTIATE_TEST_SUITE_P(Clear, DesktopReadTest, ::testing::Bool());

// A hack window resized by its host: the saver window follows the screen,
// and the display starts afresh at the new size, its timer running again.
TEST_F(DrawingTest, AResizedScreenRebuildsTheDisplayAtTheNewSize) {
  StartSaver(kClearOn);
  const int16_t w = kScreenW / 2, h = kScreenH / 2;
  backend_->QueueScreenResize(w, h);
  Pump();
  // Fetched again, because the resize rebuilds the display and state_ may no longer point to the
  // current record.
  DisplayState* s = GetDisplayState();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->cxScreen, w);
  EXPECT_EQ(s->cyScreen, h);
  // A full counter again, so the single Tick below draws at the new size.
  EXPECT_EQ(s->nTicks, kTicksPerPhrase);
  RECT r;
  GetWindowRect(hSaverWindow, &r);
  EXPECT_EQ(r.right, w);
  EXPECT_EQ(r.bottom, h);
  Tick();
  EXPECT_GT(s->cxLast, 0);
  EXPECT_LE(s->xLast + s->cxLast, w);
  EXPECT_LE(s->yLast + s->cyLast, h);
}

TEST_F(DrawingTest, PlacementRanges) {
  StartSaver(kClearOn);
  UsePhrases("Go away.\r\n");
  const HDC dc = GetDC(hSaverWindow);
  // Measured in the saver's own font, since the ranges below depend on the exact extent. The
  // extent comes back packed, width in the low word and height in the high word.
  const HGDIOBJ old = SelectObject(dc, state_->hFont);
  const DWORD ext = GetTextExtent(dc, "Go away.", 8);
  SelectObject(dc, old);
  ReleaseDC(hSaverWindow, dc);
  const int16_t cx = static_cast<int16_t>(LOWORD(ext));
  const int16_t cy = static_cast<int16_t>(HIWORD(ext));

  // Exactly as wide as the screen: a zero range places the text at x 0.
  state_->cxScreen = cx;
  for (int i = 0; i < 5; ++i) {
    Tick(100);
    EXPECT_EQ(state_->xLast, 0);
    EXPECT_EQ(state_->cxLast, cx);
  }
  // Taller than the screen by 20: y runs from 0 to 19.
  state_->cxScreen = kScreenW;
  // The phrase is now 20 higher than the screen, and the difference serves as the range: y must
  // stay within 0 to 19 and not go negative.
  state_->cyScreen = static_cast<int16_t>(cy - 20);
  for (int i = 0; i < 20; ++i) {
    Tick(100);
    EXPECT_GE(state_->yLast, 0);
    EXPECT_LT(state_->yLast, 20);
    EXPECT_LT(state_->xLast, kScreenW - cx);
  }
}

TEST_F(DrawingTest, WrappedStartKeepsTenSpacesAndTheLinesFree) {
  // 640 x 480, a phrase 1500 wide and 20 high, spaces of 5: two lines, so
  // x = r mod 590 and y = r mod 400.
  DisplayState s{};
  // A record filled by hand, so the arithmetic does not depend on a font. Ten spaces of 5 take 50
  // from the width of 640, which leaves 590.
  s.cxScreen = 640;
  s.cyScreen = 480;
  s.cxSpace = 5;
  s.cxLast = 1500;
  s.cyLast = 20;
  SeedRandom(1);
  // Throws away the first number, so that x uses 18467 and y uses 6334.
  NextRandom();  // 41; then 18467 and 6334
  const HDC dc = CreateCompatibleDC(0);
  DrawWrappedPhrase(dc, &s, "");
  DeleteDC(dc);
  // That is 177 for x and 334 for y; x takes its random number first, so swapping the two draws
  // would fail here.
  EXPECT_EQ(s.xLast, 18467 % 590);
  EXPECT_EQ(s.yLast, 6334 % 400);
}

// Ten minutes of ticks with "Clear" on, in faces whose ink leaves the
// measured box: a leaning one, and lines turned by 45 degrees. Each erase
// takes the whole last phrase, so at the end the screen is black but for the
// phrase just drawn.
class LeaningInkTest : public DrawingTest,
                       public ::testing::WithParamInterface<std::tuple<const char*, int16_t>> {
 protected:
  LeaningInkTest() { scale_ = std::get<1>(GetParam()); }
};

TEST_P(LeaningInkTest, TenMinutesLeaveNothingButTheLastPhrase) {
  StartSaver(std::string(kClearOn) + std::get<0>(GetParam()));
  int beyond = 0;  // phrases whose ink left their measured box
  Tick();
  for (int phrase = 1; phrase < 600; ++phrase) {
    const RECT ink = state_->rcDrawn, box = LastRect();
    if (ink.left < box.left || ink.top < box.top || ink.right > box.right ||
        ink.bottom > box.bottom)
      ++beyond;
    Tick(100);
  }
  EXPECT_GT(beyond, 0);
  // Every lit pixel of the device lies in the last phrase's ink box.
  const RECT ink = state_->rcDrawn;
  const RECT device{static_cast<int16_t>(ink.left * scale_), static_cast<int16_t>(ink.top * scale_),
                    static_cast<int16_t>(ink.right * scale_),
                    static_cast<int16_t>(ink.bottom * scale_)};
  layer::Surface screen;
  backend_->ComposeScreen(&screen);
  ASSERT_EQ(screen.width, kScreenW * scale_);
  int lit = 0, outside = 0;
  for (int y = 0; y < screen.height; ++y)
    for (int x = 0; x < screen.width; ++x) {
      if (screen.Row(y)[x] == 0) continue;
      ++lit;
      if (!In(device, x, y)) ++outside;
    }
  EXPECT_GT(lit, 0);
  EXPECT_EQ(outside, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faces, LeaningInkTest,
    ::testing::Combine(::testing::Values("Italic=1\r\nHeight=-40\r\n",
                                         "Escapement=450\r\nHeight=-40\r\n",
                                         "Escapement=450\r\nItalic=1\r\n"),
                       ::testing::Values(int16_t{1}, int16_t{2})),
    [](const auto& info) {
      const std::string s = std::get<0>(info.param);
      const std::string face = s.find("Escapement") == std::string::npos ? "Italic"
                               : s.find("Italic") == std::string::npos   ? "Turned"
                                                                         : "TurnedItalic";
      return face + "AtScale" + std::to_string(std::get<1>(info.param));
    });

TEST_F(DrawingTest, TicksWithoutARecordDoNothing) {
  // No saver is started here. 150 ticks go past the 100 at which a phrase would be due, so both
  // the counting and the drawing have to cope without a record.
  pDisplayState = nullptr;
  Tick(150);  // must not crash or draw
  SUCCEED();
}

}  // namespace
