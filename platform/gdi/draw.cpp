// Drawing of the classic controls and labels.
#include "platform/internal/draw.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

#include "platform/gdi/gdi_private.h"
#include "platform/internal/look.h"

namespace layer {
namespace {
using gdi::DCObj;

// Saturates instead of wrapping, so coordinate sums made in 32 bits can go back to 16 without
// changing sign: 32767 + 1 stays 32767 rather than becoming -32768.
int16_t S16(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, -32768, 32767)); }

// Puts a DC's text state back when a drawing routine ends.
class TextState {
 public:
  // A null font leaves the DC's current font selected, and the 0 kept in oldFont_ tells the
  // destructor there is nothing to select back.
  TextState(HDC dc, HFONT font, COLORREF color) : dc_(dc) {
    oldFont_ = font ? SelectObject(dc, font) : 0;
    oldColor_ = SetTextColor(dc, color);
    oldMode_ = SetBkMode(dc, TRANSPARENT);
  }
  ~TextState() {
    // SetBkMode returns 0 when it fails, so a saved mode of 0 is replaced by OPAQUE, the usual GDI
    // default.
    SetBkMode(dc_, oldMode_ ? oldMode_ : OPAQUE);
    SetTextColor(dc_, oldColor_);
    if (oldFont_) SelectObject(dc_, oldFont_);
  }

 private:
  HDC dc_;
  HGDIOBJ oldFont_;
  COLORREF oldColor_;
  int16_t oldMode_;
};

// One byte of text with its flag. Keeping the two together lets DrawLabel split and wrap text
// without losing track of the underlined letter.
struct Cell {
  char ch;
  bool underline;
};

// The text with its & marks resolved into underline flags.
std::vector<Cell> ParseMnemonics(const char* text) {
  std::vector<Cell> out;
  // Only the first mark underlines. "&Save && E&xit" gives "Save & Exit" with just the S flagged:
  // the later & before x is dropped and x goes in plain.
  bool marked = false;
  for (const char* p = text ? text : ""; *p; ++p) {
    if (*p == '&') {
      // The doubled & is tested first, so it never uses up the one mnemonic. A lone & at the end
      // of the text matches neither branch and is dropped.
      if (p[1] == '&') {
        out.push_back({'&', false});
        ++p;
      } else if (p[1] && !marked) {
        out.push_back({p[1], true});
        marked = true;
        ++p;
      }
      continue;
    }
    out.push_back({*p, false});
  }
  return out;
}

int16_t Width(HDC dc, const std::string& s) {
  if (s.empty()) return 0;
  // The low word of the extent is the width; the high word is the height. The result depends on
  // the font selected at the time, so callers set up TextState before measuring.
  return static_cast<int16_t>(LOWORD(GetTextExtent(dc, s.data(), S16(s.size()))));
}

// One line of cells at x,y in the current font and colour, with the
// mnemonic underlined just below the baseline.
void DrawCells(HDC dc, int16_t x, int16_t y, const std::vector<Cell>& cells, COLORREF color) {
  std::string s;
  for (const Cell& c : cells) s.push_back(c.ch);
  if (s.empty()) return;
  TextOut(dc, x, y, s.data(), S16(s.size()));
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  for (size_t i = 0; i < cells.size(); ++i) {
    if (!cells[i].underline) continue;
    // The underline starts where the text before the letter ends, so that prefix is measured
    // again; for the first letter the prefix is empty and adds 0.
    int16_t ux = S16(x + Width(dc, s.substr(0, i)));
    int16_t uw = Width(dc, s.substr(i, 1));
    HLine(dc, ux, S16(ux + uw), S16(y + tm.tmAscent + 1), color);
  }
}

int16_t CellHeight(HDC dc) {
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  return tm.tmHeight;
}

void FillPixels(DCObj* d, const RECT& logical, uint32_t px) {
  Surface* s = d->setup.surface;
  RECT c;
  // Without a surface, or when ToSurface returns false, nothing is painted and no damage is
  // recorded.
  if (!s || !gdi::ToSurface(d, logical, &c)) return;
  // Right and bottom are exclusive, so rectangles that share an edge do not overlap.
  for (int y = c.top; y < c.bottom; ++y) std::fill(s->Row(y) + c.left, s->Row(y) + c.right, px);
  gdi::Damage(d, c);
}

}  // namespace

void FillSolid(HDC dc, const RECT& r, COLORREF color) {
  if (DCObj* d = gdi::LookupDC(dc)) FillPixels(d, r, ColorToPixel(color));
}

// Covers x0 up to but not including x1, in the single logical row y. The frame code relies on this
// when it decides which line owns a corner.
void HLine(HDC dc, int16_t x0, int16_t x1, int16_t y, COLORREF color) {
  FillSolid(dc, RECT{x0, y, x1, S16(y + 1)}, color);
}

void VLine(HDC dc, int16_t x, int16_t y0, int16_t y1, COLORREF color) {
  FillSolid(dc, RECT{x, y0, S16(x + 1), y1}, color);
}

// The light comes from the top left, so sunken only swaps the two colours. Each pass draws one
// ring, a pixel further in than the last.
void Draw3DFrame(HDC dc, const RECT& r, bool sunken, int16_t depth) {
  COLORREF lt = sunken ? kColorButtonShadow : kColorButtonHighlight;
  COLORREF rb = sunken ? kColorButtonHighlight : kColorButtonShadow;
  for (int16_t i = 0; i < depth; ++i) {
    int16_t l = S16(r.left + i), t = S16(r.top + i), rr = S16(r.right - 1 - i), b = S16(r.bottom - 1 - i);
    // A ring needs at least two pixels each way; once the sides meet, the deeper rings are
    // skipped.
    if (l >= rr || t >= b) break;
    // The top line stops short of the right column, and the bottom line takes both lower corners.
    // For a 10 by 6 rectangle at 0,0 the top covers x 0 to 8 and the bottom x 0 to 9, so the
    // top-right and bottom-left corners get the rb colour.
    HLine(dc, l, rr, t, lt);
    VLine(dc, l, t, b, lt);
    HLine(dc, l, S16(rr + 1), b, rb);
    VLine(dc, rr, t, b, rb);
  }
}

void DrawFocusRect(HDC dc, const RECT& r) {
  DCObj* d = gdi::LookupDC(dc);
  if (!d || !d->setup.surface || r.left >= r.right || r.top >= r.bottom) return;
  Surface* s = d->setup.surface;
  // Every other logical pixel inverted, so drawing it twice takes it away
  // again; on a dense screen each is a block of device pixels.
  auto flip = [&](int32_t x, int32_t y) {
    RECT c;
    // The parity comes from the logical coordinates, not from the distance to the rectangle's
    // corner, so the same rectangle picks the same dots each time.
    if (((x + y) & 1) || !gdi::ToSurface(d, RECT{S16(x), S16(y), S16(x + 1), S16(y + 1)}, &c))
      return;
    // The XOR changes the low 24 bits and leaves the top byte of the pixel as it was.
    for (int32_t py = c.top; py < c.bottom; ++py)
      for (int32_t px = c.left; px < c.right; ++px) s->Row(py)[px] ^= 0x00FFFFFF;
  };
  for (int32_t x = r.left; x < r.right; ++x) {
    flip(x, r.top);
    // In a rectangle one row high, top and bottom are the same row; flipping it twice would cancel
    // the dots. The check on the right column below does the same for a single column.
    if (r.bottom - 1 > r.top) flip(x, r.bottom - 1);
  }
  // The corners were done with the rows above, so the columns leave them out; a second flip would
  // undo them.
  for (int32_t y = r.top + 1; y < r.bottom - 1; ++y) {
    flip(r.left, y);
    if (r.right - 1 > r.left) flip(r.right - 1, y);
  }
  const int32_t k = s->scale;
  // Damage is recorded once for the whole rectangle, in device pixels: a left of 10 with an origin
  // of 5 and a scale of 2 becomes 30.
  s->AddDamage(RECT{S16((r.left + d->setup.originX) * k), S16((r.top + d->setup.originY) * k),
                    S16((r.right + d->setup.originX) * k), S16((r.bottom + d->setup.originY) * k)});
}

void DrawFieldFrame(HDC dc, const RECT& r) {
  Draw3DFrame(dc, r, true, 1);
  RECT in{S16(r.left + 1), S16(r.top + 1), S16(r.right - 1), S16(r.bottom - 1)};
  // The inner ring needs a rectangle at least three pixels wide and high.
  if (in.left >= in.right || in.top >= in.bottom) return;
  HLine(dc, in.left, S16(in.right - 1), in.top, kColorWindowText);
  VLine(dc, in.left, in.top, S16(in.bottom - 1), kColorWindowText);
  HLine(dc, in.left, in.right, S16(in.bottom - 1), kColorButtonFace);
  VLine(dc, S16(in.right - 1), in.top, S16(in.bottom - 1), kColorButtonFace);
}

void DrawPushButton(HDC dc, const RECT& r, const char* text, HFONT font, bool pressed,
                    bool isDefault, bool focused, bool enabled) {
  if (r.right - r.left < 3 || r.bottom - r.top < 3) return;
  // A black outline with its corner pixels left out, as the classic buttons
  // have; the default button gets a second line inside it.
  HLine(dc, S16(r.left + 1), S16(r.right - 1), r.top, kColorWindowText);
  HLine(dc, S16(r.left + 1), S16(r.right - 1), S16(r.bottom - 1), kColorWindowText);
  VLine(dc, r.left, S16(r.top + 1), S16(r.bottom - 1), kColorWindowText);
  VLine(dc, S16(r.right - 1), S16(r.top + 1), S16(r.bottom - 1), kColorWindowText);
  // Counts the black lines around the face, so the face starts just inside them: a default button
  // spanning x 0 to 75 has its face from 2 to 73.
  int16_t inset = 1;
  if (isDefault) {
    RECT two{S16(r.left + 1), S16(r.top + 1), S16(r.right - 1), S16(r.bottom - 1)};
    HLine(dc, two.left, two.right, two.top, kColorWindowText);
    HLine(dc, two.left, two.right, S16(two.bottom - 1), kColorWindowText);
    VLine(dc, two.left, two.top, two.bottom, kColorWindowText);
    VLine(dc, S16(two.right - 1), two.top, two.bottom, kColorWindowText);
    inset = 2;
  }
  RECT face{S16(r.left + inset), S16(r.top + inset), S16(r.right - inset), S16(r.bottom - inset)};
  FillSolid(dc, face, kColorButtonFace);
  int16_t shift = 0;
  if (pressed) {
    // A pressed button has shadow on the top and left only, with no highlight, and its label moves
    // one pixel right and down.
    HLine(dc, face.left, face.right, face.top, kColorButtonShadow);
    VLine(dc, face.left, face.top, face.bottom, kColorButtonShadow);
    shift = 1;
  } else {
    Draw3DFrame(dc, face, false, 2);
  }
  std::vector<Cell> cells = ParseMnemonics(text);
  // Without a label there is no focus rectangle either, since that is placed around the text.
  if (cells.empty()) return;
  COLORREF color = enabled ? kColorWindowText : kColorGrayText;
  // Must come before the measuring below, which uses the selected font, and lasts until the
  // function returns.
  TextState st(dc, font, color);
  std::string plain;
  for (const Cell& c : cells) plain.push_back(c.ch);
  int16_t tw = Width(dc, plain), th = CellHeight(dc);
  // With a face from 2 to 73 and text 30 wide, this gives (75 - 30) / 2 = 22, or 23 when pressed.
  int16_t tx = S16((face.left + face.right - tw) / 2 + shift);
  int16_t ty = S16((face.top + face.bottom - th) / 2 + shift);
  DrawCells(dc, tx, ty, cells, color);
  if (focused) {
    RECT fr{S16(tx - 2), S16(ty), S16(tx + tw + 2), S16(ty + th)};
    // Long text could push the focus rectangle over the two-pixel frame, so it is held inside the
    // face.
    fr.left = std::max<int16_t>(fr.left, S16(face.left + 2));
    fr.right = std::min<int16_t>(fr.right, S16(face.right - 2));
    fr.top = std::max<int16_t>(fr.top, S16(face.top + 2));
    fr.bottom = std::min<int16_t>(fr.bottom, S16(face.bottom - 2));
    DrawFocusRect(dc, fr);
  }
}

void DrawCheckBox(HDC dc, const RECT& r, const char* text, HFONT font, bool checked,
                  bool focused, bool enabled) {
  constexpr int16_t kBox = 13;
  int16_t bt = S16(r.top + (r.bottom - r.top - kBox) / 2);
  RECT box{r.left, bt, S16(r.left + kBox), S16(bt + kBox)};
  FillSolid(dc, box, kColorWindow);
  COLORREF frame = enabled ? kColorWindowText : kColorGrayText;
  HLine(dc, box.left, box.right, box.top, frame);
  HLine(dc, box.left, box.right, S16(box.bottom - 1), frame);
  VLine(dc, box.left, box.top, box.bottom, frame);
  VLine(dc, S16(box.right - 1), box.top, box.bottom, frame);
  if (checked) {
    // The classic check is a cross corner to corner.
    for (int16_t i = 0; i < kBox - 2; ++i) {
      FillSolid(dc, RECT{S16(box.left + 1 + i), S16(box.top + 1 + i), S16(box.left + 2 + i), S16(box.top + 2 + i)}, frame);
      FillSolid(dc, RECT{S16(box.right - 2 - i), S16(box.top + 1 + i), S16(box.right - 1 - i), S16(box.top + 2 + i)}, frame);
    }
  }
  std::vector<Cell> cells = ParseMnemonics(text);
  if (cells.empty()) return;
  COLORREF color = enabled ? kColorWindowText : kColorGrayText;
  TextState st(dc, font, color);
  std::string plain;
  for (const Cell& c : cells) plain.push_back(c.ch);
  int16_t th = CellHeight(dc), tw = Width(dc, plain);
  int16_t tx = S16(box.right + 4), ty = S16(r.top + (r.bottom - r.top - th) / 2);
  DrawCells(dc, tx, ty, cells, color);
  if (focused) DrawFocusRect(dc, RECT{S16(tx - 1), ty, S16(tx + tw + 1), S16(ty + th)});
}

void DrawGroupBox(HDC dc, const RECT& r, const char* text, HFONT font, bool enabled) {
  std::vector<Cell> cells = ParseMnemonics(text);
  COLORREF color = enabled ? kColorWindowText : kColorGrayText;
  // Set up even for an empty title, because the font's height decides where the top line of the
  // frame goes.
  TextState st(dc, font, color);
  int16_t th = CellHeight(dc);
  int16_t ly = S16(r.top + th / 2);
  // Etched: a shadow line with a highlight line just inside and below it.
  RECT shadow{r.left, ly, S16(r.right - 1), S16(r.bottom - 1)};
  RECT light{S16(r.left + 1), S16(ly + 1), r.right, r.bottom};
  auto frame = [&](const RECT& f, COLORREF c) {
    if (f.left >= f.right || f.top >= f.bottom) return;
    HLine(dc, f.left, f.right, f.top, c);
    HLine(dc, f.left, f.right, S16(f.bottom - 1), c);
    VLine(dc, f.left, f.top, f.bottom, c);
    VLine(dc, S16(f.right - 1), f.top, f.bottom, c);
  };
  // The highlight goes first, so the shadow wins where the two frames cross.
  frame(light, kColorButtonHighlight);
  frame(shadow, kColorButtonShadow);
  if (cells.empty()) return;
  std::string plain;
  for (const Cell& c : cells) plain.push_back(c.ch);
  int16_t tx = S16(r.left + 8), tw = Width(dc, plain);
  // Opens a gap in the frame for the title, two pixels wider on each side. It has to come after
  // the frame and before the text.
  FillSolid(dc, RECT{S16(tx - 2), r.top, S16(tx + tw + 2), S16(r.top + th)}, kColorButtonFace);
  DrawCells(dc, tx, r.top, cells, color);
}

// Returns the height of all the lines, including those below r.bottom that were not drawn, so the
// result can exceed the rectangle.
int16_t DrawLabel(HDC dc, const RECT& r, const char* text, HFONT font, COLORREF color, bool wrap) {
  TextState st(dc, font, color);
  std::vector<Cell> cells = ParseMnemonics(text);
  int16_t th = CellHeight(dc);
  int32_t maxW = r.right - r.left;
  std::vector<std::vector<Cell>> lines;
  std::vector<Cell> line;
  auto widthOf = [&](const std::vector<Cell>& cs, size_t from, size_t to) {
    std::string s;
    for (size_t i = from; i < to; ++i) s.push_back(cs[i].ch);
    return static_cast<int32_t>(Width(dc, s));
  };
  // Split at line feeds first, then wrap each paragraph at spaces; a word
  // wider than the whole line is broken between characters.
  std::vector<std::vector<Cell>> paras(1);
  for (const Cell& c : cells) {
    if (c.ch == '\r') continue;
    if (c.ch == '\n') paras.emplace_back();
    else paras.back().push_back(c);
  }
  for (const auto& p : paras) {
    // Empty paragraphs are kept as lines, so blank lines take up height.
    if (!wrap || p.empty()) {
      lines.push_back(p);
      continue;
    }
    size_t start = 0;
    while (start < p.size()) {
      size_t end = start, lastBreak = 0;
      bool haveBreak = false;
      while (end < p.size() && widthOf(p, start, end + 1) <= maxW) {
        ++end;
        // Remembers the last space reached while the text still fits; the cut falls before it, so
        // the line carries no trailing space from the break.
        if (end < p.size() && p[end].ch == ' ') lastBreak = end, haveBreak = true;
      }
      if (end >= p.size()) {
        lines.emplace_back(p.begin() + start, p.end());
        break;
      }
      // With room for nine equal-width characters, "one two three" fits up to index 9, but the cut
      // goes back to the space at 7; the next line starts at 8. Without a space, at least one
      // character is taken, so the loop advances even when none fits.
      size_t cut = haveBreak ? lastBreak : std::max(end, start + 1);
      lines.emplace_back(p.begin() + start, p.begin() + cut);
      start = cut;
      while (start < p.size() && p[start].ch == ' ') ++start;
    }
  }
  int32_t y = r.top;
  for (const auto& l : lines) {
    if (y < r.bottom) DrawCells(dc, r.left, S16(y), l, color);
    y += th;
  }
  return S16(y - r.top);
}

namespace {
// Lower case in code page 1252, for mnemonic letters.
char AnsiLowerCharLocal(char ch) {
  auto c = static_cast<unsigned char>(ch);
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c + 32);
  // 0xD7 is the multiplication sign, which has no lower case.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char>(c + 32);
  if (c == 0x8A || c == 0x8C || c == 0x8E) return static_cast<char>(c + 16);
  if (c == 0x9F) return static_cast<char>(0xFF);
  return ch;
}
}  // namespace

std::string StripMnemonic(const char* text, char* mnemonic) {
  std::string out;
  // Cleared first, so 0 tells the caller that the text has no mnemonic. "&Open" returns "Open" and
  // sets 'o'.
  if (mnemonic) *mnemonic = 0;
  for (const Cell& c : ParseMnemonics(text)) {
    if (c.underline && mnemonic) *mnemonic = AnsiLowerCharLocal(c.ch);
    out.push_back(c.ch);
  }
  return out;
}

std::vector<std::string> EnumerateFontFamilies() {
  // Fontconfig can list a family once for each of its styles; the set removes the repeats and
  // sorts the names by byte value.
  std::set<std::string> names;
  if (gdi::LoadFontCatalog()) {
    FcPattern* pat = FcPatternCreate();
    FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fs = FcFontList(nullptr, pat, os);
    if (fs) {
      for (int i = 0; i < fs->nfont; ++i) {
        FcChar8* fam = nullptr;
        // The string belongs to the pattern, so it is copied into the set before the font set is
        // destroyed.
        if (FcPatternGetString(fs->fonts[i], FC_FAMILY, 0, &fam) == FcResultMatch && fam)
          names.insert(reinterpret_cast<const char*>(fam));
      }
      FcFontSetDestroy(fs);
    }
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
  }
  return std::vector<std::string>(names.begin(), names.end());
}

namespace {
bool SameFace(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
      return false;
  // Equal only if both strings ended together, so "Helv" does not match "Helvetica".
  return *a == *b;
}

LOGFONT DialogLogFont(const char* face, int16_t pointSize, bool bold) {
  LOGFONT lf{};
  // Points to pixels at 96 per inch, rounded to nearest: 8 points is (768 + 36) / 72 = 11.
  int32_t px = (static_cast<int32_t>(pointSize) * 96 + (pointSize >= 0 ? 36 : -36)) / 72;
  // A negative height asks for the em size rather than the whole cell.
  lf.lfHeight = S16(-px);
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  std::strncpy(lf.lfFaceName, face ? face : "System", LF_FACESIZE - 1);
  return lf;
}
}  // namespace

void DialogBaseUnits(const char* face, int16_t pointSize, int16_t* cx, int16_t* cy) {
  const char* f = face ? face : "System";
  int16_t ux = 6, uy = 13;
  // These faces at 8 points keep the fixed 6 by 13 without opening a font; the same figures stand
  // when the font cannot be created.
  if (!(pointSize == 8 && (SameFace(f, "MS Sans Serif") || SameFace(f, "Helv")))) {
    auto font = gdi::FontFace::Create(DialogLogFont(f, pointSize, false));
    if (font) {
      // The original's figure: the mean width of the 52 letters, rounded.
      int32_t sum = 0;
      for (char c = 'a'; c <= 'z'; ++c) sum += font->Advance(static_cast<uint8_t>(c));
      for (char c = 'A'; c <= 'Z'; ++c) sum += font->Advance(static_cast<uint8_t>(c));
      // Adding 26, half of 52, rounds to nearest: a sum of 340 gives 366 / 52 = 7. The floor of 1
      // keeps the unit from being zero.
      ux = S16(std::max<int32_t>(1, (sum + 26) / 52));
      uy = std::max<int16_t>(1, font->height);
    }
  }
  if (cx) *cx = ux;
  if (cy) *cy = uy;
}

// Shares DialogLogFont with DialogBaseUnits, so both turn a point size into the same height. The
// caller owns the returned font.
HFONT CreateDialogFont(const char* face, int16_t pointSize, bool bold) {
  LOGFONT lf = DialogLogFont(face, pointSize, bold);
  return CreateFontIndirect(&lf);
}

}  // namespace layer
