#include "platform/gdi/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/internal/gdi.h"

namespace layer::gdi {
namespace {

FT_Library Library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) return static_cast<FT_Library>(nullptr);
    return l;
  }();
  return lib;
}

int g_renders = 0;
bool g_catalogLoaded = false;

// Fonts are never allowed to grow without bound: past this much cached
// coverage a font forgets its bitmaps (advances stay) and starts again.
constexpr size_t kCacheBudget = 64u << 20;

// What a face that leaves a measurement out is taken to have, as fractions
// of its em, near what the common Latin faces carry: the usual TrueType em,
// a cell of 0.9 up and 0.2 down, an average width of half the em, and
// strokes of a twentieth of it for the underline (a tenth below the
// baseline) and the strikeout (halfway up the lower-case letters).
constexpr double kUsualUnitsPerEm = 2048;
constexpr double kUsualAscent = 0.9, kUsualDescent = 0.2;
constexpr double kUsualAvgWidth = 0.5;
constexpr double kUsualLineSize = 0.05;
constexpr double kUsualUnderlineDepth = 0.1;
constexpr double kUsualStrikePos = 0.26;

// A LOGFONT of height 0 gets a modest 12-pixel em.
constexpr double kDefaultEmPixels = 12;

// Semi-bold and up take the family's bold face. Where the family has no
// bold, or extra-bold and up ask for more than its heaviest face, the
// strokes are thickened: by a twenty-eighth of the em for each 200 of
// weight missing (at most three steps, never under half a pixel), about
// what a sans's stems gain from its regular face to its bold.
constexpr int kBoldFrom = 600, kExtraBold = 800;
constexpr int kMostSyntheticWeight = 600;
constexpr double kWeightStep = 200.0, kEmsPerStep = 28.0;
constexpr double kThinnestEmbolden = 0.5;

// An italic asked of a face that has none is the upright slanted by this
// much across per pixel up (about 11 degrees, a usual italic's slope).
constexpr double kSyntheticSlant = 0.2;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

struct Match {
  std::string file;
  int index = 0;
  int weight = 400;  // OpenType scale
  bool italic = false;
  std::string family;
};

bool FcFind(const std::string& family, int weight, bool italic, Match* out) {
  if (!LoadFontCatalog()) return false;
  FcPattern* pat = FcPatternCreate();
  FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pat, FC_WEIGHT, FcWeightFromOpenType(weight));
  FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res = FcResultNoMatch;
  FcPattern* m = FcFontMatch(nullptr, pat, &res);
  FcPatternDestroy(pat);
  if (!m) return false;
  FcChar8* file = nullptr;
  FcChar8* fam = nullptr;
  int idx = 0, w = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
  bool ok = FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch;
  if (ok) {
    out->file = reinterpret_cast<const char*>(file);
    FcPatternGetInteger(m, FC_INDEX, 0, &idx);
    FcPatternGetInteger(m, FC_WEIGHT, 0, &w);
    FcPatternGetInteger(m, FC_SLANT, 0, &slant);
    if (FcPatternGetString(m, FC_FAMILY, 0, &fam) == FcResultMatch)
      out->family = reinterpret_cast<const char*>(fam);
    out->index = idx;
    out->weight = FcWeightToOpenType(w);
    out->italic = slant != FC_SLANT_ROMAN;
  }
  FcPatternDestroy(m);
  return ok;
}

// Finds the face for a name: the name itself when fontconfig really has that
// family, otherwise the style asked for of the family its plain match gives,
// the one the font dialog shows for the name.
bool FindFace(const char* faceName, int weight, bool italic, Match* out) {
  std::string want = MapClassicFace(faceName);
  if (!want.empty() && FcFind(want, weight, italic, out) &&
      Lower(out->family) == Lower(want))
    return true;
  const std::string family = MatchedFamily(faceName);
  return FcFind(family.empty() ? "sans-serif" : family, weight, italic, out);
}

int32_t Round(double v) { return static_cast<int32_t>(std::lround(v)); }

// Weight 0 is "don't care"; anything past the heaviest named weight is
// treated as the heaviest.
int WantedWeight(const LOGFONT& lf) {
  int weight = lf.lfWeight <= 0 ? FW_NORMAL : std::min<int>(lf.lfWeight, 1000);
  return std::max(weight, 100);
}

// The face fontconfig finds for the LOGFONT, opened. Semi-bold and heavier
// ask for the family's bold.
FT_Face OpenFace(const LOGFONT& lf, int weight, bool italic, Match* m) {
  FT_Library lib = Library();
  if (!lib) return nullptr;
  char name[LF_FACESIZE + 1];
  std::memcpy(name, lf.lfFaceName, LF_FACESIZE);
  name[LF_FACESIZE] = 0;
  if (!FindFace(name, weight >= kBoldFrom ? FW_BOLD : weight, italic, m)) return nullptr;
  FT_Face face = nullptr;
  if (FT_New_Face(lib, m->file.c_str(), m->index, &face) != 0) return nullptr;
  return face;
}

// The face's own measurements, in font units.
struct DesignMetrics {
  double upem, ascent, descent, avgWidth;
  double strikePos, strikeSize;      // above the baseline
  double underlinePos, underlineSize;  // negative below the baseline
};

DesignMetrics ReadDesignMetrics(FT_Face face) {
  DesignMetrics dm;
  dm.upem = face->units_per_EM ? face->units_per_EM : kUsualUnitsPerEm;
  dm.ascent = face->ascender;
  dm.descent = -face->descender;
  dm.avgWidth = dm.upem * kUsualAvgWidth;
  dm.strikePos = dm.upem * kUsualStrikePos;
  dm.strikeSize = dm.upem * kUsualLineSize;
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
    // The classic cell is the font's Windows ascent plus descent.
    if (os2->usWinAscent + os2->usWinDescent > 0) {
      dm.ascent = os2->usWinAscent;
      dm.descent = os2->usWinDescent;
    }
    if (os2->xAvgCharWidth > 0) dm.avgWidth = os2->xAvgCharWidth;
    if (os2->yStrikeoutSize > 0) {
      dm.strikePos = os2->yStrikeoutPosition;
      dm.strikeSize = os2->yStrikeoutSize;
    }
  }
  if (dm.ascent + dm.descent <= 0) {
    dm.ascent = dm.upem * kUsualAscent;
    dm.descent = dm.upem * kUsualDescent;
  }
  dm.underlinePos = -dm.upem * kUsualUnderlineDepth;
  dm.underlineSize = dm.upem * kUsualLineSize;
  if (auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST))) {
    if (post->underlineThickness > 0) {
      dm.underlinePos = post->underlinePosition;
      dm.underlineSize = post->underlineThickness;
    }
  }
  return dm;
}

// The LOGFONT's size in pixels: the em it is rasterised at (across and
// up), and the cell it takes.
struct Size {
  double em, emX;
  int32_t ascent, cell;
};

// Positive heights are the whole cell, negative ones the em (character
// height), zero a modest default. A non-zero width asks for that average
// character width.
Size ScaleToLogfont(const LOGFONT& lf, const DesignMetrics& dm) {
  Size size;
  int32_t h = lf.lfHeight;
  if (h > 0)
    size.em = h * dm.upem / (dm.ascent + dm.descent);
  else if (h < 0)
    size.em = -static_cast<double>(h);
  else
    size.em = kDefaultEmPixels;
  bool clamped = size.em > kMaxEmPixels;
  size.em = std::clamp(size.em, 1.0, static_cast<double>(kMaxEmPixels));
  double scale = size.em / dm.upem;
  int32_t asc = Round(dm.ascent * scale);
  int32_t cell = (h > 0 && !clamped) ? h : asc + Round(dm.descent * scale);
  size.cell = std::max(cell, 1);
  size.ascent = std::min(asc, size.cell);

  size.emX = size.em;
  if (lf.lfWidth != 0) {
    double natural = dm.avgWidth * scale;
    size.emX = size.em * std::abs(static_cast<int32_t>(lf.lfWidth)) / std::max(natural, 0.01);
    size.emX = std::clamp(size.emX, 1.0, static_cast<double>(kMaxEmPixels));
  }
  return size;
}

// Heavier than any face that exists, or bold where the family has none:
// the outlines are thickened by this many pixels (0 for none).
double SyntheticBold(int weight, int faceWeight, double em) {
  int missing = weight - faceWeight;
  bool heavierThanAny = weight >= kExtraBold && missing > 0;
  bool noBoldFace = weight >= kBoldFrom && faceWeight < kBoldFrom;
  if (!heavierThanAny && !noBoldFace) return 0;
  double px = em * std::min(missing, kMostSyntheticWeight) / kWeightStep / kEmsPerStep;
  return std::max(px, kThinnestEmbolden);
}

// The escapement's direction, tenths of a degree counter-clockwise; right
// angles exactly, so that turned text keeps to whole pixels.
struct Direction {
  double cosA = 1.0, sinA = 0.0;
  bool rotated = false;
};

Direction DirectionOf(int16_t escapement) {
  Direction d;
  int esc = escapement % 3600;
  if (esc < 0) esc += 3600;
  if (esc == 0) return d;
  double angle = esc * M_PI / 1800.0;
  d.rotated = true;
  d.cosA = std::cos(angle);
  d.sinA = std::sin(angle);
  if (esc == 900) d.cosA = 0, d.sinA = 1;
  if (esc == 1800) d.cosA = -1, d.sinA = 0;
  if (esc == 2700) d.cosA = 0, d.sinA = -1;
  return d;
}

// Turns the outlines to the direction and slants them when an italic was
// asked of a face that has none.
void SetTransform(FT_Face face, const Direction& d, bool slant) {
  double shear = slant ? kSyntheticSlant : 0.0;
  if (!d.rotated && shear == 0) return;
  FT_Matrix mtx;
  mtx.xx = static_cast<FT_Fixed>(d.cosA * 65536);
  mtx.xy = static_cast<FT_Fixed>((d.cosA * shear - d.sinA) * 65536);
  mtx.yx = static_cast<FT_Fixed>(d.sinA * 65536);
  mtx.yy = static_cast<FT_Fixed>((d.sinA * shear + d.cosA) * 65536);
  FT_Set_Transform(face, &mtx, nullptr);
}

}  // namespace

int GlyphRenders() { return g_renders; }

// fontconfig reads its configuration and caches at the first font, and
// again at the first one after they were let go.
bool LoadFontCatalog() {
  if (!g_catalogLoaded) g_catalogLoaded = FcInit() != FcFalse;
  return g_catalogLoaded;
}

void ReleaseFontCatalog() {
  if (!g_catalogLoaded) return;
  FcFini();
  g_catalogLoaded = false;
}

}  // namespace layer::gdi

namespace layer {
void ReleaseFontCatalog() { gdi::ReleaseFontCatalog(); }
}  // namespace layer

namespace layer::gdi {

uint32_t AnsiToUnicode(uint8_t ch) {
  static const uint16_t k80[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  if (ch >= 0x80 && ch <= 0x9F) return k80[ch - 0x80];
  return ch;
}

std::string MatchedFamily(const std::string& face) {
  const std::string want = MapClassicFace(face);
  Match m;
  if (!FcFind(want.empty() ? "sans-serif" : want, FW_NORMAL, false, &m)) return {};
  return m.family;
}

std::string MapClassicFace(const std::string& face) {
  static const std::map<std::string, std::string> kMap = {
      {"arial", "Liberation Sans"},          {"helv", "Liberation Sans"},
      {"helvetica", "Liberation Sans"},      {"ms sans serif", "Liberation Sans"},
      {"system", "Liberation Sans"},         {"times new roman", "Liberation Serif"},
      {"tms rmn", "Liberation Serif"},       {"times", "Liberation Serif"},
      {"ms serif", "Liberation Serif"},      {"courier", "Liberation Mono"},
      {"courier new", "Liberation Mono"},
  };
  auto it = kMap.find(Lower(face));
  return it == kMap.end() ? face : it->second;
}

FontFace::~FontFace() {
  if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
}

namespace {
// A logical height or width in device pixels; what is not 0 stays at least
// one pixel, and 0 keeps its meaning.
int16_t DeviceLength(int16_t v, const FontSize& size) {
  if (v == 0) return 0;
  const int64_t n = static_cast<int64_t>(v) * size.scale * size.num;
  const int64_t d = size.den > 0 ? size.den : 1;
  int64_t r = (n >= 0 ? n + d / 2 : n - d / 2) / d;
  if (r == 0) r = v > 0 ? 1 : -1;
  return static_cast<int16_t>(std::clamp<int64_t>(r, -32767, 32767));
}
}  // namespace

std::shared_ptr<FontFace> FontFace::Create(const LOGFONT& lf, const FontSize& size) {
  std::shared_ptr<FontFace> f(new FontFace());
  LOGFONT device = lf;
  if (size.scale != 1 || size.num != size.den) {
    // Height 0 is the modest default em, which grows like any other size.
    if (device.lfHeight == 0) device.lfHeight = static_cast<int16_t>(-kDefaultEmPixels);
    device.lfHeight = DeviceLength(device.lfHeight, size);
    device.lfWidth = DeviceLength(device.lfWidth, size);
  }
  if (!f->Load(device)) return nullptr;
  return f;
}

bool FontFace::Load(const LOGFONT& lf) {
  const int wantWeight = WantedWeight(lf);
  const bool wantItalic = lf.lfItalic != 0;
  Match m;
  FT_Face face = OpenFace(lf, wantWeight, wantItalic, &m);
  if (!face) return false;
  face_ = face;
  family = m.family;

  const DesignMetrics dm = ReadDesignMetrics(face);
  const Size size = ScaleToLogfont(lf, dm);
  FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(size.emX * 64),
                   static_cast<FT_F26Dot6>(size.em * 64), 72, 72);
  ascent = static_cast<int16_t>(size.ascent);
  descent = static_cast<int16_t>(size.cell - size.ascent);
  height = static_cast<int16_t>(size.cell);
  internalLeading = static_cast<int16_t>(std::max(0, size.cell - Round(size.em)));

  weight = static_cast<int16_t>(wantWeight);
  if (double px = SyntheticBold(wantWeight, m.weight, size.em); px > 0) {
    embolden_ = static_cast<long>(px * 64);
    emboldenAdvance_ = Round(px);
  }
  italic = wantItalic;
  const Direction dir = DirectionOf(lf.lfEscapement);
  cosA = dir.cosA;
  sinA = dir.sinA;
  rotated = dir.rotated;
  SetTransform(face, dir, wantItalic && !m.italic);

  mono = lf.lfQuality == NONANTIALIASED_QUALITY;
  underline = lf.lfUnderline != 0;
  strikeOut = lf.lfStrikeOut != 0;
  const double scale = size.em / dm.upem, scaleX = size.emX / dm.upem;
  aveWidth = static_cast<int16_t>(std::max(1, Round(dm.avgWidth * scaleX) + emboldenAdvance_));
  maxWidth = static_cast<int16_t>(
      std::max<int32_t>(aveWidth, Round(face->max_advance_width * scaleX) + emboldenAdvance_));
  underlineThick = std::max(1, Round(dm.underlineSize * scale));
  underlineTop = std::max(1, Round(-dm.underlinePos * scale - dm.underlineSize * scale / 2));
  if (underlineTop + underlineThick > descent)
    underlineTop = std::max(0, descent - underlineThick);
  strikeThick = std::max(1, Round(dm.strikeSize * scale));
  strikeTop = std::max(1, Round(dm.strikePos * scale));
  return true;
}

void FontFace::Render(uint8_t ch, Glyph* g) {
  FT_Face face = static_cast<FT_Face>(face_);
  ++g_renders;
  g->ready = true;
  g->coverage.clear();
  g->width = g->height = g->left = g->top = 0;
  FT_UInt index = FT_Get_Char_Index(face, AnsiToUnicode(ch));
  FT_Int32 flags = mono ? (FT_LOAD_TARGET_MONO) : FT_LOAD_TARGET_NORMAL;
  if (FT_Load_Glyph(face, index, flags | FT_LOAD_NO_BITMAP) != 0) {
    g->advance = aveWidth;
    return;
  }
  FT_GlyphSlot slot = face->glyph;
  // The untransformed hinted advance, so that rotated text keeps its widths.
  g->advance = static_cast<int32_t>((slot->metrics.horiAdvance + 32) >> 6);
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE && embolden_ > 0) {
    FT_Outline_Embolden(&slot->outline, embolden_);
    g->advance += emboldenAdvance_;
  }
  if (ch == ' ' || slot->format != FT_GLYPH_FORMAT_OUTLINE ||
      slot->outline.n_points == 0)
    return;
  if (FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
    return;
  const FT_Bitmap& bm = slot->bitmap;
  g->left = slot->bitmap_left;
  g->top = slot->bitmap_top;
  g->width = static_cast<int32_t>(bm.width);
  g->height = static_cast<int32_t>(bm.rows);
  size_t bytes = static_cast<size_t>(g->width) * g->height;
  if (cacheBytes_ + bytes > kCacheBudget) {
    for (Glyph& other : glyphs_) {
      if (&other == g) continue;
      other.ready = false;
      std::vector<uint8_t>().swap(other.coverage);
    }
    cacheBytes_ = 0;
  }
  g->coverage.resize(bytes);
  cacheBytes_ += bytes;
  for (int32_t y = 0; y < g->height; ++y) {
    const uint8_t* src = bm.buffer + static_cast<intptr_t>(y) * bm.pitch;
    uint8_t* dst = g->coverage.data() + static_cast<size_t>(y) * g->width;
    if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
      for (int32_t x = 0; x < g->width; ++x)
        dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
    } else {
      std::memcpy(dst, src, g->width);
    }
  }
}

const Glyph& FontFace::GetGlyph(uint8_t ch) {
  Glyph& g = glyphs_[ch];
  if (!g.ready) Render(ch, &g);
  return g;
}

int32_t FontFace::RunWidth(const char* text, int count) {
  int32_t w = 0;
  for (int i = 0; i < count; ++i) w += Advance(static_cast<uint8_t>(text[i]));
  return w;
}

}  // namespace layer::gdi

namespace layer {
int GlyphRenderCount() { return gdi::GlyphRenders(); }
}  // namespace layer
