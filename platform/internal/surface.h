// A 32-bit framebuffer: the screen, each top-level window's area and every
// bitmap are one of these. Pixels are 0x00RRGGBB, rows top to bottom.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

#include "platform/win.h"

namespace layer {

// Pixel storage comes zeroed from the system (calloc): a new surface is
// black without a pass that writes it, so a bitmap that is filled at once
// (the desktop copy) is written once, not twice.
template <class T>
struct ZeroedAllocator {
  using value_type = T;
  ZeroedAllocator() = default;
  template <class U>
  ZeroedAllocator(const ZeroedAllocator<U>&) {}
  T* allocate(size_t n) {
    void* p = std::calloc(n, sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t) { std::free(p); }
  // A value-initialised pixel is the zero it already holds.
  template <class U>
  void construct(U*) noexcept {}
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
  friend bool operator==(const ZeroedAllocator&, const ZeroedAllocator&) { return true; }
};

using PixelVector = std::vector<uint32_t, ZeroedAllocator<uint32_t>>;

struct Surface {
  int16_t width = 0;
  int16_t height = 0;
  int32_t stride = 0;       // in pixels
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

  // Allocates (or reallocates) own storage of w x h, filled with fill.
  void Allocate(int16_t w, int16_t h, uint32_t fill = 0);
  uint32_t* Row(int y) { return pixels + static_cast<intptr_t>(y) * stride; }
  const uint32_t* Row(int y) const {
    return pixels + static_cast<intptr_t>(y) * stride;
  }
  void AddDamage(const RECT& r);  // r is to be shown; clipped to the surface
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
