// wl_probe [--desktop-shows] [--phrase] -- CMD...:
// shows a desktop of the
// probe's own (a teal surface on the background layer of the first output
// of $WAYLAND_DISPLAY), starts CMD and prints four figures in milliseconds:
// covered (no pixel of the desktop's colour in a grid of reads of the
// output), grabbed (the input inhibitor is held: the compositor refuses
// one to a second client), the first phrase (the first white pixel that
// was not there before; -1 unless --phrase), all from the start, and the
// read-back: how long one copy of the whole output took before it. With
// --desktop-shows the locker shows the desktop on purpose ("Clear" off), so
// covered is when it is grabbed. Then ends CMD and everything it started.
// Ends, and says so, when CMD ends first.
//
// The output is watched through wlr-screencopy's copy_with_damage: each
// capture waits until the output changes and says which rectangles did, so
// the compositor is left idle in between. The inhibitor is looked at from a
// thread on a connection of its own: a request for one and its destroy go
// out together, so a refusal (a protocol error that ends that connection)
// means someone else holds it, and an inhibitor that was granted is let go
// within the same dispatch, before any other client is heard.
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

#include <atomic>
#include <cstdarg>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "wlr-input-inhibitor-unstable-v1-client.h"
#include "wlr-layer-shell-unstable-v1-client.h"
#include "bench/probe.h"
#include "bench/wl_layer.h"
#include "wlr-screencopy-unstable-v1-client.h"

namespace {

using bench::DispatchWithin;
using bench::Ended;
using bench::EndAll;
using bench::kDesktop;
using bench::kGiveUpMs;
using bench::kGridCols;
using bench::kGridRows;
using bench::NowMs;

using bench::Connect;
using bench::Globals;

// The desktop: a teal surface under everything on the first output.
bool ShowDesktop(wl_display* d, const Globals& g) {
  bench::WholeOutputLayer desk;
  bench::ShmPixels px;
  if (!bench::ShowWholeOutputLayer(d, g.compositor, g.layers, g.output,
                                   ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND, false, "desktop", &desk) ||
      !bench::MakeShmBuffer(g.shm, static_cast<int>(desk.w), static_cast<int>(desk.h), kDesktop, &px))
    return false;
  wl_surface_attach(desk.surface, px.buffer, 0, 0);
  wl_surface_damage(desk.surface, 0, 0, static_cast<int32_t>(desk.w), static_cast<int32_t>(desk.h));
  wl_surface_commit(desk.surface);
  return wl_display_roundtrip(d) >= 0;
}

struct Frame {
  wl_shm* shm = nullptr;
  zwlr_screencopy_frame_v1* frame = nullptr;
  bool first = true;
  int w = 0, h = 0, stride = 0;
  wl_buffer* buffer = nullptr;
  const uint8_t* pixels = nullptr;
  struct Rect { uint32_t x, y, w, h; };
  std::vector<Rect> damage;
  bool ready = false, failed = false;

  uint32_t At(int x, int y) const {
    uint32_t p;
    std::memcpy(&p, pixels + static_cast<size_t>(y) * stride + x * 4, 4);
    return p & 0xFFFFFF;
  }
};

void OnBuffer(void* d, zwlr_screencopy_frame_v1*, uint32_t format, uint32_t w, uint32_t h,
              uint32_t stride) {
  auto* f = static_cast<Frame*>(d);
  if (f->buffer) return;
  f->w = static_cast<int>(w);
  f->h = static_cast<int>(h);
  f->stride = static_cast<int>(stride);
  const size_t bytes = static_cast<size_t>(stride) * h;
  int fd = memfd_create("probe", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) return;
  f->pixels = static_cast<const uint8_t*>(mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, 0));
  wl_shm_pool* pool = wl_shm_create_pool(f->shm, fd, static_cast<int32_t>(bytes));
  f->buffer = wl_shm_pool_create_buffer(pool, 0, f->w, f->h, f->stride, format);
  wl_shm_pool_destroy(pool);
  close(fd);
}
void OnFlags(void*, zwlr_screencopy_frame_v1*, uint32_t) {}
void OnReady(void* d, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {
  static_cast<Frame*>(d)->ready = true;
}
void OnFailed(void* d, zwlr_screencopy_frame_v1*) { static_cast<Frame*>(d)->failed = true; }
void OnDamage(void* d, zwlr_screencopy_frame_v1*, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  static_cast<Frame*>(d)->damage.push_back({x, y, w, h});
}
void OnDmabuf(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {}
void OnBufferDone(void* d, zwlr_screencopy_frame_v1* fr) {
  auto* f = static_cast<Frame*>(d);
  if (!f->buffer) {
    f->failed = true;
    return;
  }
  // The first copy shows the output as it is; each later one waits for a
  // change.
  if (f->first) zwlr_screencopy_frame_v1_copy(fr, f->buffer);
  else zwlr_screencopy_frame_v1_copy_with_damage(fr, f->buffer);
}

// Whether a grid of points shows the desktop anywhere.
bool DesktopShows(const Frame& f) {
  for (int r = 0; r < kGridRows; ++r)
    for (int c = 0; c < kGridCols; ++c)
      if (f.At(f.w * (2 * c + 1) / (2 * kGridCols), f.h * (2 * r + 1) / (2 * kGridRows)) ==
          kDesktop)
        return true;
  return false;
}

// A phrase of the default colour: a white pixel (each of the three colour
// bytes, whichever their order, near full) that was not there before. An
// edge's blend, or the pointer's over a changed background, is not one.
bool Lit(const Frame& f, const std::vector<uint8_t>& before, const Frame::Rect& r) {
  for (uint32_t y = r.y; y < r.y + r.h && y < static_cast<uint32_t>(f.h); ++y) {
    const size_t at = static_cast<size_t>(y) * f.stride;
    for (uint32_t x = r.x; x < r.x + r.w && x < static_cast<uint32_t>(f.w); ++x) {
      const uint8_t* p = f.pixels + at + x * 4;
      if (bench::White(p[0], p[1], p[2]) && std::memcmp(p, before.data() + at + x * 4, 4) != 0)
        return true;
    }
  }
  return false;
}

// Asks for the inhibitor over and over on a connection of its own until the
// compositor refuses it; the time of that, from start, in *held.
void WatchInhibitor(double start, const std::atomic<bool>* stop, std::atomic<double>* held) {
  Globals g;
  wl_display* d = Connect(&g);
  if (!d || !g.inhibit) return;
  const timespec step{0, 500 * 1000};
  while (!stop->load()) {
    zwlr_input_inhibitor_v1* i = zwlr_input_inhibit_manager_v1_get_inhibitor(g.inhibit);
    zwlr_input_inhibitor_v1_destroy(i);
    if (wl_display_roundtrip(d) < 0) {
      if (wl_display_get_error(d) == EPROTO) held->store(NowMs() - start);
      break;
    }
    nanosleep(&step, nullptr);
  }
  wl_display_disconnect(d);
}

// The refusals the inhibitor watch is waiting for are protocol errors,
// which the library would print.
void Quiet(const char*, va_list) {}

}  // namespace

int main(int argc, char** argv) {
  wl_log_set_handler_client(Quiet);
  bench::StartOptions o;
  if (!bench::ParseStart(argc, argv, 1, &o)) {
    std::fprintf(stderr, "usage: wl_probe [--desktop-shows] [--phrase] -- CMD...\n");
    return 2;
  }
  const bool desktopShows = o.desktopShows, phrase = o.phrase;
  char** cmd = o.cmd;
  Globals g;
  wl_display* d = Connect(&g);
  if (!d || !g.compositor || !g.shm || !g.output || !g.copy || !g.layers || !g.inhibit) {
    std::fprintf(stderr, "wl_probe: no screencopy, layer shell or input inhibitor\n");
    return 1;
  }
  if (!ShowDesktop(d, g)) return 1;
  static const zwlr_screencopy_frame_v1_listener kFrame = {
      OnBuffer, OnFlags, OnReady, OnFailed, OnDamage, OnDmabuf, OnBufferDone};
  Frame f;
  f.shm = g.shm;
  // One picture: the output as it is, or (after the first) as it is once
  // something on it changes. False when the compositor gave none, or
  // (*ended its status) when the command ended meanwhile.
  pid_t pid = 0;
  int ended = -1;
  double t0 = 0;
  auto capture = [&] {
    f.frame = zwlr_screencopy_manager_v1_capture_output(g.copy, 0, g.output);
    zwlr_screencopy_frame_v1_add_listener(f.frame, &kFrame, &f);
    f.ready = f.failed = false;
    f.damage.clear();
    while (!f.ready && !f.failed) {
      if (!DispatchWithin(d, 20)) f.failed = true;
      if (pid && (ended = Ended(pid)) >= 0) break;
      if (pid && NowMs() - t0 > kGiveUpMs) break;
    }
    zwlr_screencopy_frame_v1_destroy(f.frame);
    f.first = false;
    return f.ready;
  };
  // The desktop as it was, taken before the start so that the
  // compositor's work for it does not fall inside the time measured; until
  // it shows teal, the desktop has not reached the screen.
  double readBack = 0;
  for (int i = 0; i < 50; ++i) {
    f.first = true;
    const double r0 = NowMs();
    if (!capture()) return 1;
    readBack = NowMs() - r0;
    if (DesktopShows(f)) break;
  }
  const std::vector<uint8_t> before(f.pixels, f.pixels + static_cast<size_t>(f.stride) * f.h);

  t0 = NowMs();
  std::atomic<bool> stop{false};
  std::atomic<double> held{-1};
  std::thread watcher(WatchInhibitor, t0, &stop, &held);
  pid = bench::Launch(cmd);
  double covered = -1, lit = -1;
  for (;;) {
    if (!capture()) break;
    const double now = NowMs() - t0;
    if (covered < 0 && !desktopShows && !DesktopShows(f)) covered = now;
    if (phrase && lit < 0)
      for (const auto& r : f.damage)
        if (Lit(f, before, r)) {
          lit = now;
          break;
        }
    if (covered >= 0 && held.load() >= 0 && (!phrase || lit >= 0)) break;
    if (NowMs() - t0 > kGiveUpMs) break;
  }
  // The inhibitor may come after the last change on the screen.
  while (held.load() < 0 && ended < 0 && NowMs() - t0 < kGiveUpMs) {
    const timespec step{0, 500 * 1000};
    nanosleep(&step, nullptr);
    ended = Ended(pid);
  }
  stop.store(true);
  watcher.join();
  EndAll(pid, ended < 0);
  const double grabbed = held.load();
  if (desktopShows) covered = grabbed;
  const char* missing = covered < 0 ? "covered the output" : grabbed < 0 ? "held the input"
                        : phrase && lit < 0 ? "showed a phrase" : nullptr;
  if (missing) return bench::Missed("wl_probe", cmd[0], missing, ended);
  std::printf("%.2f %.2f %.2f %.2f\n", covered, grabbed, lit, readBack);
  return 0;
}
