// Device contexts, objects, rectangles, block transfers and pixels.
#include "tests/gdi/gdi_fixture.h"

#include "platform/backend/backend.h"
#include "platform/internal/handles.h"
#include "platform/layer.h"

namespace {

using DcTest = GdiTest;

// Right and bottom are exclusive: {2,3,5,7} paints columns 2 to 4 and rows 3 to 6, so 4,6 is the
// last pixel painted and 5,6 and 4,7 are the first ones left alone.
TEST_F(DcTest, FillRectExcludesRightAndBottomEdgesAndClips) {
  HDC dc = MakeCanvas(10, 10);
  HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  RECT r{2, 3, 5, 7};
  EXPECT_EQ(FillRect(dc, &r, white), 1);
  EXPECT_EQ(Ink(dc, 0), (RECT{2, 3, 5, 7}));
  EXPECT_EQ(GetPixel(dc, 4, 6), 0xFFFFFFu);
  EXPECT_EQ(GetPixel(dc, 5, 6), 0u);
  EXPECT_EQ(GetPixel(dc, 4, 7), 0u);

  // Reaching past every edge paints only the bitmap; nothing is written
  // outside it, and the surface records the clipped damage.
  layer::SurfaceOfDC(dc)->ClearDamage();
  RECT big{-5, -5, 300, 300};
  FillRect(dc, &big, white);
  EXPECT_EQ(Ink(dc, 0), (RECT{0, 0, 10, 10}));
  EXPECT_TRUE(layer::SurfaceOfDC(dc)->damaged);
  EXPECT_EQ(layer::SurfaceOfDC(dc)->damage, (RECT{0, 0, 10, 10}));
}

TEST_F(DcTest, EmptyAndNullBrushFillsPaintNothing) {
  HDC dc = MakeCanvas(8, 8);
  // In order: zero width, right and bottom before left and top, ending left of the bitmap, and
  // starting at column 8, one past the last column.
  const RECT cases[] = {{3, 3, 3, 6}, {5, 5, 2, 2}, {-4, 0, -1, 8}, {8, 0, 12, 8}};
  for (const RECT& r : cases) FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  RECT all{0, 0, 8, 8};
  // A null brush paints nothing but still returns 1; 0 is kept for calls that fail, such as those
  // with a bad handle.
  EXPECT_EQ(FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))), 1);
  EXPECT_EQ(Ink(dc, 0), (RECT{0, 0, 0, 0}));
}

// The frame lies within the half-open rectangle: for {1,1,6,5} its last column is 5 and its last
// row 4, so 5,4 is a painted corner.
TEST_F(DcTest, FrameRectDrawsOnePixelInsideTheRectangle) {
  HDC dc = MakeCanvas(10, 10);
  RECT r{1, 1, 6, 5};
  FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  EXPECT_EQ(GetPixel(dc, 1, 1), 0xFFFFFFu);
  EXPECT_EQ(GetPixel(dc, 5, 4), 0xFFFFFFu);
  EXPECT_EQ(GetPixel(dc, 3, 2), 0u);  // inside stays
  EXPECT_EQ(GetPixel(dc, 6, 4), 0u);
  EXPECT_EQ(Ink(dc, 0), (RECT{1, 1, 6, 5}));
}

TEST_F(DcTest, BitBltCopiesAndClipsBothSides) {
  HDC src = MakeCanvas(8, 8);
  // Each source pixel holds its own position in red and green, so a copy from a wrong offset shows
  // up as a wrong colour.
  for (int16_t y = 0; y < 8; ++y)
    for (int16_t x = 0; x < 8; ++x) SetPixel(src, x, y, RGB(x * 10, y * 10, 7));
  HDC dst = MakeCanvas(6, 6, RGB(1, 2, 3));
  // Destination 1,1 takes source 2,3, which is RGB(20,30,7), and 4,4 takes source 5,6, which is
  // RGB(50,60,7). Pixels 0,0 and 5,5 lie just outside the 4 x 4 block and keep the fill colour.
  ASSERT_TRUE(BitBlt(dst, 1, 1, 4, 4, src, 2, 3, SRCCOPY));
  EXPECT_EQ(GetPixel(dst, 1, 1), RGB(20, 30, 7));
  EXPECT_EQ(GetPixel(dst, 4, 4), RGB(50, 60, 7));
  EXPECT_EQ(GetPixel(dst, 5, 5), RGB(1, 2, 3));
  EXPECT_EQ(GetPixel(dst, 0, 0), RGB(1, 2, 3));

  // Source area partly outside the source: only the overlap is copied.
  HDC d2 = MakeCanvas(6, 6, RGB(1, 2, 3));
  // Clipping on one side has to shift the other side too. Column -2 pairs with source column 4, so
  // visible column 0 takes source column 6 and column 1 takes 7; column 2 would need source column
  // 8, which does not exist, and keeps its colour.
  ASSERT_TRUE(BitBlt(d2, -2, 0, 20, 2, src, 4, 0, SRCCOPY));
  EXPECT_EQ(GetPixel(d2, 0, 0), RGB(60, 0, 7));
  EXPECT_EQ(GetPixel(d2, 1, 1), RGB(70, 10, 7));
  EXPECT_EQ(GetPixel(d2, 2, 0), RGB(1, 2, 3));
  EXPECT_FALSE(BitBlt(d2, 0, 0, 2, 2, 0, 0, 0, SRCCOPY));
}

TEST_F(DcTest, BitBltWithinOneBitmapHandlesOverlap) {
  HDC dc = MakeCanvas(1, 6);
  for (int16_t y = 0; y < 6; ++y) SetPixel(dc, 0, y, RGB(y, 0, 0));
  // Rows 0 to 4 move onto rows 1 to 5 of the same bitmap. A plain copy from the top down would
  // read rows it had just overwritten and spread row 0 over all of them, so the order of copying
  // matters.
  BitBlt(dc, 0, 1, 1, 5, dc, 0, 0, SRCCOPY);  // shift down by one
  for (int16_t y = 1; y < 6; ++y) EXPECT_EQ(GetPixel(dc, 0, y), RGB(y - 1, 0, 0));
}

// A screen whose pixel values tell where they were read: x from bit 8 upwards and y in the low 8
// bits. The two cannot mix, as the height of 50 fits in 8 bits.
class PatternBackend : public layer::Backend {
 public:
  int16_t ScreenWidth() override { return 100; }
  int16_t ScreenHeight() override { return 50; }
  uint32_t NowMs() override { return 0; }
  bool WaitEvent(uint32_t, layer::InputEvent*) override { return false; }
  bool PollEvent(layer::InputEvent*) override { return false; }
  void WarpPointer(int16_t, int16_t) override {}
  // The size of dst decides how much is read; x and y are the screen position of its top left
  // pixel.
  void ReadScreen(int16_t x, int16_t y, layer::Surface* dst) override {
    for (int j = 0; j < dst->height; ++j)
      for (int i = 0; i < dst->width; ++i) dst->Row(j)[i] = ((x + i) << 8) | (y + j);
  }
};

TEST_F(DcTest, ScreenDcIgnoresDrawingAndReadsThroughTheBackend) {
  // The backend lives only as long as this test body, so the previous one is kept and set again at
  // the end.
  PatternBackend backend;
  layer::Backend* before = layer::CurrentBackend();
  layer::SetBackend(&backend);
  HDC screen = layer::NewWindowDC(layer::DCSetup{});
  RECT r{0, 0, 10, 10};
  // A screen DC has no surface to paint on, yet drawing calls on it report success, so a caller
  // sees no error.
  EXPECT_EQ(FillRect(screen, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))), 1);
  EXPECT_TRUE(TextOut(screen, 0, 0, "x", 1));
  EXPECT_EQ(layer::SurfaceOfDC(screen), nullptr);

  HDC mem = MakeCanvas(4, 4);
  ASSERT_TRUE(BitBlt(mem, 0, 0, 4, 4, screen, 20, 30, SRCCOPY));
  // Rows hold raw pixels, so they are compared with the pattern directly, while GetPixel returns a
  // COLORREF and needs PixelToColor. Row 3, column 2 comes from screen 20+2, 30+3.
  EXPECT_EQ(layer::SurfaceOfDC(mem)->Row(0)[0], (20u << 8) | 30u);
  EXPECT_EQ(layer::SurfaceOfDC(mem)->Row(3)[2], (22u << 8) | 33u);
  EXPECT_EQ(GetPixel(screen, 5, 6), layer::PixelToColor((5u << 8) | 6u));
  layer::FreeWindowDC(screen);
  layer::SetBackend(before);
}

TEST_F(DcTest, AWholeScreenCopyReadsIntoTheBitmapAndMarksAllOfIt) {
  PatternBackend backend;
  layer::Backend* before = layer::CurrentBackend();
  layer::SetBackend(&backend);
  HDC screen = layer::NewWindowDC(layer::DCSetup{});
  HDC whole = MakeCanvas(backend.ScreenWidth(), backend.ScreenHeight());
  layer::SurfaceOfDC(whole)->ClearDamage();
  ASSERT_TRUE(BitBlt(whole, 0, 0, backend.ScreenWidth(), backend.ScreenHeight(), screen, 0, 0,
                     SRCCOPY));
  // The last pixel is 99,49. The damage edges are exclusive, so they are one more, 100 and 50.
  const int16_t r = backend.ScreenWidth() - 1, b = backend.ScreenHeight() - 1;
  EXPECT_EQ(GetPixel(whole, r, b), layer::PixelToColor((static_cast<uint32_t>(r) << 8) | b));
  EXPECT_EQ(layer::SurfaceOfDC(whole)->damage, (RECT{0, 0, static_cast<int16_t>(r + 1),
                                                     static_cast<int16_t>(b + 1)}));
  layer::FreeWindowDC(screen);
  layer::SetBackend(before);
}

TEST_F(DcTest, WindowDcDrawsThroughItsOriginAndClip) {
  layer::Surface s;
  s.Allocate(20, 20, 0);
  layer::DCSetup setup;
  setup.surface = &s;
  setup.originX = 5;
  setup.originY = 4;
  // The clip is in surface coordinates, not logical ones. With the origin at 5,4 it covers logical
  // columns 0 to 9 and rows 0 to 7, so the huge fill stops at surface column 14 and row 11.
  setup.clip = RECT{5, 4, 15, 12};
  HDC dc = layer::NewWindowDC(setup);
  RECT r{-100, -100, 100, 100};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  EXPECT_EQ(s.Row(4)[5], 0xFFFFFFu);
  EXPECT_EQ(s.Row(11)[14], 0xFFFFFFu);
  EXPECT_EQ(s.Row(12)[14], 0u);
  EXPECT_EQ(s.Row(4)[15], 0u);
  EXPECT_EQ(GetPixel(dc, 0, 0), 0xFFFFFFu);  // logical 0,0 is surface 5,4
  EXPECT_EQ(layer::SurfaceOfDC(dc), &s);

  setup.originX = 0;
  setup.clip = RECT{0, 0, 20, 20};
  // The handle stays the same while its origin and clip change. originY is still 4, so logical 0,0
  // is now surface 0,4, left of the white area and still black.
  layer::RetargetWindowDC(dc, setup);
  EXPECT_EQ(GetPixel(dc, 0, 0), 0u);
  layer::FreeWindowDC(dc);
  EXPECT_EQ(GetPixel(dc, 0, 0), 0xFFFFFFFFu);  // stale handle
}

TEST_F(DcTest, MemoryDcStartsWithOneByOneBitmapAndSelectReturnsPrevious) {
  HDC dc = CreateCompatibleDC(0);
  ASSERT_NE(dc, 0);
  layer::Surface* s = layer::SurfaceOfDC(dc);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->width, 1);
  EXPECT_EQ(s->height, 1);
  HBITMAP bm = CreateCompatibleBitmap(dc, 30, 20);
  HGDIOBJ old = SelectObject(dc, bm);
  EXPECT_NE(old, 0);
  EXPECT_EQ(layer::SurfaceOfDC(dc)->width, 30);
  EXPECT_EQ(GetPixel(dc, 29, 19), 0u);  // a new bitmap is black

  // A bitmap sits in one DC at a time and cannot be deleted while there.
  HDC other = CreateCompatibleDC(dc);
  EXPECT_EQ(SelectObject(other, bm), 0);
  EXPECT_FALSE(DeleteObject(bm));
  // SelectObject returns the object it displaces, so this both frees bm from dc and proves that bm
  // was still selected after the refused calls.
  EXPECT_EQ(SelectObject(dc, old), bm);
  EXPECT_NE(SelectObject(other, bm), 0);
  // bm must leave this DC before it can be deleted. The old bitmap is selected in dc again by now,
  // so the select works only because the one-DC rule does not bind the starting bitmap.
  SelectObject(other, old);
  EXPECT_TRUE(DeleteObject(bm));
  EXPECT_TRUE(DeleteDC(other));
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_FALSE(DeleteDC(dc));
}

TEST_F(DcTest, SelectedAndStockObjectsSurviveDeleteObject) {
  HDC dc = MakeCanvas(4, 4);
  HBRUSH b = CreateSolidBrush(RGB(9, 9, 9));
  HGDIOBJ oldBrush = SelectObject(dc, b);
  EXPECT_FALSE(DeleteObject(b));
  SelectObject(dc, oldBrush);
  EXPECT_TRUE(DeleteObject(b));

  for (int16_t which : {WHITE_BRUSH, BLACK_BRUSH, NULL_BRUSH, BLACK_PEN, SYSTEM_FONT, ANSI_VAR_FONT}) {
    HGDIOBJ stock = GetStockObject(which);
    ASSERT_NE(stock, 0) << which;
    EXPECT_FALSE(DeleteObject(stock)) << which;
    EXPECT_EQ(GetStockObject(which), stock) << which;
  }
  // The refused deletions must leave the stock brush usable, so it is made to paint once more.
  RECT r{0, 0, 4, 4};
  EXPECT_EQ(FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))), 1);
  EXPECT_EQ(GetPixel(dc, 3, 3), 0xFFFFFFu);
  EXPECT_EQ(GetStockObject(99), 0);
}

TEST_F(DcTest, StateIsKeptPerDc) {
  HDC a = MakeCanvas(2, 2), b = MakeCanvas(2, 2);
  EXPECT_EQ(GetTextColor(a), 0u);
  EXPECT_EQ(GetBkColor(a), 0xFFFFFFu);
  EXPECT_EQ(GetBkMode(a), OPAQUE);
  // Each setter returns the value it replaces, here the defaults just read. DC b is read
  // afterwards to show that nothing set on a reached it.
  EXPECT_EQ(SetTextColor(a, RGB(1, 2, 3)), 0u);
  EXPECT_EQ(SetBkColor(a, RGB(4, 5, 6)), 0xFFFFFFu);
  EXPECT_EQ(SetBkMode(a, TRANSPARENT), OPAQUE);
  LOGFONT lf = Font("Arial", -20);
  HFONT f = CreateFontIndirect(&lf);
  HGDIOBJ old = SelectObject(a, f);
  EXPECT_EQ(old, GetStockObject(SYSTEM_FONT));
  EXPECT_EQ(GetCurrentObjectFont(a), f);
  EXPECT_EQ(GetTextColor(a), RGB(1, 2, 3));
  EXPECT_EQ(GetBkColor(a), RGB(4, 5, 6));
  EXPECT_EQ(GetBkMode(a), TRANSPARENT);
  EXPECT_EQ(GetTextColor(b), 0u);
  EXPECT_EQ(GetBkColor(b), 0xFFFFFFu);
  EXPECT_EQ(GetBkMode(b), OPAQUE);
  EXPECT_EQ(GetCurrentObjectFont(b), GetStockObject(SYSTEM_FONT));
  EXPECT_EQ(SetTextColor(a, 0), RGB(1, 2, 3));
  EXPECT_EQ(GetDeviceCaps(a, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(a, LOGPIXELSY), 96);
}

TEST_F(DcTest, BadHandlesGiveFailureResults) {
  HDC dc = MakeCanvas(2, 2);
  HBRUSH brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  RECT r{0, 0, 1, 1};
  const HANDLE bogus = 0x7FFF;
  EXPECT_EQ(FillRect(0, &r, brush), 0);
  EXPECT_EQ(FillRect(bogus, &r, brush), 0);
  EXPECT_EQ(FillRect(dc, &r, bogus), 0);
  // Handle types convert to one another here, so the compiler accepts this call and the kind of
  // object has to be checked at run time.
  EXPECT_EQ(FillRect(dc, &r, dc), 0);  // a DC is no brush
  EXPECT_EQ(FrameRect(dc, nullptr, brush), 0);
  EXPECT_EQ(SelectObject(dc, 0), 0);
  EXPECT_EQ(SelectObject(dc, bogus), 0);
  EXPECT_EQ(SelectObject(bogus, brush), 0);
  EXPECT_EQ(SelectObject(dc, dc), 0);
  EXPECT_FALSE(DeleteObject(0));
  EXPECT_FALSE(DeleteObject(dc));
  EXPECT_FALSE(DeleteDC(bogus));
  EXPECT_EQ(CreateCompatibleDC(bogus), 0);
  EXPECT_EQ(CreateCompatibleBitmap(bogus, 4, 4), 0);
  EXPECT_EQ(CreateCompatibleBitmap(dc, -1, 4), 0);
  EXPECT_EQ(GetTextExtent(bogus, "a", 1), 0u);
  EXPECT_FALSE(TextOut(bogus, 0, 0, "a", 1));
  TEXTMETRIC tm;
  EXPECT_FALSE(GetTextMetrics(bogus, &tm));
  // 0xFFFFFFFF cannot be mistaken for a colour, since RGB leaves the top byte zero; white is
  // 0x00FFFFFF.
  EXPECT_EQ(GetPixel(dc, 5, 5), 0xFFFFFFFFu);
  EXPECT_EQ(SetPixel(dc, -1, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(SetBkMode(dc, 7), 0);
  EXPECT_FALSE(BitBlt(dc, 0, 0, 1, 1, bogus, 0, 0, SRCCOPY));
  EXPECT_FALSE(BitBlt(dc, 0, 0, 1, 1, dc, 0, 0, 0x00EE0086));
  EXPECT_EQ(CreateFontIndirect(nullptr), 0);
}

TEST_F(DcTest, InjectedFaultsFailOneCall) {
  layer::FailNth(layer::Fault::CreateCompatibleDC, 1);
  EXPECT_EQ(CreateCompatibleDC(0), 0);
  EXPECT_NE(CreateCompatibleDC(0), 0);
  LOGFONT lf = Font("Arial", 20);
  // The count starts at the next call: with 2, the first font is made, the second call fails and
  // the third works again, as the fault is used up.
  layer::FailNth(layer::Fault::CreateFont, 2);
  EXPECT_NE(CreateFontIndirect(&lf), 0);
  EXPECT_EQ(CreateFontIndirect(&lf), 0);
  EXPECT_NE(CreateFontIndirect(&lf), 0);
}

// A surface whose display shows it black already: a black fill there writes
// and shows nothing, until any drawing ends that; a black fill after it is
// drawn and shown again.
TEST_F(DcTest, BlackFillOnWhatShowsBlackWaitsForTheFirstDrawing) {
  struct Case {
    const char* what;
    void (*draw)(HDC dc, HDC other);
  };
  const Case cases[] = {
      {"white fill",
       [](HDC dc, HDC) {
         RECT r{1, 1, 3, 3};
         FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
       }},
      {"frame",
       [](HDC dc, HDC) {
         RECT r{1, 1, 5, 5};
         FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
       }},
      {"pixel", [](HDC dc, HDC) { SetPixel(dc, 2, 2, RGB(9, 9, 9)); }},
      {"text",
       [](HDC dc, HDC) {
         // The default text colour is black, which would leave no ink on the black canvas and fail
         // the check after drawing.
         SetTextColor(dc, RGB(255, 255, 255));
         TextOut(dc, 0, 0, "Hi", 2);
       }},
      {"copy", [](HDC dc, HDC other) { BitBlt(dc, 0, 0, 4, 4, other, 0, 0, SRCCOPY); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HDC dc = MakeCanvas(16, 16);
    HDC other = MakeCanvas(4, 4, RGB(200, 100, 50));
    layer::Surface* s = layer::SurfaceOfDC(dc);
    s->ClearDamage();
    // The flag is set by hand, which matches the pixels because a new bitmap is black. Damage is
    // cleared before it so that damaged reports only the fill that follows.
    s->shownBlack = true;
    const RECT all{0, 0, 16, 16};
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    FillRect(dc, &all, black);
    EXPECT_FALSE(s->damaged);
    s->AskToShow(all);  // asked to show as it is: no drawing
    EXPECT_TRUE(s->shownBlack);
    s->ClearDamage();
    c.draw(dc, other);
    EXPECT_FALSE(s->shownBlack);
    EXPECT_NE(Ink(dc, 0), (RECT{0, 0, 0, 0}));
    // The drawing has left damage of its own. Without this the check below would pass even if the
    // black fill were skipped.
    s->ClearDamage();
    FillRect(dc, &all, black);
    EXPECT_TRUE(s->damaged);
    EXPECT_EQ(Ink(dc, 0), (RECT{0, 0, 0, 0}));
    DeleteDC(other);
    DeleteDC(dc);
  }
}

TEST_F(DcTest, SurfaceAllocateAndDamage) {
  layer::Surface s;
  s.Allocate(5, 4, 0x123456);
  EXPECT_EQ(s.stride, 5);
  EXPECT_EQ(s.Row(3)[4], 0x123456u);
  EXPECT_FALSE(s.damaged);
  s.AddDamage(RECT{-3, 2, 2, 9});
  EXPECT_EQ(s.damage, (RECT{0, 2, 2, 4}));
  // Damage is one bounding box. This part is clipped to {4,0,5,1} and joined with {0,2,2,4},
  // giving {0,0,5,4}, which also takes in pixels that neither part touched.
  s.AddDamage(RECT{4, 0, 9, 1});
  EXPECT_EQ(s.damage, (RECT{0, 0, 5, 4}));
  s.ClearDamage();
  s.AddDamage(RECT{6, 0, 9, 3});  // wholly outside
  EXPECT_FALSE(s.damaged);
}

}  // namespace
