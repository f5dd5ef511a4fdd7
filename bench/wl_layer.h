// What the bench's Wayland floor (bench/wl_floor.cpp) and probe
// (bench/wl_probe.cpp) share: the connection and its globals, a layer-shell
// surface over a whole output, buffers of one colour in shared memory, and
// a wait that gives up.
#pragma once

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>

#include <string>

#include "wlr-input-inhibitor-unstable-v1-client.h"
#include "wlr-layer-shell-unstable-v1-client.h"
#include "wlr-screencopy-unstable-v1-client.h"

namespace bench {

// The globals the floor and the probe bind.
struct Globals {
  // Each pointer stays null when the compositor does not offer that interface, so callers check
  // the ones they need after Connect.
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  wl_output* output = nullptr;
  zwlr_screencopy_manager_v1* copy = nullptr;
  zwlr_layer_shell_v1* layers = nullptr;
  zwlr_input_inhibit_manager_v1* inhibit = nullptr;
};

// Runs once per global during the roundtrip in Connect. The first output announced is kept, and a
// screencopy manager older than version 3 is passed over, which leaves copy null.
inline void OnGlobal(void* data, wl_registry* reg, uint32_t name, const char* iface, uint32_t version) {
  auto* g = static_cast<Globals*>(data);
  const std::string i(iface);
  if (i == wl_compositor_interface.name)
    g->compositor = static_cast<wl_compositor*>(wl_registry_bind(reg, name, &wl_compositor_interface, 1));
  else if (i == wl_shm_interface.name)
    g->shm = static_cast<wl_shm*>(wl_registry_bind(reg, name, &wl_shm_interface, 1));
  else if (i == wl_output_interface.name && !g->output)
    g->output = static_cast<wl_output*>(wl_registry_bind(reg, name, &wl_output_interface, 1));
  else if (i == zwlr_screencopy_manager_v1_interface.name && version >= 3)
    g->copy = static_cast<zwlr_screencopy_manager_v1*>(
        wl_registry_bind(reg, name, &zwlr_screencopy_manager_v1_interface, 3));
  else if (i == zwlr_layer_shell_v1_interface.name)
    g->layers = static_cast<zwlr_layer_shell_v1*>(
        wl_registry_bind(reg, name, &zwlr_layer_shell_v1_interface, 1));
  else if (i == zwlr_input_inhibit_manager_v1_interface.name)
    g->inhibit = static_cast<zwlr_input_inhibit_manager_v1*>(
        wl_registry_bind(reg, name, &zwlr_input_inhibit_manager_v1_interface, 1));
}
inline void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

// One roundtrip is enough: the compositor announces its globals before it answers the sync. A
// non-null result means only that the connection works, not that every global was found.
inline wl_display* Connect(Globals* g) {
  wl_display* d = wl_display_connect(nullptr);
  if (!d) return nullptr;
  wl_registry* reg = wl_display_get_registry(d);
  // Static because libwayland keeps the pointer to the listener rather than a copy of it.
  static const wl_registry_listener kReg = {OnGlobal, OnGlobalRemove};
  wl_registry_add_listener(reg, &kReg, g);
  if (wl_display_roundtrip(d) < 0) return nullptr;
  return d;
}

// Both members refer to the same memory: what is written through pixels is what the compositor
// reads from buffer. Don't write while the compositor still holds the buffer; wl_floor waits for
// its release event.
struct ShmPixels {
  wl_buffer* buffer = nullptr;
  uint32_t* pixels = nullptr;
};

// A w x h buffer of one colour (XRGB) in shared memory.
inline bool MakeShmBuffer(wl_shm* shm, int w, int h, uint32_t color, ShmPixels* out) {
  // Widened before multiplying, at four bytes a pixel: 1920 x 1080 gives 8294400 bytes.
  const size_t bytes = static_cast<size_t>(w) * h * 4;
  const int fd = memfd_create("bench", MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) return false;
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) return false;
  out->pixels = static_cast<uint32_t*>(p);
  // The top byte is forced to FF, so colour 0 is stored as 0xFF000000, the same black that
  // wl_floor paints.
  for (size_t i = 0; i < bytes / 4; ++i) out->pixels[i] = 0xFF000000 | color;
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(bytes));
  // Rows are packed without padding, so pixel (x, y) is at pixels[y * w + x].
  out->buffer = wl_shm_pool_create_buffer(pool, 0, w, h, w * 4, WL_SHM_FORMAT_XRGB8888);
  // The buffer keeps the pool's memory alive, and the mapping outlasts the descriptor, so both can
  // go here.
  wl_shm_pool_destroy(pool);
  close(fd);
  return true;
}

// A layer surface anchored to every edge of one output, configured and
// acknowledged; its size is the output's.
struct WholeOutputLayer {
  wl_surface* surface = nullptr;
  zwlr_layer_surface_v1* layer = nullptr;
  // The size is 0 x 0 until the first configure event fills it in.
  uint32_t serial = 0, w = 0, h = 0;
  bool configured = false, closed = false;
};

inline bool ShowWholeOutputLayer(wl_display* d, wl_compositor* compositor,
                                 zwlr_layer_shell_v1* shell, wl_output* output, uint32_t which,
                                 bool keyboard, const char* name, WholeOutputLayer* l) {
  l->surface = wl_compositor_create_surface(compositor);
  l->layer = zwlr_layer_shell_v1_get_layer_surface(shell, l->surface, output, which, name);
  static const zwlr_layer_surface_v1_listener kListener = {
      [](void* data, zwlr_layer_surface_v1*, uint32_t serial, uint32_t w, uint32_t h) {
        auto* s = static_cast<WholeOutputLayer*>(data);
        s->serial = serial;
        s->w = w;
        s->h = h;
        s->configured = true;
      },
      [](void* data, zwlr_layer_surface_v1*) { static_cast<WholeOutputLayer*>(data)->closed = true; }};
  zwlr_layer_surface_v1_add_listener(l->layer, &kListener, l);
  // No size is requested, which the protocol allows only when opposite edges are anchored; the
  // compositor then chooses it.
  zwlr_layer_surface_v1_set_anchor(l->layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                 ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                 ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                 ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
  // With -1 the surface also extends under panels that reserve space, instead of being fitted
  // around them.
  zwlr_layer_surface_v1_set_exclusive_zone(l->layer, -1);
  if (keyboard) zwlr_layer_surface_v1_set_keyboard_interactivity(l->layer, 1);
  // This commit carries no buffer on purpose: it asks for the configure event, and attaching a
  // buffer before that is a protocol error.
  wl_surface_commit(l->surface);
  while (!l->configured)
    if (wl_display_dispatch(d) < 0 || l->closed) return false;
  // The acknowledgement must come before the caller's first commit with a buffer.
  zwlr_layer_surface_v1_ack_configure(l->layer, l->serial);
  return true;
}

// Dispatches what comes within ms; false on an error only.
inline bool DispatchWithin(wl_display* d, int ms) {
  while (wl_display_prepare_read(d) != 0) wl_display_dispatch_pending(d);
  // Sends queued requests, such as a commit, before sleeping; otherwise the compositor might never
  // see what the caller awaits an answer to.
  wl_display_flush(d);
  pollfd p{wl_display_get_fd(d), POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) {
    // A prepared read must be either read or cancelled. A plain timeout returns true, so callers
    // test their own condition and keep their own deadline, as Ticks does.
    wl_display_cancel_read(d);
    return wl_display_get_error(d) == 0;
  }
  // Reading only queues the events; the dispatch after it runs the listeners.
  return wl_display_read_events(d) == 0 && wl_display_dispatch_pending(d) >= 0;
}

}  // namespace bench
