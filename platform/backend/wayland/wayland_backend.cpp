// The Wayland backend. One connection and one wait on its descriptor. In
// saver mode the layer's windows are composed, over black, into a surface
// on each output; in configure mode each top-level window is a toplevel of
// its own (wl_toplevels.cpp). Where the compositor offers no session lock,
// the saver runs under a guardian that holds the inhibitor and a cover
// (wl_guard.cpp): its surfaces go over that cover and take no input, which
// comes instead from the guardian's records.


#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/backend/guard_channel.h"
#include "platform/backend/wayland/wayland.h"
#include "platform/backend/clock.h"
#include "platform/backend/wayland/compose.h"
#include "platform/backend/wayland/wl_connection.h"
#include "platform/backend/wayland/wl_cover.h"
#include "platform/backend/wayland/wl_lock.h"
#include "platform/backend/wayland/wl_outputs.h"
#include "platform/backend/wayland/wl_screencopy.h"
#include "platform/backend/wayland/wl_seat.h"
#include "platform/backend/wayland/wl_toplevels.h"
#include "platform/backend/x11/x11_charset.h"
#include "platform/internal/window.h"
#include "platform/layer.h"

namespace layer {
namespace {

// Copies the part of src that falls in rect (screen coordinates; src's
// top-left at sx,sy) into dst, whose first pixel stands for rect's top-left.
void CopyPart(const Surface& src, int sx, int sy, const RECT& rect, uint32_t* dst, int stride) {
  const int x0 = std::max<int>(rect.left, sx), y0 = std::max<int>(rect.top, sy);
  const int x1 = std::min<int>(rect.right, sx + src.width);
  const int y1 = std::min<int>(rect.bottom, sy + src.height);
  if (x1 <= x0 || y1 <= y0 || !src.pixels) return;
  for (int y = y0; y < y1; ++y)
    std::memcpy(dst + static_cast<size_t>(y - rect.top) * stride + (x0 - rect.left),
                src.Row(y - sy) + (x0 - sx), static_cast<size_t>(x1 - x0) * 4);
}

class WaylandBackend : public Backend {
 public:
  ~WaylandBackend() override {
    // Surfaces and the seat go before the connection they live on.
    toplevels_.reset();
    cover_.reset();
    seat_.reset();
    if (desktop_.pixels && guarded_)
      munmap(desktop_.pixels, static_cast<size_t>(desktop_.stride) * desktop_.height * 4);
  }

  bool Open(const WaylandOptions& opts, std::string* error);
  // The primary output as it is, before anything of ours covers it.
  void TakeDesktop() {
    if (guarded_) return;  // the guardian copied it
    if (wl::Output* p = outputs_.Primary(); p && !desktop_.pixels) wl::CopyOutput(&conn_, p, &desktop_);
  }
  bool guarded() const { return guarded_; }
  bool WaitFrameTaken(int timeoutMs);
  bool held() const { return held_; }
  wl::Lock& lock() { return lock_; }
  wl::Connection& conn() { return conn_; }
  wl::Cover* cover() { return cover_.get(); }
  bool saver() const { return mode_ == WaylandOptions::Mode::Saver; }

  int16_t Scale() override { return scale_; }
  int16_t ScreenWidth() override { return width_; }
  int16_t ScreenHeight() override { return height_; }
  RECT PointerBounds() override;
  uint32_t NowMs() override { return MonotonicMs(); }
  bool WaitEvent(uint32_t deadline, InputEvent* ev) override;
  bool PollEvent(InputEvent* ev) override;

  void WindowCreated(HWND) override;
  void WindowShown(HWND, bool shown) override;
  void WindowMoved(HWND) override;
  void WindowDestroyed(HWND) override;
  void WindowTitleChanged(HWND) override;
  void Present(HWND, const RECT& damage) override;
  void ReadScreen(int16_t x, int16_t y, Surface* dst) override;
  uint32_t TryWaitMs() override {
    if (!guarded_) return guardian_.TryWaitMs(NowMs());
    ReadGuardian();
    return guard::TryWaitLeft(tryAtGiven_, tryAt_, NowMs());
  }
  void TryJudged(bool right) override { guardian_.Tell(guard::Kind::Judged, right ? 1 : 0); }
  bool SendAccountTry(const char* text, size_t n) override;
  // No protocol moves the pointer: the layer keeps the one the compositor
  // last reported.
  void WarpPointer(int16_t, int16_t) override {}
  bool MovesPointer() const override { return false; }
  void SetPointerVisible(bool visible) override {
    if (seat_) seat_->SetPointerVisible(visible);
    if (guarded_) guardian_.Tell(guard::Kind::Pointer, visible ? 1 : 0);
  }

 private:
  bool TakeQueued(InputEvent* ev);
  // Waits on the connection and, under a guardian, on its records too.
  void Wait(int timeoutMs);
  bool ShowsOnlyBlack() const;
  void ReadGuardian();
  void MapDesktop(const WaylandOptions& opts);
  void Flush();
  void ScreenSizeFromPrimary();

  WaylandOptions::Mode mode_ = WaylandOptions::Mode::Configure;
  guard::Link guardian_;  // a guardian that counts the wrong tries, if any
  wl::Connection conn_;
  wl::Outputs outputs_;
  std::unique_ptr<wl::Seat> seat_;
  std::unique_ptr<wl::Cover> cover_;
  std::unique_ptr<wl::Toplevels> toplevels_;
  wl::Lock lock_;
  std::deque<InputEvent> queue_;
  // The primary output in logical pixels, each scale_ x scale_ of its own:
  // the output's scale, taken when the backend opens.
  int16_t width_ = 1024, height_ = 768;
  int16_t scale_ = 1;
  Surface desktop_;  // the primary output before we covered it, or empty
  wl::ScreenDamage damage_;     // saver mode: the windows and what changed
  bool moving_ = false;         // the compositor moves a toplevel
  uint32_t lastReadMs_ = 0;     // when the socket was last looked at
  bool opened_ = false;         // the layer knows the screen's size
  // Under a guardian that holds the input: its channel and what it said.
  bool guarded_ = false;
  bool held_ = false;  // it holds the inhibitor
  int guardFd_ = -1;
  guard::RecordReader guardReader_;
  uint32_t tryAt_ = 0;
  bool tryAtGiven_ = false;
  uint16_t tryNumber_ = 0;  // of the last try of the account's password
};

bool WaylandBackend::Open(const WaylandOptions& opts, std::string* error) {
  mode_ = opts.mode;
  guardian_ = guard::Link(opts.guardianFd);
  guarded_ = opts.guarded && opts.guardianFd >= 0 && saver();
  guardFd_ = guarded_ ? opts.guardianFd : -1;
  held_ = guarded_ && opts.held;
  conn_.onOutputAdded = [this](uint32_t name, wl_output* o) { outputs_.Add(name, o); };
  conn_.onOutputRemoved = [this](uint32_t name) { outputs_.Remove(name); };
  if (!conn_.Open(opts.display, error)) return false;
  const wl::Globals& g = conn_.globals();
  if (!saver() && !g.wmBase) {
    *error = "the Wayland compositor offers no xdg-shell for windows";
    return false;
  }
  // Before the next round trip, which brings the seat's devices. Under a
  // guardian the seat is its: our surfaces take no input.
  if (!guarded_) seat_ = std::make_unique<wl::Seat>(g.seat, g.compositor, g.shm, &queue_);
  outputs_.SetManager(g.xdgOutputs);
  for (int i = 0; i < 4 && !outputs_.AllReady(); ++i) conn_.Roundtrip();
  if (const wl::Output* p = outputs_.Primary())
    scale_ = static_cast<int16_t>(std::clamp<int32_t>(p->scale, 1, kMaxScale));
  damage_.SetScale(scale_);
  ScreenSizeFromPrimary();
  if (saver()) {
    cover_ = std::make_unique<wl::Cover>(g.compositor, g.shm, &outputs_);
    cover_->compose = [this](const RECT& r, uint32_t* dst, int stride) {
      wl::ComposeWindows(damage_.shown(), r, dst, stride);
    };
    if (guarded_) {
      // Over the guardian's cover, which keeps the keys and the pointer.
      cover_->passive = true;
      cover_->onShown = [this] { guardian_.Tell(guard::Kind::Shown); };
      cover_->sameAsBeneath = [this] { return ShowsOnlyBlack(); };
      MapDesktop(opts);
    } else {
      seat_->toScreen = [this](wl_surface* s, double sx, double sy, int16_t* x, int16_t* y) {
        if (!cover_->ToScreen(s, sx, sy, x, y)) return false;
        *x = static_cast<int16_t>(ToLogical(*x, scale_));
        *y = static_cast<int16_t>(ToLogical(*y, scale_));
        return true;
      };
    }
  } else {
    toplevels_ = std::make_unique<wl::Toplevels>(&conn_, seat_.get(), &queue_, scale_);
    seat_->SetPointerVisible(true);
    seat_->toScreen = [this](wl_surface* s, double sx, double sy, int16_t* x, int16_t* y) {
      return toplevels_->ToScreen(s, sx, sy, x, y);
    };
  }
  outputs_.onReady = [this](wl::Output* o) {
    ScreenSizeFromPrimary();
    if (cover_) cover_->OutputAdded(o);
  };
  outputs_.onChanged = [this](wl::Output* o) {
    ScreenSizeFromPrimary();
    if (cover_) cover_->OutputChanged(o);
  };
  outputs_.onGone = [this](wl::Output* o) {
    if (cover_) cover_->OutputGone(o);
  };
  conn_.Roundtrip();  // the keymap, when the seat has a keyboard
  opened_ = true;
  return true;
}

// The guardian's copy of the desktop, read where it lies.
void WaylandBackend::MapDesktop(const WaylandOptions& opts) {
  if (opts.desktopFd < 0 || opts.desktopW <= 0 || opts.desktopH <= 0) return;
  const size_t bytes = static_cast<size_t>(opts.desktopW) * opts.desktopH * 4;
  void* mem = mmap(nullptr, bytes, PROT_READ, MAP_SHARED, opts.desktopFd, 0);
  close(opts.desktopFd);
  if (mem == MAP_FAILED) return;
  desktop_.width = static_cast<int16_t>(opts.desktopW);
  desktop_.height = static_cast<int16_t>(opts.desktopH);
  desktop_.stride = opts.desktopW;
  desktop_.pixels = static_cast<uint32_t*>(mem);
}

void WaylandBackend::ScreenSizeFromPrimary() {
  const wl::Output* p = outputs_.Primary();
  if (!p || p->PixelWidth() <= 0 || p->PixelHeight() <= 0) return;
  const auto w = static_cast<int16_t>(std::min(p->PixelWidth() / scale_, 32767));
  const auto h = static_cast<int16_t>(std::min(p->PixelHeight() / scale_, 32767));
  if (w == width_ && h == height_) return;
  width_ = w;
  height_ = h;
  // Windows that covered the old screen follow it to the new size.
  if (opened_ && saver()) {
    InputEvent ev;
    ev.type = InputEvent::Type::ScreenResized;
    ev.x = w;
    ev.y = h;
    queue_.push_back(ev);
  }
}

// --- Waiting ---------------------------------------------------------------

// In saver mode the pointer goes over every output, the others beside the
// screen: around them all, from the primary's 0,0.
RECT WaylandBackend::PointerBounds() {
  RECT around{0, 0, 0, 0};
  if (cover_)
    for (wl::Output* o : outputs_.ready()) wl::UnionInto(&around, cover_->ScreenRectOf(o));
  if (around.right <= around.left || around.bottom <= around.top)
    return RECT{0, 0, width_, height_};
  return wl::MakeRect(ToLogical(around.left, scale_), ToLogical(around.top, scale_),
                      ToLogical(around.right, scale_), ToLogical(around.bottom, scale_));
}

void WaylandBackend::Wait(int timeoutMs) {
  bool fromGuardian = false;
  conn_.Wait(timeoutMs, [this] { return !queue_.empty(); }, guardFd_, &fromGuardian);
  if (fromGuardian) ReadGuardian();
}

// The guardian's records, as the seat's own events would be: its places are
// the outputs' pixels, ours logical ones.
void WaylandBackend::ReadGuardian() {
  if (!guarded_) return;
  std::vector<guard::Record> records;
  // Without its guardian the saver has no screen to lock.
  if (!guardReader_.Read(guardFd_, &records)) _exit(1);
  using guard::Kind;
  for (guard::Record& r : records) {
    InputEvent ev;
    ev.x = static_cast<int16_t>(ToLogical(r.x, scale_));
    ev.y = static_cast<int16_t>(ToLogical(r.y, scale_));
    switch (r.kind) {
      case Kind::KeyDown:
      case Kind::KeyUp:
        ev.type = r.kind == Kind::KeyDown ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp;
        ev.vk = static_cast<uint16_t>(r.keycode);
        ev.ch = static_cast<uint16_t>(r.keysym);
        break;
      case Kind::Move: ev.type = InputEvent::Type::MouseMove; break;
      case Kind::ButtonDown:
      case Kind::ButtonUp:
        ev.type = r.kind == Kind::ButtonDown ? InputEvent::Type::ButtonDown
                                             : InputEvent::Type::ButtonUp;
        ev.button = r.button;
        break;
      case Kind::Wheel:
        ev.type = InputEvent::Type::Wheel;
        ev.delta = static_cast<int16_t>(r.state);
        break;
      case Kind::TryWait:
        tryAt_ = r.time;
        tryAtGiven_ = true;
        explicit_bzero(&r, sizeof r);
        continue;
      case Kind::AccountVerdict:
        // A verdict on an earlier try, come late, is not this one's.
        if (r.state != tryNumber_) continue;
        ev.type = InputEvent::Type::AccountVerdict;
        ev.x = r.x == 1 ? 1 : 0;
        break;
      default:
        explicit_bzero(&r, sizeof r);
        continue;
    }
    queue_.push_back(ev);
    // The records carry the keys of the password.
    explicit_bzero(&ev, sizeof ev);
    explicit_bzero(&r, sizeof r);
  }
}

// The guardian judges the account's password; only a guarded saver has one.
bool WaylandBackend::SendAccountTry(const char* text, size_t n) {
  if (!guarded_) return false;
  std::string utf8 = x11::Utf8FromAnsi(std::string_view(text, n));
  const bool sent = guard::SendTry(guardFd_, utf8.data(), utf8.size(), ++tryNumber_);
  explicit_bzero(utf8.data(), utf8.size());
  return sent;
}

bool WaylandBackend::TakeQueued(InputEvent* ev) {
  while (!queue_.empty()) {
    *ev = queue_.front();
    queue_.pop_front();
    // The black over the other outputs is the saver's: the pointer there is
    // over the saver's window, as it would be were the window that wide.
    if (cover_ && wl::IsPointerEvent(*ev)) ev->hwnd = damage_.saver();
    // A press on a caption starts the compositor's move, and its release
    // ends it: the layer sees neither.
    if (toplevels_ && toplevels_->TakeCaptionPress(*ev)) {
      moving_ = true;
      continue;
    }
    if (moving_ && ev->type == InputEvent::Type::ButtonUp && ev->button == 0) {
      moving_ = false;
      continue;
    }
    return true;
  }
  return false;
}

void WaylandBackend::Flush() {
  if (cover_) {
    wl::Rects changed;
    damage_.TakeRects(&changed);
    for (const RECT& c : changed) cover_->Damage(c);
  }
  if (cover_) cover_->Flush();
  if (toplevels_) toplevels_->Flush();
  if (lock_.lostLock()) {
    // The compositor ended the lock it granted: what shows now is its own
    // business, and a saver that says it locks would lie.
    std::fputs("fretmoor: the compositor ended the session lock\n", stderr);
    _exit(4);
  }
}

bool WaylandBackend::WaitEvent(uint32_t deadline, InputEvent* ev) {
  for (;;) {
    const uint32_t now = MonotonicMs();
    if (seat_) seat_->Repeat(now);
    if (TakeQueued(ev)) return true;
    Flush();
    int timeout = -1;
    if (deadline != kNoDeadline) {
      const int32_t left = static_cast<int32_t>(deadline - now);
      if (left <= 0) return false;
      timeout = left;
    }
    const int repeat = seat_ ? seat_->RepeatTimeout(now) : -1;
    if (repeat >= 0 && (timeout < 0 || repeat < timeout)) timeout = repeat;
    Wait(timeout);
    lastReadMs_ = MonotonicMs();
  }
}

bool WaylandBackend::PollEvent(InputEvent* ev) {
  if (TakeQueued(ev)) return true;
  Flush();
  // The layer looks for input several times a tick; the socket is looked at
  // once a millisecond at most, as the wait watches it anyway.
  const uint32_t now = MonotonicMs();
  if (now != lastReadMs_) {
    lastReadMs_ = now;
    Wait(0);
  }
  return TakeQueued(ev);
}

bool WaylandBackend::WaitFrameTaken(int timeoutMs) {
  if (!cover_) return false;
  Flush();
  const uint32_t until = MonotonicMs() + static_cast<uint32_t>(timeoutMs);
  while (!cover_->Taken()) {
    const int32_t left = static_cast<int32_t>(until - MonotonicMs());
    if (left <= 0) return false;
    Wait(left);
  }
  return true;
}

// --- Windows ---------------------------------------------------------------

void WaylandBackend::WindowCreated(HWND hwnd) {
  if (toplevels_) toplevels_->Created(hwnd);
}

// Nothing shown but black pixels the guardian's black cover shows already.
bool WaylandBackend::ShowsOnlyBlack() const {
  if (desktop_.pixels) return false;
  for (const auto& [hwnd, rect] : damage_.shown()) {
    const Window* w = GetWindowObject(hwnd);
    if (!w || !w->surface || !w->surface->shownBlack) return false;
  }
  return true;
}

void WaylandBackend::WindowShown(HWND hwnd, bool shown) {
  if (toplevels_) return toplevels_->Shown(hwnd, shown);
  damage_.Shown(hwnd, shown);
  // The outputs are covered from the first window the saver shows, where
  // the layer shell can; elsewhere only a session lock covers them.
  if (shown && !damage_.shown().empty() && !cover_->started() && conn_.globals().layerShell)
    cover_->StartLayers(conn_.globals().layerShell);
}

void WaylandBackend::WindowMoved(HWND hwnd) {
  if (toplevels_) return toplevels_->Moved(hwnd);
  damage_.Moved(hwnd);
}

void WaylandBackend::WindowDestroyed(HWND hwnd) {
  if (toplevels_) return toplevels_->Destroyed(hwnd);
  damage_.Destroyed(hwnd);
}

void WaylandBackend::WindowTitleChanged(HWND hwnd) {
  if (toplevels_) toplevels_->TitleChanged(hwnd);
}

void WaylandBackend::Present(HWND hwnd, const RECT& d) {
  if (toplevels_) return toplevels_->Present(hwnd, d);
  damage_.Present(hwnd, d);
}

void WaylandBackend::ReadScreen(int16_t x, int16_t y, Surface* dst) {
  if (!dst || !dst->pixels) return;
  for (int row = 0; row < dst->height; ++row)
    std::fill(dst->Row(row), dst->Row(row) + dst->width, 0u);
  // Only the desktop as it was: our own covering never shows in the copy.
  if (!desktop_.pixels) return;
  const RECT want = wl::MakeRect(x, y, x + dst->width, y + dst->height);
  CopyPart(desktop_, 0, 0, want, dst->pixels, dst->stride);
}

}  // namespace

bool WaylandDisplayAnswers(const std::string& display) {
  if (display.empty()) {
    const char* env = getenv("WAYLAND_DISPLAY");
    if (!env || !*env) return false;
  }
  wl_display* d = wl_display_connect(display.empty() ? nullptr : display.c_str());
  if (!d) return false;
  // Connecting is not enough: a compositor that has gone leaves its socket.
  const bool ok = wl_display_roundtrip(d) >= 0;
  wl_display_disconnect(d);
  return ok;
}

WaylandOffers WaylandOffered(const std::string& display) {
  wl::Connection conn;
  std::string error;
  WaylandOffers o;
  if (!conn.Open(display, &error)) return o;
  o.sessionLock = conn.globals().sessionLock != nullptr;
  o.layerShell = conn.globals().layerShell != nullptr;
  return o;
}

std::unique_ptr<Backend> CreateWaylandBackend(const WaylandOptions& opts, std::string* error) {
  auto b = std::make_unique<WaylandBackend>();
  if (!b->Open(opts, error)) return nullptr;
  return b;
}

bool WaylandWaitFrameTaken(Backend* backend, int timeoutMs) {
  auto* b = dynamic_cast<WaylandBackend*>(backend);
  return b && b->WaitFrameTaken(timeoutMs);
}

void WaylandTakeDesktop(Backend* backend) {
  auto* b = dynamic_cast<WaylandBackend*>(backend);
  if (b && b->saver()) b->TakeDesktop();
}

WaylandLock WaylandTakeLock(Backend* backend) {
  auto* b = dynamic_cast<WaylandBackend*>(backend);
  if (!b || !b->saver()) return WaylandLock::None;
  // The guardian took the inhibitor before it started us, or could not.
  if (b->guarded()) return b->held() ? WaylandLock::InputInhibitor : WaylandLock::None;
  if (b->lock().TakeSessionLock(&b->conn(), b->cover())) return WaylandLock::SessionLock;
  // Input held for our surfaces alone, which then cover every output: with
  // nothing to cover them it would hold the input for no one.
  if (!b->conn().globals().layerShell || !b->lock().TakeInhibitor(&b->conn()))
    return WaylandLock::None;
  if (!b->cover()->started()) b->cover()->StartLayers(b->conn().globals().layerShell);
  return WaylandLock::InputInhibitor;
}

bool WaylandCovers(Backend* backend) {
  auto* b = dynamic_cast<WaylandBackend*>(backend);
  return b && b->conn().globals().layerShell;
}

void WaylandUnlock(Backend* backend) {
  if (auto* b = dynamic_cast<WaylandBackend*>(backend)) b->lock().Unlock(&b->conn());
}

}  // namespace layer
