// A 32-bit framebuffer: the screen, each top-level window's area and every
// bitmap are one of these. Pixels are 0x00RRGGBB, rows top to bottom.
#pragma once

#include <cstddef>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/win.h"

namespace layer {

// Pixel storage. A large block is mapped on its own, aligned so that the
// kernel can back it with a few huge pages instead of thousands of small
// ones, and comes zero-filled; elements are not written when made without a
// value, so that sizing a fresh block does not touch it a second time.
template <class T>
struct PixelAllocator {
  using value_type = T;
  PixelAllocator() = default;
  template <class U>
  PixelAllocator(const PixelAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(AllocatePixels(n * sizeof(T))); }
  void deallocate(T* p, size_t n) { FreePixels(p, n * sizeof(T)); }
  template <class U>
  void construct(U* p) { ::new (static_cast<void*>(p)) U; }
  template <class U, class... A>
  void construct(U* p, A&&... a) { ::new (static_cast<void*>(p)) U(static_cast<A&&>(a)...); }
  template <class U>
  bool operator==(const PixelAllocator<U>&) const { return true; }
  static void* AllocatePixels(size_t bytes);
  static void FreePixels(void* p, size_t bytes);
  // True when blocks of this size come from the kernel, zero-filled.
  static bool Mapped(size_t bytes) { return bytes >= kMappedBytes; }
  static constexpr size_t kMappedBytes = 1u << 20;
  static constexpr size_t kHugePageBytes = 2u << 20;
};

template <class T>
inline void* PixelAllocator<T>::AllocatePixels(size_t bytes) {
  if (!Mapped(bytes)) {
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p) throw std::bad_alloc();
    return p;
  }
  // Over-map by one huge page and trim, so that the block starts on a huge
  // page boundary.
  const size_t len = bytes + kHugePageBytes;
  void* m = mmap(nullptr, len, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) throw std::bad_alloc();
  const uintptr_t base = reinterpret_cast<uintptr_t>(m);
  const uintptr_t start = (base + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  if (start > base) munmap(m, start - base);
  const uintptr_t end = start + bytes;
  const uintptr_t mapEnd = base + len;
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t keepEnd = (end + page - 1) & ~(page - 1);
  if (mapEnd > keepEnd) munmap(reinterpret_cast<void*>(keepEnd), mapEnd - keepEnd);
#ifdef MADV_HUGEPAGE
  madvise(reinterpret_cast<void*>(start), keepEnd - start, MADV_HUGEPAGE);
#endif
  return reinterpret_cast<void*>(start);
}

template <class T>
inline void PixelAllocator<T>::FreePixels(void* p, size_t bytes) {
  if (!p) return;
  if (!Mapped(bytes)) {
    std::free(p);
    return;
  }
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  munmap(p, (bytes + page - 1) & ~(page - 1));
}

using PixelVector = std::vector<uint32_t, PixelAllocator<uint32_t>>;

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
  // Set when damage first arrives, so that the window manager can skip its
  // walk of the windows on a wake that drew nothing.
  bool* damageNote = nullptr;

  // Every pixel outside `drawn` is 0, and its memory may never have been
  // touched (a fresh shared segment): black fills there write nothing, and a
  // backend shows that part without reading it. Drawing (AddDamage) grows
  // `drawn`; a black fill over all of it empties it again.
  bool zeroed = false;
  RECT drawn{0, 0, 0, 0};
  void SetZeroed() {
    zeroed = true;
    drawn = RECT{0, 0, 0, 0};
  }

  // Allocates (or reallocates) own storage of w x h, filled with fill, and
  // touches every page so that the first drawing does not fault them in;
  // with touch false, fresh pages are left for the first use to fault in.
  void Allocate(int16_t w, int16_t h, uint32_t fill = 0, bool touch = true);
  uint32_t* Row(int y) { return pixels + static_cast<intptr_t>(y) * stride; }
  const uint32_t* Row(int y) const {
    return pixels + static_cast<intptr_t>(y) * stride;
  }
  void AddDamage(const RECT& r);  // r changed; clipped to the surface
  void AddShowDamage(const RECT& r);  // r is to be shown, pixels unchanged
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
