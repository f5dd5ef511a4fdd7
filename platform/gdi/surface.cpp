/*
 * Gives a surface its pixels and gathers what has to be shown again, both as one bounding
 * rectangle and as a short list of rectangles that never touch each other.
 */
#include "platform/internal/surface.h"

#include <algorithm>

namespace layer {

// Negative sizes become 0, and an empty surface has null pixels.
void Surface::Allocate(int16_t w, int16_t h, uint32_t fill) {
  width = std::max<int16_t>(w, 0);
  height = std::max<int16_t>(h, 0);
  stride = width;
  own.assign(static_cast<size_t>(width) * height, fill);
  pixels = own.empty() ? nullptr : own.data();
  shownBlack = false;
  ClearDamage();
}

void Surface::AddDamage(const RECT& r) {
  shownBlack = false;
  AskToShow(r);
}

// Leaves shownBlack as it is, unlike AddDamage.
void Surface::AskToShow(const RECT& r) {
  RECT c{std::max<int16_t>(r.left, 0), std::max<int16_t>(r.top, 0),
         std::min<int16_t>(r.right, width), std::min<int16_t>(r.bottom, height)};
  if (c.left >= c.right || c.top >= c.bottom) return;
  if (!damaged) {
    damage = c;
    damaged = true;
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
    // Shared edges count as touching: spans 0..10 and 10..20 on the same rows merge into 0..20.
    if (o.left <= n.right && n.left <= o.right && o.top <= n.bottom && n.top <= o.bottom) {
      n = RECT{std::min(n.left, o.left), std::min(n.top, o.top),
               std::max(n.right, o.right), std::max(n.bottom, o.bottom)};
      damageRects[i] = damageRects[--damageRectCount];
      // The grown n may now reach rectangles already passed over, so the scan starts again.
      i = 0;
    } else {
      ++i;
    }
  }
  if (damageRectCount == kMaxDamageRects) {
    // damage already includes c, so it can stand for the whole list.
    n = damage;
    damageRectCount = 0;
  }
  damageRects[damageRectCount++] = n;
}

}  // namespace layer
