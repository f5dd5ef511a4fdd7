// What the layer needs from a display: a screen, a clock, input, and a place
// to show each top-level window. The headless backend and the X11 backend are
// two implementations; nothing above this interface knows which one runs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/internal/surface.h"
#include "platform/win.h"

namespace layer {

struct InputEvent {
  // Close: the window manager asks to close hwnd (a WM_SYSCOMMAND SC_CLOSE
  // for it). ScreenResized: the screen is now x wide and y high (a hack
  // window that its owner resized). Wheel: the wheel turned by delta at x, y.
  // Placed: the window manager put hwnd's top-left at x,y (its own
  // placement, or the user's drag). Dismissed: the display took away the
  // pop-up hwnd that held the pointer (a click outside the application): a
  // WM_CANCELMODE for it. AccountVerdict: the verdict on the last
  // SendAccountTry, x 1 accepted, 0 refused.
  enum class Type : uint8_t { KeyDown, KeyUp, MouseMove, ButtonDown, ButtonUp,
                              Close, ScreenResized, Wheel, Placed, Dismissed,
                              AccountVerdict };
  Type type = Type::MouseMove;
  uint16_t vk = 0;   // keys: the virtual key
  uint16_t ch = 0;   // keys: the ANSI character the key types, 0 for none
  int16_t x = 0;     // pointer position in screen coordinates, every type
  int16_t y = 0;
  uint8_t button = 0;  // 0 left, 1 right, 2 middle
  int16_t delta = 0;   // Wheel: WHEEL_DELTA a notch, positive away from the user
  // Close, Placed, Dismissed: the window. Pointer events: the window whose cover the
  // display shows wherever the layer has no window (the saver's black over
  // the other monitors), or 0.
  HWND hwnd = 0;
};

constexpr uint32_t kNoDeadline = 0xFFFFFFFFu;

// The largest scale a dense screen gets: a top-level's pixels, 4096 logical
// at most on a side, must still fit 16-bit device coordinates.
constexpr int16_t kMaxScale = 4;

// Device pixels v in logical ones, scale of them to a side, rounded down
// (toward the top-left for places left of or above the layer's 0,0).
inline int ToLogical(int v, int scale) {
  return v >= 0 ? v / scale : -((-v + scale - 1) / scale);
}

// The scale of a screen of dpi dots per inch: 1 below 144, so that common
// screens stay pixel for pixel as they were, and from there dpi / 96 rounded
// to a whole number.
inline int16_t ScaleForDpi(double dpi) {
  if (!(dpi >= 144)) return 1;
  const double whole = dpi / 96 + 0.5;
  return whole >= kMaxScale ? kMaxScale : static_cast<int16_t>(whole);
}

class Backend {
 public:
  virtual ~Backend() = default;

  // Device pixels to a logical pixel (Surface::scale). The screen's size,
  // pointer positions and window rectangles are logical; surfaces, Present's
  // rectangles and ReadScreen are in device pixels.
  virtual int16_t Scale() { return 1; }
  // How much smaller than the full screen fonts are drawn, as *num / *den:
  // a preview window smaller than the screen shows its phrases as the
  // screen would, shrunk by its height over the screen's. 1 / 1 elsewhere.
  virtual void FontRatio(int32_t* num, int32_t* den) { *num = *den = 1; }

  virtual int16_t ScreenWidth() = 0;
  virtual int16_t ScreenHeight() = 0;
  // Where the pointer can go, in screen coordinates: the smallest rectangle
  // around every monitor, which may reach beyond the screen on any side.
  virtual RECT PointerBounds() { return RECT{0, 0, ScreenWidth(), ScreenHeight()}; }
  // Milliseconds on the backend's clock (virtual in headless mode).
  virtual uint32_t NowMs() = 0;
  // Sleeps until an input event arrives (returns true and fills ev) or the
  // clock reaches deadline (returns false). Never busy-waits.
  virtual bool WaitEvent(uint32_t deadline, InputEvent* ev) = 0;
  // True when an event is ready now; fills ev without waiting.
  virtual bool PollEvent(InputEvent* ev) = 0;

  // Top-level window lifecycle, so that a real display can mirror it.
  // The window's surface is allocated and sized; the backend may move its
  // pixels into memory of its own (keeping what they show) and does so again
  // when WindowMoved finds the surface resized.
  virtual void WindowCreated(HWND) {}
  // Gives a new top-level window's surface (or a resized one's) w x h
  // pixels of the backend's own memory, all black, where showing them from
  // there costs less than a copy; false leaves the layer to allocate them.
  virtual bool AllocateSurface(HWND, Surface*, int16_t /*w*/, int16_t /*h*/) { return false; }
  virtual void WindowShown(HWND, bool /*shown*/) {}
  virtual void WindowMoved(HWND) {}  // rectangle or size changed
  virtual void WindowDestroyed(HWND) {}
  virtual void WindowTitleChanged(HWND) {}
  virtual void ZOrderChanged() {}
  // Shows a changed rectangle (window coordinates) of a window's surface.
  virtual void Present(HWND, const RECT& /*damage*/) {}
  // Shows several disjoint changed rectangles of one window at once.
  virtual void PresentRects(HWND wnd, const RECT* rects, int count) {
    for (int i = 0; i < count; ++i) Present(wnd, rects[i]);
  }
  // Fills dst, at its size, from the screen as the user sees it at x,y.
  virtual void ReadScreen(int16_t x, int16_t y, Surface* dst) = 0;
  // Moves the pointer (already clipped to PointerBounds by the caller).
  virtual void WarpPointer(int16_t x, int16_t y) = 0;
  // False where nothing can move the pointer (Wayland): SetCursorPos then
  // changes nothing, and the pointer stays where the display last put it.
  virtual bool MovesPointer() const { return true; }
  virtual void SetPointerVisible(bool) {}
  // The user pressed the caption of a top-level window at x,y (screen
  // coordinates) to drag it. True when the display's window manager takes
  // the drag and moves the window itself; false leaves it to the layer.
  virtual bool MoveWindowByDisplay(HWND, int16_t /*x*/, int16_t /*y*/) { return false; }

  // How long the next password try must still wait by the count of whoever
  // keeps the lock (a guardian, whose count outlives its savers); 0 where
  // the layer's own count is all there is. TryJudged tells it of a try.
  virtual uint32_t TryWaitMs() { return 0; }
  virtual void TryJudged(bool /*right*/) {}
  // Hands a try of the account's password (ANSI text, n bytes) to the
  // process that judges it; the verdict comes later as an AccountVerdict
  // event. False where no such process is: the try is refused.
  virtual bool SendAccountTry(const char* /*text*/, size_t /*n*/) { return false; }
};

Backend* CurrentBackend();
void SetBackend(Backend* backend);  // not owned

}  // namespace layer
