// Drawing of the classic controls and labels.
#include "tests/gdi/gdi_fixture.h"

#include "platform/internal/draw.h"
#include "platform/internal/look.h"

namespace {

using DrawTest = GdiTest;
using layer::kColorButtonFace;

// Dialog templates are laid out in these units, a quarter of cx across, so cx = 6 must hold
// exactly: 170 units are 170 * 6 / 4 = 255 pixels. Both face names give the same figures, and case
// does not matter.
TEST_F(DrawTest, DialogBaseUnitsKeepTheClassicFigures) {
  struct Case {
    const char* face;
    int16_t pt;
  };
  for (Case c : {Case{"MS Sans Serif", 8}, Case{"Helv", 8}, Case{"ms sans serif", 8}}) {
    int16_t cx = 0, cy = 0;
    layer::DialogBaseUnits(c.face, c.pt, &cx, &cy);
    EXPECT_EQ(cx, 6) << c.face;
    EXPECT_EQ(cy, 13) << c.face;
    EXPECT_EQ(170 * cx / 4, 255);
  }
  int16_t cx10 = 0, cy10 = 0, cx20 = 0, cy20 = 0;
  layer::DialogBaseUnits("Arial", 10, &cx10, &cy10);
  layer::DialogBaseUnits("Arial", 20, &cx20, &cy20);
  // For other faces only lower bounds are checked. Doubling the point size must raise both units
  // by more than half, which leaves room for rounding.
  EXPECT_GT(cx10, 3);
  EXPECT_GT(cy10, 12);
  EXPECT_GT(cx20, cx10 * 3 / 2);
  EXPECT_GT(cy20, cy10 * 3 / 2);
}

TEST_F(DrawTest, DialogFontIsThePointSizeAtNinetySixDpi) {
  // Pixels are points * 96 / 72, rounded: 8 points give 10.67 and so 11, 10 give 13.33 and so 13,
  // and 12 give exactly 16.
  for (auto [pt, px] : {std::pair<int16_t, int>{8, 11}, {10, 13}, {12, 16}}) {
    HFONT f = layer::CreateDialogFont("MS Sans Serif", pt, false);
    ASSERT_NE(f, 0);
    HDC dc = MakeCanvas(4, 4);
    SelectObject(dc, f);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    // Cell height less internal leading is the em height, the part that the point size sets.
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, px) << pt;
    EXPECT_EQ(tm.tmWeight, FW_NORMAL);
  }
  HFONT bold = layer::CreateDialogFont("MS Sans Serif", 8, true);
  HDC dc = MakeCanvas(4, 4);
  SelectObject(dc, bold);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  EXPECT_EQ(tm.tmWeight, FW_BOLD);
}

TEST_F(DrawTest, StripMnemonic) {
  struct Case {
    const char* in;
    const char* out;
    char mnemonic;
  };
  // The first single ampersand names the mnemonic, returned in lower case; later ones are only
  // removed. A double one becomes a literal ampersand, and a trailing one is dropped. The byte C9
  // must lower to E9, so the case change has to cover Windows accented letters as well as ASCII.
  const Case cases[] = {{"&OK", "OK", 'o'},        {"Set &Password...", "Set Password...", 'p'},
                        {"Fish && Chips", "Fish & Chips", 0}, {"Plain", "Plain", 0},
                        {"Trailing&", "Trailing", 0},  {"&A &B", "A B", 'a'},
                        {"\xC9t&\xC9", "\xC9t\xC9", '\xE9'}, {"", "", 0}};
  for (const Case& c : cases) {
    // Starting from 'x' shows that 0 is really written when there is no mnemonic.
    char m = 'x';
    EXPECT_EQ(layer::StripMnemonic(c.in, &m), c.out) << c.in;
    EXPECT_EQ(m, c.mnemonic) << c.in;
  }
}

TEST_F(DrawTest, DefaultPushButtonHasTheHeavierFrame) {
  HFONT font = layer::CreateDialogFont("MS Sans Serif", 8, false);
  HDC plain = MakeCanvas(80, 30, RGB(0, 128, 128));
  HDC def = MakeCanvas(80, 30, RGB(0, 128, 128));
  RECT r{0, 0, 80, 30};
  // The two calls differ only in the default flag, so any difference in the pixels comes from it.
  layer::DrawPushButton(plain, r, "&OK", font, false, false, false, true);
  layer::DrawPushButton(def, r, "&OK", font, false, true, false, true);
  EXPECT_EQ(GetPixel(plain, 0, 0), RGB(0, 128, 128));  // rounded corner
  EXPECT_EQ(GetPixel(plain, 10, 0), 0u);
  EXPECT_EQ(GetPixel(def, 10, 0), 0u);
  EXPECT_EQ(GetPixel(plain, 10, 1), 0xFFFFFFu);  // highlight right inside
  EXPECT_EQ(GetPixel(def, 10, 1), 0u);           // second black line
  // The button is 30 rows high: row 29 is the outer frame, so the shadow is found just inside it,
  // on row 28.
  EXPECT_EQ(GetPixel(plain, 40, 28), 0x808080u);  // shadow at the bottom
  EXPECT_EQ(GetPixel(plain, 20, 10), kColorButtonFace);
  // The caption is drawn in black around the middle.
  RECT ink{25, 5, 55, 25};
  // The counted area stays well clear of the frame, so black pixels in it belong to the caption.
  // The low threshold avoids depending on exact glyph shapes.
  int dark = 0;
  for (int16_t y = ink.top; y < ink.bottom; ++y)
    for (int16_t x = ink.left; x < ink.right; ++x) dark += GetPixel(plain, x, y) == 0;
  EXPECT_GT(dark, 5);
  // The DC's state is as it was.
  EXPECT_EQ(GetBkMode(plain), OPAQUE);
  EXPECT_EQ(GetCurrentObjectFont(plain), GetStockObject(SYSTEM_FONT));
}

TEST_F(DrawTest, CheckBoxShowsACrossWhenChecked) {
  HFONT font = layer::CreateDialogFont("MS Sans Serif", 8, false);
  HDC off = MakeCanvas(100, 20, kColorButtonFace), on = MakeCanvas(100, 20, kColorButtonFace);
  RECT r{0, 0, 100, 20};
  layer::DrawCheckBox(off, r, "&Clear", font, false, false, true);
  layer::DrawCheckBox(on, r, "&Clear", font, true, false, true);
  // The box is 13 pixels, centred: its middle is at 6, 9.
  EXPECT_EQ(GetPixel(off, 6, 9), 0xFFFFFFu);
  // The box starts at y = (20 - 13) / 2 = 3, so its centre is row 3 + 6 = 9. The points 3,6 and
  // 9,6 are three pixels to either side and three above, one on each stroke of the cross.
  EXPECT_EQ(GetPixel(on, 6, 9), 0u);
  EXPECT_EQ(GetPixel(on, 3, 6), 0u);
  EXPECT_EQ(GetPixel(on, 9, 6), 0u);
  EXPECT_EQ(GetPixel(on, 0, 3), 0u);  // frame
}

TEST_F(DrawTest, FocusRectangleIsDottedAndUndoesItself) {
  HDC dc = MakeCanvas(20, 20, RGB(10, 20, 30));
  RECT r{2, 2, 12, 8};
  layer::DrawFocusRect(dc, r);
  EXPECT_NE(GetPixel(dc, 2, 2), GetPixel(dc, 3, 2));  // dotted
  EXPECT_EQ(GetPixel(dc, 5, 5), RGB(10, 20, 30));
  // Drawing the same rectangle again must restore every pixel, so the focus mark can be taken away
  // without repainting what lies under it. Ink against the canvas colour then finds nothing.
  layer::DrawFocusRect(dc, r);
  EXPECT_EQ(Ink(dc, RGB(10, 20, 30)), (RECT{0, 0, 0, 0}));
}

TEST_F(DrawTest, LabelsWrapAtWordsAndBreakAtLineFeeds) {
  HFONT font = layer::CreateDialogFont("MS Sans Serif", 8, false);
  HDC dc = MakeCanvas(200, 100, 0xFFFFFF);
  SelectObject(dc, font);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  int16_t h = tm.tmHeight;
  RECT wide{0, 0, 200, 100}, narrow{0, 0, 60, 100};
  // The result is the height used, a whole number of line heights, so it tells how many lines were
  // drawn.
  EXPECT_EQ(layer::DrawLabel(dc, wide, "One line", font, 0, true), h);
  EXPECT_EQ(layer::DrawLabel(dc, wide, "Two\nlines", font, 0, true), 2 * h);
  // A carriage return and line feed count as one break, and explicit breaks hold even with
  // wrapping off.
  EXPECT_EQ(layer::DrawLabel(dc, wide, "Two\r\nlines", font, 0, false), 2 * h);
  // The exact number of lines depends on glyph widths, so only a minimum is asked for; the next
  // call, without wrapping, stays on one line.
  EXPECT_GE(layer::DrawLabel(dc, narrow, "Type the password again to confirm it", font, 0, true), 3 * h);
  EXPECT_EQ(layer::DrawLabel(dc, narrow, "Type the password again", font, 0, false), h);

  // The mnemonic letter is underlined: a row of ink under "P" only.
  HDC u = MakeCanvas(100, 30, 0xFFFFFF);
  RECT r{0, 0, 100, 30};
  layer::DrawLabel(u, r, "&Password", font, 0, false);
  // The text starts at y = 0, so tmAscent + 1 is a row just below the baseline. Its black pixels
  // must be enough for an underline but fewer than one running under the whole word would give.
  int row = tm.tmAscent + 1, run = 0;
  for (int16_t x = 0; x < 100; ++x) run += GetPixel(u, x, static_cast<int16_t>(row)) == 0;
  EXPECT_GE(run, 4);
  EXPECT_LT(run, 15);
}

TEST_F(DrawTest, FieldFrameAndGroupBox) {
  HDC dc = MakeCanvas(60, 40, kColorButtonFace);
  layer::DrawFieldFrame(dc, RECT{0, 0, 30, 20});
  // The frame ends at bottom 20, so row 19 is its last.
  EXPECT_EQ(GetPixel(dc, 5, 0), 0x808080u);   // sunken: shadow above
  EXPECT_EQ(GetPixel(dc, 5, 19), 0xFFFFFFu);  // light below
  EXPECT_EQ(GetPixel(dc, 5, 1), 0u);

  HFONT font = layer::CreateDialogFont("MS Sans Serif", 8, false);
  HDC g = MakeCanvas(100, 60, kColorButtonFace);
  layer::DrawGroupBox(g, RECT{0, 0, 100, 60}, "Font", font, true);
  // The group box line is etched: a shadow pixel with a light one beside it. At the bottom the
  // shadow is on row 58, one above the last.
  EXPECT_EQ(GetPixel(g, 0, 30), 0x808080u);
  EXPECT_EQ(GetPixel(g, 1, 30), 0xFFFFFFu);
  EXPECT_EQ(GetPixel(g, 50, 58), 0x808080u);
}

TEST_F(DrawTest, FontFamiliesAreSortedAndIncludeTheMetricFaces) {
  auto fams = layer::EnumerateFontFamilies();
  // Sorting puts equal names next to each other, so the search for equal neighbours below finds
  // any duplicate.
  EXPECT_TRUE(std::is_sorted(fams.begin(), fams.end()));
  EXPECT_TRUE(std::adjacent_find(fams.begin(), fams.end()) == fams.end());
  EXPECT_NE(std::find(fams.begin(), fams.end(), "Liberation Sans"), fams.end());
}

}  // namespace
