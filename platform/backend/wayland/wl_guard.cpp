// The guardian's hold where the compositor offers no session lock. The
// compositor drops the inhibitor, and our surfaces, with the connection that
// holds them; so this connection does nothing else: the inhibitor first, so
// that no key typed from then on reaches another program, then the desktop
// copied while it is held ("Clear" off only), then a cover on every output.
// The saver draws over the cover on its own connection, in surfaces that
// take no input; a saver that dies takes only those with it.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>

#include "platform/backend/clock.h"
#include "platform/backend/wayland/wayland.h"
#include "platform/backend/wayland/wl_connection.h"
#include "platform/backend/wayland/wl_cover.h"
#include "platform/backend/wayland/wl_lock.h"
#include "platform/backend/wayland/wl_outputs.h"
#include "platform/backend/wayland/wl_screencopy.h"
#include "platform/backend/wayland/wl_seat.h"

namespace layer {
namespace {

int16_t Clamp16(int v) { return static_cast<int16_t>(std::clamp(v, 1, 32767)); }

uint32_t SwapRB(uint32_t p) { return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF); }

// The record a key or the pointer makes; false for what the saver is not
// told.
bool RecordFor(const InputEvent& e, guard::Record* r) {
  using guard::Kind;
  switch (e.type) {
    case InputEvent::Type::KeyDown: r->kind = Kind::KeyDown; break;
    case InputEvent::Type::KeyUp: r->kind = Kind::KeyUp; break;
    case InputEvent::Type::MouseMove: r->kind = Kind::Move; break;
    case InputEvent::Type::ButtonDown: r->kind = Kind::ButtonDown; break;
    case InputEvent::Type::ButtonUp: r->kind = Kind::ButtonUp; break;
    case InputEvent::Type::Wheel: r->kind = Kind::Wheel; break;
    default: return false;
  }
  r->keycode = e.vk;
  r->keysym = e.ch;
  r->button = e.button;
  r->state = static_cast<uint16_t>(e.delta);
  r->x = e.x;
  r->y = e.y;
  r->time = MonotonicMs();
  return true;
}

class GuardScreen : public WaylandGuardScreen {
 public:
  ~GuardScreen() override;
  bool Open(const std::string& display, bool inhibit, std::string* error);

  int Fd() const override { return gone_ ? -1 : wl_display_get_fd(conn_.display()); }
  void Cover(bool keepDesktop) override;
  bool Held() const override { return !gone_ && lock_.inhibiting() && cover_->started(); }
  int RetryInMs() const override { return gone_ ? -1 : seat_->RepeatTimeout(MonotonicMs()); }
  void Retry() override { seat_->Repeat(MonotonicMs()); }
  void Dispatch(std::vector<guard::Record>* input) override;
  void ShowPointer(bool shown) override {
    if (!gone_) seat_->SetPointerVisible(shown);
  }
  guard::Setup SetupFor() const override;
  int DesktopFd() const override { return desktopRead_; }
  void Beneath() override {
    if (gone_) return;
    cover_->Lower();
    wl_display_flush(conn_.display());
  }

 private:
  void CopyDesktop();
  void Compose(const RECT& r, uint32_t* dst, int stride) const;

  wl::Connection conn_;
  wl::Outputs outputs_;
  std::deque<InputEvent> queue_;  // keys among them: wiped as they go
  std::unique_ptr<wl::Seat> seat_;
  std::unique_ptr<wl::Cover> cover_;
  wl::Lock lock_;
  // The compositor refused the inhibitor and ended the connection.
  bool gone_ = false;
  // The desktop as it was ("Clear" off): rows top down, the saver's reading
  // end of it, and its size.
  uint32_t* desktop_ = nullptr;
  int desktopRead_ = -1;
  int desktopW_ = 0, desktopH_ = 0;
};

GuardScreen::~GuardScreen() {
  for (InputEvent& ev : queue_) explicit_bzero(&ev, sizeof ev);
  cover_.reset();
  seat_.reset();
  if (desktop_) munmap(desktop_, static_cast<size_t>(desktopW_) * desktopH_ * 4);
  if (desktopRead_ >= 0) close(desktopRead_);
}

bool GuardScreen::Open(const std::string& display, bool inhibit, std::string* error) {
  conn_.onOutputAdded = [this](uint32_t name, wl_output* o) { outputs_.Add(name, o); };
  conn_.onOutputRemoved = [this](uint32_t name) { outputs_.Remove(name); };
  if (!conn_.Open(display, error)) return false;
  const wl::Globals& g = conn_.globals();
  if (!g.layerShell) {
    *error = "the Wayland compositor offers no layer shell to cover the screen with";
    return false;
  }
  // The seat's listener first, which asks nothing: its devices come with
  // the next round trip, the inhibitor's.
  seat_ = std::make_unique<wl::Seat>(g.seat, g.compositor, g.shm, &queue_);
  // Before any other request, even the outputs': the input is ours from
  // here on.
  if (inhibit && g.inhibitor && !lock_.TakeInhibitor(&conn_)) {
    gone_ = true;
    return true;
  }
  outputs_.SetManager(g.xdgOutputs);
  for (int i = 0; i < 4 && !outputs_.AllReady(); ++i) conn_.Roundtrip();
  cover_ = std::make_unique<wl::Cover>(g.compositor, g.shm, &outputs_);
  cover_->compose = [this](const RECT& r, uint32_t* dst, int stride) { Compose(r, dst, stride); };
  seat_->toScreen = [this](wl_surface* s, double sx, double sy, int16_t* x, int16_t* y) {
    return cover_->ToScreen(s, sx, sy, x, y);
  };
  // Every output is covered as it comes; the saver follows them itself.
  outputs_.onReady = [this](wl::Output* o) { cover_->OutputAdded(o); };
  outputs_.onChanged = [this](wl::Output* o) { cover_->OutputChanged(o); };
  outputs_.onGone = [this](wl::Output* o) { cover_->OutputGone(o); };
  return true;
}

void GuardScreen::Cover(bool keepDesktop) {
  if (gone_) return;
  if (keepDesktop) CopyDesktop();
  // Black, as "Clear" on has it: one pixel stretched, no screen-sized buffer.
  if (!desktop_) cover_->blackOnly = conn_.globals().viewporter;
  cover_->StartLayers(conn_.globals().layerShell);
  cover_->Flush();
  wl_display_flush(conn_.display());
}

// The primary output, once, before anything of ours covers it, into a memory
// file the saver reads too.
void GuardScreen::CopyDesktop() {
  wl::Output* p = outputs_.Primary();
  if (!p || p->PixelWidth() <= 0 || p->PixelHeight() <= 0) return;
  const int w = Clamp16(p->PixelWidth()), h = Clamp16(p->PixelHeight());
  const size_t bytes = static_cast<size_t>(w) * h * 4;
  const int fd = memfd_create("fretmoor-desktop", MFD_CLOEXEC);
  if (fd < 0) return;
  bool ok = ftruncate(fd, static_cast<off_t>(bytes)) == 0;
  void* mem = ok ? mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
  if (mem == MAP_FAILED) {
    close(fd);
    return;
  }
  auto* px = static_cast<uint32_t*>(mem);
  bool yInvert = false, swap = false;
  if (wl::CopyOutputTo(&conn_, p, fd, 0, w, h, &yInvert, &swap)) {
    // Put right side up and in our channel order once, for both readers.
    if (yInvert)
      for (int y = 0; y < h / 2; ++y)
        std::swap_ranges(px + static_cast<size_t>(y) * w, px + static_cast<size_t>(y + 1) * w,
                         px + static_cast<size_t>(h - 1 - y) * w);
    for (size_t i = 0; i < bytes / 4; ++i) px[i] = swap ? SwapRB(px[i]) : px[i] & 0xFFFFFF;
  } else {
    // Another size or format: through a buffer of the copy's own.
    Surface shot;
    ok = wl::CopyOutput(&conn_, p, &shot);
    for (int y = 0; ok && y < std::min<int>(h, shot.height); ++y)
      std::memcpy(px + static_cast<size_t>(y) * w, shot.Row(y),
                  static_cast<size_t>(std::min<int>(w, shot.width)) * 4);
  }
  // The saver gets a descriptor it can only read through.
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  desktopRead_ = ok ? open(self.c_str(), O_RDONLY | O_CLOEXEC) : -1;
  close(fd);
  if (desktopRead_ < 0) {
    munmap(mem, bytes);
    return;
  }
  desktop_ = px;
  desktopW_ = w;
  desktopH_ = h;
}

// The cover: black, or the desktop as it was over the primary output.
void GuardScreen::Compose(const RECT& r, uint32_t* dst, int stride) const {
  for (int y = r.top; y < r.bottom; ++y) {
    uint32_t* row = dst + static_cast<size_t>(y - r.top) * stride;
    std::fill(row, row + (r.right - r.left), 0u);
    if (!desktop_ || y < 0 || y >= desktopH_) continue;
    const int x0 = std::max<int>(0, r.left), x1 = std::min<int>(desktopW_, r.right);
    if (x1 > x0)
      std::memcpy(row + (x0 - r.left), desktop_ + static_cast<size_t>(y) * desktopW_ + x0,
                  static_cast<size_t>(x1 - x0) * 4);
  }
}

void GuardScreen::Dispatch(std::vector<guard::Record>* input) {
  if (gone_) return;
  conn_.Wait(0, [] { return false; });
  seat_->Repeat(MonotonicMs());
  cover_->Flush();
  wl_display_flush(conn_.display());
  for (InputEvent& ev : queue_) {
    guard::Record r;
    if (RecordFor(ev, &r)) input->push_back(r);
    explicit_bzero(&r, sizeof r);
    explicit_bzero(&ev, sizeof ev);
  }
  queue_.clear();
}

guard::Setup GuardScreen::SetupFor() const {
  guard::Setup s;
  if (lock_.inhibiting() && !gone_) s.flags = guard::kKeyboardHeld;
  s.width = static_cast<int16_t>(desktopW_);
  s.height = static_cast<int16_t>(desktopH_);
  s.desktop = desktop_ ? 1 : 0;
  return s;
}

}  // namespace

std::unique_ptr<WaylandGuardScreen> WaylandGuardScreen::Open(const std::string& display,
                                                             bool inhibit, std::string* error) {
  auto s = std::make_unique<GuardScreen>();
  if (!s->Open(display, inhibit, error)) return nullptr;
  return s;
}

}  // namespace layer
