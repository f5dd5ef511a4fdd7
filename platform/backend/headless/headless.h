// The headless backend: a virtual screen, a virtual clock and scripted input.
// Time moves only when a queued wait runs, so a virtual hour of ticks takes a
// fraction of a real second. Tests queue input directly; the start-up code
// queues the lines of an input script.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>

#include "platform/backend/backend.h"
#include "platform/internal/surface.h"

namespace layer {

// Thrown by the default end handler when the layer waits for input and
// nothing more is queued.
struct EndOfInput : std::runtime_error {
  EndOfInput() : std::runtime_error("end of scripted input") {}
};

class HeadlessBackend : public Backend {
 public:
  // width x height logical pixels, each scale x scale device pixels: the
  // screen a dense display would give, for tests and --scale.
  HeadlessBackend(int16_t width, int16_t height, int16_t scale = 1);

  // The picture under the windows; a built-in one until this is called.
  void SetDesktop(const Surface& picture);  // scaled or cropped to the screen

  // Scripted input, run in order as the layer waits for events.
  void QueueWait(uint32_t ms);
  void QueueEvent(const InputEvent& ev);
  void QueueAction(std::function<void()> action);
  // Convenience forms of QueueEvent, tracking the pointer position.
  void QueueMove(int16_t x, int16_t y);
  void QueueClick(int16_t x, int16_t y, uint8_t button = 0);
  // A turn of the wheel; positive notches turn it away from the user.
  void QueueWheel(int16_t x, int16_t y, int16_t notches);
  void QueueKey(uint16_t vk, uint16_t ch, bool shift = false, bool ctrl = false,
                bool alt = false);
  void QueueText(const char* text);  // key presses typing each character
  // Queues a change of the screen's size, as a hack window resized by its
  // host; the desktop picture is scaled to the new size.
  void QueueScreenResize(int16_t width, int16_t height);
  bool Idle() const { return queue_.empty(); }
  // Called when the layer waits and nothing is queued; it must not return
  // normally (the default throws EndOfInput).
  void SetEndHandler(std::function<void()> handler);

  // The screen as a person would see it, in device pixels: the desktop,
  // then every visible top-level window in z-order.
  void ComposeScreen(Surface* out);

  // Backend.
  int16_t Scale() override { return scale_; }
  int16_t ScreenWidth() override { return width_; }
  int16_t ScreenHeight() override { return height_; }
  uint32_t NowMs() override { return now_; }
  bool WaitEvent(uint32_t deadline, InputEvent* ev) override;
  bool PollEvent(InputEvent* ev) override;
  void ReadScreen(int16_t x, int16_t y, Surface* dst) override;
  void WarpPointer(int16_t x, int16_t y) override;

  // How often the layer has read the screen back.
  int screenReads() const { return screenReads_; }
  int16_t PointerX() const { return ptrX_; }
  int16_t PointerY() const { return ptrY_; }

 private:
  struct Item {
    enum class Type : uint8_t { Wait, Event, Action } type;
    uint32_t ms = 0;
    InputEvent ev;
    std::function<void()> action;
  };
  void Push(Item item);
  void PushKey(InputEvent::Type type, uint16_t vk, uint16_t ch);
  void BuildDefaultDesktop();
  int16_t width_, height_;
  int16_t scale_;
  uint32_t now_ = 0;
  int16_t ptrX_, ptrY_;
  // Where the pointer will be once everything queued so far has run.
  int16_t queuedX_, queuedY_;
  Surface desktop_;
  Surface composed_;  // scratch of ReadScreen
  int screenReads_ = 0;
  std::deque<Item> queue_;
  std::function<void()> endHandler_;
};

}  // namespace layer
