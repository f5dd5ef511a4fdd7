#include "platform/backend/wayland/wl_guardian.h"

#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>

#include "platform/backend/clock.h"
#include "platform/backend/wayland/guard_channel.h"
#include "platform/backend/wayland/guarded_backend.h"
#include "platform/backend/wayland/wl_connection.h"
#include "platform/backend/wayland/wl_cover.h"
#include "platform/backend/wayland/wl_lock.h"
#include "platform/backend/wayland/wl_outputs.h"
#include "platform/backend/wayland/wl_screencopy.h"
#include "platform/backend/wayland/wl_seat.h"
#include "platform/layer.h"

namespace layer::wl {
namespace {

// More profile text than this is not a control.ini.
constexpr uint32_t kMaxHeld = 1u << 20;
// Input held for a saver that is starting (again) after a crash; what comes
// beyond it is dropped, as a full buffer of typed-ahead keys drops keys.
constexpr size_t kMaxHeldInput = 256;
// Input waiting for a running saver whose socket is full; beyond it the
// saver has stopped reading.
constexpr size_t kMaxBehind = 1024;
// How often input waiting for such a saver is offered again.
constexpr int kBehindRetryMs = 10;
// How long anything else for it may wait for room. The compositor is not
// read meanwhile, so not long; but a saver merely slow on a loaded machine
// is not ended for it.
constexpr int kStuckMs = 1000;
// Input records sent in one message, so that they take little of the
// socket's room.
constexpr size_t kInputBatch = 64;

int Side(int v) { return std::clamp(v, 1, 32767); }

class Guardian {
 public:
  ~Guardian() {
    WipeQueue();
    for (auto& f : frames_)
      if (f.buffer) wl_buffer_destroy(f.buffer);
  }
  bool Open(const WaylandOptions& opts, std::string* error);
  int Run(const GuardedRun& run, bool lockFirst);

 private:
  int ServeChild(pid_t pid, int fd);
  bool HandleRecord(int fd, const GuardRecord& r);
  bool Forward(int fd);
  bool ToChild(int fd, const GuardRecord& r);
  void CoalesceMoves();
  void HoldInput();
  void WipeQueue();
  void OutputsChanged();
  void FollowPrimary();
  bool Remap(int w, int h);
  bool GrowFile(size_t bytes);
  void SendBounds();
  uint32_t* Frame(int i) const {
    return GuardShared::Frame(shared_, desktopW_, desktopH_, frameW_, frameH_, i);
  }
  bool MakeFrameBuffers();
  // Hands the child every frame that nothing else holds.
  bool ReleaseFrames(int fd);
  static void OnFrameReleased(void* data, wl_buffer* buffer);

  Connection conn_;
  Outputs outputs_;
  std::deque<InputEvent> queue_;  // keys among them: wiped as they go
  std::unique_ptr<Seat> seat_;
  std::unique_ptr<Cover> cover_;
  Lock lock_;
  // The shared memory and our own idea of its sizes: the header is the
  // child's to write too.
  GuardShared* shared_ = nullptr;
  size_t mapped_ = 0, fileBytes_ = 0;
  int desktopW_ = 0, desktopH_ = 0;
  int frameW_ = 0, frameH_ = 0;  // the size the frames are drawn at
  bool resizing_ = false;        // a Resize is out, its Resized not back
  int askedW_ = 0, askedH_ = 0;  // the size it asks for
  int childFd_ = -1;             // the running child's end, or -1
  pid_t childPid_ = -1;
  bool childBehind_ = false;     // its socket took no more input
  std::string held_;
  bool unlocked_ = false;
  // Wrong password tries in a row over every child, and when (MonotonicMs)
  // the next try may be judged: a child started again goes on with them.
  int wrongTries_ = 0;
  uint32_t tryAt_ = 0;
  bool SendTryWait(int fd);
  bool childShows_ = false;  // the child has sent its first frame
  bool connectionGone_ = false;  // the compositor refused the inhibitor
  int memFd_ = -1;               // the shared memory's file
  bool desktopTried_ = false;
  // The guardian's own word on the copy, which the child cannot change.
  bool haveDesktop_ = false, desktopYInvert_ = false, desktopSwapRB_ = false;
  bool clear_ = false;
  void CopyDesktop();
  void TakeLockFirst();
  void ComposeDesktop(const RECT& r, int y, uint32_t* row) const;
  // The child's frames as the compositor's buffers, and who has each: the
  // one the primary output shows, the newest not shown yet, the ones the
  // compositor still holds, and the ones the child may draw into.
  struct FrameBuffer {
    wl_buffer* buffer = nullptr;
    bool held = false;
    bool child = false;
  };
  FrameBuffer frames_[GuardShared::kFrames];
  int shown_ = -1, newest_ = -1;
};

bool Guardian::Open(const WaylandOptions& opts, std::string* error) {
  conn_.onOutputAdded = [this](uint32_t name, wl_output* o) { outputs_.Add(name, o); };
  conn_.onOutputRemoved = [this](uint32_t name) { outputs_.Remove(name); };
  clear_ = opts.clear;
  if (!conn_.Open(opts.display, error)) return false;
  const Globals& g = conn_.globals();
  if (!g.layerShell) {
    *error = "the Wayland compositor offers no layer shell to cover the screen with";
    return false;
  }
  seat_ = std::make_unique<Seat>(g.seat, g.compositor, g.shm, &queue_);
  outputs_.SetManager(g.xdgOutputs);
  for (int i = 0; i < 4 && !outputs_.AllReady(); ++i) conn_.Roundtrip();
  Output* p = outputs_.Primary();
  const int w = p && p->PixelWidth() > 0 ? Side(p->PixelWidth()) : 1024;
  const int h = p && p->PixelHeight() > 0 ? Side(p->PixelHeight()) : 768;
  // A memory file, so that the compositor can write the desktop straight
  // into it and show the frames from it; the child inherits the mapping,
  // and the file for a new size.
  desktopW_ = w;
  desktopH_ = h;
  memFd_ = memfd_create("fretmoor-frame", MFD_CLOEXEC);
  cover_ = std::make_unique<Cover>(g.compositor, g.shm, &outputs_);
  if (memFd_ < 0 || !Remap(w, h)) {
    *error = "no memory for the saver's frame";
    return false;
  }
  shared_->desktopW = static_cast<int16_t>(w);
  shared_->desktopH = static_cast<int16_t>(h);
  cover_->compose = [this](const RECT& r, uint32_t* dst, int stride) {
    const int fw = frameW_, fh = frameH_;
    const uint32_t* frame = newest_ >= 0 ? Frame(newest_) : nullptr;
    for (int y = r.top; y < r.bottom; ++y) {
      uint32_t* row = dst + static_cast<size_t>(y - r.top) * stride;
      std::fill(row, row + (r.right - r.left), 0u);
      // Until the saver's first frame, the desktop as it was ("Clear" off).
      if (!frame) ComposeDesktop(r, y, row);
      if (!frame || y < 0 || y >= fh) continue;
      const int x0 = std::max<int>(0, r.left), x1 = std::min<int>(fw, r.right);
      if (x1 > x0)
        std::memcpy(row + (x0 - r.left), frame + static_cast<size_t>(y) * fw + x0,
                    static_cast<size_t>(x1 - x0) * 4);
    }
  };
  seat_->toScreen = [this](wl_surface* s, double sx, double sy, int16_t* x, int16_t* y) {
    return cover_->ToScreen(s, sx, sy, x, y);
  };
  cover_->screenBuffer = [this](int w, int h) -> wl_buffer* {
    if (newest_ < 0 || w != frameW_ || h != frameH_) return nullptr;
    return frames_[newest_].buffer;
  };
  cover_->shownOnPrimary = [this](wl_buffer* b) {
    shown_ = -1;
    for (int i = 0; i < GuardShared::kFrames; ++i) {
      if (frames_[i].buffer != b) continue;
      shown_ = i;
      frames_[i].held = true;
    }
  };
  // Every output is covered as it comes, black until the saver draws there;
  // the saver's screen follows the primary output's size.
  outputs_.onReady = [this](Output* o) {
    cover_->OutputAdded(o);
    OutputsChanged();
  };
  outputs_.onChanged = [this](Output* o) {
    cover_->OutputChanged(o);
    OutputsChanged();
  };
  outputs_.onGone = [this](Output* o) {
    cover_->OutputGone(o);
    OutputsChanged();
  };
  conn_.Roundtrip();
  return true;
}

// Maps the shared memory with frames of w x h, growing the file as needed,
// and makes the compositor's buffers for them; false (all kept as it was)
// when there is no memory for it.
bool Guardian::Remap(int w, int h) {
  const size_t bytes = GuardShared::Bytes(desktopW_, desktopH_, w, h);
  if (!GrowFile(bytes)) return false;
  void* mem = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, memFd_, 0);
  if (mem == MAP_FAILED) return false;
  if (shared_) munmap(shared_, mapped_);
  shared_ = mapped_ ? static_cast<GuardShared*>(mem) : new (mem) GuardShared;
  mapped_ = bytes;
  frameW_ = w;
  frameH_ = h;
  // What a new child starts with.
  shared_->width = static_cast<int16_t>(w);
  shared_->height = static_cast<int16_t>(h);
  const Output* p = outputs_.Primary();
  shared_->scale = static_cast<int16_t>(std::clamp<int32_t>(p ? p->scale : 1, 1, kMaxScale));
  // The old frames go: the surface that shows one keeps it until it is
  // given the next, drawn at the new size.
  for (FrameBuffer& f : frames_) {
    if (f.buffer) wl_buffer_destroy(f.buffer);
    f = FrameBuffer{};
  }
  shown_ = newest_ = -1;
  cover_->Damage(RECT{-32768, -32768, 32767, 32767});
  return MakeFrameBuffers();
}

// The memory file holds at least bytes (a pool's size is 32-bit). It never
// shrinks: the compositor may still read a frame of an older size from it.
bool Guardian::GrowFile(size_t bytes) {
  if (bytes > static_cast<size_t>(INT32_MAX)) return false;
  if (bytes <= fileBytes_) return true;
  if (ftruncate(memFd_, static_cast<off_t>(bytes)) != 0) return false;
  fileBytes_ = bytes;
  return true;
}

void Guardian::OutputsChanged() {
  FollowPrimary();
  SendBounds();
}

// The saver's screen is the primary output at its size now. A running child
// is asked to draw at the new size, and until it says it does its frames are
// shown as they are; with none running the next one starts at that size.
void Guardian::FollowPrimary() {
  Output* p = outputs_.Primary();
  if (!p || p->PixelWidth() <= 0 || p->PixelHeight() <= 0 || resizing_) return;
  const int w = Side(p->PixelWidth()), h = Side(p->PixelHeight());
  if (w == frameW_ && h == frameH_) return;
  if (childFd_ < 0) {
    Remap(w, h);
    return;
  }
  // The child maps the file at the new size before it says so; without
  // room for it the old size stays.
  if (!GrowFile(GuardShared::Bytes(desktopW_, desktopH_, w, h))) return;
  GuardRecord m;
  m.kind = GuardRecord::Kind::Resize;
  m.a = static_cast<int16_t>(w);
  m.b = static_cast<int16_t>(h);
  askedW_ = w;
  askedH_ = h;
  resizing_ = ToChild(childFd_, m);
}

// Where the pointer can go: around every output, from the primary's 0,0.
void Guardian::SendBounds() {
  if (childFd_ < 0) return;
  RECT around{0, 0, 0, 0};
  for (Output* o : outputs_.ready()) UnionInto(&around, cover_->ScreenRectOf(o));
  if (around.right <= around.left || around.bottom <= around.top) return;
  GuardRecord m;
  m.kind = GuardRecord::Kind::Bounds;
  m.a = static_cast<int16_t>(around.left);
  m.b = static_cast<int16_t>(around.top);
  m.c = static_cast<int16_t>(around.right);
  m.d = static_cast<int16_t>(around.bottom);
  ToChild(childFd_, m);
}

bool Guardian::MakeFrameBuffers() {
  static const wl_buffer_listener kListener = {OnFrameReleased};
  const int w = frameW_, h = frameH_;
  wl_shm_pool* pool = wl_shm_create_pool(conn_.globals().shm, memFd_,
                                         static_cast<int32_t>(mapped_));
  if (!pool) return false;
  for (int i = 0; i < GuardShared::kFrames; ++i) {
    frames_[i].buffer = wl_shm_pool_create_buffer(
        pool, static_cast<int32_t>(GuardShared::FrameOffset(desktopW_, desktopH_, w, h, i)), w,
        h, w * 4, WL_SHM_FORMAT_XRGB8888);
    wl_buffer_add_listener(frames_[i].buffer, &kListener, this);
  }
  wl_shm_pool_destroy(pool);  // the buffers keep the memory
  return true;
}

void Guardian::OnFrameReleased(void* data, wl_buffer* buffer) {
  auto* g = static_cast<Guardian*>(data);
  for (auto& f : g->frames_)
    if (f.buffer == buffer) f.held = false;
}

bool Guardian::ReleaseFrames(int fd) {
  for (int i = 0; i < GuardShared::kFrames; ++i) {
    FrameBuffer& f = frames_[i];
    if (f.child || f.held || i == shown_ || i == newest_) continue;
    GuardRecord r;
    r.kind = GuardRecord::Kind::Released;
    r.a = static_cast<int16_t>(i);
    if (!ToChild(fd, r)) return false;
    f.child = true;
  }
  return true;
}

// A row of the cover from the desktop copy, put right side up and in the
// cover's channel order.
void Guardian::ComposeDesktop(const RECT& r, int y, uint32_t* row) const {
  if (!haveDesktop_ || y < 0 || y >= desktopH_) return;
  const int x0 = std::max<int>(0, r.left), x1 = std::min<int>(desktopW_, r.right);
  const int sy = desktopYInvert_ ? desktopH_ - 1 - y : y;
  const uint32_t* src = GuardShared::Desktop(shared_) + static_cast<size_t>(sy) * desktopW_;
  for (int x = x0; x < x1; ++x) {
    const uint32_t p = src[x];
    row[x - r.left] = desktopSwapRB_
                          ? ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF)
                          : p & 0xFFFFFF;
  }
}

// A protected saver's lock, before anything else: no key typed from here on
// reaches another program. Then the desktop is copied while the input is
// held ("Clear" off) and every output covered, black with "Clear" on, the
// desktop as it was with it off.
void Guardian::TakeLockFirst() {
  if (!conn_.globals().inhibitor || lock_.inhibiting()) return;
  if (!lock_.TakeInhibitor(&conn_)) {
    // A compositor that refuses it ends the connection; the saver finds it
    // cannot lock and says so.
    connectionGone_ = true;
    return;
  }
  CopyDesktop();
  cover_->StartLayers(conn_.globals().layerShell);
}

void Guardian::CopyDesktop() {
  // Once, and only while nothing of ours covers the output; never with
  // "Clear" on, where nothing reads it.
  if (clear_ || desktopTried_ || cover_->started()) return;
  desktopTried_ = true;
  Output* p = outputs_.Primary();
  const int w = desktopW_, h = desktopH_;
  bool yInvert = false, swap = false;
  if (p && CopyOutputTo(&conn_, p, memFd_, GuardShared::DesktopOffset(), w, h, &yInvert,
                        &swap)) {
    shared_->haveDesktop = haveDesktop_ = true;
    shared_->desktopYInvert = desktopYInvert_ = yInvert;
    shared_->desktopSwapRB = desktopSwapRB_ = swap;
    return;
  }
  // Another size or format: through a buffer of our own.
  Surface desktop;
  if (p && CopyOutput(&conn_, p, &desktop)) {
    shared_->haveDesktop = haveDesktop_ = true;
    for (int y = 0; y < std::min<int>(h, desktop.height); ++y)
      std::memcpy(GuardShared::Desktop(shared_) + static_cast<size_t>(y) * w, desktop.Row(y),
                  static_cast<size_t>(std::min<int>(w, desktop.width)) * 4);
  }
}

bool Guardian::HandleRecord(int fd, const GuardRecord& r) {
  switch (r.kind) {
    case GuardRecord::Kind::Damage:
      cover_->Damage(RECT{r.a, r.b, r.c, r.d});
      return true;
    case GuardRecord::Kind::Frame:
      // A frame the child does not have is not its to show.
      if (r.length >= GuardShared::kFrames || !frames_[r.length].child) return false;
      frames_[r.length].child = false;
      newest_ = static_cast<int>(r.length);
      childShows_ = true;
      // The outputs are covered from the saver's first frame on, and stay
      // covered through any restart.
      if (!cover_->started()) cover_->StartLayers(conn_.globals().layerShell);
      cover_->Damage(RECT{r.a, r.b, r.c, r.d});
      return true;
    case GuardRecord::Kind::AskDesktop: {
      if (!connectionGone_) CopyDesktop();
      GuardRecord answer;
      answer.kind = GuardRecord::Kind::DesktopAnswer;
      return ToChild(fd, answer);
    }
    case GuardRecord::Kind::Pointer:
      seat_->SetPointerVisible(r.a != 0);
      return true;
    case GuardRecord::Kind::AskLock: {
      if (r.length > kMaxHeld) return false;
      std::string text(r.length, '\0');
      for (size_t at = 0; at < text.size();) {
        const ssize_t n = recv(fd, text.data() + at, text.size() - at, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += static_cast<size_t>(n);
      }
      if (!text.empty()) held_ = std::move(text);
      bool ok = lock_.inhibiting();
      if (!ok && !connectionGone_ && conn_.globals().inhibitor) {
        ok = lock_.TakeInhibitor(&conn_);
        // A compositor that refuses it ends the connection.
        connectionGone_ = !ok;
      }
      // A held lock covers at once: the desktop is copied first, for a
      // saver that shows it ("Clear" off).
      if (ok && !cover_->started()) {
        CopyDesktop();
        cover_->StartLayers(conn_.globals().layerShell);
      }
      GuardRecord answer;
      answer.kind = GuardRecord::Kind::LockAnswer;
      answer.a = ok ? 1 : 0;
      return ToChild(fd, answer);
    }
    case GuardRecord::Kind::Unlocked:
      unlocked_ = true;
      return true;
    case GuardRecord::Kind::Judged:
      if (r.a) {
        wrongTries_ = 0;
        tryAt_ = MonotonicMs();
        return true;
      }
      if (wrongTries_ < 1000) ++wrongTries_;
      tryAt_ = MonotonicMs() + layer::WrongTryDelayMs(wrongTries_);
      std::fprintf(stderr, "fretmoor: a wrong password, %d in a row; the next try waits %u s\n",
                   wrongTries_, layer::WrongTryDelayMs(wrongTries_) / 1000);
      return SendTryWait(fd);
    case GuardRecord::Kind::Resized:
      // Only the size asked for: the frames are read at no size of the
      // child's own choosing, and a child that says otherwise is ended.
      if (!resizing_ || r.a != askedW_ || r.b != askedH_) return false;
      resizing_ = false;
      // Without memory for it the child goes, and comes again at the size.
      if (!Remap(askedW_, askedH_)) return false;
      FollowPrimary();  // it may have changed again meanwhile
      return true;
    default:
      return true;
  }
}

// A burst of pointer motion counts as its last position. Compacted in
// place, so that no copy of a key is left behind unwiped.
void Guardian::CoalesceMoves() {
  size_t kept = 0;
  for (size_t i = 0; i < queue_.size(); ++i) {
    if (i + 1 < queue_.size() && queue_[i].type == InputEvent::Type::MouseMove &&
        queue_[i + 1].type == InputEvent::Type::MouseMove)
      continue;
    if (kept != i) queue_[kept] = queue_[i];
    ++kept;
  }
  while (queue_.size() > kept) {
    explicit_bzero(&queue_.back(), sizeof queue_.back());
    queue_.pop_back();
  }
}

// Input for a saver that has not shown anything yet (one started again
// after a crash) waits for it, as typed-ahead keys wait for a program;
// beyond the bound the newest is dropped.
void Guardian::HoldInput() {
  CoalesceMoves();
  while (queue_.size() > kMaxHeldInput) {
    explicit_bzero(&queue_.back(), sizeof queue_.back());
    queue_.pop_back();
  }
}

void Guardian::WipeQueue() {
  for (InputEvent& ev : queue_) explicit_bzero(&ev, sizeof ev);
  queue_.clear();
}

// The guardian never waits for its child: it must go on reading the
// compositor, which drops a client that stops, and the inhibitor and the
// cover with it. A child whose socket is this full has stopped reading and
// could never be unlocked: it is ended, and started again like one that
// crashed, as the X11 guardian does.
bool Guardian::ToChild(int fd, const GuardRecord& r) {
  pollfd p{fd, POLLOUT, 0};
  if (poll(&p, 1, kStuckMs) != 1 || (p.revents & (POLLERR | POLLHUP)) ||
      !(p.revents & POLLOUT)) {
    if (childPid_ > 0) kill(childPid_, SIGKILL);
    return false;
  }
  return SendRecord(fd, r);
}

// False when the child is gone. Input its full socket does not take yet
// waits, up to a bound; what is left when it goes stays for the next child.
bool Guardian::Forward(int fd) {
  GuardRecord batch[kInputBatch];
  bool sent = true;
  childBehind_ = false;
  while (sent && !queue_.empty()) {
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, 0) == 1 && p.revents == POLLOUT) {
      const size_t n = std::min(queue_.size(), kInputBatch);
      for (size_t i = 0; i < n; ++i) {
        batch[i].kind = GuardRecord::Kind::Input;
        batch[i].ev = queue_[i];
      }
      sent = SendRecords(fd, batch, n);
      explicit_bzero(batch, sizeof batch);
      if (!sent) break;
      for (size_t i = 0; i < n; ++i) {
        explicit_bzero(&queue_.front(), sizeof queue_.front());
        queue_.pop_front();
      }
      continue;
    }
    CoalesceMoves();
    if (queue_.size() <= kMaxBehind && !(p.revents & (POLLERR | POLLHUP))) {
      childBehind_ = true;
      break;
    }
    if (childPid_ > 0) kill(childPid_, SIGKILL);
    sent = false;
  }
  return sent;
}

int Guardian::ServeChild(pid_t pid, int fd) {
  childShows_ = false;
  childFd_ = fd;
  childPid_ = pid;
  childBehind_ = false;
  resizing_ = false;
  SendBounds();
  for (;;) {
    // A child that can no longer be written to is gone; what it said before
    // it went (its accepted close, say) is still read.
    bool gone = false;
    // While a new size is asked for, no frame of the old one goes back.
    if (!resizing_ && !ReleaseFrames(fd)) gone = true;
    if (!childShows_) HoldInput();
    else if (!gone && !Forward(fd)) gone = true;
    bool childReady = gone;
    if (!gone && connectionGone_) {
      pollfd p{fd, POLLIN, 0};
      childReady = poll(&p, 1, -1) > 0;
    } else if (!gone) {
      cover_->Flush();
      int timeout = seat_->RepeatTimeout(MonotonicMs());
      if (childBehind_ && (timeout < 0 || timeout > kBehindRetryMs)) timeout = kBehindRetryMs;
      conn_.Wait(timeout, [this] { return childShows_ && !childBehind_ && !queue_.empty(); }, fd,
                 &childReady);
      seat_->Repeat(MonotonicMs());
    }
    if (!childReady) continue;
    GuardRecord r;
    int got;
    bool alive = true;
    while (alive && (got = ReadRecord(fd, &r)) == 1) alive = HandleRecord(fd, r);
    if (!alive || got < 0 || gone) break;
  }
  close(fd);
  childFd_ = -1;
  childPid_ = -1;
  childBehind_ = false;
  resizing_ = false;
  int st = 0;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(st)) return WEXITSTATUS(st);
  return 128 + (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
}

bool Guardian::SendTryWait(int fd) {
  GuardRecord m;
  m.kind = GuardRecord::Kind::TryWait;
  m.length = wrongTries_ > 0 ? tryAt_ : MonotonicMs();
  return ToChild(fd, m);
}

int Guardian::Run(const GuardedRun& run, bool lockFirst) {
  if (lockFirst) TakeLockFirst();
  int crashes = 0;
  for (;;) {
    // A new saver starts on the primary output as it is now.
    FollowPrimary();
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return 1;
    std::fflush(nullptr);
    const uint32_t startedAt = MonotonicMs();
    const pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
      // The child holds nothing of the guardian's: not its connection, nor
      // the keys it holds for the child.
      WipeQueue();
      close(sv[0]);
      close(wl_display_get_fd(conn_.display()));
      GuardedBackend backend(sv[1], shared_, memFd_);
      std::exit(run(&backend, held_));
    }
    close(sv[1]);
    // A new child knows nothing of the frames: it is handed those free now
    // (its window may draw into one from the start), and the others as they
    // come back. One gone at once is found out by ServeChild.
    for (auto& f : frames_) f.child = false;
    ReleaseFrames(sv[0]);
    SendTryWait(sv[0]);
    // Every saver starts from a copy of the desktop; taken here, the wait
    // for the compositor's frame passes while the child starts up.
    if (!connectionGone_) CopyDesktop();
    const int status = ServeChild(pid, sv[0]);
    // The lock ends only with the saver's own accepted close.
    if (unlocked_ || !lock_.inhibiting()) {
      WipeQueue();
      return status;
    }
    std::fprintf(stderr, "fretmoor: the saver ended (status %d) while locked; starting it again\n",
                 status);
    // A saver that keeps dying at once is started more slowly, as every
    // guardian starts them; the screen stays covered and the input held all
    // the while. One that ran a while starts the count afresh.
    crashes = MonotonicMs() - startedAt >= 10000 ? 1 : crashes + 1;
    const int pause = layer::RestartDelayMs(crashes);
    const timespec ts{pause / 1000, (pause % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
  }
}

}  // namespace

int RunGuardian(const WaylandOptions& opts, const GuardedRun& run, std::string* error) {
  Guardian g;
  if (!g.Open(opts, error)) return -1;
  return g.Run(run, opts.lockFirst);
}

}  // namespace layer::wl
