// Painting: invalid areas, the erase with the class brush, window DCs that
// draw into the top-level surface clipped to the window, and damage handed
// to the backend.
#include "user/user_fixture.h"

#include "platform/internal/window.h"

namespace usertest {
namespace {

// Records what the layer asks the backend to show.
class RecordingBackend : public layer::HeadlessBackend {
 public:
  using HeadlessBackend::HeadlessBackend;
  // Every call is kept as a window and rectangle pair in call order, so a test can check how often
  // something was shown as well as where.
  void Present(HWND wnd, const RECT& r) override { presented.push_back({wnd, r}); }
  std::vector<std::pair<HWND, RECT>> presented;
};

// Adds a class with a white background to the base fixture. It shares CALLBACK_Log with LogWindow,
// so windows of both classes write to one log.
class PaintTest : public UserTest {
 protected:
  // The base set-up has to come first, as it initializes the layer the class is registered with.
  void SetUp() override {
    UserTest::SetUp();
    WNDCLASS wc{};
    wc.lpfnWndProc = &CALLBACK_Log;
    wc.lpszClassName = "WhiteWindow";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    ASSERT_NE(RegisterClass(&wc), 0);
  }
  // x and y count from the corner of the top-level window, not of the screen, so a window at
  // 100,100 still has its first pixel at 0,0.
  uint32_t Pixel(HWND top, int x, int y) {
    return layer::GetWindowObject(top)->surface->Row(y)[x];
  }
};

TEST_F(PaintTest, EraseFillsTheClientWithTheClassBrushAndPaintsParentsBeforeChildren) {
  HWND a = CreateWindow("WhiteWindow", "", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, 0, 0, 0,
                        nullptr);
  HWND c = CreateWindow("LogWindow", "", WS_CHILD | WS_VISIBLE, 10, 10, 10, 10, a, 0, 0,
                        nullptr);
  Name(a, "A");
  Name(c, "C");
  ClearLog();
  Pump();
  // The erase is sent while WM_PAINT is being handled, and the log entry is made on arrival, so
  // WM_PAINT stands before its WM_ERASEBKGND.
  ExpectLog({{a, WM_PAINT}, {a, WM_ERASEBKGND}, {c, WM_PAINT}, {c, WM_ERASEBKGND}});
  EXPECT_EQ(Pixel(a, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(Pixel(a, 39, 29), 0xFFFFFFu);
  // Invalidating the parent takes the child along; validating stops both.
  InvalidateRect(a, nullptr, TRUE);
  ValidateRect(c, nullptr);
  ClearLog();
  UpdateWindow(a);
  ExpectLog({{a, WM_PAINT}, {a, WM_ERASEBKGND}});
  ClearLog();
  InvalidateRect(a, nullptr, FALSE);
  Pump();
  ExpectLog({{a, WM_PAINT}, {c, WM_PAINT}});  // no erase asked for
}

TEST_F(PaintTest, AChildDCDrawsIntoTheTopLevelSurfaceClippedToTheChild) {
  HWND a = CreateWindow("WhiteWindow", "", WS_POPUP | WS_VISIBLE, 100, 100, 40, 30, 0, 0,
                        0, nullptr);
  HWND c = CreateWindow("LogWindow", "", WS_CHILD | WS_VISIBLE, 10, 5, 8, 6, a, 0, 0,
                        nullptr);
  Pump();
  HDC dc = GetDC(c);
  ASSERT_NE(dc, 0);
  // In the parent this runs from -40,-45 to 210,205 and would cover its whole surface, so a pixel
  // left white shows the clipping at work.
  RECT huge{-50, -50, 200, 200};
  FillRect(dc, &huge, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(ReleaseDC(c, dc), 1);
  EXPECT_EQ(ReleaseDC(c, dc), 0);  // given back once
  // The child covers columns 10 to 17 and rows 5 to 10 of the parent. These two samples are its
  // first and last pixel; the three after them lie one pixel to the left, right and below.
  EXPECT_EQ(Pixel(a, 10, 5), 0u);
  EXPECT_EQ(Pixel(a, 17, 10), 0u);
  EXPECT_EQ(Pixel(a, 9, 5), 0xFFFFFFu);
  EXPECT_EQ(Pixel(a, 18, 10), 0xFFFFFFu);
  EXPECT_EQ(Pixel(a, 10, 11), 0xFFFFFFu);
}

TEST(PaintFlushTest, DamageOfVisibleWindowsIsPresentedOnceBeforeTheLoopSleeps) {
  RecordingBackend b(640, 480);
  layer::Initialize(&b);
  WNDCLASS wc{};
  wc.lpfnWndProc = &DefWindowProc;
  wc.lpszClassName = "White";
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  ASSERT_NE(RegisterClass(&wc), 0);
  HWND a = CreateWindow("White", "", WS_POPUP | WS_VISIBLE, 5, 5, 40, 30, 0, 0, 0, nullptr);
  // Gives the loop one sleep. When the script has run out, GetMessage throws EndOfInput, which
  // ends the loop without a quit message.
  b.QueueWait(10);
  MSG m;
  try {
    while (GetMessage(&m, 0, 0, 0)) DispatchMessage(&m);
  } catch (const layer::EndOfInput&) {
  }
  ASSERT_EQ(b.presented.size(), 1u);
  EXPECT_EQ(b.presented[0].first, a);
  // The rectangle is in window coordinates: for a 40 by 30 window at 5,5 the right edge is 40,
  // where screen coordinates would give 45.
  EXPECT_EQ(b.presented[0].second.right, 40);
  EXPECT_EQ(b.presented[0].second.bottom, 30);
  layer::Shutdown();
}

}  // namespace
}  // namespace usertest
