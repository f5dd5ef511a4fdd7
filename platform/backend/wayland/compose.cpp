/*
 * Tracks where the shown windows are and what changed on the screen, and draws them into a pixel
 * buffer. Window events reach ScreenDamage through Shown, Moved, Destroyed and Present, which
 * record places in device pixels. Take and TakeRects hand over the changes and empty them;
 * ComposeWindows can then redraw those parts from the map that shown() returns.
 */
#include "platform/backend/wayland/compose.h"

#include <algorithm>
#include <cstring>

#include "platform/backend/wayland/wl_buffers.h"
#include "platform/internal/window.h"

namespace layer::wl {

void ComposeWindows(const std::map<HWND, RECT>& shown, const RECT& rect, uint32_t* dst,
                    int stride) {
  // Black wherever no window is: not written at all where one window
  // covers the whole rectangle (the saver's, nearly always).
  bool covered = false;
  // One window must cover the rectangle alone; where two cover it only together, the black is
  // still written first.
  for (const auto& [h, at] : shown) {
    Window* w = GetWindowObject(h);
    if (w && w->surface && (w->style & WS_VISIBLE) && w->surface->pixels &&
        at.left <= rect.left && at.top <= rect.top && at.left + w->surface->width >= rect.right &&
        at.top + w->surface->height >= rect.bottom)
      covered = true;
  }
  const int cw = rect.right - rect.left;
  for (int y = 0; y < rect.bottom - rect.top && !covered; ++y)
    std::fill(dst + static_cast<size_t>(y) * stride, dst + static_cast<size_t>(y) * stride + cw,
              0u);
  for (HWND h : TopLevelZOrder()) {
    auto at = shown.find(h);
    if (at == shown.end()) continue;
    Window* w = GetWindowObject(h);
    if (!w || !w->surface || !(w->style & WS_VISIBLE) || !w->surface->pixels) continue;
    const Surface& src = *w->surface;
    const int sx = at->second.left, sy = at->second.top;
    const int x0 = std::max<int>(rect.left, sx), y0 = std::max<int>(rect.top, sy);
    const int x1 = std::min<int>(rect.right, sx + src.width);
    const int y1 = std::min<int>(rect.bottom, sy + src.height);
    // The test of x1 against x0 keeps a window beside the rectangle from giving memcpy a negative
    // width.
    for (int y = y0; y < y1 && x1 > x0; ++y)
      std::memcpy(dst + static_cast<size_t>(y - rect.top) * stride + (x0 - rect.left),
                  src.Row(y - sy) + (x0 - sx), static_cast<size_t>(x1 - x0) * 4);
  }
}

void ScreenDamage::Add(const RECT& r) { changed_.Add(r); }

RECT ScreenDamage::OnScreen(const RECT& r) const {
  // At scale 2 a window at (10, 20, 110, 70) is kept as (20, 40, 220, 140).
  return MakeRect(r.left * scale_, r.top * scale_, r.right * scale_, r.bottom * scale_);
}

void ScreenDamage::Shown(HWND hwnd, bool shown) {
  Window* w = GetWindowObject(hwnd);
  if (!w || (w->style & WS_CHILD)) return;
  auto it = shown_.find(hwnd);
  if (it != shown_.end()) {
    // The old place changes too, as whatever lay beneath the window there has to be drawn again.
    Add(it->second);
    shown_.erase(it);
  }
  if (shown) {
    shown_[hwnd] = OnScreen(w->rect);
    Add(shown_[hwnd]);
    // Hiding the window does not clear saver_; only Destroyed does.
    if (!saver_ && (w->exStyle & WS_EX_TOPMOST)) saver_ = hwnd;
  }
}

void ScreenDamage::Moved(HWND hwnd) {
  auto it = shown_.find(hwnd);
  Window* w = GetWindowObject(hwnd);
  if (it == shown_.end() || !w) return;
  Add(it->second);
  it->second = OnScreen(w->rect);
  Add(it->second);
}

void ScreenDamage::Destroyed(HWND hwnd) {
  // Done before the lookup, since a hidden window has no entry in shown_ but may still be the
  // saver.
  if (hwnd == saver_) saver_ = 0;
  auto it = shown_.find(hwnd);
  if (it == shown_.end()) return;
  Add(it->second);
  shown_.erase(it);
}

void ScreenDamage::Present(HWND hwnd, const RECT& d) {
  auto it = shown_.find(hwnd);
  // Drawing in a hidden window changes nothing on the screen; Shown adds its whole rectangle when
  // it appears.
  if (it == shown_.end()) return;
  // d is of the window's surface, in device pixels already.
  const RECT& at = it->second;
  Add(MakeRect(at.left + d.left, at.top + d.top, at.left + d.right, at.top + d.bottom));
}

bool ScreenDamage::Take(RECT* r) {
  if (changed_.empty()) return false;
  *r = changed_.Bounds();
  changed_.Clear();
  return true;
}

void ScreenDamage::TakeRects(Rects* r) {
  r->Add(changed_);
  changed_.Clear();
}

}  // namespace layer::wl
