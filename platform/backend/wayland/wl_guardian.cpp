#include "platform/backend/wayland/wl_guardian.h"

#include <poll.h>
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

namespace layer::wl {
namespace {

// More profile text than this is not a control.ini.
constexpr uint32_t kMaxHeld = 1u << 20;

class Guardian {
 public:
  ~Guardian() {
    for (auto& f : frames_)
      if (f.buffer) wl_buffer_destroy(f.buffer);
  }
  bool Open(const WaylandOptions& opts, std::string* error);
  int Run(const GuardedRun& run);

 private:
  int ServeChild(pid_t pid, int fd);
  bool HandleRecord(int fd, const GuardRecord& r);
  bool MakeFrameBuffers();
  // Hands the child every frame that nothing else holds.
  bool ReleaseFrames(int fd);
  static void OnFrameReleased(void* data, wl_buffer* buffer);

  Connection conn_;
  Outputs outputs_;
  std::deque<InputEvent> queue_;
  std::unique_ptr<Seat> seat_;
  std::unique_ptr<Cover> cover_;
  Lock lock_;
  GuardShared* shared_ = nullptr;
  std::string held_;
  bool unlocked_ = false;
  bool childShows_ = false;  // the child has sent its first frame
  bool connectionGone_ = false;  // the compositor refused the inhibitor
  int memFd_ = -1;               // the shared memory's file
  bool desktopTried_ = false;
  void CopyDesktop();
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
  // The saver's screen keeps the size it starts with.
  const int w = p && p->PixelWidth() > 0 ? std::min(p->PixelWidth(), 32767) : 1024;
  const int h = p && p->PixelHeight() > 0 ? std::min(p->PixelHeight(), 32767) : 768;
  // A memory file, so that the compositor can write the desktop straight
  // into it; the child inherits the mapping.
  const int fd = memfd_create("fretmoor-frame", MFD_CLOEXEC);
  void* mem = MAP_FAILED;
  if (fd >= 0 && ftruncate(fd, static_cast<off_t>(GuardShared::Bytes(w, h))) == 0)
    mem = mmap(nullptr, GuardShared::Bytes(w, h), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (mem == MAP_FAILED) {
    if (fd >= 0) close(fd);
    *error = "no memory for the saver's frame";
    return false;
  }
  shared_ = new (mem) GuardShared;
  shared_->width = static_cast<int16_t>(w);
  shared_->height = static_cast<int16_t>(h);
  memFd_ = fd;
  cover_ = std::make_unique<Cover>(g.compositor, g.shm, &outputs_);
  if (!MakeFrameBuffers()) {
    *error = "no memory for the saver's frame";
    return false;
  }
  cover_->compose = [this](const RECT& r, uint32_t* dst, int stride) {
    const int fw = shared_->width, fh = shared_->height;
    const uint32_t* frame = newest_ >= 0 ? shared_->Frame(newest_) : nullptr;
    for (int y = r.top; y < r.bottom; ++y) {
      uint32_t* row = dst + static_cast<size_t>(y - r.top) * stride;
      std::fill(row, row + (r.right - r.left), 0u);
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
    if (newest_ < 0 || w != shared_->width || h != shared_->height) return nullptr;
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
  outputs_.onReady = [this](Output* o) { cover_->OutputAdded(o); };
  outputs_.onChanged = [this](Output* o) { cover_->OutputChanged(o); };
  outputs_.onGone = [this](Output* o) { cover_->OutputGone(o); };
  conn_.Roundtrip();
  return true;
}

bool Guardian::MakeFrameBuffers() {
  static const wl_buffer_listener kListener = {OnFrameReleased};
  const int w = shared_->width, h = shared_->height;
  wl_shm_pool* pool = wl_shm_create_pool(conn_.globals().shm, memFd_,
                                         static_cast<int32_t>(GuardShared::Bytes(w, h)));
  if (!pool) return false;
  for (int i = 0; i < GuardShared::kFrames; ++i) {
    frames_[i].buffer =
        wl_shm_pool_create_buffer(pool, static_cast<int32_t>(GuardShared::FrameOffset(w, h, i)),
                                  w, h, w * 4, WL_SHM_FORMAT_XRGB8888);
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
    if (!SendRecord(fd, r)) return false;
    f.child = true;
  }
  return true;
}

void Guardian::CopyDesktop() {
  // Once, and only while nothing of ours covers the output.
  if (desktopTried_ || cover_->started()) return;
  desktopTried_ = true;
  Output* p = outputs_.Primary();
  const int w = shared_->width, h = shared_->height;
  bool yInvert = false, swap = false;
  if (p && CopyOutputTo(&conn_, p, memFd_, GuardShared::DesktopOffset(w, h), w, h, &yInvert,
                        &swap)) {
    shared_->haveDesktop = true;
    shared_->desktopYInvert = yInvert;
    shared_->desktopSwapRB = swap;
    return;
  }
  // Another size or format: through a buffer of our own.
  Surface desktop;
  if (p && CopyOutput(&conn_, p, &desktop)) {
    shared_->haveDesktop = true;
    for (int y = 0; y < std::min<int>(h, desktop.height); ++y)
      std::memcpy(shared_->Desktop() + static_cast<size_t>(y) * w, desktop.Row(y),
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
      return SendRecord(fd, answer);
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
      return SendRecord(fd, answer);
    }
    case GuardRecord::Kind::Unlocked:
      unlocked_ = true;
      return true;
    default:
      return true;
  }
}

int Guardian::ServeChild(pid_t pid, int fd) {
  childShows_ = false;
  // A new child knows nothing of the frames: it is handed those free now,
  // and the others as they come back.
  for (auto& f : frames_) f.child = false;
  for (;;) {
    if (!ReleaseFrames(fd)) break;
    // Input before the saver shows anything (typed while a dead one was
    // started again) means nothing to it.
    if (!childShows_) queue_.clear();
    while (!queue_.empty()) {
      GuardRecord in;
      in.kind = GuardRecord::Kind::Input;
      in.ev = queue_.front();
      queue_.pop_front();
      if (!SendRecord(fd, in)) break;
    }
    bool childReady = false;
    if (connectionGone_) {
      pollfd p{fd, POLLIN, 0};
      childReady = poll(&p, 1, -1) > 0;
    } else {
      cover_->Flush();
      conn_.Wait(seat_->RepeatTimeout(MonotonicMs()), [this] { return !queue_.empty(); }, fd,
                 &childReady);
      seat_->Repeat(MonotonicMs());
    }
    if (!childReady) continue;
    GuardRecord r;
    int got;
    bool alive = true;
    while (alive && (got = ReadRecord(fd, &r)) == 1) alive = HandleRecord(fd, r);
    if (!alive || got < 0) break;
  }
  close(fd);
  int st = 0;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(st)) return WEXITSTATUS(st);
  return 128 + (WIFSIGNALED(st) ? WTERMSIG(st) : 0);
}

int Guardian::Run(const GuardedRun& run) {
  for (int restarts = 0;; ++restarts) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return 1;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
      // The child holds nothing of the guardian's: not its connection.
      close(sv[0]);
      close(memFd_);
      close(wl_display_get_fd(conn_.display()));
      GuardedBackend backend(sv[1], shared_);
      std::exit(run(&backend, held_));
    }
    close(sv[1]);
    // Every saver starts from a copy of the desktop; taken here, the wait
    // for the compositor's frame passes while the child starts up.
    if (!connectionGone_) CopyDesktop();
    const int status = ServeChild(pid, sv[0]);
    // The lock ends only with the saver's own accepted close.
    if (unlocked_ || !lock_.inhibiting()) return status;
    std::fprintf(stderr, "fretmoor: the saver ended (status %d) while locked; starting it again\n",
                 status);
    // A saver that keeps dying at once is started more slowly; the screen
    // stays covered and the input held all the while.
    const timespec pause{restarts < 20 ? 0 : 1, restarts < 20 ? 200 * 1000 * 1000 : 0};
    nanosleep(&pause, nullptr);
  }
}

}  // namespace

int RunGuardian(const WaylandOptions& opts, const GuardedRun& run, std::string* error) {
  Guardian g;
  if (!g.Open(opts, error)) return -1;
  return g.Run(run);
}

}  // namespace layer::wl
