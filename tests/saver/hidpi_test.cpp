// The saver on a dense screen (scale 2): it sees the logical screen and
// places and erases its phrases there, and each phrase is drawn at the
// device's resolution, twice as tall as at 96 dpi.
#include <algorithm>
#include <string>

#include "display/display.h"
#include "saver_fixture.h"
#include "shell/window.h"

namespace {

constexpr uint32_t kBlack = 0x000000, kMarker = 0xFF0000;

class HiDpiSaverTest : public SaverFixture {
 protected:
  HiDpiSaverTest() { scale_ = 2; }
  void TearDown() override {
    if (hSaverWindow && IsWindow(hSaverWindow)) DestroyWindow(hSaverWindow);
    SaverFixture::TearDown();
  }
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) TIMERPROC(0, WM_TIMER, idTickTimer, 0);
  }
  layer::Surface Screen() {
    layer::Surface s;
    backend_->ComposeScreen(&s);
    return s;
  }
  // The last phrase's logical box in device pixels.
  RECT LastBox(const DisplayState* d) const {
    return RECT{static_cast<int16_t>(d->xLast * 2), static_cast<int16_t>(d->yLast * 2),
                static_cast<int16_t>((d->xLast + d->cxLast) * 2),
                static_cast<int16_t>((d->yLast + d->cyLast) * 2)};
  }
  static bool In(const RECT& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
  }
};

TEST_F(HiDpiSaverTest, PhrasesLieInTheirLogicalBoxesAtTheDevicesResolution) {
  WriteProfile(
      "[Screen Saver.Fretmoor]\r\nClear=1\r\nFaceName=Liberation Sans\r\nHeight=-30\r\n"
      "Red=255\r\nGreen=255\r\nBlue=255\r\n");
  ASSERT_EQ(CreateSaverWindow(instance_, 0, SW_SHOWNORMAL, "/s"), 1);
  MSG m;
  while (PeekMessage(&m, 0, 0, 0, PM_REMOVE))
    if (m.message != WM_TIMER) DispatchMessage(&m);
  DisplayState* d = GetDisplayState();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), kScreenW);
  EXPECT_EQ(d->cxScreen, kScreenW);
  EXPECT_EQ(d->cyScreen, kScreenH);

  Tick();
  layer::Surface s = Screen();
  ASSERT_EQ(s.width, kScreenW * 2);
  ASSERT_EQ(s.height, kScreenH * 2);
  const RECT box = LastBox(d);
  int top = s.height, bottom = 0, lit = 0, outside = 0, fine = 0;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      if (s.Row(y)[x] == kBlack) continue;
      ++lit;
      outside += !In(box, x, y);
      top = std::min(top, y), bottom = std::max(bottom, y + 1);
    }
  for (int y = 0; y + 1 < s.height; y += 2)
    for (int x = 0; x + 1 < s.width; x += 2) {
      const uint32_t a = s.Row(y)[x];
      fine += a != s.Row(y)[x + 1] || a != s.Row(y + 1)[x] || a != s.Row(y + 1)[x + 1];
    }
  EXPECT_GT(lit, 0);
  EXPECT_EQ(outside, 0);
  // Capitals of a 30-pixel em are over 40 device pixels tall; the same
  // phrase at 96 dpi is under 30.
  EXPECT_GE(bottom - top, 40);
  EXPECT_GT(fine, 50) << "the phrase is its logical pixels doubled";

  // The erase blackens the whole of the last phrase's box.
  const HDC dc = GetDC(hSaverWindow);
  const HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  const RECT all{0, 0, kScreenW, kScreenH};
  FillRect(dc, &all, red);
  DeleteObject(red);
  ReleaseDC(hSaverWindow, dc);
  Tick(100);
  s = Screen();
  const RECT now = LastBox(d);
  int wrong = 0;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      if (In(now, x, y)) continue;
      wrong += s.Row(y)[x] != (In(box, x, y) ? kBlack : kMarker);
    }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
