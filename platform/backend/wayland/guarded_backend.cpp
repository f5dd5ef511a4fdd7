#include "platform/backend/wayland/guarded_backend.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/backend/clock.h"
#include "platform/backend/guard_channel.h"
#include "platform/backend/wayland/wl_buffers.h"
#include "platform/internal/window.h"

namespace layer::wl {

GuardedBackend::GuardedBackend(int fd, GuardShared* shared, int memFd)
    : fd_(fd),
      shared_(shared),
      memFd_(memFd),
      width_(shared->width),
      height_(shared->height),
      scale_(std::clamp<int16_t>(shared->scale, 1, kMaxScale)),
      desktopW_(shared->desktopW),
      desktopH_(shared->desktopH) {
  mapped_ = GuardShared::Bytes(desktopW_, desktopH_, width_, height_);
  damage_.SetScale(scale_);
}

RECT GuardedBackend::PointerBounds() {
  if (bounds_.right <= bounds_.left || bounds_.bottom <= bounds_.top)
    return RECT{0, 0, ScreenWidth(), ScreenHeight()};
  return MakeRect(ToLogical(bounds_.left, scale_), ToLogical(bounds_.top, scale_),
                  ToLogical(bounds_.right, scale_), ToLogical(bounds_.bottom, scale_));
}

uint32_t GuardedBackend::NowMs() {
  return MonotonicMs();
}

void GuardedBackend::RemovePages(char* at, size_t bytes) {
  // Whole pages inside the range only: a page it shares with a frame stays.
  static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t a = (reinterpret_cast<uintptr_t>(at) + page - 1) & ~(page - 1);
  const uintptr_t b = (reinterpret_cast<uintptr_t>(at) + bytes) & ~(page - 1);
  if (b > a) madvise(reinterpret_cast<void*>(a), b - a, MADV_REMOVE);
}

void GuardedBackend::GuardianGone() {
  // Nothing is shown or heard without it.
  static const char kMsg[] = "fretmoor: the guardian is gone\n";
  ssize_t n = write(2, kMsg, sizeof kMsg - 1);
  (void)n;
  _exit(1);
}

void GuardedBackend::Read(int timeoutMs) {
  pollfd p{fd_, POLLIN, 0};
  const int n = poll(&p, 1, timeoutMs);
  lastReadMs_ = NowMs();
  if (n <= 0) return;
  GuardRecord r;
  int got;
  while ((got = ReadRecord(fd_, &r)) == 1) {
    switch (r.kind) {
      case GuardRecord::Kind::Input:
        // The black over the other outputs is the saver's: the pointer
        // there is over the saver's window, as it would be were the window
        // that wide.
        if (IsPointerEvent(r.ev)) r.ev.hwnd = damage_.saver();
        // The guardian's places are the output's pixels.
        r.ev.x = static_cast<int16_t>(ToLogical(r.ev.x, scale_));
        r.ev.y = static_cast<int16_t>(ToLogical(r.ev.y, scale_));
        queue_.push_back(r.ev);
        break;
      case GuardRecord::Kind::LockAnswer: lockAnswer_ = r.a; break;
      case GuardRecord::Kind::DesktopAnswer: desktopAnswered_ = true; break;
      case GuardRecord::Kind::Released:
        if (r.a >= 0 && r.a < GuardShared::kFrames) {
          frames_[r.a].free = true;
          sentSinceRelease_ = false;
        }
        break;
      case GuardRecord::Kind::Resize: Resize(r.a, r.b); break;
      case GuardRecord::Kind::Bounds: bounds_ = RECT{r.a, r.b, r.c, r.d}; break;
      case GuardRecord::Kind::TryWait:
        tryAt_ = r.length;
        tryAtGiven_ = true;
        break;
      default: break;
    }
  }
  if (got < 0) GuardianGone();
}

// The primary output changed size: the frames are drawn at the new size
// from here on, once the guardian hands them back, and windows that covered
// the old screen follow it.
void GuardedBackend::Resize(int w, int h) {
  if (w <= 0 || h <= 0) return;
  // A window in a frame keeps its pixels: they move into its own memory
  // before the frames do.
  if (inFrame_) LeaveFrame();
  const size_t bytes = GuardShared::Bytes(desktopW_, desktopH_, w, h);
  void* mem = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, memFd_, 0);
  if (mem == MAP_FAILED) {
    // The guardian keeps the screen covered and starts a saver anew.
    static const char kMsg[] = "fretmoor: no memory for the resized screen\n";
    ssize_t n = write(2, kMsg, sizeof kMsg - 1);
    (void)n;
    _exit(1);
  }
  munmap(shared_, mapped_);
  shared_ = static_cast<GuardShared*>(mem);
  mapped_ = bytes;
  width_ = static_cast<int16_t>(w);
  height_ = static_cast<int16_t>(h);
  for (FrameState& f : frames_) f = FrameState{};
  unsent_.Clear();
  unsent_.Add(MakeRect(0, 0, width_, height_));
  sentSinceRelease_ = false;
  GuardRecord m;
  m.kind = GuardRecord::Kind::Resized;
  m.a = width_;
  m.b = height_;
  if (!SendRecord(fd_, m)) GuardianGone();
  InputEvent ev;
  ev.type = InputEvent::Type::ScreenResized;
  ev.x = ScreenWidth();
  ev.y = ScreenHeight();
  queue_.push_back(ev);
}

void GuardedBackend::Flush() {
  Rects changed;
  damage_.TakeRects(&changed);
  const RECT screen = MakeRect(0, 0, width_, height_);
  for (const RECT& c : changed) {
    const RECT r = MakeRect(std::max(c.left, screen.left), std::max(c.top, screen.top),
                            std::min(c.right, screen.right), std::min(c.bottom, screen.bottom));
    unsent_.Add(r);
  }
  if (FlushInFrame() || unsent_.empty()) return;
  // Both held (one shown, one waiting to be): what changed goes out in the
  // next one that comes back.
  int i = 0;
  while (i < GuardShared::kFrames && !frames_[i].free) ++i;
  if (i == GuardShared::kFrames) return;
  FrameState& f = frames_[i];
  Rects draw;
  if (f.staleAll) {
    draw.Add(screen);
  } else {
    draw.Add(unsent_);
    draw.Add(f.stale);
  }
  for (const RECT& d : draw)
    ComposeWindows(damage_.shown(), d, Frame(i) + static_cast<size_t>(d.top) * width_ + d.left,
                   width_);
  SendFrame(i);
  f.free = false;
  f.staleAll = false;
  f.stale.Clear();
  for (int j = 0; j < GuardShared::kFrames; ++j)
    if (j != i) frames_[j].stale.Add(unsent_);
  unsent_.Clear();
}

void GuardedBackend::SendFrame(int i) {
  // Each changed piece, the last one with the frame itself.
  GuardRecord m[Rects::kMax];
  size_t n = 0;
  for (const RECT& u : unsent_) {
    m[n].kind = GuardRecord::Kind::Damage;
    m[n].length = static_cast<uint32_t>(i);
    m[n].a = u.left;
    m[n].b = u.top;
    m[n].c = u.right;
    m[n].d = u.bottom;
    ++n;
  }
  m[n - 1].kind = GuardRecord::Kind::Frame;
  if (!SendRecords(fd_, m, n)) GuardianGone();
  sentSinceRelease_ = true;
}

bool GuardedBackend::FlushInFrame() {
  if (!inFrame_) return false;
  if (unsent_.empty()) return true;
  Window* w = GetWindowObject(inFrame_);
  Surface* s = w ? w->surface.get() : nullptr;
  const auto& shown = damage_.shown();
  if (!s || s->pixels != Frame(inFrameAt_) || s->width != width_ || s->height != height_ ||
      shown.size() != 1 || !shown.count(inFrame_) || w->rect.left != 0 || w->rect.top != 0) {
    LeaveFrame();
    return false;
  }
  static_assert(GuardShared::kFrames == 2);
  const int c = inFrameAt_, o = 1 - c;
  FrameState& next = frames_[o];
  next.stale.Add(unsent_);
  SendFrame(c);
  unsent_.Clear();
  // The window draws on in the other frame, once the compositor has let go
  // of it (it does so on taking this one); input read meanwhile waits. A
  // new size asked for meanwhile takes the window out of the frames.
  while (inFrame_ && !next.free) Read(-1);
  if (!inFrame_) return true;
  const uint32_t* from = Frame(c);
  uint32_t* to = Frame(o);
  if (next.staleAll) {
    std::memcpy(to, from, static_cast<size_t>(width_) * height_ * 4);
  } else {
    for (const RECT& r : next.stale)
      for (int y = r.top; y < r.bottom; ++y)
        std::memcpy(to + static_cast<size_t>(y) * width_ + r.left,
                    from + static_cast<size_t>(y) * width_ + r.left,
                    static_cast<size_t>(r.right - r.left) * 4);
  }
  next.free = false;
  next.staleAll = false;
  next.stale.Clear();
  frames_[c].staleAll = false;
  frames_[c].stale.Clear();
  s->pixels = to;
  inFrameAt_ = o;
  return true;
}

void GuardedBackend::LeaveFrame() {
  Window* w = GetWindowObject(inFrame_);
  Surface* s = w ? w->surface.get() : nullptr;
  if (s && s->pixels == Frame(inFrameAt_)) {
    PixelVector copy(s->pixels, s->pixels + static_cast<size_t>(s->stride) * s->height);
    s->own.swap(copy);
    s->pixels = s->own.data();
  }
  // Both frames are drawn whole the next time.
  frames_[inFrameAt_].free = true;
  for (auto& f : frames_) {
    f.staleAll = true;
    f.stale.Clear();
  }
  inFrame_ = 0;
  inFrameAt_ = -1;
}

bool GuardedBackend::AllocateSurface(HWND hwnd, Surface* s, int16_t w, int16_t h) {
  if (inFrame_ || w != width_ || h != height_) return false;
  // The guardian hands the frames over as soon as it starts us.
  auto freeFrame = [this] {
    for (int i = 0; i < GuardShared::kFrames; ++i)
      if (frames_[i].free) return i;
    return -1;
  };
  const uint32_t until = NowMs() + 100;
  while (freeFrame() < 0 && static_cast<int32_t>(until - NowMs()) > 0)
    Read(static_cast<int32_t>(until - NowMs()));
  const int i = freeFrame();
  if (i < 0 || w != width_ || h != height_) return false;
  // Black, as the layer's own would be: a saver before us may have drawn here.
  uint32_t* px = Frame(i);
  std::fill(px, px + static_cast<size_t>(w) * h, 0u);
  PixelVector().swap(s->own);
  s->width = w;
  s->height = h;
  s->stride = w;
  s->pixels = px;
  frames_[i].free = false;
  frames_[i].staleAll = false;
  frames_[i].stale.Clear();
  inFrame_ = hwnd;
  inFrameAt_ = i;
  return true;
}

void GuardedBackend::WindowDestroyed(HWND h) {
  if (h == inFrame_) {
    // Its pixels go with it; the frame is free again.
    frames_[inFrameAt_].free = true;
    for (auto& f : frames_) f.staleAll = true;
    inFrame_ = 0;
    inFrameAt_ = -1;
  }
  damage_.Destroyed(h);
}

bool GuardedBackend::WaitFrameTaken(int timeoutMs) {
  Flush();
  const uint32_t until = NowMs() + static_cast<uint32_t>(timeoutMs);
  while (sentSinceRelease_) {
    const int32_t left = static_cast<int32_t>(until - NowMs());
    if (left <= 0) return false;
    Read(left);
  }
  return true;
}

bool GuardedBackend::WaitEvent(uint32_t deadline, InputEvent* ev) {
  for (;;) {
    if (!queue_.empty()) {
      *ev = queue_.front();
      queue_.pop_front();
      return true;
    }
    Flush();
    int timeout = -1;
    if (deadline != kNoDeadline) {
      const int32_t left = static_cast<int32_t>(deadline - NowMs());
      if (left <= 0) return false;
      timeout = left;
    }
    Read(timeout);
  }
}

bool GuardedBackend::PollEvent(InputEvent* ev) {
  // The layer looks for input several times a tick; the socket is looked at
  // once a millisecond at most, as the wait watches it anyway.
  if (queue_.empty()) {
    Flush();
    if (NowMs() != lastReadMs_) Read(0);
  }
  if (queue_.empty()) return false;
  *ev = queue_.front();
  queue_.pop_front();
  return true;
}

void GuardedBackend::ReadScreen(int16_t x, int16_t y, Surface* dst) {
  if (!dst || !dst->pixels) return;
  // Copied only when first wanted ("Clear" off), before the guardian covers
  // the outputs for our first frame.
  if (!desktopAsked_) {
    desktopAsked_ = true;
    GuardRecord m;
    m.kind = GuardRecord::Kind::AskDesktop;
    if (!SendRecord(fd_, m)) GuardianGone();
    while (!desktopAnswered_) Read(-1);
  }
  const int w = desktopW_, h = desktopH_;
  const bool have = shared_->haveDesktop && !desktopGone_;
  // Unlocked, no saver is started again after us: the desktop is needed for
  // this one whole copy only, and its memory goes as the copy passes it.
  const bool once = have && lockAnswer_ != 1 && x == 0 && y == 0 && dst->width == w &&
                    dst->height == h;
  const bool inv = shared_->desktopYInvert;
  const size_t rowBytes = static_cast<size_t>(w) * 4;
  constexpr int kStrip = 64;
  for (int row = 0; row < dst->height; ++row) {
    uint32_t* d = dst->Row(row);
    const int sy = y + row;
    const int x0 = std::max(0, static_cast<int>(x)), x1 = std::min(w, x + dst->width);
    if (!have || sy < 0 || sy >= h || x1 <= x0) {
      std::fill(d, d + dst->width, 0u);
      continue;
    }
    std::fill(d, d + (x0 - x), 0u);
    std::fill(d + (x1 - x), d + dst->width, 0u);
    const uint32_t* src =
        GuardShared::Desktop(shared_) + static_cast<size_t>(inv ? h - 1 - sy : sy) * w;
    for (int sx = x0; sx < x1; ++sx) {
      const uint32_t p = src[sx];
      d[sx - x] = shared_->desktopSwapRB
                      ? ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF)
                      : p & 0xFFFFFF;
    }
    if (once && ((row + 1) % kStrip == 0 || row + 1 == h)) {
      // The source rows read so far, as whole pages.
      const int done = row + 1;
      const size_t from = inv ? static_cast<size_t>(h - done) * rowBytes : 0;
      const size_t to = inv ? static_cast<size_t>(h) * rowBytes : done * rowBytes;
      RemovePages(reinterpret_cast<char*>(GuardShared::Desktop(shared_)) + from, to - from);
    }
  }
  if (once) desktopGone_ = true;
}

void GuardedBackend::SetPointerVisible(bool visible) {
  GuardRecord m;
  m.kind = GuardRecord::Kind::Pointer;
  m.a = visible ? 1 : 0;
  if (!SendRecord(fd_, m)) GuardianGone();
}

bool GuardedBackend::AskLock(const std::string& profileText) {
  GuardRecord m;
  m.kind = GuardRecord::Kind::AskLock;
  m.length = static_cast<uint32_t>(profileText.size());
  if (!SendRecord(fd_, m, profileText.data())) GuardianGone();
  lockAnswer_ = -1;
  while (lockAnswer_ < 0) Read(-1);
  return lockAnswer_ == 1;
}

uint32_t GuardedBackend::TryWaitMs() {
  Read(0);
  return guard::TryWaitLeft(tryAtGiven_, tryAt_, NowMs());
}

void GuardedBackend::TryJudged(bool right) {
  GuardRecord m;
  m.kind = GuardRecord::Kind::Judged;
  m.a = right ? 1 : 0;
  if (!SendRecord(fd_, m)) GuardianGone();
}

void GuardedBackend::TellUnlocked() {
  GuardRecord m;
  m.kind = GuardRecord::Kind::Unlocked;
  SendRecord(fd_, m);
}

}  // namespace layer::wl
