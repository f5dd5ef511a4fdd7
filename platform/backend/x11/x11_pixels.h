// Between the layer's 0x00RRGGBB pixels and a visual's own.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>

namespace layer::x11 {

struct PixelFormat {
  unsigned long rmask = 0xFF0000, gmask = 0xFF00, bmask = 0xFF;
  int rs = 16, gs = 8, bs = 0, rb = 8, gb = 8, bb = 8;

  explicit PixelFormat(const Visual* v = nullptr) {
    if (!v) return;
    rmask = v->red_mask;
    gmask = v->green_mask;
    bmask = v->blue_mask;
    rs = Shift(rmask), gs = Shift(gmask), bs = Shift(bmask);
    rb = Bits(rmask), gb = Bits(gmask), bb = Bits(bmask);
  }
  unsigned long ToPixel(uint32_t p) const {
    return ((Scale((p >> 16) & 0xFF, rb) << rs) & rmask) |
           ((Scale((p >> 8) & 0xFF, gb) << gs) & gmask) | ((Scale(p & 0xFF, bb) << bs) & bmask);
  }
  uint32_t FromPixel(unsigned long px) const {
    return (Unscale((px & rmask) >> rs, rb) << 16) | (Unscale((px & gmask) >> gs, gb) << 8) |
           Unscale((px & bmask) >> bs, bb);
  }
  // The layer's own layout: pixels go to and fro unconverted.
  bool Native() const { return rmask == 0xFF0000 && gmask == 0xFF00 && bmask == 0xFF; }

 private:
  static int Shift(unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++s;
    return s;
  }
  static int Bits(unsigned long mask) {
    int n = 0;
    for (; mask; mask >>= 1) n += static_cast<int>(mask & 1);
    return n;
  }
  static unsigned long Scale(uint32_t c8, int bits) {
    return bits >= 8 ? c8 << (bits - 8) : c8 >> (8 - bits);
  }
  static uint32_t Unscale(unsigned long c, int bits) {
    if (bits <= 0) return 0;
    if (bits >= 8) return static_cast<uint32_t>(c >> (bits - 8)) & 0xFF;
    const uint32_t v = static_cast<uint32_t>(c) << (8 - bits);
    return v | (v >> bits);  // fill the low bits so white stays white
  }
};

// Whether an image holds 32-bit pixels in the layer's own layout, so that
// its rows can be the layer's rows.
inline bool LayerLayout(const XImage* img, const PixelFormat& fmt) {
  const uint16_t one = 1;
  const bool littleEndian = *reinterpret_cast<const uint8_t*>(&one) == 1;
  return img && fmt.Native() && img->bits_per_pixel == 32 &&
         (img->byte_order == LSBFirst) == littleEndian;
}

}  // namespace layer::x11
