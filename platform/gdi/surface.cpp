#include "platform/internal/surface.h"

#include <algorithm>
#include <sys/mman.h>
#include <unistd.h>

namespace layer {

void PopulatePages(void* p, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  uintptr_t a = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
  uintptr_t e = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(page - 1);
  if (e > a) madvise(reinterpret_cast<void*>(a), e - a, MADV_POPULATE_WRITE);
#else
  (void)p;
  (void)bytes;
#endif
}

void Surface::Allocate(int16_t w, int16_t h, uint32_t fill, bool touch) {
  zeroed = false;
  width = std::max<int16_t>(w, 0);
  height = std::max<int16_t>(h, 0);
  stride = width;
  size_t count = static_cast<size_t>(width) * height;
  bool fresh = false;
  if (PixelVector::allocator_type::Mapped(count * sizeof(uint32_t)) && own.capacity() < count) {
    // Fresh memory: fault every page in with one call, far cheaper than one
    // fault per page as the fill below would take them.
    PixelVector().swap(own);
    own.reserve(count);
    if (touch) PopulatePages(own.data(), count * sizeof(uint32_t));
    fresh = true;
  }
  if (fresh && fill == 0) {
    own.resize(count);  // already zero: the kernel's fresh pages
  } else {
    own.assign(count, fill);
  }
  if (count > 0 && fill == 0 && !fresh) {
    // assign() of zeros may leave untouched pages mapped lazily; write one
    // word per page so the first drawing does not pay for the faults.
    size_t step = static_cast<size_t>(sysconf(_SC_PAGESIZE)) / sizeof(uint32_t);
    if (step == 0) step = 1024;
    volatile uint32_t* p = own.data();
    for (size_t i = 0; i < count; i += step) p[i] = 0;
  }
  pixels = own.empty() ? nullptr : own.data();
  ClearDamage();
}

void Surface::AddDamage(const RECT& r) {
  if (zeroed) [[unlikely]] {
    RECT c{std::max<int16_t>(r.left, 0), std::max<int16_t>(r.top, 0),
           std::min<int16_t>(r.right, width), std::min<int16_t>(r.bottom, height)};
    if (c.left < c.right && c.top < c.bottom) {
      if (drawn.left >= drawn.right || drawn.top >= drawn.bottom) {
        drawn = c;
      } else {
        drawn = RECT{std::min(drawn.left, c.left), std::min(drawn.top, c.top),
                     std::max(drawn.right, c.right), std::max(drawn.bottom, c.bottom)};
      }
    }
  }
  AddShowDamage(r);
}

void Surface::AddShowDamage(const RECT& r) {
  RECT c{std::max<int16_t>(r.left, 0), std::max<int16_t>(r.top, 0),
         std::min<int16_t>(r.right, width), std::min<int16_t>(r.bottom, height)};
  if (c.left >= c.right || c.top >= c.bottom) return;
  if (!damaged) {
    damage = c;
    damaged = true;
    if (damageNote) *damageNote = true;
    damageRects[0] = c;
    damageRectCount = 1;
    return;
  }
  damage.left = std::min(damage.left, c.left);
  damage.top = std::min(damage.top, c.top);
  damage.right = std::max(damage.right, c.right);
  damage.bottom = std::max(damage.bottom, c.bottom);
  // Rectangles that touch become one; past the limit, the whole bound.
  RECT n = c;
  for (int i = 0; i < damageRectCount;) {
    const RECT& o = damageRects[i];
    if (o.left <= n.right && n.left <= o.right && o.top <= n.bottom && n.top <= o.bottom) {
      n = RECT{std::min(n.left, o.left), std::min(n.top, o.top),
               std::max(n.right, o.right), std::max(n.bottom, o.bottom)};
      damageRects[i] = damageRects[--damageRectCount];
      i = 0;
    } else {
      ++i;
    }
  }
  if (damageRectCount == kMaxDamageRects) {
    n = damage;
    damageRectCount = 0;
  }
  damageRects[damageRectCount++] = n;
}

}  // namespace layer
