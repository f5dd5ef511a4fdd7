// A realised font: a FreeType face set up at the pixel size, width, weight,
// slant and angle that a LOGFONT asks for, with its metrics and a cache of
// rendered glyphs for the 256 ANSI characters.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/win.h"

namespace layer::gdi {

struct Glyph {
  bool ready = false;
  int32_t advance = 0;  // pixels along the baseline
  int32_t left = 0;     // bitmap offset from the pen position, x right
  int32_t top = 0;      // rows above the pen position
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> coverage;  // 0..255, width x height
};

// The largest em size we rasterise. Anything bigger is drawn at this size,
// with metrics that match what is drawn.
constexpr int32_t kMaxEmPixels = 1024;

// How a LOGFONT's logical size becomes device pixels: times scale (the
// display's density), times num / den (a preview smaller than the screen).
struct FontSize {
  int32_t scale = 1;
  int32_t num = 1, den = 1;
};

class FontFace {
 public:
  ~FontFace();
  // Null when no usable face can be found at all.
  static std::shared_ptr<FontFace> Create(const LOGFONT& lf, const FontSize& size = {});

  const Glyph& GetGlyph(uint8_t ch);  // rendered on first use, then cached
  int32_t Advance(uint8_t ch) { return GetGlyph(ch).advance; }
  int32_t RunWidth(const char* text, int count);

  // Metrics, in pixels of the size it was made for.
  int16_t ascent = 0, descent = 0, height = 0, internalLeading = 0;
  int16_t aveWidth = 0, maxWidth = 0, weight = 400;
  bool italic = false, underline = false, strikeOut = false;
  bool mono = false;
  double cosA = 1.0, sinA = 0.0;  // escapement direction, counter-clockwise
  bool rotated = false;
  int32_t underlineTop = 1, underlineThick = 1;  // below the baseline
  int32_t strikeTop = 3, strikeThick = 1;        // above the baseline
  std::string family;  // what fontconfig gave

 private:
  FontFace() = default;
  bool Load(const LOGFONT& lf);
  void Render(uint8_t ch, Glyph* g);

  void* face_ = nullptr;  // FT_Face
  long embolden_ = 0;     // 26.6 strength of synthetic bold, 0 for none
  int32_t emboldenAdvance_ = 0;
  Glyph glyphs_[256];
  size_t cacheBytes_ = 0;
};

// Number of glyph rasterisations since start, for cache tests.
int GlyphRenders();

// fontconfig's configuration and caches: read when first needed (false
// when they cannot be), and let go (faces already made keep their files)
// once nothing will ask for a face soon; the next face reads them again.
bool LoadFontCatalog();
void ReleaseFontCatalog();

// The cp1252 character as Unicode.
uint32_t AnsiToUnicode(uint8_t ch);

// The family a classic face name stands for ("Helv" -> a metric-compatible
// sans, and so on); unknown names come back unchanged.
std::string MapClassicFace(const std::string& face);

// The installed family a face name comes to: the name itself, the family a
// classic name stands for, or what fontconfig's match gives in its place.
// The font dialog opens on it and the saver draws with it, so both show
// the same face for a name that is not installed. Empty without fontconfig.
std::string MatchedFamily(const std::string& face);

}  // namespace layer::gdi
