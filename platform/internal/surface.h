// A 32-bit framebuffer: the screen, each top-level window's area and every
// bitmap are one of these. Pixels are 0x00RRGGBB, rows top to bottom.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win.h"

namespace layer {

struct Surface {
  int16_t width = 0;
  int16_t height = 0;
  int32_t stride = 0;       // in pixels
  uint32_t* pixels = nullptr;
  std::vector<uint32_t> own;  // storage, unless a backend provides it

  // Accumulated damage since the last present, in surface coordinates.
  bool damaged = false;
  RECT damage{0, 0, 0, 0};
  // The same damage as a few disjoint rectangles, so that two small changes
  // far apart are shown without everything between them.
  static constexpr int kMaxDamageRects = 4;
  RECT damageRects[kMaxDamageRects]{};
  int damageRectCount = 0;

  // Allocates (or reallocates) own storage of w x h, filled with fill, and
  // touches every page so that the first drawing does not fault them in.
  void Allocate(int16_t w, int16_t h, uint32_t fill = 0);
  uint32_t* Row(int y) { return pixels + static_cast<intptr_t>(y) * stride; }
  const uint32_t* Row(int y) const {
    return pixels + static_cast<intptr_t>(y) * stride;
  }
  void AddDamage(const RECT& r);  // clipped to the surface
  void ClearDamage() {
    damaged = false;
    damage = RECT{0, 0, 0, 0};
    damageRectCount = 0;
  }
};

// Faults in the whole pages of [p, p + bytes) in one go, where the kernel
// can; a hint only.
void PopulatePages(void* p, size_t bytes);

inline uint32_t ColorToPixel(COLORREF c) {
  return (static_cast<uint32_t>(GetRValue(c)) << 16) |
         (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}
inline COLORREF PixelToColor(uint32_t p) {
  return RGB(static_cast<BYTE>(p >> 16), static_cast<BYTE>(p >> 8),
             static_cast<BYTE>(p));
}

}  // namespace layer
