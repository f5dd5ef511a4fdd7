// wl_first_phrase -- CMD...: starts CMD and prints the milliseconds until
// something brighter than the desktop shows on the compositor's first output
// ($WAYLAND_DISPLAY); then ends CMD.
//
// The output is watched through wlr-screencopy's copy_with_damage: the
// first capture, the desktop as it was, is taken before CMD starts; each
// later one waits until the output changes and says which rectangles did,
// and only those are looked at, so the compositor is left idle in between.
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "wlr-screencopy-unstable-v1-client.h"

namespace {

constexpr double kGiveUpMs = 5000;

double NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

wl_shm* g_shm = nullptr;
wl_output* g_output = nullptr;
zwlr_screencopy_manager_v1* g_copy = nullptr;

void OnGlobal(void*, wl_registry* reg, uint32_t name, const char* iface, uint32_t version) {
  const std::string i(iface);
  if (i == wl_shm_interface.name)
    g_shm = static_cast<wl_shm*>(wl_registry_bind(reg, name, &wl_shm_interface, 1));
  else if (i == wl_output_interface.name && !g_output)
    g_output = static_cast<wl_output*>(wl_registry_bind(reg, name, &wl_output_interface, 1));
  else if (i == zwlr_screencopy_manager_v1_interface.name && version >= 3)
    g_copy = static_cast<zwlr_screencopy_manager_v1*>(
        wl_registry_bind(reg, name, &zwlr_screencopy_manager_v1_interface, 3));
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

struct Frame {
  zwlr_screencopy_frame_v1* frame = nullptr;
  bool first = true;
  int w = 0, h = 0, stride = 0;
  uint32_t format = 0;
  wl_buffer* buffer = nullptr;
  const uint8_t* pixels = nullptr;
  struct Rect { uint32_t x, y, w, h; };
  std::vector<Rect> damage;
  bool ready = false, failed = false;
};

void OnBuffer(void* d, zwlr_screencopy_frame_v1*, uint32_t format, uint32_t w, uint32_t h,
              uint32_t stride) {
  auto* f = static_cast<Frame*>(d);
  if (f->buffer) return;
  f->format = format;
  f->w = static_cast<int>(w);
  f->h = static_cast<int>(h);
  f->stride = static_cast<int>(stride);
  const size_t bytes = static_cast<size_t>(stride) * h;
  int fd = memfd_create("probe", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) return;
  f->pixels = static_cast<const uint8_t*>(mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, 0));
  wl_shm_pool* pool = wl_shm_create_pool(g_shm, fd, static_cast<int32_t>(bytes));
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

// A phrase is white or a chosen colour; the desktops here are dark. A pixel
// as it was before the start (the pointer's, say) does not count.
bool Lit(const Frame& f, const std::vector<uint8_t>& before, const Frame::Rect& r) {
  for (uint32_t y = r.y; y < r.y + r.h && y < static_cast<uint32_t>(f.h); ++y) {
    const size_t at = static_cast<size_t>(y) * f.stride;
    const uint8_t* row = f.pixels + at;
    const uint8_t* was = before.data() + at;
    for (uint32_t x = r.x; x < r.x + r.w && x < static_cast<uint32_t>(f.w); ++x) {
      const uint8_t* p = row + x * 4;
      if ((p[0] > 0x80 || p[1] > 0x80 || p[2] > 0x80) && std::memcmp(p, was + x * 4, 4) != 0)
        return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || std::strcmp(argv[1], "--") != 0) {
    std::fprintf(stderr, "usage: wl_first_phrase -- CMD...\n");
    return 2;
  }
  wl_display* d = wl_display_connect(nullptr);
  if (!d) return 1;
  wl_registry* reg = wl_display_get_registry(d);
  static const wl_registry_listener kReg = {OnGlobal, OnGlobalRemove};
  wl_registry_add_listener(reg, &kReg, nullptr);
  wl_display_roundtrip(d);
  if (!g_shm || !g_output || !g_copy) {
    std::fprintf(stderr, "wl_first_phrase: no screencopy\n");
    return 1;
  }
  static const zwlr_screencopy_frame_v1_listener kFrame = {
      OnBuffer, OnFlags, OnReady, OnFailed, OnDamage, OnDmabuf, OnBufferDone};
  Frame f;
  // Captures one picture: the output as it is, or (after the first) as it
  // is once something on it changes. False when the compositor gave none.
  auto capture = [&] {
    f.frame = zwlr_screencopy_manager_v1_capture_output(g_copy, 0, g_output);
    zwlr_screencopy_frame_v1_add_listener(f.frame, &kFrame, &f);
    f.ready = f.failed = false;
    f.damage.clear();
    while (!f.ready && !f.failed && wl_display_dispatch(d) >= 0) {
    }
    zwlr_screencopy_frame_v1_destroy(f.frame);
    f.first = false;
    return !f.failed;
  };
  // The desktop as it was is taken before the start, so that the
  // compositor's work for it does not fall inside the time measured.
  if (!capture()) return 1;
  const std::vector<uint8_t> before(f.pixels, f.pixels + static_cast<size_t>(f.stride) * f.h);
  const double t0 = NowMs();
  const pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  double ms = kGiveUpMs;
  while (NowMs() - t0 < kGiveUpMs && capture()) {
    bool lit = false;
    for (const auto& r : f.damage) lit = lit || Lit(f, before, r);
    if (lit) {
      ms = NowMs() - t0;
      break;
    }
  }
  std::printf("%.2f\n", ms);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  return 0;
}
