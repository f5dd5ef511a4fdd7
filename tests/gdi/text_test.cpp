// Fonts, measuring and text output.
#include "tests/gdi/gdi_fixture.h"

#include <string>

namespace {

// Checks GDI text by comparing three views of the same string: the extent GetTextExtent reports,
// the TEXTMETRIC of the selected font, and the pixels TextOut leaves on a memory canvas. Tests
// describe a font in a LOGFONT, pass it to Canvas to get a DC that has it selected, then measure
// or draw there. Expected positions are worked out from the font's own metrics and extents, so the
// tests hold for whichever face the mapper picks. The parameterized tests at the end feed extreme
// LOGFONT values through the same path.
class TextTest : public GdiTest {
 protected:
  // A canvas with the font selected and white text on black.
  HDC Canvas(const LOGFONT& lf, int16_t w = 300, int16_t h = 120) {
    HDC dc = MakeCanvas(w, h);
    HFONT f = CreateFontIndirect(&lf);
    EXPECT_NE(f, 0);
    SelectObject(dc, f);
    SetTextColor(dc, RGB(255, 255, 255));
    // In OPAQUE mode, GDI's default, each cell would be filled with the background colour and the
    // ink box would measure the cell instead of the glyphs.
    SetBkMode(dc, TRANSPARENT);
    return dc;
  }
  static TEXTMETRIC Metrics(HDC dc) {
    TEXTMETRIC tm{};
    EXPECT_TRUE(GetTextMetrics(dc, &tm));
    return tm;
  }
};

TEST_F(TextTest, ExtentIsSumOfCharacterWidthsAndCellHeight) {
  HDC dc = Canvas(Font("Arial", -34));
  const char* text = "Are you still there, Wally?";
  int16_t n = static_cast<int16_t>(std::strlen(text));
  DWORD ext = GetTextExtent(dc, text, n);
  int sum = 0;
  // Measuring one character at a time leaves no room for kerning. The sum matches the whole string
  // only if advances are whole pixels and pairs such as "Wa" are not pulled together.
  for (int i = 0; i < n; ++i) sum += LOWORD(GetTextExtent(dc, text + i, 1));
  EXPECT_EQ(LOWORD(ext), sum);
  EXPECT_EQ(HIWORD(ext), Metrics(dc).tmHeight);
  EXPECT_EQ(HIWORD(GetTextExtent(dc, " ", 1)), Metrics(dc).tmHeight);
  // A count of zero must give width 0 even though the pointer leads to real text.
  EXPECT_EQ(LOWORD(GetTextExtent(dc, text, 0)), 0);
  EXPECT_GT(LOWORD(GetTextExtent(dc, " ", 1)), 0);
}

// The sign of lfHeight picks what is measured. With 34 the whole cell, ascent plus descent, is 34
// pixels; with -34 the cell without its internal leading is 34, so the cell itself comes out
// taller.
TEST_F(TextTest, PositiveHeightIsTheCellNegativeTheCharacter) {
  for (int16_t h : {10, 13, 20, 34, 77}) {
    HDC pos = Canvas(Font("Arial", h));
    TEXTMETRIC tm = Metrics(pos);
    EXPECT_EQ(tm.tmHeight, h);
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);

    HDC neg = Canvas(Font("Arial", static_cast<int16_t>(-h)));
    TEXTMETRIC tn = Metrics(neg);
    // Strictly greater, so the face must have some internal leading even at the smallest size, 10.
    EXPECT_GT(tn.tmHeight, h);
    EXPECT_EQ(tn.tmHeight - tn.tmInternalLeading, h);
  }
  // Zero asks for a default size that is still readable.
  HDC def = Canvas(Font("Arial", 0));
  EXPECT_GE(Metrics(def).tmHeight, 10);
  EXPECT_LE(Metrics(def).tmHeight, 20);
}

TEST_F(TextTest, TransparentDrawsOnlyGlyphsOpaqueFillsTheCell) {
  const COLORREF red = RGB(200, 0, 0), blue = RGB(0, 0, 200);
  HDC dc = Canvas(Font("Arial", 20), 120, 40);
  RECT all{0, 0, 120, 40};
  HBRUSH rb = CreateSolidBrush(red);
  FillRect(dc, &all, rb);
  TextOut(dc, 10, 5, "Hi", 2);
  DWORD ext = GetTextExtent(dc, "Hi", 2);
  RECT ink = Ink(dc, red);
  EXPECT_GE(ink.left, 10);
  EXPECT_GE(ink.top, 5);
  // The ink may pass the advance width by one pixel, since a smoothed edge can spill over the
  // cell's right side.
  EXPECT_LE(ink.right, 10 + LOWORD(ext) + 1);
  EXPECT_LE(ink.bottom, 5 + HIWORD(ext));
  EXPECT_EQ(GetPixel(dc, 10, 5), red);  // the corner of the cell is not glyph

  // Wipes the first drawing, so that the box measured next belongs to the opaque text alone.
  FillRect(dc, &all, rb);
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, blue);
  TextOut(dc, 10, 5, "Hi", 2);
  // In opaque mode the fill and the extent must agree to the pixel: the box starts at (10, 5) and
  // is exactly as wide and high as GetTextExtent said.
  EXPECT_EQ(Ink(dc, red), (RECT{10, 5, static_cast<int16_t>(10 + LOWORD(ext)),
                                static_cast<int16_t>(5 + HIWORD(ext))}));
  EXPECT_EQ(GetPixel(dc, 10, 5), blue);
  EXPECT_EQ(GetPixel(dc, 9, 5), red);
}

TEST_F(TextTest, TextOutAddsDamageAroundTheInk) {
  HDC dc = Canvas(Font("Arial", 20), 100, 40);
  layer::Surface* s = layer::SurfaceOfDC(dc);
  // Drops the damage left by setting up the canvas, so what is recorded afterwards comes from
  // TextOut.
  s->ClearDamage();
  TextOut(dc, 30, 10, "A", 1);
  RECT ink = Ink(dc, 0);
  ASSERT_TRUE(s->damaged);
  // The damage may be larger than the ink but must contain it on all four sides; a smaller box
  // would leave drawn pixels out of the next update.
  EXPECT_LE(s->damage.left, ink.left);
  EXPECT_LE(s->damage.top, ink.top);
  EXPECT_GE(s->damage.right, ink.right);
  EXPECT_GE(s->damage.bottom, ink.bottom);
}

// While enabled, the DC gathers the box of its ink, in its own coordinates,
// whatever the face leans or turns; disabled or reset, it holds nothing.
TEST_F(TextTest, BoundsGatherTheInkOfUprightLeaningAndTurnedText) {
  struct Case {
    const char* what;
    bool italic;
    int16_t escapement;
  };
  // Escapement counts tenths of a degree, so 450 turns the line by 45 degrees.
  const Case cases[] = {{"upright", false, 0}, {"italic", true, 0}, {"turned", false, 450}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LOGFONT lf = Font("Liberation Serif", -30);
    lf.lfItalic = c.italic;
    lf.lfEscapement = c.escapement;
    HDC dc = Canvas(lf, 200, 200);
    // Starts with a non-zero rectangle, so the zeros checked below must have been written by
    // GetBoundsRect.
    RECT r{1, 1, 1, 1};
    // SetBoundsRect returns the state from before the call: a new DC is disabled and holds no
    // bounds.
    EXPECT_EQ(SetBoundsRect(dc, nullptr, DCB_ENABLE | DCB_RESET), DCB_RESET | DCB_DISABLE);
    EXPECT_EQ(GetBoundsRect(dc, &r, 0), DCB_RESET);
    EXPECT_EQ(r, (RECT{0, 0, 0, 0}));
    // The f and j have strokes that can reach outside their advance widths, so bounds taken from
    // the text extent alone could miss ink.
    TextOut(dc, 60, 80, "fjord", 5);
    const RECT ink = Ink(dc, 0);
    // DCB_RESET hands out the box and then empties it, which is why the next call reports
    // DCB_RESET.
    EXPECT_EQ(GetBoundsRect(dc, &r, DCB_RESET), DCB_SET);
    EXPECT_LE(r.left, ink.left);
    EXPECT_LE(r.top, ink.top);
    EXPECT_GE(r.right, ink.right);
    EXPECT_GE(r.bottom, ink.bottom);
    EXPECT_EQ(GetBoundsRect(dc, &r, 0), DCB_RESET);
    EXPECT_EQ(SetBoundsRect(dc, nullptr, DCB_DISABLE), DCB_RESET | DCB_ENABLE);
    // Drawn while gathering is off, so the bounds must still be empty afterwards.
    TextOut(dc, 10, 10, "x", 1);
    EXPECT_EQ(GetBoundsRect(dc, &r, 0), DCB_RESET);
    DeleteDC(dc);
  }
}

TEST_F(TextTest, QualityChoosesSmoothOrTwoColourGlyphs) {
  LOGFONT lf = Font("Arial", -30);
  lf.lfQuality = NONANTIALIASED_QUALITY;
  HDC mono = Canvas(lf);
  TextOut(mono, 5, 5, "Swirly @%&", 10);
  // Exactly the background and the text colour: a single blended edge pixel would add a third
  // entry to the set.
  EXPECT_EQ(Colours(mono), (std::set<uint32_t>{0x000000, 0xFFFFFF}));

  lf.lfQuality = DEFAULT_QUALITY;
  HDC smooth = Canvas(lf);
  TextOut(smooth, 5, 5, "Swirly @%&", 10);
  EXPECT_GT(Colours(smooth).size(), 10u);
}

TEST_F(TextTest, UnderlineAndStrikeOutAddFullWidthRows) {
  // Returns the rows in which all w pixels from x = 10 are lit. Those are rows covered by a line
  // across the full text width, since letters leave gaps.
  auto rowsWithInk = [](HDC dc, int16_t w) {
    layer::Surface* s = layer::SurfaceOfDC(dc);
    std::vector<int> full;
    for (int y = 0; y < s->height; ++y) {
      int n = 0;
      for (int x = 10; x < 10 + w; ++x) n += s->Row(y)[x] != 0;
      if (n == w) full.push_back(y);
    }
    return full;
  };
  LOGFONT lf = Font("Arial", -30);
  HDC plain = Canvas(lf);
  TextOut(plain, 10, 10, "mini", 4);
  int16_t w = static_cast<int16_t>(LOWORD(GetTextExtent(plain, "mini", 4)));
  // Control case: no row of the plain word is full, so full rows found below come from the added
  // line.
  EXPECT_TRUE(rowsWithInk(plain, w).empty());
  // The text starts at y = 10 and the baseline lies one ascent below the top of the cell.
  int base = 10 + Metrics(plain).tmAscent;

  lf.lfUnderline = 1;
  HDC under = Canvas(lf);
  TextOut(under, 10, 10, "mini", 4);
  auto u = rowsWithInk(under, w);
  ASSERT_FALSE(u.empty());
  EXPECT_GE(u.front(), base);  // below the baseline
  EXPECT_TRUE(Metrics(under).tmUnderlined);

  lf.lfUnderline = 0;
  lf.lfStrikeOut = 1;
  HDC strike = Canvas(lf);
  TextOut(strike, 10, 10, "mini", 4);
  auto k = rowsWithInk(strike, w);
  ASSERT_FALSE(k.empty());
  EXPECT_LT(k.back(), base);  // through the letters
  EXPECT_GT(k.front(), 10 + Metrics(strike).tmAscent / 3);
}

TEST_F(TextTest, EscapementNineHundredRunsUpwards) {
  LOGFONT lf = Font("Arial", -24);
  // 900 tenths of a degree is a quarter turn counter-clockwise, so the start point sits near the
  // bottom of the canvas to leave room above it.
  lf.lfEscapement = 900;
  HDC dc = Canvas(lf, 100, 300);
  TextOut(dc, 20, 280, "Vertical", 8);
  RECT ink = Ink(dc, 0);
  // The extent is measured along the baseline whatever the escapement, so this width is compared
  // with the ink's height. Four fifths is enough, as the ink leaves out the blank margins at both
  // ends.
  int16_t w = static_cast<int16_t>(LOWORD(GetTextExtent(dc, "Vertical", 8)));
  EXPECT_GT(ink.bottom - ink.top, 2 * (ink.right - ink.left));
  EXPECT_GT(ink.bottom - ink.top, w * 8 / 10);
  EXPECT_LE(ink.bottom, 281);  // it rises from the start point
  EXPECT_GE(ink.left, 19);     // and hangs to the right of it, where the cell is
  EXPECT_LE(ink.right, 20 + 30);
}

TEST_F(TextTest, SecondDrawingComesFromTheGlyphCache) {
  HDC dc = Canvas(Font("Arial", 34));
  const char* text = "Nobody sees you blink, do they?";
  int16_t n = static_cast<int16_t>(std::strlen(text));
  // Read before the measuring call, because measuring may already render glyphs. The checks
  // compare differences, as the counter may hold renders from earlier work.
  int before = layer::GlyphRenderCount();
  GetTextExtent(dc, text, n);
  TextOut(dc, 0, 0, text, n);
  int first = layer::GlyphRenderCount() - before;
  EXPECT_GT(first, 0);
  // The text has 31 characters but only 17 different ones, so a cache may render fewer than n,
  // never more.
  EXPECT_LE(first, n);
  // Another position needs no new render: the cache must not depend on where the text lands.
  TextOut(dc, 5, 50, text, n);
  GetTextExtent(dc, text, n);
  EXPECT_EQ(layer::GlyphRenderCount() - before, first);
  // Another handle to the same font shares the cache.
  LOGFONT lf = Font("Arial", 34);
  SelectObject(dc, CreateFontIndirect(&lf));
  TextOut(dc, 5, 50, text, n);
  EXPECT_EQ(layer::GlyphRenderCount() - before, first);
}

TEST_F(TextTest, ClassicFaceNamesMapToMatchingFamilies) {
  // Uses the width of a string as the fingerprint of a face: equal widths stand for the same
  // family, different widths for different ones.
  auto width = [&](const char* face, const char* text) {
    HDC dc = Canvas(Font(face, -20));
    return LOWORD(GetTextExtent(dc, text, static_cast<int16_t>(std::strlen(text))));
  };
  // Courier is fixed pitch; Arial and Times are not, and differ from each other.
  for (const char* mono : {"Courier", "Courier New"})
    EXPECT_EQ(width(mono, "iiii"), width(mono, "WWWW")) << mono;
  EXPECT_NE(width("Arial", "iiii"), width("Arial", "WWWW"));
  const char* s = "The quick brown fox";
  EXPECT_NE(width("Arial", s), width("Times New Roman", s));
  EXPECT_EQ(width("Times New Roman", s), width("Tms Rmn", s));
  for (const char* sans : {"Helv", "Helvetica", "MS Sans Serif", "System"})
    EXPECT_EQ(width(sans, s), width("Arial", s)) << sans;
  // Unknown names all get the same best sans.
  EXPECT_EQ(width("No Such Face 123", s), width("", s));
  EXPECT_GT(width("No Such Face 123", s), 0);
}

TEST_F(TextTest, WeightWidthAndItalicChangeTheDrawing) {
  const char* s = "Heavy words";
  // Returns the text's width and its total ink. With white on black, the low byte of a pixel tells
  // how strongly it is covered, so the sum grows with stroke thickness.
  auto draw = [&](LOGFONT lf) {
    HDC dc = Canvas(lf);
    TextOut(dc, 5, 5, s, 11);
    int ink = 0;
    layer::Surface* surf = layer::SurfaceOfDC(dc);
    for (int y = 0; y < surf->height; ++y)
      for (int x = 0; x < surf->width; ++x) ink += surf->Row(y)[x] & 0xFF;
    return std::make_pair(LOWORD(GetTextExtent(dc, s, 11)), ink);
  };
  LOGFONT lf = Font("Arial", -24);
  auto normal = draw(lf);
  lf.lfWeight = FW_BOLD;
  auto bold = draw(lf);
  lf.lfWeight = FW_HEAVY;
  auto heavy = draw(lf);
  EXPECT_GT(bold.second, normal.second * 11 / 10);
  EXPECT_GT(heavy.second, bold.second);  // no heavier face: thickened
  EXPECT_GE(heavy.first, bold.first);

  lf = Font("Arial", -24);
  lf.lfWidth = 20;
  HDC wide = Canvas(lf);
  TEXTMETRIC tw = Metrics(wide);
  EXPECT_NEAR(tw.tmAveCharWidth, 20, 1);
  // lfWidth asks for an average character width, so each advance should stretch by the same
  // factor: a natural average of 10 would give 2.0. The ten percent allowance covers rounding per
  // character.
  double ratio = 20.0 / Metrics(Canvas(Font("Arial", -24))).tmAveCharWidth;
  EXPECT_NEAR(LOWORD(GetTextExtent(wide, s, 11)), normal.first * ratio, normal.first * ratio * 0.1);
  EXPECT_EQ(tw.tmHeight, Metrics(Canvas(Font("Arial", -24))).tmHeight);

  lf = Font("Arial", -24);
  lf.lfItalic = 1;
  HDC it = Canvas(lf);
  EXPECT_TRUE(Metrics(it).tmItalic);
  // A single "l" is one stem, so the width of its ink shows the slant and little else.
  TextOut(it, 5, 5, "l", 1);
  RECT ink = Ink(it, 0);
  EXPECT_GT(ink.right - ink.left, 4);  // a slanted stroke is wider than upright
}

TEST_F(TextTest, AnsiCharactersAboveAsciiHaveGlyphs) {
  HDC dc = Canvas(Font("Arial", -30));
  // cp1252 0x80 is the euro sign, 0xE9 e-acute.
  for (unsigned char ch : {0x80, 0x93, 0xE9}) {
    RECT all{0, 0, 300, 120};
    // Blackens the canvas for each character, otherwise the previous glyph would pass for the next
    // one's ink.
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    char c = static_cast<char>(ch);
    TextOut(dc, 10, 10, &c, 1);
    EXPECT_NE(Ink(dc, 0), (RECT{0, 0, 0, 0})) << int(ch);
  }
}

// One row of extreme LOGFONT values. The name becomes the test's suffix, so it must be unique and
// made of letters and digits.
struct Absurd {
  const char* name;
  int16_t height, width, escapement, weight;
};

class AbsurdFontTest : public TextTest, public ::testing::WithParamInterface<Absurd> {};

TEST_P(AbsurdFontTest, DrawsWithoutCrashOrHugeCost) {
  const Absurd& a = GetParam();
  LOGFONT lf = Font("Arial", a.height, a.weight);
  lf.lfWidth = a.width;
  lf.lfEscapement = a.escapement;
  lf.lfOrientation = a.escapement;
  HDC dc = Canvas(lf, 200, 200);
  TEXTMETRIC tm = Metrics(dc);
  EXPECT_GT(tm.tmHeight, 0);
  // Rows ask for heights up to 32767, so the requested size has to be limited for this to hold.
  EXPECT_LE(tm.tmHeight, 1400);
  EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
  DWORD ext = GetTextExtent(dc, "Ow!", 3);
  EXPECT_EQ(HIWORD(ext), tm.tmHeight);
  EXPECT_TRUE(TextOut(dc, 10, 10, "Ow!", 3));
  // A start point far off the 200 by 200 canvas, near the ends of the 16-bit range, must still
  // count as success.
  EXPECT_TRUE(TextOut(dc, -30000, 30000, "Ow!", 3));
}

// The edge values have reasons: -32768 has no positive counterpart in int16_t, 3600 is one full
// turn, and 32767 is nine turns plus 36.7 degrees, so angles must be reduced first.
INSTANTIATE_TEST_SUITE_P(
    Cases, AbsurdFontTest,
    ::testing::Values(Absurd{"Weight30000", -20, 0, 0, 30000},
                      Absurd{"WeightNegative", -20, 0, 0, -5},
                      Absurd{"HeightMax", 32767, 0, 0, 400},
                      Absurd{"HeightMin", -32768, 0, 0, 400},
                      Absurd{"WidthMax", -20, 32767, 0, 400},
                      Absurd{"WidthMin", -20, -32768, 0, 400},
                      Absurd{"Escapement3600", -20, 0, 3600, 400},
                      Absurd{"Escapement32767", -20, 0, 32767, 400},
                      Absurd{"EscapementNegative", -20, 0, -450, 900},
                      Absurd{"Everything", 32767, 32767, 32767, 32767}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
