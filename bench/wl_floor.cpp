// The floor of a Wayland lock where the compositor offers no session lock:
// the input inhibitor, then one black layer-shell surface over the first
// output. Nothing a locker needs less can hold the input and cover the
// output, so its start and memory are the floor the bench sets the lockers
// against. Runs until killed.
//   wl_floor                 covers and holds.
//   wl_floor --tick WxH N    covers, then N times, 30 ms apart, paints one
//       WxH rectangle black and another white in the other of two buffers
//       (the erase of a phrase and the next one), commits that damage and
//       times it until the compositor releases the buffer before; prints
//       the mean in microseconds.
#include <poll.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "wlr-input-inhibitor-unstable-v1-client.h"
#include "wlr-layer-shell-unstable-v1-client.h"

namespace {

wl_compositor* g_compositor = nullptr;
wl_shm* g_shm = nullptr;
wl_output* g_output = nullptr;
zwlr_layer_shell_v1* g_layers = nullptr;
zwlr_input_inhibit_manager_v1* g_inhibit = nullptr;

void OnGlobal(void*, wl_registry* reg, uint32_t name, const char* iface, uint32_t) {
  const std::string i(iface);
  if (i == wl_compositor_interface.name)
    g_compositor = static_cast<wl_compositor*>(wl_registry_bind(reg, name, &wl_compositor_interface, 1));
  else if (i == wl_shm_interface.name)
    g_shm = static_cast<wl_shm*>(wl_registry_bind(reg, name, &wl_shm_interface, 1));
  else if (i == wl_output_interface.name && !g_output)
    g_output = static_cast<wl_output*>(wl_registry_bind(reg, name, &wl_output_interface, 1));
  else if (i == zwlr_layer_shell_v1_interface.name)
    g_layers = static_cast<zwlr_layer_shell_v1*>(
        wl_registry_bind(reg, name, &zwlr_layer_shell_v1_interface, 1));
  else if (i == zwlr_input_inhibit_manager_v1_interface.name)
    g_inhibit = static_cast<zwlr_input_inhibit_manager_v1*>(
        wl_registry_bind(reg, name, &zwlr_input_inhibit_manager_v1_interface, 1));
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

struct Layer {
  uint32_t w = 0, h = 0, serial = 0;
  bool configured = false;
};
void OnConfigure(void* d, zwlr_layer_surface_v1*, uint32_t serial, uint32_t w, uint32_t h) {
  auto* l = static_cast<Layer*>(d);
  l->serial = serial;
  l->w = w;
  l->h = h;
  l->configured = true;
}
void OnClosed(void*, zwlr_layer_surface_v1*) { std::exit(1); }

struct Buffer {
  wl_buffer* buffer = nullptr;
  uint32_t* pixels = nullptr;
  bool busy = false;
};
void OnRelease(void* d, wl_buffer*) { static_cast<Buffer*>(d)->busy = false; }

// A black buffer of w x h in shared memory.
bool MakeBuffer(Buffer* b, int w, int h) {
  const size_t bytes = static_cast<size_t>(w) * h * 4;
  const int fd = memfd_create("floor", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) return false;
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return false;
  b->pixels = static_cast<uint32_t*>(p);
  wl_shm_pool* pool = wl_shm_create_pool(g_shm, fd, static_cast<int32_t>(bytes));
  b->buffer = wl_shm_pool_create_buffer(pool, 0, w, h, w * 4, WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  static const wl_buffer_listener kBuffer = {OnRelease};
  wl_buffer_add_listener(b->buffer, &kBuffer, b);
  return true;
}

void Fill(Buffer* b, int stride, int x, int y, int w, int h, uint32_t color) {
  for (int r = y; r < y + h; ++r)
    for (int c = x; c < x + w; ++c) b->pixels[static_cast<size_t>(r) * stride + c] = color;
}

double NowUs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

// Dispatches what comes within ms; false on an error or when nothing came.
bool DispatchWithin(wl_display* d, int ms) {
  while (wl_display_prepare_read(d) != 0) wl_display_dispatch_pending(d);
  wl_display_flush(d);
  pollfd p{wl_display_get_fd(d), POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) {
    wl_display_cancel_read(d);
    return false;
  }
  return wl_display_read_events(d) == 0 && wl_display_dispatch_pending(d) >= 0;
}

// Times n ticks of cw x ch rectangles on the surface; the mean in us, or -1.
double Ticks(wl_display* d, wl_surface* s, Buffer* bufs, int w, int h, int cw, int ch, int n) {
  cw = cw < w ? cw : w;
  ch = ch < h ? ch : h;
  int front = 0, oldX = 0, oldY = 0;
  double total = 0;
  const timespec idle{0, 30 * 1000 * 1000};  // past the compositor's next frame
  for (int i = 0; i < n; ++i) {
    nanosleep(&idle, nullptr);
    Buffer* back = &bufs[1 - front];
    const double t0 = NowUs();
    const int x = std::rand() % (w - cw + 1), y = std::rand() % (h - ch + 1);
    Fill(back, w, oldX, oldY, cw, ch, 0xFF000000);
    Fill(back, w, x, y, cw, ch, 0xFFFFFFFF);
    bufs[front].busy = true;
    back->busy = true;
    wl_surface_attach(s, back->buffer, 0, 0);
    wl_surface_damage(s, oldX, oldY, cw, ch);
    wl_surface_damage(s, x, y, cw, ch);
    wl_surface_commit(s);
    while (bufs[front].busy)
      if (!DispatchWithin(d, 1000)) return -1;
    total += NowUs() - t0;
    front = 1 - front;
    oldX = x;
    oldY = y;
  }
  return total / n;
}

}  // namespace

int main(int argc, char** argv) {
  int tickW = 0, tickH = 0, ticks = 0;
  if (argc == 4 && std::strcmp(argv[1], "--tick") == 0) {
    if (std::sscanf(argv[2], "%dx%d", &tickW, &tickH) != 2) return 2;
    ticks = std::atoi(argv[3]);
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: wl_floor [--tick WxH N]\n");
    return 2;
  }
  wl_display* d = wl_display_connect(nullptr);
  if (!d) return 1;
  wl_registry* reg = wl_display_get_registry(d);
  static const wl_registry_listener kReg = {OnGlobal, OnGlobalRemove};
  wl_registry_add_listener(reg, &kReg, nullptr);
  wl_display_roundtrip(d);
  if (!g_compositor || !g_shm || !g_output || !g_layers || !g_inhibit) {
    std::fprintf(stderr, "wl_floor: the compositor offers no layer shell or input inhibitor\n");
    return 1;
  }
  // The input first, so that no key reaches another client once we run.
  zwlr_input_inhibit_manager_v1_get_inhibitor(g_inhibit);
  wl_surface* s = wl_compositor_create_surface(g_compositor);
  zwlr_layer_surface_v1* ls = zwlr_layer_shell_v1_get_layer_surface(
      g_layers, s, g_output, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "floor");
  Layer layer;
  static const zwlr_layer_surface_v1_listener kLayer = {OnConfigure, OnClosed};
  zwlr_layer_surface_v1_add_listener(ls, &kLayer, &layer);
  zwlr_layer_surface_v1_set_anchor(ls, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                           ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                           ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                           ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
  zwlr_layer_surface_v1_set_exclusive_zone(ls, -1);
  zwlr_layer_surface_v1_set_keyboard_interactivity(ls, 1);
  wl_surface_commit(s);
  while (!layer.configured)
    if (wl_display_dispatch(d) < 0) return 1;
  zwlr_layer_surface_v1_ack_configure(ls, layer.serial);
  const int w = static_cast<int>(layer.w), h = static_cast<int>(layer.h);
  Buffer bufs[2];
  if (!MakeBuffer(&bufs[0], w, h) || (ticks > 0 && !MakeBuffer(&bufs[1], w, h))) return 1;
  wl_surface_attach(s, bufs[0].buffer, 0, 0);
  wl_surface_damage(s, 0, 0, w, h);
  wl_surface_commit(s);
  if (wl_display_roundtrip(d) < 0) {
    std::fprintf(stderr, "wl_floor: the compositor refused the inhibitor or the cover\n");
    return 1;
  }
  if (ticks > 0) {
    const double us = Ticks(d, s, bufs, w, h, tickW, tickH, ticks);
    if (us < 0) return 1;
    std::printf("%.1f\n", us);
    return 0;
  }
  while (wl_display_dispatch(d) >= 0) {
  }
  return 1;
}
