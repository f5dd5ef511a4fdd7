// The Wayland backend. One connection and one wait on its descriptor. In
// saver mode the layer's windows are composed, over black, into a surface
// on each output; in configure mode each top-level window is a toplevel of
// its own (wl_toplevels.cpp). Where the compositor offers no session lock,
// the saver runs instead under a guardian (wl_guardian.cpp) on the guarded
// backend (guarded_backend.cpp), and this file only starts it.


#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/backend/guard_channel.h"
#include "platform/backend/wayland/wayland.h"
#include "platform/backend/clock.h"
#include "platform/backend/wayland/compose.h"
#include "platform/backend/wayland/guarded_backend.h"
#include "platform/backend/wayland/wl_guardian.h"
#include "platform/backend/wayland/wl_connection.h"
#include "platform/backend/wayland/wl_cover.h"
#include "platform/backend/wayland/wl_lock.h"
#include "platform/backend/wayland/wl_outputs.h"
#include "platform/backend/wayland/wl_screencopy.h"
#include "platform/backend/wayland/wl_seat.h"
#include "platform/backend/wayland/wl_toplevels.h"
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
  }

  bool Open(const WaylandOptions& opts, std::string* error);
  // The primary output as it is, before anything of ours covers it.
  void TakeDesktop() {
    if (wl::Output* p = outputs_.Primary(); p && !desktop_.pixels) wl::CopyOutput(&conn_, p, &desktop_);
  }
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
  uint32_t TryWaitMs() override { return guardian_.TryWaitMs(NowMs()); }
  void TryJudged(bool right) override { guardian_.Tell(guard::Kind::Judged, right ? 1 : 0); }
  // No protocol moves the pointer: the layer keeps the one the compositor
  // last reported.
  void WarpPointer(int16_t, int16_t) override {}
  bool MovesPointer() const override { return false; }
  void SetPointerVisible(bool visible) override {
    if (seat_) seat_->SetPointerVisible(visible);
  }

 private:
  bool TakeQueued(InputEvent* ev);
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
};

bool WaylandBackend::Open(const WaylandOptions& opts, std::string* error) {
  mode_ = opts.mode;
  guardian_ = guard::Link(opts.guardianFd);
  conn_.onOutputAdded = [this](uint32_t name, wl_output* o) { outputs_.Add(name, o); };
  conn_.onOutputRemoved = [this](uint32_t name) { outputs_.Remove(name); };
  if (!conn_.Open(opts.display, error)) return false;
  const wl::Globals& g = conn_.globals();
  if (!saver() && !g.wmBase) {
    *error = "the Wayland compositor offers no xdg-shell for windows";
    return false;
  }
  // Before the next round trip, which brings the seat's devices.
  seat_ = std::make_unique<wl::Seat>(g.seat, g.compositor, g.shm, &queue_);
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
    seat_->toScreen = [this](wl_surface* s, double sx, double sy, int16_t* x, int16_t* y) {
      if (!cover_->ToScreen(s, sx, sy, x, y)) return false;
      *x = static_cast<int16_t>(ToLogical(*x, scale_));
      *y = static_cast<int16_t>(ToLogical(*y, scale_));
      return true;
    };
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
  RECT changed;
  if (cover_ && damage_.Take(&changed)) cover_->Damage(changed);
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
    seat_->Repeat(now);
    if (TakeQueued(ev)) return true;
    Flush();
    int timeout = -1;
    if (deadline != kNoDeadline) {
      const int32_t left = static_cast<int32_t>(deadline - now);
      if (left <= 0) return false;
      timeout = left;
    }
    const int repeat = seat_->RepeatTimeout(now);
    if (repeat >= 0 && (timeout < 0 || repeat < timeout)) timeout = repeat;
    conn_.Wait(timeout, [this] { return !queue_.empty(); });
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
    conn_.Wait(0, [this] { return !queue_.empty(); });
  }
  return TakeQueued(ev);
}

// --- Windows ---------------------------------------------------------------

void WaylandBackend::WindowCreated(HWND hwnd) {
  if (toplevels_) toplevels_->Created(hwnd);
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

int RunWaylandGuarded(const WaylandOptions& opts, const WaylandGuardedRun& run,
                      std::string* error) {
  return wl::RunGuardian(opts, run, error);
}

void WaylandTakeDesktop(Backend* backend) {
  auto* b = dynamic_cast<WaylandBackend*>(backend);
  if (b && b->saver()) b->TakeDesktop();
}

WaylandLock WaylandTakeLock(Backend* backend) {
  if (auto* g = dynamic_cast<wl::GuardedBackend*>(backend)) {
    // The guardian keeps the text for a saver it may have to start again.
    std::string text;
    HeldProfileText("control.ini", &text);
    return g->AskLock(text) ? WaylandLock::InputInhibitor : WaylandLock::None;
  }
  auto* b = dynamic_cast<WaylandBackend*>(backend);
  if (!b || !b->saver()) return WaylandLock::None;
  if (b->lock().TakeSessionLock(&b->conn(), b->cover())) return WaylandLock::SessionLock;
  // Input held for our surfaces alone, which then cover every output: with
  // nothing to cover them it would hold the input for no one.
  if (!b->conn().globals().layerShell || !b->lock().TakeInhibitor(&b->conn()))
    return WaylandLock::None;
  if (!b->cover()->started()) b->cover()->StartLayers(b->conn().globals().layerShell);
  return WaylandLock::InputInhibitor;
}

bool WaylandCovers(Backend* backend) {
  if (dynamic_cast<wl::GuardedBackend*>(backend)) return true;
  auto* b = dynamic_cast<WaylandBackend*>(backend);
  return b && b->conn().globals().layerShell;
}

void WaylandUnlock(Backend* backend) {
  if (auto* g = dynamic_cast<wl::GuardedBackend*>(backend)) g->TellUnlocked();
  if (auto* b = dynamic_cast<WaylandBackend*>(backend)) b->lock().Unlock(&b->conn());
}

}  // namespace layer
