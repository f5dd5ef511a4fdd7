// The saver's screen as a person would see it: black, and over it every
// shown top-level window of the layer, bottom of the z-order first. Shared
// by the Wayland backend and the guardian's child, which both show it.
#pragma once

#include <cstdint>
#include <map>

#include "platform/backend/backend.h"
#include "platform/backend/wayland/wl_buffers.h"
#include "platform/win.h"

namespace layer::wl {

// Fills rect (screen coordinates, device pixels) into dst, whose first
// pixel stands for rect's top-left, rows `stride` pixels apart. shown maps
// each shown window to where it is on the screen, in device pixels.
void ComposeWindows(const std::map<HWND, RECT>& shown, const RECT& rect, uint32_t* dst,
                    int stride);

// A pointer event: a move, a button or the wheel.
inline bool IsPointerEvent(const InputEvent& ev) {
  return ev.type == InputEvent::Type::MouseMove || ev.type == InputEvent::Type::ButtonDown ||
         ev.type == InputEvent::Type::ButtonUp || ev.type == InputEvent::Type::Wheel;
}

// Keeps track of where shown windows are and of the screen rectangle that
// changed since the last Take.
class ScreenDamage {
 public:
  // Device pixels to a logical one: window rectangles are logical, the
  // screen this keeps is in device pixels.
  void SetScale(int scale) { scale_ = scale; }
  void Shown(HWND hwnd, bool shown);
  void Moved(HWND hwnd);
  void Destroyed(HWND hwnd);
  void Present(HWND hwnd, const RECT& windowDamage);
  // The changed rectangle, emptied; false when nothing changed.
  bool Take(RECT* r);
  // The changed pieces, emptied, added to *r.
  void TakeRects(Rects* r);
  const std::map<HWND, RECT>& shown() const { return shown_; }
  // The saver's window: the first topmost one shown, or 0.
  HWND saver() const { return saver_; }

 private:
  void Add(const RECT& r);
  RECT OnScreen(const RECT& logical) const;
  int scale_ = 1;
  std::map<HWND, RECT> shown_;
  HWND saver_ = 0;
  Rects changed_;
};

}  // namespace layer::wl
