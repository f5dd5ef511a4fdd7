// The headless backend: scripted input on a virtual clock, and a screen that
// exists only as the composition of the desktop and the windows' surfaces.
#include "platform/backend/headless/headless.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/internal/window.h"

namespace layer {
namespace {

// Input is queued ahead by the Queue methods and taken from the front of one queue by WaitEvent
// and PollEvent, in the order it was queued. WaitEvent moves the clock through queued waits, while
// PollEvent stops at the first wait with time left on it. Two pointer positions are kept: one
// follows mouse events as they are queued, the other as they are delivered. The screen is not kept
// up to date but drawn afresh from the desktop picture and the window surfaces whenever it is
// asked for.
constexpr uint32_t kDesktopTeal = 0x008080;
constexpr uint32_t kDesktopDot = 0x00A0A0;

struct KeyFor {
  uint16_t vk;
  bool shift;
};

// The key of a US keyboard that types c.
KeyFor KeyForChar(unsigned char c) {
  // A letter's key code is its capital, so 'a' and 'A' both give 0x41 and differ only in shift.
  if (c >= 'a' && c <= 'z') return {static_cast<uint16_t>(c - 'a' + 'A'), false};
  if (c >= 'A' && c <= 'Z') return {c, true};
  if (c >= '0' && c <= '9') return {c, false};
  // A character's place in this string is the digit on its key: '@' is at index 2, so it is '2'
  // with shift.
  static const char kShiftedDigits[] = ")!@#$%^&*(";
  for (int i = 0; i < 10; ++i) {
    if (c == static_cast<unsigned char>(kShiftedDigits[i])) {
      return {static_cast<uint16_t>('0' + i), true};
    }
  }
  struct Oem {
    char plain, shifted;
    uint16_t vk;
  };
  static const Oem kOem[] = {{';', ':', 0xBA}, {'=', '+', 0xBB}, {',', '<', 0xBC},
                             {'-', '_', 0xBD}, {'.', '>', 0xBE}, {'/', '?', 0xBF},
                             {'`', '~', 0xC0}, {'[', '{', 0xDB}, {'\\', '|', 0xDC},
                             {']', '}', 0xDD}, {'\'', '"', 0xDE}};
  for (const Oem& o : kOem) {
    if (c == static_cast<unsigned char>(o.plain)) return {o.vk, false};
    if (c == static_cast<unsigned char>(o.shifted)) return {o.vk, true};
  }
  switch (c) {
    case ' ':
      return {VK_SPACE, false};
    case '\r':
    case '\n':
      return {VK_RETURN, false};
    case '\t':
      return {VK_TAB, false};
    case '\b':
      return {VK_BACK, false};
    case 0x1B:
      return {VK_ESCAPE, false};
    default:
      // QueueText still sends the character itself in ch, with a key code of 0.
      return {0, false};  // typed without a key of its own
  }
}

bool IsMouse(const InputEvent& ev) {
  return ev.type == InputEvent::Type::MouseMove ||
         ev.type == InputEvent::Type::ButtonDown ||
         ev.type == InputEvent::Type::ButtonUp || ev.type == InputEvent::Type::Wheel;
}

// Copies src with its top-left at (dx, dy) of dst, clipped to dst; both offsets may be negative.
// With dx = -10 and a source 50 wide, x0 is 0 and x1 is 40, so the copy starts at source column
// 10. The caller must have given dst its pixels.
void Blit(const Surface& src, Surface* dst, int dx, int dy) {
  int x0 = std::max(0, dx), y0 = std::max(0, dy);
  int x1 = std::min<int>(dst->width, dx + src.width);
  int y1 = std::min<int>(dst->height, dy + src.height);
  // Past this test the width is positive; a negative one would turn into a huge size_t in the
  // memcpy.
  if (x1 <= x0 || !src.pixels) return;
  for (int y = y0; y < y1; ++y) {
    std::memcpy(dst->Row(y) + x0, src.Row(y - dy) + (x0 - dx),
                static_cast<size_t>(x1 - x0) * sizeof(uint32_t));
  }
}

}  // namespace

// The initialisers lean on the order the members are declared in: queuedX_ and queuedY_ copy ptrX_
// and ptrY_, so these must come first. The desktop is built in the body, as it needs the clamped
// scale.
HeadlessBackend::HeadlessBackend(int16_t width, int16_t height, int16_t scale)
    : width_(width),
      height_(height),
      scale_(std::clamp<int16_t>(scale, 1, kMaxScale)),
      ptrX_(static_cast<int16_t>(width / 2)),
      ptrY_(static_cast<int16_t>(height / 2)),
      queuedX_(ptrX_),
      queuedY_(ptrY_) {
  BuildDefaultDesktop();
  SetEndHandler(nullptr);
}

void HeadlessBackend::BuildDefaultDesktop() {
  // The classic teal desktop with a sparse dotted pattern, each dot a
  // logical pixel.
  const int k = scale_;
  desktop_.Allocate(static_cast<int16_t>(width_ * k), static_cast<int16_t>(height_ * k),
                    kDesktopTeal);
  for (int y = 0; y < desktop_.height; ++y) {
    // With k = 2, device rows 0 and 1 form the first dotted line, and rows 16 and 17 the next.
    if ((y / k) % 8 != 0) continue;
    uint32_t* row = desktop_.Row(y);
    for (int x = 0; x < desktop_.width; ++x)
      if ((x / k) % 8 == (y / k / 8) % 2 * 4) row[x] = kDesktopDot;
  }
}

void HeadlessBackend::SetDesktop(const Surface& picture) {
  if (picture.width <= 0 || picture.height <= 0 || !picture.pixels) {
    BuildDefaultDesktop();
    return;
  }
  const int16_t w = static_cast<int16_t>(width_ * scale_), h = static_cast<int16_t>(height_ * scale_);
  desktop_.Allocate(w, h, 0);
  // A picture at least as large as the screen both ways is shown from its top-left, unscaled.
  // Otherwise each axis is stretched or shrunk by itself to the nearest lower source pixel: with
  // 320 columns on a 640 wide screen, column 101 reads source column 50.
  bool crop = picture.width >= w && picture.height >= h;
  for (int y = 0; y < h; ++y) {
    int sy = crop ? y : y * picture.height / h;
    const uint32_t* src = picture.Row(sy);
    uint32_t* dst = desktop_.Row(y);
    for (int x = 0; x < w; ++x) dst[x] = src[crop ? x : x * picture.width / w];
  }
}

void HeadlessBackend::Push(Item item) { queue_.push_back(std::move(item)); }

void HeadlessBackend::QueueScreenResize(int16_t width, int16_t height) {
  // The size changes when the queue reaches this action, not now. The event is queued behind it,
  // so whoever receives it already reads the new size from ScreenWidth and ScreenHeight.
  QueueAction([this, width, height] {
    // Moved out first because SetDesktop allocates desktop_ anew while it still reads from the
    // picture it was given.
    Surface old = std::move(desktop_);
    width_ = width;
    height_ = height;
    SetDesktop(old);
  });
  InputEvent ev;
  ev.type = InputEvent::Type::ScreenResized;
  ev.x = width;
  ev.y = height;
  QueueEvent(ev);
}

void HeadlessBackend::QueueWait(uint32_t ms) {
  Item it;
  it.type = Item::Type::Wait;
  it.ms = ms;
  Push(std::move(it));
}

void HeadlessBackend::QueueEvent(const InputEvent& ev) {
  if (IsMouse(ev)) {
    queuedX_ = ev.x;
    queuedY_ = ev.y;
  }
  Item it;
  it.type = Item::Type::Event;
  it.ev = ev;
  Push(std::move(it));
}

void HeadlessBackend::QueueAction(std::function<void()> action) {
  Item it;
  it.type = Item::Type::Action;
  it.action = std::move(action);
  Push(std::move(it));
}

void HeadlessBackend::QueueMove(int16_t x, int16_t y) {
  InputEvent ev;
  ev.type = InputEvent::Type::MouseMove;
  ev.x = x;
  ev.y = y;
  QueueEvent(ev);
}

void HeadlessBackend::QueueClick(int16_t x, int16_t y, uint8_t button) {
  // A hand that clicks elsewhere moves the mouse there first.
  if (x != queuedX_ || y != queuedY_) QueueMove(x, y);
  InputEvent ev;
  ev.x = x;
  ev.y = y;
  ev.button = button;
  ev.type = InputEvent::Type::ButtonDown;
  QueueEvent(ev);
  ev.type = InputEvent::Type::ButtonUp;
  QueueEvent(ev);
}

void HeadlessBackend::QueueWheel(int16_t x, int16_t y, int16_t notches) {
  if (x != queuedX_ || y != queuedY_) QueueMove(x, y);
  InputEvent ev;
  ev.type = InputEvent::Type::Wheel;
  ev.x = x;
  ev.y = y;
  // Two notches give 240, as WHEEL_DELTA is 120.
  ev.delta = static_cast<int16_t>(notches * WHEEL_DELTA);
  QueueEvent(ev);
}

void HeadlessBackend::PushKey(InputEvent::Type type, uint16_t vk, uint16_t ch) {
  InputEvent ev;
  ev.type = type;
  ev.vk = vk;
  ev.ch = ch;
  // Keys carry the place the pointer will have by then, and leave it unchanged, since QueueEvent
  // tracks mouse events only.
  ev.x = queuedX_;
  ev.y = queuedY_;
  QueueEvent(ev);
}

void HeadlessBackend::QueueKey(uint16_t vk, uint16_t ch, bool shift, bool ctrl,
                               bool alt) {
  using T = InputEvent::Type;
  // Modifiers go down before the key and come up after it in reverse order, so the key is pressed
  // and released while they are held. Only the key's own KeyDown carries the character.
  if (shift) PushKey(T::KeyDown, VK_SHIFT, 0);
  if (ctrl) PushKey(T::KeyDown, VK_CONTROL, 0);
  if (alt) PushKey(T::KeyDown, VK_MENU, 0);
  PushKey(T::KeyDown, vk, ch);
  PushKey(T::KeyUp, vk, 0);
  if (alt) PushKey(T::KeyUp, VK_MENU, 0);
  if (ctrl) PushKey(T::KeyUp, VK_CONTROL, 0);
  if (shift) PushKey(T::KeyUp, VK_SHIFT, 0);
}

void HeadlessBackend::QueueText(const char* text) {
  if (!text) return;
  for (const char* p = text; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    KeyFor k = KeyForChar(c);
    // A line feed is sent as the Return key, whose character is a carriage return.
    uint16_t ch = c == '\n' ? '\r' : c;
    QueueKey(k.vk, ch, k.shift);
  }
}

void HeadlessBackend::SetEndHandler(std::function<void()> handler) {
  // An empty handler brings back the default that throws.
  if (handler) {
    endHandler_ = std::move(handler);
  } else {
    endHandler_ = [] { throw EndOfInput(); };
  }
}

bool HeadlessBackend::WaitEvent(uint32_t deadline, InputEvent* ev) {
  for (;;) {
    if (queue_.empty()) {
      // A handler that does return, even after queueing more input, still ends in EndOfInput.
      endHandler_();
      throw EndOfInput();  // the handler must not return
    }
    Item& it = queue_.front();
    switch (it.type) {
      case Item::Type::Action: {
        // Taken out and popped before it runs, so an action that queues or reads input itself
        // finds the queue already past it.
        auto action = std::move(it.action);
        queue_.pop_front();
        action();
        break;
      }
      case Item::Type::Event: {
        *ev = it.ev;
        queue_.pop_front();
        if (IsMouse(*ev)) {
          ptrX_ = ev->x;
          ptrY_ = ev->y;
        }
        return true;
      }
      case Item::Type::Wait: {
        // The clock jumps to the end of the wait, or stops at the deadline
        // and leaves the rest of the wait for later.
        uint32_t left = deadline == kNoDeadline
                            ? it.ms
                            : (deadline > now_ ? deadline - now_ : 0);
        // With the clock at 100, a deadline of 130 and a wait of 50, left is 30: the clock stops
        // at 130 and 20 ms stay queued. Once the deadline has passed left is 0 and the clock
        // stands still.
        if (left < it.ms) {
          now_ += left;
          it.ms -= left;
          return false;
        }
        now_ += it.ms;
        queue_.pop_front();
        // A wait that ends exactly on the deadline counts as a timeout; what follows it is left
        // for the next call.
        if (now_ == deadline) return false;
        break;
      }
    }
  }
}

bool HeadlessBackend::PollEvent(InputEvent* ev) {
  while (!queue_.empty()) {
    Item& it = queue_.front();
    if (it.type == Item::Type::Wait) {
      // Polling takes no time, so a wait with time left hides everything behind it until WaitEvent
      // has run it down.
      if (it.ms != 0) return false;
      queue_.pop_front();
      continue;
    }
    if (it.type == Item::Type::Action) {
      auto action = std::move(it.action);
      queue_.pop_front();
      action();
      continue;
    }
    *ev = it.ev;
    queue_.pop_front();
    if (IsMouse(*ev)) {
      ptrX_ = ev->x;
      ptrY_ = ev->y;
    }
    return true;
  }
  return false;
}

void HeadlessBackend::ComposeScreen(Surface* out) {
  const int16_t w = desktop_.width, h = desktop_.height;
  if (out->width != w || out->height != h || !out->pixels) out->Allocate(w, h, 0);
  out->scale = scale_;
  Blit(desktop_, out, 0, 0);
  for (HWND hwnd : TopLevelZOrder()) {
    Window* win = GetWindowObject(hwnd);
    if (!win || !(win->style & WS_VISIBLE) || !win->surface) continue;
    // Window rectangles are logical, so the position is scaled; the surface is copied pixel for
    // pixel. Later windows overwrite earlier ones.
    Blit(*win->surface, out, win->rect.left * scale_, win->rect.top * scale_);
  }
}

void HeadlessBackend::ReadScreen(int16_t x, int16_t y, Surface* dst) {
  if (!dst || !dst->pixels) return;
  ++screenReads_;
  ComposeScreen(&composed_);
  // Cleared first, as Blit leaves alone the parts of dst that lie off the screen.
  for (int row = 0; row < dst->height; ++row) {
    uint32_t* d = dst->Row(row);
    std::fill(d, d + dst->width, 0u);
  }
  // The negative offset brings screen pixel (x, y) to the top-left of dst.
  Blit(composed_, dst, -x, -y);
}

void HeadlessBackend::WarpPointer(int16_t x, int16_t y) {
  ptrX_ = x;
  ptrY_ = y;
  if (queue_.empty()) {  // otherwise queued moves still decide where it ends
    queuedX_ = x;
    queuedY_ = y;
  }
}

}  // namespace layer
