// A 32-bit framebuffer: the screen, each top-level window's area and every
// bitmap are one of these. Pixels are 0x00RRGGBB, rows top to bottom.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win.h"

namespace layer {

using PixelVector = std::vector<uint32_t>;

struct Surface {
  int16_t width = 0;        // in device pixels, as the display shows them
  int16_t height = 0;
  int32_t stride = 0;       // in pixels
  // Device pixels to a logical one on each axis: 1 below 144 dpi, 2 on a
  // 192-dpi screen. Drawing works in logical pixels and fills each one with
  // a scale x scale block, so dialogs keep their size on a dense screen.
  int16_t scale = 1;
  uint32_t* pixels = nullptr;
  PixelVector own;  // storage, unless a backend provides it

  // Accumulated damage since the last present, in surface coordinates.
  bool damaged = false;
  RECT damage{0, 0, 0, 0};
  // The same damage as a few disjoint rectangles, so that two small changes
  // far apart are shown without everything between them.
  static constexpr int kMaxDamageRects = 4;
  RECT damageRects[kMaxDamageRects]{};
  int damageRectCount = 0;
  // Every pixel black, and the display already shows them black: a black
  // fill then changes nothing anyone could see, and a present has nothing
  // to put. Only a backend that knows what its display shows sets it; any
  // drawing ends it.
  bool shownBlack = false;

  // Allocates (or reallocates) own storage of w x h, filled with fill.
  void Allocate(int16_t w, int16_t h, uint32_t fill = 0);
  int16_t LogicalWidth() const { return static_cast<int16_t>(width / scale); }
  int16_t LogicalHeight() const { return static_cast<int16_t>(height / scale); }
  uint32_t* Row(int y) { return pixels + static_cast<intptr_t>(y) * stride; }
  const uint32_t* Row(int y) const {
    return pixels + static_cast<intptr_t>(y) * stride;
  }
  void AddDamage(const RECT& r);  // r was drawn and is to be shown; clipped
  void AskToShow(const RECT& r);  // r is to be shown as it is; clipped
  void ClearDamage() {
    damaged = false;
    damage = RECT{0, 0, 0, 0};
    damageRectCount = 0;
  }
};

inline uint32_t ColorToPixel(COLORREF c) {
  return (static_cast<uint32_t>(GetRValue(c)) << 16) |
         (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}
inline COLORREF PixelToColor(uint32_t p) {
  return RGB(static_cast<BYTE>(p >> 16), static_cast<BYTE>(p >> 8),
             static_cast<BYTE>(p));
}

}  // namespace layer
