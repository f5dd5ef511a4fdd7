// The seat: its pointer and keyboard as they come and go, their events as
// the layer's input, and the pointer's image over our surfaces.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <deque>
#include <functional>

#include "platform/backend/backend.h"
#include "platform/backend/wayland/wl_keyboard.h"
#include "platform/backend/wayland/wl_wheel.h"

struct wl_cursor_theme;

namespace layer::wl {

class Seat {
 public:
  // Turns a position on one of our surfaces (surface coordinates) into
  // screen coordinates; false for a surface that is not ours.
  std::function<bool(wl_surface*, double, double, int16_t*, int16_t*)> toScreen;

  Seat(wl_seat* seat, wl_compositor* compositor, wl_shm* shm, std::deque<InputEvent>* queue);
  ~Seat();
  Seat(const Seat&) = delete;
  Seat& operator=(const Seat&) = delete;

  void SetPointerVisible(bool visible);
  // Where the compositor last put the pointer over one of our surfaces.
  int16_t x() const { return x_; }
  int16_t y() const { return y_; }
  wl_seat* seat() const { return seat_; }
  // The serial of the latest button press, for requests that need one.
  uint32_t pressSerial() const { return pressSerial_; }
  // The serial of the latest button or key press: a pop-up's grab answers
  // either (a drop-down list opens on a click or on F4).
  uint32_t inputSerial() const { return inputSerial_; }
  wl_surface* pointerFocus() const { return pointerFocus_; }
  // Key repeat is the client's to make on Wayland: milliseconds until the
  // held key types again (-1: none held), and the repeat itself once due.
  int RepeatTimeout(uint32_t nowMs) const;
  void Repeat(uint32_t nowMs);

 private:
  static void OnCapabilities(void*, wl_seat*, uint32_t caps);
  static void OnName(void*, wl_seat*, const char*);
  static void OnEnter(void*, wl_pointer*, uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t);
  static void OnLeave(void*, wl_pointer*, uint32_t, wl_surface*);
  static void OnMotion(void*, wl_pointer*, uint32_t, wl_fixed_t, wl_fixed_t);
  static void OnButton(void*, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t);
  static void OnAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t);
  static void OnFrame(void*, wl_pointer*);
  static void OnAxisSource(void*, wl_pointer*, uint32_t);
  static void OnAxisStop(void*, wl_pointer*, uint32_t, uint32_t);
  static void OnAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t);
  static void OnAxisValue120(void*, wl_pointer*, uint32_t, int32_t);
  static void OnKeymap(void*, wl_keyboard*, uint32_t, int32_t, uint32_t);
  static void OnKeyEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*);
  static void OnKeyLeave(void*, wl_keyboard*, uint32_t, wl_surface*);
  static void OnKey(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t);
  static void OnModifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t,
                          uint32_t);
  static void OnRepeatInfo(void*, wl_keyboard*, int32_t, int32_t);
  void Moved(wl_surface* s, wl_fixed_t sx, wl_fixed_t sy);
  void ShowCursor();

  wl_seat* seat_;
  wl_compositor* compositor_;
  wl_shm* shm_;
  std::deque<InputEvent>* queue_;
  wl_pointer* pointer_ = nullptr;
  wl_keyboard* keyboard_ = nullptr;
  Keyboard keys_;
  wl_surface* pointerFocus_ = nullptr;
  uint32_t enterSerial_ = 0;
  uint32_t pressSerial_ = 0;
  uint32_t inputSerial_ = 0;
  int16_t x_ = 0, y_ = 0;
  bool visible_ = false;
  wl_cursor_theme* theme_ = nullptr;
  wl_surface* cursorSurface_ = nullptr;
  int32_t hotX_ = 0, hotY_ = 0;
  // The compositor's repeat rate (per second, 0: none) and delay, and the
  // key held and when it types next.
  int32_t repeatRate_ = 25, repeatDelay_ = 600;
  uint32_t repeatKey_ = 0;
  bool repeating_ = false;
  uint32_t repeatAt_ = 0;
  WheelSteps wheel_;
  static constexpr int32_t kMaxNotchesAFrame = 10;
};

}  // namespace layer::wl
