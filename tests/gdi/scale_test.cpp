// Drawing on a dense screen. A surface of scale 2 shows each logical pixel
// of a line or fill as a 2 x 2 block of what scale 1 shows, and its text
// in the logical layout with the glyphs of a font twice the size, never as
// stretched pixels.
#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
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
};

// Text on a dense surface keeps the layout of its logical font exactly:
// it measures as on a plain surface, a run lies where its characters
// written one by one would, and an opaque background is the measured box.
// Each glyph is the image of the font twice as large, not a stretched one.
TEST_F(ScaleTest, TextKeepsItsLogicalLayoutAndDrawsTheDoubledFontsGlyphs) {
  auto with = [](LOGFONT lf, auto change) {
    change(lf);
    return lf;
  };
  const LOGFONT base = Font("Liberation Sans", -13);
  const TextCase cases[] = {
      {"upright", base},
      {"cell height, bold", Font("Liberation Serif", 16, FW_BOLD)},
      {"italic, underlined", with(base, [](LOGFONT& l) { l.lfItalic = 1, l.lfUnderline = 1; })},
      {"width asked", with(base, [](LOGFONT& l) { l.lfWidth = 9; })},
      {"turned", with(base, [](LOGFONT& l) { l.lfEscapement = 900; })},
      {"default height", Font("Liberation Sans", 0)},
  };
  const char* text = "Wally? g";
  const int16_t n = 8;
  auto pixels = [](const layer::Surface& a) {
    std::vector<uint32_t> v;
    for (int y = 0; y < a.height; ++y) v.insert(v.end(), a.Row(y), a.Row(y) + a.width);
    return v;
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    const bool turned = c.lf.lfEscapement != 0;
    const int16_t x = 2, y = turned ? 30 : 4;
    layer::Surface plainS, runS, charsS, glyphS, doubledS, boxS;
    HDC plain = Window(&plainS, 1), run = Window(&runS, 2), chars = Window(&charsS, 2),
        glyph = Window(&glyphS, 2), box = Window(&boxS, 2);
    // The doubled font on a plain surface of the dense one's pixels.
    doubledS.Allocate(runS.width, runS.height, 0x00808080);
    layer::DCSetup setup;
    setup.surface = &doubledS;
    setup.originX = kOx * 2;
    setup.originY = kOy * 2;
    setup.clip = RECT{kOx * 2, kOy * 2, (kW - 1) * 2, (kH - 1) * 2};
    HDC doubled = layer::NewWindowDC(setup);
    LOGFONT big = c.lf, bare = c.lf;
    big.lfHeight = static_cast<int16_t>(c.lf.lfHeight == 0 ? -24 : c.lf.lfHeight * 2);
    big.lfWidth = static_cast<int16_t>(c.lf.lfWidth * 2);
    big.lfUnderline = bare.lfUnderline = 0;  // a line is drawn at logical places
    HFONT font = CreateFontIndirect(&c.lf), bigFont = CreateFontIndirect(&big),
          bareFont = CreateFontIndirect(&bare);
    for (HDC dc : {plain, run, chars, box}) SelectObject(dc, font);
    SelectObject(glyph, bareFont);
    SelectObject(doubled, bigFont);
    for (HDC dc : {plain, run, chars, glyph, box, doubled}) {
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, RGB(255, 255, 255));
    }

    TEXTMETRIC pm{}, dm{}, bm{};
    GetTextMetrics(plain, &pm);
    GetTextMetrics(run, &dm);
    GetTextMetrics(doubled, &bm);
    EXPECT_EQ(GetTextExtent(run, text, n), GetTextExtent(plain, text, n));
    EXPECT_EQ(std::tuple(dm.tmHeight, dm.tmAscent, dm.tmAveCharWidth, dm.tmMaxCharWidth),
              std::tuple(pm.tmHeight, pm.tmAscent, pm.tmAveCharWidth, pm.tmMaxCharWidth));

    TextOut(run, x, y, text, n);
    int16_t at = 0;
    for (int16_t i = 0; i < n; ++i) {
      const int16_t cx = turned ? x : static_cast<int16_t>(x + at);
      const int16_t cy = turned ? static_cast<int16_t>(y - at) : y;
      TextOut(chars, cx, cy, text + i, 1);
      at = static_cast<int16_t>(at + LOWORD(GetTextExtent(chars, text + i, 1)));
    }
    EXPECT_EQ(pixels(runS), pixels(charsS)) << "a run is not its characters one by one";
    int lit = 0;
    for (uint32_t p : pixels(runS)) lit += p != 0x00808080u;
    EXPECT_GT(lit, 0);

    // One glyph: the doubled font's image, its baseline where the logical
    // font puts it.
    const int16_t shift = static_cast<int16_t>(2 * dm.tmAscent - bm.tmAscent);
    TextOut(glyph, x, y, "g", 1);
    TextOut(doubled, static_cast<int16_t>(2 * x + (turned ? shift : 0)),
            static_cast<int16_t>(2 * y + (turned ? 0 : shift)), "g", 1);
    EXPECT_EQ(pixels(glyphS), pixels(doubledS)) << "the glyph is not the doubled font's";

    if (!turned) {
      // Opaque, in the background's own colour: exactly the measured box.
      SetBkMode(box, OPAQUE);
      SetBkColor(box, RGB(255, 255, 255));
      TextOut(box, x, y, text, n);
      const DWORD e = GetTextExtent(box, text, n);
      const RECT want{static_cast<int16_t>((kOx + x) * 2), static_cast<int16_t>((kOy + y) * 2),
                      static_cast<int16_t>(std::min(kOx + x + LOWORD(e), kW - 1) * 2),
                      static_cast<int16_t>(std::min(kOy + y + HIWORD(e), kH - 1) * 2)};
      int outside = 0, inside = 0;
      for (int j = 0; j < boxS.height; ++j)
        for (int i = 0; i < boxS.width; ++i) {
          const bool in = i >= want.left && i < want.right && j >= want.top && j < want.bottom;
          const bool white = boxS.Row(j)[i] == 0x00FFFFFFu;
          inside += in && white;
          outside += !in && white;
        }
      EXPECT_EQ(inside, (want.right - want.left) * (want.bottom - want.top));
      EXPECT_EQ(outside, 0);
    }

    for (HDC dc : {plain, run, chars, glyph, box, doubled}) {
      SelectObject(dc, GetStockObject(SYSTEM_FONT));
      layer::FreeWindowDC(dc);
    }
    for (HFONT f : {font, bigFont, bareFont}) DeleteObject(f);
  }
}

}  // namespace
