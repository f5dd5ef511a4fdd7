// Icons: the system's five, drawn here in the classic 16 colours, and the
// icons of a module's resources.
#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "platform/gdi/gdi_private.h"
#include "platform/internal/resources.h"

namespace layer::gdi {
namespace {

// An icon made straight through NewIcon keeps cacheKey empty, so it can't be taken for one that
// LoadIcon remembered.
struct IconObj : Object {
  IconImage image;
  std::string cacheKey;  // set on icons that LoadIcon hands out
};

// The classic palette, as 0x00RRGGBB.
constexpr uint32_t kBlack = 0x000000, kRed = 0xFF0000, kYellow = 0xFFFF00,
                   kWhite = 0xFFFFFF, kBlue = 0x0000FF, kNavy = 0x000080,
                   kGrey = 0x808080, kSilver = 0xC0C0C0;

// A 32 x 32 drawing board that starts fully transparent. Only the pixels are set here: width and
// height stay at IconImage's own defaults, and NewIcon refuses the picture unless they multiply to
// the 1024 pixels.
struct Canvas {
  IconImage img;
  Canvas() { img.argb.assign(32 * 32, 0); }
  // Points off the canvas are dropped, so shapes may overshoot the edge. What is set becomes
  // opaque and replaces what was there, which makes the order of drawing matter.
  void Set(int x, int y, uint32_t c) {
    if (x >= 0 && x < 32 && y >= 0 && y < 32) img.argb[y * 32 + x] = 0xFF000000u | c;
  }
  void Rect(int x0, int y0, int x1, int y1, uint32_t c) {  // x1, y1 excluded
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) Set(x, y, c);
  }
  template <typename F>
  void Where(F inside, uint32_t c) {
    // Shapes are tested at pixel centres: columns 0 and 31 lie at 0.5 and 31.5, equally far from
    // 16, so a shape centred on 16 comes out symmetric.
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        if (inside(x + 0.5, y + 0.5)) Set(x, y, c);
  }
  // A pattern of 'X' cells, each drawn as a scale x scale block.
  void Pattern(const char* const* rows, int n, int x0, int y0, int scale, uint32_t c) {
    // n counts the rows, while each row ends at its terminating zero. With x0 = 10, y0 = 4 and
    // scale 2, the cell at i = 1, j = 0 fills columns 12-13 of rows 4-5.
    for (int j = 0; j < n; ++j)
      for (int i = 0; rows[j][i]; ++i)
        if (rows[j][i] == 'X') Rect(x0 + i * scale, y0 + j * scale, x0 + (i + 1) * scale,
                                    y0 + (j + 1) * scale, c);
  }
};

bool InEllipse(double x, double y, double cx, double cy, double rx, double ry) {
  double dx = (x - cx) / rx, dy = (y - cy) / ry;
  return dx * dx + dy * dy <= 1.0;
}

// The speech balloon of the information and question icons, with its tail.
void Balloon(Canvas& cv) {
  // With grow 0 the wedge spans x 6 to 15 at y = 18, and its sides meet at x = 6.6 when y reaches
  // 30. Growing it by 1 moves each side out by a pixel.
  auto tail = [](double x, double y, double grow) {
    // A wedge from the balloon's lower left down to a point.
    return y >= 18 && y <= 30.5 + grow && x >= 6 - grow + (y - 18) * 0.05 &&
           x <= 15 + grow - (y - 18) * 0.7;
  };
  // The larger shape goes down in black first; the white one over it leaves the black showing as
  // an outline.
  cv.Where([&](double x, double y) {
    return InEllipse(x, y, 16, 13, 15, 12) || tail(x, y, 1);
  }, kBlack);
  cv.Where([&](double x, double y) {
    return InEllipse(x, y, 16, 13, 14, 11) || tail(x, y, 0);
  }, kWhite);
}

IconImage DrawSystemIcon(WORD id) {
  Canvas cv;
  switch (id) {
    case 32513: {  // the stop sign: red disc, white cross
      cv.Where([](double x, double y) { return std::hypot(x - 16, y - 16) <= 15.5; }, kBlack);
      cv.Where([](double x, double y) { return std::hypot(x - 16, y - 16) <= 14.5; }, kRed);
      cv.Where([](double x, double y) {
        double dx = x - 16, dy = y - 16;
        // Two diagonal bands, cut off by a square reaching 7.5 each way from the centre.
        return std::abs(dx) <= 7.5 && std::abs(dy) <= 7.5 &&
               (std::abs(dx - dy) <= 2.5 || std::abs(dx + dy) <= 2.5);
      }, kWhite);
      break;
    }
    case 32515: {  // exclamation: yellow triangle, black mark
      auto tri = [](double x, double y, double inset) {
        // The inset lowers the tip twice as fast as it raises the base, since the sides are steep:
        // 0 gives y 1 to 30.5, 1.5 gives 4 to 29. The yellow triangle drawn with 1.5 thus leaves a
        // black border all round.
        double top = 1 + inset * 2, bottom = 30.5 - inset;
        if (y < top || y > bottom) return false;
        return std::abs(x - 16) <= (y - top) * 15.0 / 29.0 + 0.5 - inset * 0.3;
      };
      cv.Where([&](double x, double y) { return tri(x, y, 0); }, kBlack);
      cv.Where([&](double x, double y) { return tri(x, y, 1.5); }, kYellow);
      cv.Rect(14, 10, 18, 22, kBlack);
      cv.Rect(14, 24, 18, 28, kBlack);
      break;
    }
    case 32516: {  // information: balloon with a blue "i"
      Balloon(cv);
      cv.Rect(14, 4, 18, 8, kBlue);
      cv.Rect(12, 10, 18, 12, kBlue);
      cv.Rect(14, 12, 18, 20, kBlue);
      cv.Rect(12, 20, 20, 22, kBlue);
      break;
    }
    case 32514: {  // question: balloon with a blue "?"
      Balloon(cv);
      static const char* const kQ[] = {".XXXX.", "XX..XX", "....XX", "...XX.",
                                       "..XX..", "..XX..", "......", "..XX.."};
      cv.Pattern(kQ, 8, 10, 4, 2, kBlue);
      cv.Rect(11, 20, 14, 21, kNavy);  // shadow under the dot, as the classic one has
      break;
    }
    // LoadIcon lets through 32512 to 32516 only, so from there just 32512 arrives here.
    default: {  // the application: a plain window
      cv.Rect(1, 3, 31, 29, kBlack);
      cv.Rect(2, 4, 30, 9, kNavy);
      cv.Rect(2, 9, 30, 28, kWhite);
      cv.Rect(3, 5, 7, 8, kSilver);
      cv.Rect(3, 6, 7, 7, kGrey);
      break;
    }
  }
  return cv.img;
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  // The top byte is widened to unsigned first, as shifting it by 24 could otherwise run into an
  // int's sign bit.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// A DIB icon image: header, palette, XOR bits then the AND mask, both bottom
// up, rows padded to 32 bits; the header's height counts both.
bool DecodeIconDib(const uint8_t* p, size_t n, IconImage* out) {
  // The fields read below end at byte 36, so 40 bytes cover them all.
  if (n < 40) return false;
  uint32_t hdr = Le32(p);
  int32_t w = static_cast<int32_t>(Le32(p + 4));
  int32_t h2 = static_cast<int32_t>(Le32(p + 8));
  uint16_t bpp = Le16(p + 14);
  uint32_t compression = Le32(p + 16);
  uint32_t used = Le32(p + 32);
  if (hdr < 40 || hdr > n || w <= 0 || w > 256 || h2 <= 0 || h2 > 512 || compression != 0)
    return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
  int32_t h = h2 / 2;
  if (h <= 0) return false;
  // A zero count in the header means the full palette for the depth, such as 16 entries for 4
  // bits. Deeper images are taken to have no palette, whatever the count says.
  size_t colors = bpp <= 8 ? (used ? used : (1u << bpp)) : 0;
  if (colors > 256) return false;
  size_t pal = hdr, bits = pal + colors * 4;
  // For 32 x 32 at 4 bits with 16 colours, a colour row takes 16 bytes and a mask row 4. After a
  // 40-byte header the colours start at 104, the mask at 616, and the data ends at 744.
  size_t xorStride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
  size_t andStride = ((static_cast<size_t>(w) + 31) / 32) * 4;
  size_t mask = bits + xorStride * h;
  // Colour bits that are cut short fail the decode, but a mask that is cut short is ignored and
  // the icon comes out opaque.
  bool haveMask = mask + andStride * h <= n;
  if (mask > n) return false;
  out->width = static_cast<int16_t>(w);
  out->height = static_cast<int16_t>(h);
  out->argb.assign(static_cast<size_t>(w) * h, 0);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = p + bits + xorStride * (h - 1 - y);
    const uint8_t* mrow = haveMask ? p + mask + andStride * (h - 1 - y) : nullptr;
    for (int32_t x = 0; x < w; ++x) {
      uint32_t rgb = 0;
      if (bpp <= 8) {
        uint32_t idx;
        // The leftmost pixel sits in the highest bits of its byte.
        if (bpp == 8) idx = row[x];
        else if (bpp == 4) idx = (x & 1) ? (row[x / 2] & 0x0F) : (row[x / 2] >> 4);
        else idx = (row[x / 8] >> (7 - (x & 7))) & 1;
        // An index past a shortened palette stays black.
        if (idx < colors) {
          const uint8_t* q = p + pal + idx * 4;
          rgb = (q[2] << 16) | (q[1] << 8) | q[0];
        }
      } else {
        // The fourth byte of a 32-bit pixel is not read; transparency comes from the mask alone.
        const uint8_t* q = row + x * (bpp / 8);
        rgb = (q[2] << 16) | (q[1] << 8) | q[0];
      }
      bool transparent = mrow && ((mrow[x / 8] >> (7 - (x & 7))) & 1);
      out->argb[static_cast<size_t>(y) * w + x] = transparent ? 0 : (0xFF000000u | rgb);
    }
  }
  return true;
}

// Works in two steps: the group resource lists the pictures in 14-byte entries after a 6-byte
// head, and the id at the end of the chosen entry names the resource holding the bits.
bool LoadResourceIcon(HINSTANCE inst, LPCSTR name, IconImage* out) {
  size_t n = 0;
  const uint8_t* dir = FindResourceBytes(inst, name, MAKEINTRESOURCE(RT_GROUP_ICON_ID), &n);
  if (!dir || n < 6) return false;
  uint16_t count = Le16(dir + 4);
  int best = -1, bestScore = -1;
  for (int i = 0; i < count && 6 + (i + 1) * 14 <= static_cast<int>(n); ++i) {
    const uint8_t* e = dir + 6 + i * 14;
    // A size byte of 0 stands for 256, which a byte can't hold.
    int w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256;
    int bits = Le16(e + 6);
    // The 32 x 32 picture is the one the classic look shows; among several,
    // the one with the most colours.
    int score = (w == 32 && h == 32) ? 1000 + bits : bits - std::abs(w - 32);
    // On equal scores the earlier entry stays. A 32 x 32 picture with 4 bits scores 1004, and a 48
    // x 48 one with 32 bits only 16.
    if (score > bestScore) bestScore = score, best = i;
  }
  if (best < 0) return false;
  WORD id = Le16(dir + 6 + best * 14 + 12);
  size_t m = 0;
  const uint8_t* dib = FindResourceBytes(inst, MAKEINTRESOURCE(id), MAKEINTRESOURCE(RT_ICON_ID), &m);
  return dib && DecodeIconDib(dib, m, out);
}

std::map<std::pair<HINSTANCE, std::string>, HICON>& IconCache() {
  static std::map<std::pair<HINSTANCE, std::string>, HICON> cache;
  return cache;
}

}  // namespace
}  // namespace layer::gdi

namespace layer {
using namespace gdi;

// The pointer leads into the icon object itself, so it must not be kept beyond the icon's life.
const IconImage* GetIconImage(HICON icon) {
  IconObj* o = Lookup<IconObj>(icon, Kind::Icon);
  return o ? &o->image : nullptr;
}

// The size check matters to DrawIcon, which indexes the pixels by width and height without
// checking again.
HICON NewIcon(IconImage image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.argb.size() != static_cast<size_t>(image.width) * image.height)
    return 0;
  auto o = std::make_unique<IconObj>();
  o->image = std::move(image);
  return NewHandle(Kind::Icon, std::move(o));
}

}  // namespace layer

using namespace layer;
using namespace layer::gdi;

HICON LoadIcon(HINSTANCE inst, LPCSTR name) {
  if (!name) return 0;
  // Integer ids become text such as "#32513", and names are upper-cased so that spellings
  // differing only in case share one entry.
  std::string key = IS_INTRESOURCE(name)
                        ? "#" + std::to_string(reinterpret_cast<uintptr_t>(name))
                        : std::string(name);
  if (!IS_INTRESOURCE(name))
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  auto& cache = IconCache();
  auto it = cache.find({inst, key});
  // Loading the same icon again gives the same handle, as long as it lives.
  std::string full = std::to_string(inst) + ":" + key;
  if (it != cache.end()) {
    // The remembered handle may be dead or stand for another icon by now, so it counts only if its
    // object still carries this key.
    IconObj* o = Lookup<IconObj>(it->second, Kind::Icon);
    if (o && o->cacheKey == full) return it->second;
  }
  IconImage img;
  if (inst == 0) {
    if (!IS_INTRESOURCE(name)) return 0;
    WORD id = static_cast<WORD>(reinterpret_cast<uintptr_t>(name));
    if (id < 32512 || id > 32516) return 0;
    img = DrawSystemIcon(id);
  } else if (!LoadResourceIcon(inst, name, &img)) {
    return 0;
  }
  HICON h = NewIcon(std::move(img));
  if (h) {
    // NewIcon has handed the object over to the handle table, so the key is set through a lookup.
    Lookup<IconObj>(h, Kind::Icon)->cacheKey = full;
    cache[{inst, key}] = h;
  }
  return h;
}

BOOL DrawIcon(HDC dc, int16_t x, int16_t y, HICON icon) {
  DCObj* d = LookupDC(dc);
  const IconImage* img = GetIconImage(icon);
  if (!d || !img) return FALSE;
  Surface* s = d->setup.surface;
  if (!s) return TRUE;
  // Each of the icon's pixels covers one logical pixel, a block of device
  // pixels on a dense screen.
  const int32_t k = s->scale;
  RECT clip = SurfaceClip(d);
  int32_t ox = (x + d->setup.originX) * k, oy = (y + d->setup.originY) * k;
  bool any = false;
  for (int32_t j = 0; j < img->height * k; ++j) {
    int32_t py = oy + j;
    if (py < clip.top || py >= clip.bottom) continue;
    for (int32_t i = 0; i < img->width * k; ++i) {
      int32_t px = ox + i;
      if (px < clip.left || px >= clip.right) continue;
      uint32_t a = img->argb[static_cast<size_t>(j / k) * img->width + i / k];
      if ((a >> 24) == 0) continue;  // the mask lets the background through
      s->Row(py)[px] = a & 0x00FFFFFF;
      any = true;
    }
  }
  if (any) Damage(d, RECT{static_cast<int16_t>(ox), static_cast<int16_t>(oy),
                          static_cast<int16_t>(ox + img->width * k),
                          static_cast<int16_t>(oy + img->height * k)});
  return TRUE;
}
