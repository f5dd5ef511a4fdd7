/*
 * Turns the events of a Wayland seat into InputEvents on a queue owned by the caller. Pointer
 * motion goes through toScreen and updates a remembered position, which is stamped on the button,
 * wheel and key events that follow. Keys pass through keys_, which holds the keymap and modifiers.
 * Wayland leaves key repeat to the client, so OnKey arms a timer, and the owner's loop is expected
 * to sleep no longer than RepeatTimeout and then call Repeat. The cursor image is loaded when it
 * is first shown.
 */
#include "platform/backend/wayland/wl_seat.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-cursor.h>


#include <algorithm>
#include <cstdlib>

#include "platform/backend/clock.h"

namespace layer::wl {

Seat::Seat(wl_seat* seat, wl_compositor* compositor, wl_shm* shm,
           std::deque<InputEvent>* queue)
    : seat_(seat), compositor_(compositor), shm_(shm), queue_(queue) {
  static const wl_seat_listener kListener = {OnCapabilities, OnName};
  // The listener keeps this pointer, so the Seat must stay at its address while the seat can
  // deliver events. A null seat is accepted and simply yields no input.
  if (seat_) wl_seat_add_listener(seat_, &kListener, this);
}

Seat::~Seat() {
  if (pointer_) wl_pointer_destroy(pointer_);
  if (keyboard_) wl_keyboard_destroy(keyboard_);
  // The surface goes before the theme, which owns the buffer attached to it. The wl_seat itself is
  // not destroyed here.
  if (cursorSurface_) wl_surface_destroy(cursorSurface_);
  if (theme_) wl_cursor_theme_destroy(theme_);
}

void Seat::OnCapabilities(void* data, wl_seat* seat, uint32_t caps) {
  static const wl_pointer_listener kPointer = {OnEnter, OnLeave, OnMotion, OnButton,
                                               OnAxis, OnFrame, OnAxisSource, OnAxisStop,
                                               OnAxisDiscrete, OnAxisValue120};
  static const wl_keyboard_listener kKeyboard = {OnKeymap, OnKeyEnter, OnKeyLeave,
                                                 OnKey, OnModifiers, OnRepeatInfo};
  // Capabilities can be announced again as devices come and go, so the flags are compared with the
  // objects already held: one is created when its device appears and destroyed when it leaves.
  auto* s = static_cast<Seat*>(data);
  const bool ptr = caps & WL_SEAT_CAPABILITY_POINTER;
  const bool kbd = caps & WL_SEAT_CAPABILITY_KEYBOARD;
  if (ptr && !s->pointer_) {
    s->pointer_ = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(s->pointer_, &kPointer, s);
  } else if (!ptr && s->pointer_) {
    wl_pointer_destroy(s->pointer_);
    s->pointer_ = nullptr;
    s->pointerFocus_ = nullptr;
  }
  if (kbd && !s->keyboard_) {
    s->keyboard_ = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(s->keyboard_, &kKeyboard, s);
  } else if (!kbd && s->keyboard_) {
    wl_keyboard_destroy(s->keyboard_);
    s->keyboard_ = nullptr;
  }
}

void Seat::OnName(void*, wl_seat*, const char*) {}

// --- Pointer ---------------------------------------------------------------

void Seat::Moved(wl_surface* surface, wl_fixed_t sx, wl_fixed_t sy) {
  InputEvent ev;
  // Without a mapping, or on a surface it rejects, the motion is dropped and the last position
  // stands.
  if (!toScreen || !toScreen(surface, wl_fixed_to_double(sx), wl_fixed_to_double(sy), &ev.x,
                             &ev.y))
    return;
  // An enter, or a move too small to change the mapped position, must not look like movement to
  // whoever reads the queue.
  if (ev.x == x_ && ev.y == y_) return;
  x_ = ev.x;
  y_ = ev.y;
  ev.type = InputEvent::Type::MouseMove;
  queue_->push_back(ev);
}

void Seat::OnEnter(void* data, wl_pointer*, uint32_t serial, wl_surface* surface,
                   wl_fixed_t sx, wl_fixed_t sy) {
  auto* s = static_cast<Seat*>(data);
  s->pointerFocus_ = surface;
  // Stored before ShowCursor, since the compositor accepts a cursor only with the serial of the
  // latest enter. The image is set on every enter because the protocol leaves it undefined until
  // then.
  s->enterSerial_ = serial;
  s->ShowCursor();
  s->Moved(surface, sx, sy);
}

void Seat::OnLeave(void* data, wl_pointer*, uint32_t, wl_surface* surface) {
  auto* s = static_cast<Seat*>(data);
  if (s->pointerFocus_ == surface) s->pointerFocus_ = nullptr;
}

void Seat::OnMotion(void* data, wl_pointer*, uint32_t, wl_fixed_t sx, wl_fixed_t sy) {
  auto* s = static_cast<Seat*>(data);
  // Motion events do not name a surface; the one from the last enter supplies it.
  if (s->pointerFocus_) s->Moved(s->pointerFocus_, sx, sy);
}

void Seat::OnButton(void* data, wl_pointer*, uint32_t serial, uint32_t, uint32_t button,
                    uint32_t state) {
  auto* s = static_cast<Seat*>(data);
  uint8_t b;
  switch (button) {
    case BTN_LEFT: b = 0; break;
    case BTN_RIGHT: b = 1; break;
    case BTN_MIDDLE: b = 2; break;
    default: return;  // side buttons mean nothing to the layer
  }
  const bool down = state == WL_POINTER_BUTTON_STATE_PRESSED;
  // Only presses refresh the serials; a release leaves the last press in place.
  if (down) s->pressSerial_ = s->inputSerial_ = serial;
  InputEvent ev;
  ev.type = down ? InputEvent::Type::ButtonDown : InputEvent::Type::ButtonUp;
  ev.button = b;
  // Button events carry no position, so the one from the last motion is used.
  ev.x = s->x_;
  ev.y = s->y_;
  s->queue_->push_back(ev);
}

// The wheel reaches the layer as Wheel events, one a notch, as the X11
// backend makes them from buttons 4 and 5; only the vertical axis counts.
void Seat::OnAxis(void* data, wl_pointer*, uint32_t, uint32_t axis, wl_fixed_t value) {
  if (axis == WL_POINTER_AXIS_VERTICAL_SCROLL)
    static_cast<Seat*>(data)->wheel_.AddDistance(wl_fixed_to_double(value));
}

// Axis events of one frame belong together, so wheel_ gathers them and the notches are handed out
// here. The loop counts away from zero in either direction: 3 gives three events of WHEEL_DELTA,
// and -2 gives two of the negative.
void Seat::OnFrame(void* data, wl_pointer*) {
  auto* s = static_cast<Seat*>(data);
  int32_t notches = s->wheel_.TakeNotches();
  // A flick reported as one frame still turns the list a bounded amount.
  notches = std::clamp(notches, -kMaxNotchesAFrame, kMaxNotchesAFrame);
  for (int32_t i = 0; i != notches; i += notches > 0 ? 1 : -1) {
    InputEvent ev;
    ev.type = InputEvent::Type::Wheel;
    ev.delta = notches > 0 ? WHEEL_DELTA : static_cast<int16_t>(-WHEEL_DELTA);
    ev.x = s->x_;
    ev.y = s->y_;
    s->queue_->push_back(ev);
  }
}

void Seat::OnAxisSource(void*, wl_pointer*, uint32_t) {}

void Seat::OnAxisStop(void* data, wl_pointer*, uint32_t, uint32_t axis) {
  if (axis == WL_POINTER_AXIS_VERTICAL_SCROLL) static_cast<Seat*>(data)->wheel_.Stop();
}

void Seat::OnAxisDiscrete(void* data, wl_pointer*, uint32_t axis, int32_t steps) {
  if (axis == WL_POINTER_AXIS_VERTICAL_SCROLL)
    static_cast<Seat*>(data)->wheel_.AddDiscrete(steps);
}

// Sent only to clients that bind version 8 or later; this one binds 5.
void Seat::OnAxisValue120(void*, wl_pointer*, uint32_t, int32_t) {}

void Seat::SetPointerVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  // With no surface of ours under the pointer there is nothing to update; the new setting takes
  // effect at the next enter.
  if (pointerFocus_) ShowCursor();
}

void Seat::ShowCursor() {
  if (!pointer_) return;
  if (!visible_) {
    // A null surface hides the pointer.
    wl_pointer_set_cursor(pointer_, enterSerial_, nullptr, 0, 0);
    return;
  }
  if (!cursorSurface_) {
    const char* size = getenv("XCURSOR_SIZE");
    // An unset, zero, negative or non-numeric size falls back to 24, since atoi turns text such as
    // "abc" into 0.
    const int px = size && atoi(size) > 0 ? atoi(size) : 24;
    theme_ = wl_cursor_theme_load(getenv("XCURSOR_THEME"), px, shm_);
    wl_cursor* c = theme_ ? wl_cursor_theme_get_cursor(theme_, "left_ptr") : nullptr;
    if (!c && theme_) c = wl_cursor_theme_get_cursor(theme_, "default");
    if (!c || c->image_count == 0) return;  // no theme: the compositor's own stays
    // Only the first image is used, so an animated cursor stands still.
    wl_cursor_image* img = c->images[0];
    cursorSurface_ = wl_compositor_create_surface(compositor_);
    // The buffer belongs to the theme, which is why theme_ is kept as long as the surface.
    wl_surface_attach(cursorSurface_, wl_cursor_image_get_buffer(img), 0, 0);
    wl_surface_damage(cursorSurface_, 0, 0, static_cast<int32_t>(img->width),
                      static_cast<int32_t>(img->height));
    wl_surface_commit(cursorSurface_);
    hotX_ = static_cast<int32_t>(img->hotspot_x);
    hotY_ = static_cast<int32_t>(img->hotspot_y);
  }
  wl_pointer_set_cursor(pointer_, enterSerial_, cursorSurface_, hotX_, hotY_);
}

// --- Keyboard --------------------------------------------------------------

void Seat::OnKeymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
  auto* s = static_cast<Seat*>(data);
  // An unknown format, an empty keymap or a failed mapping leaves the previous keymap in force.
  if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
    void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p != MAP_FAILED) {
      s->keys_.SetKeymap(static_cast<const char*>(p), size);
      // The text is needed only while it is compiled, so the mapping can go right after.
      munmap(p, size);
    }
  }
  // The descriptor is ours whatever became of the keymap; without this close, each keymap sent
  // would leak one.
  close(fd);
}

// Keys already down when the focus came are not typed into our windows.
void Seat::OnKeyEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}

void Seat::OnKeyLeave(void* data, wl_keyboard*, uint32_t, wl_surface*) {
  static_cast<Seat*>(data)->repeating_ = false;  // a key held as the focus went types no more
}

void Seat::OnKey(void* data, wl_keyboard*, uint32_t serial, uint32_t, uint32_t key,
                 uint32_t state) {
  auto* s = static_cast<Seat*>(data);
  const bool down = state == WL_KEYBOARD_KEY_STATE_PRESSED;
  if (down) s->inputSerial_ = serial;
  // The latest repeating key takes over from the one before, while a key that does not repeat,
  // such as a modifier, leaves it running. With a delay of 600 ms, a press at 10000 first repeats
  // at 10600.
  if (down && s->repeatRate_ > 0 && s->keys_.Repeats(key)) {
    s->repeating_ = true;
    s->repeatKey_ = key;
    s->repeatAt_ = MonotonicMs() + static_cast<uint32_t>(s->repeatDelay_);
  } else if (!down && s->repeating_ && key == s->repeatKey_) {
    s->repeating_ = false;
  }
  InputEvent ev;
  // A dead key, for instance, queues nothing, yet its press has already updated inputSerial_.
  if (!s->keys_.Translate(key, down, &ev)) return;
  ev.x = s->x_;
  ev.y = s->y_;
  s->queue_->push_back(ev);
}

void Seat::OnModifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed,
                       uint32_t latched, uint32_t locked, uint32_t group) {
  static_cast<Seat*>(data)->keys_.SetModifiers(depressed, latched, locked, group);
}

void Seat::OnRepeatInfo(void* data, wl_keyboard*, int32_t rate, int32_t delay) {
  auto* s = static_cast<Seat*>(data);
  // The cap keeps 1000 / repeatRate_ in Repeat at 1 ms or more; a rate of 1500 would give an
  // interval of 0.
  s->repeatRate_ = rate > 0 ? std::min(rate, 1000) : 0;
  s->repeatDelay_ = delay > 0 ? delay : 0;
  // Together with the rate check in OnKey this ensures that repeating_ implies a rate above zero,
  // which the division in Repeat relies on.
  if (!s->repeatRate_) s->repeating_ = false;
}

// Milliseconds until the next repeat: -1 when no key repeats, 0 when one is due or overdue. The
// signed difference holds across a clock wrap: a due time of 5 seen at 0xFFFFFFFB is 10 ms away.
int Seat::RepeatTimeout(uint32_t nowMs) const {
  if (!repeating_) return -1;
  const int32_t left = static_cast<int32_t>(repeatAt_ - nowMs);
  return left > 0 ? left : 0;
}

void Seat::Repeat(uint32_t nowMs) {
  if (!repeating_ || static_cast<int32_t>(repeatAt_ - nowMs) > 0) return;
  // Counted from now and not from the missed due time, so a late call types one character and no
  // burst: at 25 a second the next follows 40 ms on. It is set before Translate, because a key
  // that yields no event would otherwise stay due and hold RepeatTimeout at 0.
  repeatAt_ = nowMs + static_cast<uint32_t>(1000 / repeatRate_);
  InputEvent ev;
  if (!keys_.Translate(repeatKey_, true, &ev)) return;
  ev.x = x_;
  ev.y = y_;
  queue_->push_back(ev);
}

}  // namespace layer::wl
