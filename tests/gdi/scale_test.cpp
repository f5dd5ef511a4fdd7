// Drawing on a dense screen. A surface of scale 2 shows each logical pixel
// of a line or fill as a 2 x 2 block of what scale 1 shows, and its text as
// a font of twice the size draws it, never as stretched pixels.
#include <functional>
#include <string>
#include <vector>

#include "platform/internal/draw.h"
#include "tests/gdi/gdi_fixture.h"

namespace {

constexpr int16_t kW = 60, kH = 40;  // logical
constexpr int16_t kOx = 3, kOy = 2;  // where logical 0,0 lies on the surface

class ScaleTest : public GdiTest {
 protected:
  // A window DC on a surface of w x h logical pixels at scale k, its origin
  // at kOx,kOy and its clip one pixel short of the right and bottom edges.
  HDC Window(layer::Surface* s, int16_t k, int16_t w = kW, int16_t h = kH) {
    s->Allocate(static_cast<int16_t>(w * k), static_cast<int16_t>(h * k), 0x00808080);
    s->scale = k;
    layer::DCSetup setup;
    setup.surface = s;
    setup.originX = kOx;
    setup.originY = kOy;
    setup.clip = RECT{kOx, kOy, static_cast<int16_t>(w - 1), static_cast<int16_t>(h - 1)};
    return layer::NewWindowDC(setup);
  }

  // The device pixels of the dense surface that are not the block of the
  // logical pixel under them on the plain one.
  static int Differences(const layer::Surface& dense, const layer::Surface& plain) {
    const int k = dense.scale;
    int n = 0;
    for (int y = 0; y < dense.height; ++y)
      for (int x = 0; x < dense.width; ++x) n += dense.Row(y)[x] != plain.Row(y / k)[x / k];
    return n;
  }
};

struct BlockCase {
  const char* name;
  std::function<void(HDC)> draw;  // logical coordinates
};

// Lines, fills, frames, dots and icons keep their logical shape: each
// device pixel is the logical pixel's colour, clipped at logical edges.
TEST_F(ScaleTest, LinesFillsAndIconsAreBlocksOfTheirLogicalPixels) {
  const HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  const BlockCase cases[] = {
      {"FillRect past the clip", [&](HDC dc) { RECT r{-5, 4, 70, 9}; FillRect(dc, &r, red); }},
      {"FrameRect", [&](HDC dc) { RECT r{2, 3, 20, 17}; FrameRect(dc, &r, red); }},
      {"lines", [](HDC dc) {
         layer::HLine(dc, 1, 30, 5, RGB(0, 0, 255));
         layer::VLine(dc, 7, 0, 50, RGB(0, 255, 0));
       }},
      {"3D frame", [](HDC dc) { layer::Draw3DFrame(dc, RECT{4, 4, 40, 30}, true, 2); }},
      {"push button without text", [](HDC dc) {
         layer::DrawPushButton(dc, RECT{2, 2, 50, 25}, "", 0, false, true, false, true);
       }},
      {"checked box", [](HDC dc) {
         layer::DrawCheckBox(dc, RECT{1, 1, 30, 20}, "", 0, true, false, true);
       }},
      {"focus rectangle", [](HDC dc) { layer::DrawFocusRect(dc, RECT{3, 3, 31, 22}); }},
      {"pixels", [](HDC dc) {
         SetPixel(dc, 0, 0, RGB(1, 2, 3));
         SetPixel(dc, 10, 11, RGB(255, 255, 0));
         SetPixel(dc, kW - kOx - 2, 5, RGB(9, 9, 9));  // the clip's last column
         SetPixel(dc, kW - kOx - 1, 6, RGB(9, 9, 9));  // just past it
       }},
      {"icon", [](HDC dc) { DrawIcon(dc, 20, 1, LoadIcon(0, IDI_HAND)); }},
  };
  for (const BlockCase& c : cases) {
    SCOPED_TRACE(c.name);
    layer::Surface plain, dense;
    HDC p = Window(&plain, 1), d = Window(&dense, 2);
    c.draw(p);
    c.draw(d);
    EXPECT_EQ(Differences(dense, plain), 0);
    layer::Surface grey;
    grey.Allocate(kW, kH, 0x00808080);
    EXPECT_GT(Differences(plain, grey), 0) << "the case draws nothing";
    EXPECT_EQ(dense.damage.right, plain.damage.right * 2);
    EXPECT_EQ(dense.damage.top, plain.damage.top * 2);
    EXPECT_EQ(GetPixel(d, 10, 11), GetPixel(p, 10, 11));
    layer::FreeWindowDC(p);
    layer::FreeWindowDC(d);
  }
  DeleteObject(red);
}

// A copy between dense surfaces moves device pixels, so a saved screen put
// back keeps its sharpness.
TEST_F(ScaleTest, BitBltCopiesDevicePixels) {
  layer::Surface from, to;
  HDC src = Window(&from, 2), dst = Window(&to, 2);
  for (int y = 0; y < from.height; ++y)
    for (int x = 0; x < from.width; ++x) from.Row(y)[x] = static_cast<uint32_t>(x << 8 | y);
  ASSERT_TRUE(BitBlt(dst, 5, 6, 20, 10, src, 1, 2, SRCCOPY));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x)
      ASSERT_EQ(to.Row((kOy + 6) * 2 + y)[(kOx + 5) * 2 + x],
                from.Row((kOy + 2) * 2 + y)[(kOx + 1) * 2 + x])
          << x << "," << y;
  EXPECT_EQ(to.Row((kOy + 6) * 2 + 20)[(kOx + 5) * 2], 0x00808080u);  // no further

  // A bitmap made for a dense DC is dense too, and takes a whole screen's copy.
  HDC mem = CreateCompatibleDC(dst);
  HBITMAP bm = CreateCompatibleBitmap(dst, 30, 20);
  SelectObject(mem, bm);
  EXPECT_EQ(layer::SurfaceOfDC(mem)->width, 60);
  EXPECT_EQ(layer::SurfaceOfDC(mem)->scale, 2);
  ASSERT_TRUE(BitBlt(mem, 0, 0, 30, 20, src, 0, 0, SRCCOPY));
  EXPECT_EQ(layer::SurfaceOfDC(mem)->Row(3)[5], from.Row(kOy * 2 + 3)[kOx * 2 + 5]);

  // Pixels of another density cannot be copied one for one.
  layer::Surface plain;
  HDC p = Window(&plain, 1);
  EXPECT_FALSE(BitBlt(dst, 0, 0, 4, 4, p, 0, 0, SRCCOPY));
  DeleteDC(mem);
  DeleteObject(bm);
  for (HDC dc : {src, dst, p}) layer::FreeWindowDC(dc);
}

struct TextCase {
  const char* name;
  LOGFONT lf;
  int16_t bkMode;
};

// Text on a dense surface is the text of the font twice as large, drawn
// at twice the place on a plain one; what it measures is that, halved and
// rounded up.
TEST_F(ScaleTest, TextIsTheDoubledFontNotStretchedPixels) {
  auto with = [](LOGFONT lf, auto change) {
    change(lf);
    return lf;
  };
  const LOGFONT base = Font("Liberation Sans", -13);
  const TextCase cases[] = {
      {"upright, transparent", base, TRANSPARENT},
      {"opaque", base, OPAQUE},
      {"cell height, bold", Font("Liberation Serif", 16, FW_BOLD), TRANSPARENT},
      {"italic, underlined", with(base, [](LOGFONT& l) { l.lfItalic = 1, l.lfUnderline = 1; }),
       TRANSPARENT},
      {"width asked", with(base, [](LOGFONT& l) { l.lfWidth = 9; }), TRANSPARENT},
      {"turned", with(base, [](LOGFONT& l) { l.lfEscapement = 900; }), TRANSPARENT},
      {"default height", Font("Liberation Sans", 0), OPAQUE},
  };
  const char* text = "Wally? g";
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    LOGFONT doubled = c.lf;
    doubled.lfHeight = static_cast<int16_t>(c.lf.lfHeight == 0 ? -24 : c.lf.lfHeight * 2);
    doubled.lfWidth = static_cast<int16_t>(c.lf.lfWidth * 2);
    layer::Surface dense, plain;
    // The plain surface shows the dense one's device pixels, its origin and
    // clip doubled.
    HDC d = Window(&dense, 2);
    layer::DCSetup setup;
    plain.Allocate(dense.width, dense.height, 0x00808080);
    setup.surface = &plain;
    setup.originX = kOx * 2;
    setup.originY = kOy * 2;
    setup.clip = RECT{kOx * 2, kOy * 2, (kW - 1) * 2, (kH - 1) * 2};
    HDC p = layer::NewWindowDC(setup);
    HFONT fd = CreateFontIndirect(&c.lf), fp = CreateFontIndirect(&doubled);
    SelectObject(d, fd);
    SelectObject(p, fp);
    for (HDC dc : {d, p}) {
      SetBkMode(dc, c.bkMode);
      SetTextColor(dc, RGB(255, 255, 255));
      SetBkColor(dc, RGB(0, 0, 128));
    }
    const int16_t y = c.lf.lfEscapement ? 30 : 4;
    TextOut(d, 2, y, text, 8);
    TextOut(p, 4, static_cast<int16_t>(y * 2), text, 8);
    int same = 0, lit = 0;
    for (int j = 0; j < dense.height; ++j)
      for (int i = 0; i < dense.width; ++i) {
        same += dense.Row(j)[i] == plain.Row(j)[i];
        lit += dense.Row(j)[i] != 0x00808080u;
      }
    EXPECT_EQ(same, dense.width * dense.height);
    EXPECT_GT(lit, 0);

    const DWORD de = GetTextExtent(d, text, 8), pe = GetTextExtent(p, text, 8);
    EXPECT_EQ(LOWORD(de), (LOWORD(pe) + 1) / 2);
    EXPECT_EQ(HIWORD(de), (HIWORD(pe) + 1) / 2);
    TEXTMETRIC dm{}, pm{};
    GetTextMetrics(d, &dm);
    GetTextMetrics(p, &pm);
    EXPECT_EQ(dm.tmHeight, (pm.tmHeight + 1) / 2);
    EXPECT_EQ(dm.tmAscent, (pm.tmAscent + 1) / 2);
    EXPECT_EQ(dm.tmAveCharWidth, (pm.tmAveCharWidth + 1) / 2);
    EXPECT_EQ(dm.tmAscent + dm.tmDescent, dm.tmHeight);

    SelectObject(d, GetStockObject(SYSTEM_FONT));
    SelectObject(p, GetStockObject(SYSTEM_FONT));
    DeleteObject(fd);
    DeleteObject(fp);
    layer::FreeWindowDC(d);
    layer::FreeWindowDC(p);
  }
}

}  // namespace
