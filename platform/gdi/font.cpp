#include "platform/gdi/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <future>
#include <mutex>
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

// Fonts are never allowed to grow without bound: past this much cached
// coverage a font forgets its bitmaps (advances stay) and starts again.
constexpr size_t kCacheBudget = 64u << 20;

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

// fontconfig reads its configuration and caches once, which takes a while;
// it can start on a thread of its own while the display is set up.
std::shared_future<bool>& FcReady() {
  static std::shared_future<bool> ready;
  return ready;
}

bool FcInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (!FcReady().valid()) FcReady() = std::async(std::launch::deferred, [] {
      return FcInit() != FcFalse;
    }).share();
  });
  return FcReady().get();
}

// fontconfig's answers, kept on disk between runs: a match costs a file read
// instead of fontconfig's whole set-up (its time and its memory). The cache
// holds only while nothing fontconfig reads has changed since it was written.
class MatchCache {
 public:
  static MatchCache& Get() {
    static MatchCache cache;
    return cache;
  }
  bool valid() const { return !path_.empty() && loadedStampOk_; }
  bool Find(const std::string& key, Match* out) const {
    auto it = entries_.find(key);
    if (it == entries_.end()) return false;
    struct stat st;
    if (stat(it->second.file.c_str(), &st) != 0) return false;
    *out = it->second;
    return true;
  }
  void Put(const std::string& key, const Match& m) {
    if (path_.empty()) return;
    entries_[key] = m;
    std::string text = stamp_ + "\n";
    for (const auto& [k, v] : entries_) {
      if (std::count(k.begin(), k.end(), '\t') != 2 || v.file.find('\t') != std::string::npos ||
          v.family.find('\t') != std::string::npos ||
          (k + v.file + v.family).find('\n') != std::string::npos)
        continue;
      text += k + "\t" + v.file + "\t" + std::to_string(v.index) + "\t" +
              std::to_string(v.weight) + "\t" + (v.italic ? "1" : "0") + "\t" + v.family +
              "\n";
    }
    std::string dir = path_.substr(0, path_.rfind('/'));
    mkdir(dir.substr(0, dir.rfind('/')).c_str(), 0700);
    mkdir(dir.c_str(), 0700);
    std::string tmp = path_ + ".tmp" + std::to_string(getpid());
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f) return;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), path_.c_str()) != 0) std::remove(tmp.c_str());
  }

 private:
  MatchCache() {
    const char* xdg = getenv("XDG_CACHE_HOME");
    const char* home = getenv("HOME");
    if (xdg && xdg[0] == '/')
      path_ = std::string(xdg) + "/fretmoor/fontmatch";
    else if (home && home[0] == '/')
      path_ = std::string(home) + "/.cache/fretmoor/fontmatch";
    else
      return;
    stamp_ = Stamp(home ? home : "");
    FILE* f = std::fopen(path_.c_str(), "r");
    if (!f) return;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    size_t pos = text.find('\n');
    if (pos == std::string::npos || text.compare(0, pos, stamp_) != 0) return;
    loadedStampOk_ = true;
    while (++pos < text.size()) {
      size_t end = text.find('\n', pos);
      if (end == std::string::npos) break;
      std::vector<std::string> f6;
      size_t a = pos;
      for (size_t b; (b = text.find('\t', a)) < end; a = b + 1) f6.push_back(text.substr(a, b - a));
      f6.push_back(text.substr(a, end - a));
      if (f6.size() == 8) {
        Match m;
        m.file = f6[3];
        m.index = std::atoi(f6[4].c_str());
        m.weight = std::atoi(f6[5].c_str());
        m.italic = f6[6] == "1";
        m.family = f6[7];
        entries_[f6[0] + "\t" + f6[1] + "\t" + f6[2]] = m;
      }
      pos = end;
    }
  }

  // What fontconfig's answer depends on: its environment, its configuration
  // files and the caches fc-cache rewrites whenever fonts come or go.
  static std::string Stamp(const std::string& home) {
    std::string st = "v1";
    for (const char* var : {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT",
                            "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "HOME"}) {
      const char* v = getenv(var);
      st += std::string(" ") + var + "=" + (v ? v : "");
    }
    const char* xdgConf = getenv("XDG_CONFIG_HOME");
    std::string conf = xdgConf && *xdgConf ? xdgConf : home + "/.config";
    const std::string paths[] = {
        "/etc/fonts", "/etc/fonts/fonts.conf", "/etc/fonts/conf.d", "/etc/fonts/local.conf",
        conf + "/fontconfig", conf + "/fontconfig/fonts.conf", conf + "/fontconfig/conf.d",
        home + "/.fonts.conf", home + "/.fonts", home + "/.local/share/fonts",
        "/usr/share/fonts", "/usr/local/share/fonts", "/var/cache/fontconfig",
        home + "/.cache/fontconfig"};
    for (const std::string& p : paths) {
      struct stat s;
      if (stat(p.c_str(), &s) != 0) {
        st += " -";
        continue;
      }
      st += " " + std::to_string(s.st_mtim.tv_sec) + "." + std::to_string(s.st_mtim.tv_nsec) +
            ":" + std::to_string(s.st_size) + ":" + std::to_string(s.st_ino);
    }
    return st;
  }

  std::string path_, stamp_;
  bool loadedStampOk_ = false;
  std::map<std::string, Match> entries_;
};

bool FcMatchUncached(const std::string& family, int weight, bool italic, Match* out);

bool FcFind(const std::string& family, int weight, bool italic, Match* out) {
  const std::string key =
      family + "\t" + std::to_string(weight) + "\t" + (italic ? "1" : "0");
  MatchCache& cache = MatchCache::Get();
  if (cache.Find(key, out)) return true;
  if (!FcMatchUncached(family, weight, italic, out)) return false;
  cache.Put(key, *out);
  return true;
}

bool FcMatchUncached(const std::string& family, int weight, bool italic, Match* out) {
  static bool inited = FcInitOnce();
  if (!inited) return false;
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
// family, otherwise the best sans.
bool FindFace(const char* faceName, int weight, bool italic, Match* out) {
  std::string want = MapClassicFace(faceName);
  if (!want.empty() && FcFind(want, weight, italic, out) &&
      Lower(out->family) == Lower(want))
    return true;
  return FcFind("sans-serif", weight, italic, out);
}

int32_t Round(double v) { return static_cast<int32_t>(std::lround(v)); }

}  // namespace

int GlyphRenders() { return g_renders; }

void StartFontconfig() {
  // With answers on disk, fontconfig may never be needed at all.
  if (MatchCache::Get().valid()) return;
  static std::once_flag once;
  std::call_once(once, [] {
    FcReady() = std::async(std::launch::async, [] { return FcInit() != FcFalse; }).share();
  });
}

uint32_t AnsiToUnicode(uint8_t ch) {
  static const uint16_t k80[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  if (ch >= 0x80 && ch <= 0x9F) return k80[ch - 0x80];
  return ch;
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

std::shared_ptr<FontFace> FontFace::Create(const LOGFONT& lf) {
  std::shared_ptr<FontFace> f(new FontFace());
  if (!f->Load(lf)) return nullptr;
  return f;
}

bool FontFace::Load(const LOGFONT& lf) {
  FT_Library lib = Library();
  if (!lib) return false;
  char name[LF_FACESIZE + 1];
  std::memcpy(name, lf.lfFaceName, LF_FACESIZE);
  name[LF_FACESIZE] = 0;

  // Weight 0 is "don't care"; anything past the heaviest named weight is
  // treated as the heaviest.
  int weight = lf.lfWeight <= 0 ? 400 : std::min<int>(lf.lfWeight, 1000);
  weight = std::max(weight, 100);
  bool wantItalic = lf.lfItalic != 0;
  Match m;
  if (!FindFace(name, weight >= 600 ? 700 : weight, wantItalic, &m)) return false;
  FT_Face face = nullptr;
  if (FT_New_Face(lib, m.file.c_str(), m.index, &face) != 0) return false;
  face_ = face;
  family = m.family;

  double upem = face->units_per_EM ? face->units_per_EM : 2048;
  double A = face->ascender, D = -face->descender;
  double avgUnits = upem / 2;
  double strikePosU = upem * 0.26, strikeSizeU = upem * 0.05;
  if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
    // The classic cell is the font's Windows ascent plus descent.
    if (os2->usWinAscent + os2->usWinDescent > 0) {
      A = os2->usWinAscent;
      D = os2->usWinDescent;
    }
    if (os2->xAvgCharWidth > 0) avgUnits = os2->xAvgCharWidth;
    if (os2->yStrikeoutSize > 0) {
      strikePosU = os2->yStrikeoutPosition;
      strikeSizeU = os2->yStrikeoutSize;
    }
  }
  if (A + D <= 0) {
    A = upem * 0.9;
    D = upem * 0.2;
  }
  double ulPosU = -upem * 0.1, ulSizeU = upem * 0.05;
  if (auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST))) {
    if (post->underlineThickness > 0) {
      ulPosU = post->underlinePosition;
      ulSizeU = post->underlineThickness;
    }
  }

  // Positive heights are the whole cell, negative ones the em (character
  // height), zero a modest default.
  int32_t h = lf.lfHeight;
  double em;
  if (h > 0)
    em = h * upem / (A + D);
  else if (h < 0)
    em = -static_cast<double>(h);
  else
    em = 12;
  bool clamped = em > kMaxEmPixels;
  em = std::clamp(em, 1.0, static_cast<double>(kMaxEmPixels));
  double scale = em / upem;
  int32_t asc = Round(A * scale);
  int32_t cell = (h > 0 && !clamped) ? h : asc + Round(D * scale);
  if (cell < 1) cell = 1;
  if (asc > cell) asc = cell;
  ascent = static_cast<int16_t>(asc);
  descent = static_cast<int16_t>(cell - asc);
  height = static_cast<int16_t>(cell);
  internalLeading = static_cast<int16_t>(std::max(0, cell - Round(em)));

  // A non-zero width asks for that average character width.
  double emX = em;
  if (lf.lfWidth != 0) {
    double natural = avgUnits * scale;
    emX = em * std::abs(static_cast<int32_t>(lf.lfWidth)) / std::max(natural, 0.01);
    emX = std::clamp(emX, 1.0, static_cast<double>(kMaxEmPixels));
  }
  double scaleX = emX / upem;
  FT_Set_Char_Size(face, static_cast<FT_F26Dot6>(emX * 64),
                   static_cast<FT_F26Dot6>(em * 64), 72, 72);

  // Heavier than any face that exists: thicken the outlines ourselves.
  this->weight = static_cast<int16_t>(weight);
  int missing = weight - m.weight;
  if ((weight >= 800 && missing > 0) || (weight >= 600 && m.weight < 600)) {
    double px = em * std::min(missing, 600) / 200.0 / 28.0;
    px = std::max(px, 0.5);
    embolden_ = static_cast<long>(px * 64);
    emboldenAdvance_ = Round(px);
  }

  italic = wantItalic;
  double shear = (wantItalic && !m.italic) ? 0.2 : 0.0;
  int esc = lf.lfEscapement % 3600;
  if (esc < 0) esc += 3600;
  double angle = esc * M_PI / 1800.0;
  rotated = esc != 0;
  cosA = rotated ? std::cos(angle) : 1.0;
  sinA = rotated ? std::sin(angle) : 0.0;
  if (esc == 900) cosA = 0, sinA = 1;
  if (esc == 1800) cosA = -1, sinA = 0;
  if (esc == 2700) cosA = 0, sinA = -1;
  if (rotated || shear != 0) {
    FT_Matrix mtx;
    mtx.xx = static_cast<FT_Fixed>(cosA * 65536);
    mtx.xy = static_cast<FT_Fixed>((cosA * shear - sinA) * 65536);
    mtx.yx = static_cast<FT_Fixed>(sinA * 65536);
    mtx.yy = static_cast<FT_Fixed>((sinA * shear + cosA) * 65536);
    FT_Set_Transform(face, &mtx, nullptr);
  }

  mono = lf.lfQuality == NONANTIALIASED_QUALITY;
  underline = lf.lfUnderline != 0;
  strikeOut = lf.lfStrikeOut != 0;
  aveWidth = static_cast<int16_t>(std::max(1, Round(avgUnits * scaleX) + emboldenAdvance_));
  maxWidth = static_cast<int16_t>(
      std::max<int32_t>(aveWidth, Round(face->max_advance_width * scaleX) + emboldenAdvance_));

  underlineThick = std::max(1, Round(ulSizeU * scale));
  underlineTop = std::max(1, Round(-ulPosU * scale - ulSizeU * scale / 2));
  if (underlineTop + underlineThick > descent)
    underlineTop = std::max(0, descent - underlineThick);
  strikeThick = std::max(1, Round(strikeSizeU * scale));
  strikeTop = std::max(1, Round(strikePosU * scale));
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
