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
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/wl_layer.h"

namespace {

struct Buffer {
  bench::ShmPixels shm;
  bool busy = false;
};

void Fill(Buffer* b, int stride, int x, int y, int w, int h, uint32_t color) {
  for (int r = y; r < y + h; ++r)
    for (int c = x; c < x + w; ++c) b->shm.pixels[static_cast<size_t>(r) * stride + c] = color;
}

double NowUs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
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
    wl_surface_attach(s, back->shm.buffer, 0, 0);
    wl_surface_damage(s, oldX, oldY, cw, ch);
    wl_surface_damage(s, x, y, cw, ch);
    wl_surface_commit(s);
    while (bufs[front].busy)
      if (!bench::DispatchWithin(d, 50) || NowUs() - t0 > 1e6) return -1;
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
  bench::Globals g;
  wl_display* d = bench::Connect(&g);
  if (!d || !g.compositor || !g.shm || !g.output || !g.layers || !g.inhibit) {
    std::fprintf(stderr, "wl_floor: the compositor offers no layer shell or input inhibitor\n");
    return 1;
  }
  // The input first, so that no key reaches another client once we run.
  zwlr_input_inhibit_manager_v1_get_inhibitor(g.inhibit);
  bench::WholeOutputLayer cover;
  if (!bench::ShowWholeOutputLayer(d, g.compositor, g.layers, g.output,
                                   ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, true, "floor", &cover))
    return 1;
  wl_surface* s = cover.surface;
  const int w = static_cast<int>(cover.w), h = static_cast<int>(cover.h);
  Buffer bufs[2];
  for (int i = 0; i < (ticks > 0 ? 2 : 1); ++i) {
    if (!bench::MakeShmBuffer(g.shm, w, h, 0, &bufs[i].shm)) return 1;
    static const wl_buffer_listener kBuffer = {
        [](void* b, wl_buffer*) { static_cast<Buffer*>(b)->busy = false; }};
    wl_buffer_add_listener(bufs[i].shm.buffer, &kBuffer, &bufs[i]);
  }
  wl_surface_attach(s, bufs[0].shm.buffer, 0, 0);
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
