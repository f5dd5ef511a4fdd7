// The session lock from the client's side, against a small compositor of the
// test's own: two outputs, a seat with a keyboard, shared-memory buffers and
// ext-session-lock-v1. The compositor keeps the protocol's rules (a lock
// surface per output, configure before the first buffer, a buffer of the
// configured size, locked only once every output shows one) and records what
// the saver does; the saver is the built program, run as a child.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <wayland-server.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <filesystem>
#include <string>
#include <vector>

#include "ext-session-lock-v1-server.h"
#include "password/password.h"
#include "wlr-input-inhibitor-unstable-v1-server.h"
#include "wlr-layer-shell-unstable-v1-server.h"
#include "wlr-screencopy-unstable-v1-server.h"

extern char** environ;

namespace {

constexpr int kOutputW[2] = {640, 320};
constexpr int kOutputH[2] = {480, 240};
constexpr uint32_t kDesktop = 0x008080;  // what a copy of an output shows

uint32_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(ts.tv_sec * 1000 + ts.tv_nsec / 1000000);
}

struct LockSurface;
struct LayerSurface;

struct Surface {
  wl_resource* res = nullptr;
  wl_resource* pending = nullptr;  // the buffer attached since the last commit
  std::vector<wl_resource*> frames;
  LockSurface* lock = nullptr;
  LayerSurface* layer = nullptr;
};

// A layer-shell surface, for a compositor that offers the input inhibitor
// instead of the session lock (a guardian's cover).
struct LayerSurface {
  wl_resource* res = nullptr;
  Surface* surface = nullptr;
  int output = 0;
  uint32_t serial = 0;
  bool configured = false;  // the first configure went out
  bool acked = false;
  bool shown = false;  // a buffer of the output's size was committed
};

struct LockSurface {
  wl_resource* res = nullptr;
  Surface* surface = nullptr;
  int output = 0;
  uint32_t serial = 0;
  bool acked = false;
  bool shown = false;   // a buffer of the right size was committed
  bool drawn = false;   // and it was not all black
  bool desktop = false; // and showed the desktop's colour
};

class Compositor {
 public:
  // Policy, before Start: the input inhibitor and real layer surfaces, as
  // wlroots compositors offer them, instead of the session lock.
  bool inhibitorInstead = false;
  int inhibitors = 0;  // inhibitors asked for
  std::vector<LayerSurface*> layerSurfaces;
  // Policy: refuse every lock with finished, as when another locker holds it.
  bool refuseLocks = false;
  // Policy: keep every buffer committed to a lock surface until ReleaseAll.
  bool holdBuffers = false;
  int frameRequests = 0;  // frame callbacks asked for, all surfaces
  int copies = 0;         // outputs copied for a client (screencopy)
  int copiesLocked = 0;   // of them, while the session was locked

  // What the saver did.
  int locksAsked = 0;
  int locksGranted = 0;
  int unlocks = 0;
  std::string error;  // the first rule the client broke
  bool sessionLocked = false;  // stays true when a locked client dies
  pid_t lockHolder = 0;        // the process the latest lock was granted to
  wl_resource* lock = nullptr;
  std::vector<LockSurface*> lockSurfaces;
  std::vector<wl_resource*> keyboards;

  bool Start(const std::string& runtimeDir) {
    display_ = wl_display_create();
    setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
    const char* name = wl_display_add_socket_auto(display_);
    if (!name) return false;
    socket_ = name;
    wl_display_init_shm(display_);
    wl_global_create(display_, &wl_compositor_interface, 4, this, BindCompositor);
    for (int i = 0; i < 2; ++i)
      outputGlobals_[i] = wl_global_create(display_, &wl_output_interface, 3, &outputIds_[i], BindOutput);
    wl_global_create(display_, &wl_seat_interface, 5, this, BindSeat);
    if (inhibitorInstead)
      wl_global_create(display_, &zwlr_input_inhibit_manager_v1_interface, 1, this, BindInhibitor);
    else
      wl_global_create(display_, &ext_session_lock_manager_v1_interface, 1, this, BindLockManager);
    // Saver mode wants a layer shell; a saver locked by the session lock
    // never uses it here.
    wl_global_create(display_, &zwlr_layer_shell_v1_interface, 1, this, BindLayerShell);
    wl_global_create(display_, &zwlr_screencopy_manager_v1_interface, 3, this, BindScreencopy);
    outputIds_[0].comp = outputIds_[1].comp = this;
    outputIds_[0].index = 0;
    outputIds_[1].index = 1;
    return true;
  }
  ~Compositor() {
    if (display_) {
      wl_display_destroy_clients(display_);
      wl_display_destroy(display_);
    }
  }
  const std::string& socket() const { return socket_; }

  // Runs the compositor until done() holds or ms pass; false on the time.
  bool RunUntil(const std::function<bool()>& done, int ms) {
    const uint32_t start = NowMs();
    wl_event_loop* loop = wl_display_get_event_loop(display_);
    while (!done()) {
      const int left = ms - static_cast<int>(NowMs() - start);
      if (left <= 0) return false;
      wl_display_flush_clients(display_);
      wl_event_loop_dispatch(loop, std::min(left, 50));
    }
    wl_display_flush_clients(display_);
    return true;
  }
  void Pump(int ms) {
    RunUntil([] { return false; }, ms);
  }

  // Gives back every held buffer; true when none was written while held.
  void ReleaseAll() {
    CheckHeld();
    for (auto& h : held_) {
      if (!h->buffer) continue;
      wl_list_remove(&h->gone.link);
      wl_buffer_send_release(h->buffer);
    }
    held_.clear();
    Pump(30);
  }
  size_t heldCount() const {
    size_t n = 0;
    for (auto& h : held_) n += h->buffer != nullptr;
    return n;
  }

  void Key(uint32_t key) {
    for (wl_resource* kb : keyboards) {
      for (uint32_t state : {WL_KEYBOARD_KEY_STATE_PRESSED, WL_KEYBOARD_KEY_STATE_RELEASED})
        wl_keyboard_send_key(kb, wl_display_next_serial(display_), NowMs(), key, state);
    }
    Pump(30);
  }
  void Type(const std::vector<uint32_t>& keys) {
    for (uint32_t k : keys) Key(k);
  }

  // The second output is unplugged: its global goes, and with it the place
  // of its lock surface.
  void UnplugSecond() {
    // The layer surfaces there are closed first, as wlroots closes them.
    for (LayerSurface* l : layerSurfaces)
      if (l->output == 1 && l->res) zwlr_layer_surface_v1_send_closed(l->res);
    wl_global_destroy(outputGlobals_[1]);
    outputGlobals_[1] = nullptr;
    std::erase_if(lockSurfaces, [](LockSurface* ls) { return ls->output == 1; });
    std::erase_if(layerSurfaces, [](LayerSurface* l) { return l->output == 1; });
    Pump(30);
  }
  // A layer surface of the output's size shows on output i.
  bool LayerShown(int i) const {
    for (LayerSurface* l : layerSurfaces)
      if (l->output == i && l->res && l->shown) return true;
    return false;
  }
  // And plugged in again, as a new global.
  void PlugSecond() {
    outputGlobals_[1] = wl_global_create(display_, &wl_output_interface, 3, &outputIds_[1], BindOutput);
    Pump(30);
  }
  // A lock surface on the second output shows a buffer.
  bool SecondShown() const {
    for (LockSurface* ls : lockSurfaces)
      if (ls->output == 1 && ls->res && ls->shown) return true;
    return false;
  }

 private:
  struct OutputId {
    Compositor* comp = nullptr;
    int index = 0;
  };

  void Fail(const std::string& what) {
    if (error.empty()) error = what;
  }

  // A buffer the compositor holds, with a sum of its pixels: the client may
  // neither attach it again nor write to it until it is released.
  struct Held {
    wl_resource* buffer = nullptr;
    uint64_t sum = 0;
    wl_listener gone{};
  };
  static uint64_t SumOf(wl_resource* buffer) {
    wl_shm_buffer* b = wl_shm_buffer_get(buffer);
    if (!b) return 0;
    wl_shm_buffer_begin_access(b);
    const auto* px = static_cast<const uint8_t*>(wl_shm_buffer_get_data(b));
    const size_t bytes = static_cast<size_t>(wl_shm_buffer_get_stride(b)) * wl_shm_buffer_get_height(b);
    uint64_t sum = 1469598103934665603ull;
    for (size_t i = 0; i < bytes; ++i) sum = (sum ^ px[i]) * 1099511628211ull;
    wl_shm_buffer_end_access(b);
    return sum;
  }
  void CheckHeld() {
    for (auto& h : held_)
      if (h->buffer && SumOf(h->buffer) != h->sum)
        Fail("a buffer was written while the compositor held it");
  }
  void Hold(wl_resource* buffer) {
    for (auto& h : held_)
      if (h->buffer == buffer) Fail("a held buffer was attached again");
    auto h = std::make_unique<Held>();
    h->buffer = buffer;
    h->sum = SumOf(buffer);
    // A client may destroy a buffer the compositor holds; it is then gone.
    h->gone.notify = [](wl_listener* l, void*) {
      Held* dead = wl_container_of(l, dead, gone);
      wl_list_remove(&l->link);
      dead->buffer = nullptr;
    };
    wl_resource_add_destroy_listener(buffer, &h->gone);
    held_.push_back(std::move(h));
  }

  // --- wl_compositor, wl_surface ------------------------------------------

  static void BindCompositor(wl_client* c, void* data, uint32_t version, uint32_t id) {
    static const struct wl_compositor_interface kImpl = {CreateSurface, CreateRegion};
    wl_resource* r = wl_resource_create(c, &wl_compositor_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(r, &kImpl, data, nullptr);
  }
  static void CreateRegion(wl_client* c, wl_resource* r, uint32_t id) {
    static const struct wl_region_interface kImpl = {
        [](wl_client*, wl_resource* res) { wl_resource_destroy(res); },
        [](wl_client*, wl_resource*, int32_t, int32_t, int32_t, int32_t) {},
        [](wl_client*, wl_resource*, int32_t, int32_t, int32_t, int32_t) {}};
    wl_resource* reg = wl_resource_create(c, &wl_region_interface, 1, id);
    wl_resource_set_implementation(reg, &kImpl, nullptr, nullptr);
    (void)r;
  }
  static void CreateSurface(wl_client* c, wl_resource* r, uint32_t id) {
    static const struct wl_surface_interface kImpl = {
        [](wl_client*, wl_resource* res) { wl_resource_destroy(res); },
        SurfaceAttach,
        [](wl_client*, wl_resource*, int32_t, int32_t, int32_t, int32_t) {},
        SurfaceFrame,
        [](wl_client*, wl_resource*, wl_resource*) {},
        [](wl_client*, wl_resource*, wl_resource*) {},
        SurfaceCommit,
        [](wl_client*, wl_resource*, int32_t) {},
        [](wl_client*, wl_resource*, int32_t) {},
        [](wl_client*, wl_resource*, int32_t, int32_t, int32_t, int32_t) {},
        [](wl_client*, wl_resource*, int32_t, int32_t) {}};
    auto* s = new Surface;
    s->res = wl_resource_create(c, &wl_surface_interface, wl_resource_get_version(r), id);
    wl_resource_set_implementation(s->res, &kImpl, s, [](wl_resource* res) {
      auto* sf = static_cast<Surface*>(wl_resource_get_user_data(res));
      if (sf->lock) sf->lock->surface = nullptr;
      if (sf->layer) sf->layer->surface = nullptr;
      delete sf;
    });
  }
  static void SurfaceAttach(wl_client*, wl_resource* r, wl_resource* buffer, int32_t, int32_t) {
    static_cast<Surface*>(wl_resource_get_user_data(r))->pending = buffer;
  }
  static void SurfaceFrame(wl_client* c, wl_resource* r, uint32_t id) {
    wl_resource* cb = wl_resource_create(c, &wl_callback_interface, 1, id);
    wl_resource_set_implementation(cb, nullptr, nullptr, nullptr);
    auto* sf = static_cast<Surface*>(wl_resource_get_user_data(r));
    sf->frames.push_back(cb);
    if (sf->lock && sf->lock->res)
      ++static_cast<Compositor*>(wl_resource_get_user_data(sf->lock->res))->frameRequests;
  }
  static void SurfaceCommit(wl_client*, wl_resource* r) {
    auto* s = static_cast<Surface*>(wl_resource_get_user_data(r));
    if (s->layer) return LayerCommit(s);
    LockSurface* ls = s->lock;
    Compositor* comp = ls ? static_cast<Compositor*>(wl_resource_get_user_data(ls->res)) : nullptr;
    if (ls && !ls->acked) comp->Fail("a lock surface committed before its first ack");
    if (s->pending) {
      wl_shm_buffer* b = wl_shm_buffer_get(s->pending);
      if (b && ls) {
        const int w = wl_shm_buffer_get_width(b), h = wl_shm_buffer_get_height(b);
        if (w != kOutputW[ls->output] || h != kOutputH[ls->output])
          comp->Fail("a lock surface's buffer is not the configured size");
        wl_shm_buffer_begin_access(b);
        const auto* px = static_cast<const uint32_t*>(wl_shm_buffer_get_data(b));
        const int stride = wl_shm_buffer_get_stride(b) / 4;
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            const uint32_t v = px[y * stride + x] & 0xFFFFFF;
            ls->drawn = ls->drawn || v != 0;
            ls->desktop = ls->desktop || v == kDesktop;
          }
        wl_shm_buffer_end_access(b);
        ls->shown = true;
      }
      if (comp && comp->holdBuffers) {
        comp->CheckHeld();
        comp->Hold(s->pending);
      } else {
        // Copied at once, so the client may have it back.
        wl_buffer_send_release(s->pending);
      }
      s->pending = nullptr;
    }
    for (wl_resource* cb : s->frames) {
      wl_callback_send_done(cb, NowMs());
      wl_resource_destroy(cb);
    }
    s->frames.clear();
    if (comp) comp->MaybeLock();
  }

  // --- wl_output -----------------------------------------------------------

  static void BindOutput(wl_client* c, void* data, uint32_t version, uint32_t id) {
    auto* o = static_cast<OutputId*>(data);
    static const struct wl_output_interface kImpl = {
        [](wl_client*, wl_resource* res) { wl_resource_destroy(res); }};
    wl_resource* r = wl_resource_create(c, &wl_output_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(r, &kImpl, o, nullptr);
    // The first output at the layout's origin, the second to its right.
    wl_output_send_geometry(r, o->index == 0 ? 0 : kOutputW[0], 0, 300, 200, 0, "test", "test", 0);
    wl_output_send_mode(r, WL_OUTPUT_MODE_CURRENT, kOutputW[o->index], kOutputH[o->index], 60000);
    if (version >= 2) {
      wl_output_send_scale(r, 1);
      wl_output_send_done(r);
    }
  }
  static int OutputIndex(wl_resource* out) {
    return static_cast<OutputId*>(wl_resource_get_user_data(out))->index;
  }

  // --- wl_seat, wl_keyboard ------------------------------------------------

  static void BindSeat(wl_client* c, void* data, uint32_t version, uint32_t id) {
    static const struct wl_seat_interface kImpl = {
        [](wl_client* cl, wl_resource* res, uint32_t pid) {
          wl_resource* p = wl_resource_create(cl, &wl_pointer_interface, wl_resource_get_version(res), pid);
          wl_resource_set_implementation(p, nullptr, nullptr, nullptr);
        },
        GetKeyboard,
        [](wl_client* cl, wl_resource* res, uint32_t tid) {
          wl_resource* t = wl_resource_create(cl, &wl_touch_interface, wl_resource_get_version(res), tid);
          wl_resource_set_implementation(t, nullptr, nullptr, nullptr);
        },
        [](wl_client*, wl_resource* res) { wl_resource_destroy(res); }};
    wl_resource* r = wl_resource_create(c, &wl_seat_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(r, &kImpl, data, nullptr);
    wl_seat_send_capabilities(r, WL_SEAT_CAPABILITY_KEYBOARD);
    if (version >= 2) wl_seat_send_name(r, "seat0");
  }
  static void GetKeyboard(wl_client* c, wl_resource* seat, uint32_t id) {
    auto* comp = static_cast<Compositor*>(wl_resource_get_user_data(seat));
    static const struct wl_keyboard_interface kImpl = {
        [](wl_client*, wl_resource* res) { wl_resource_destroy(res); }};
    wl_resource* kb = wl_resource_create(c, &wl_keyboard_interface, wl_resource_get_version(seat), id);
    wl_resource_set_implementation(kb, &kImpl, comp, [](wl_resource* res) {
      auto* cp = static_cast<Compositor*>(wl_resource_get_user_data(res));
      std::erase(cp->keyboards, res);
    });
    comp->keyboards.push_back(kb);
    // A US keymap, as a plain desktop has.
    xkb_context* ctx = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_rule_names names{"evdev", "pc105", "us", "", ""};
    xkb_keymap* km = xkb_keymap_new_from_names(ctx, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    char* text = km ? xkb_keymap_get_as_string(km, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    if (text) {
      const size_t size = std::strlen(text) + 1;
      int fd = memfd_create("keymap", MFD_CLOEXEC);
      if (fd >= 0 && write(fd, text, size) == static_cast<ssize_t>(size))
        wl_keyboard_send_keymap(kb, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, static_cast<uint32_t>(size));
      if (fd >= 0) close(fd);
      free(text);
    }
    xkb_keymap_unref(km);
    xkb_context_unref(ctx);
    comp->FocusLock();
  }
  // The keyboard goes to the first lock surface, as the protocol suggests.
  void FocusLock() {
    if (!sessionLocked || lockSurfaces.empty() || !lockSurfaces[0]->surface) return;
    wl_array keys;
    wl_array_init(&keys);
    for (wl_resource* kb : keyboards)
      if (wl_resource_get_client(kb) == wl_resource_get_client(lockSurfaces[0]->res))
        wl_keyboard_send_enter(kb, wl_display_next_serial(display_), lockSurfaces[0]->surface->res, &keys);
    wl_array_release(&keys);
  }

  // --- ext-session-lock-v1 ------------------------------------------------

  static void BindLockManager(wl_client* c, void* data, uint32_t version, uint32_t id) {
    static const struct ext_session_lock_manager_v1_interface kImpl = {
        [](wl_client*, wl_resource* res) { wl_resource_destroy(res); }, Lock};
    wl_resource* r = wl_resource_create(c, &ext_session_lock_manager_v1_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(r, &kImpl, data, nullptr);
  }
  static void Lock(wl_client* c, wl_resource* mgr, uint32_t id) {
    static const struct ext_session_lock_v1_interface kImpl = {LockDestroy, GetLockSurface,
                                                               UnlockAndDestroy};
    auto* comp = static_cast<Compositor*>(wl_resource_get_user_data(mgr));
    wl_resource* r = wl_resource_create(c, &ext_session_lock_v1_interface, 1, id);
    wl_resource_set_implementation(r, &kImpl, comp, [](wl_resource* res) {
      auto* cp = static_cast<Compositor*>(wl_resource_get_user_data(res));
      if (cp->lock == res) cp->lock = nullptr;  // a dead client's lock: still locked
    });
    ++comp->locksAsked;
    // Another live lock, or the test's policy, refuses this one.
    if (comp->refuseLocks || comp->lock) {
      ext_session_lock_v1_send_finished(r);
      return;
    }
    comp->lock = r;
    for (LockSurface* ls : comp->lockSurfaces) ls->res = nullptr;
    comp->lockSurfaces.clear();
  }
  static void LockDestroy(wl_client*, wl_resource* r) {
    auto* comp = static_cast<Compositor*>(wl_resource_get_user_data(r));
    if (comp->lock == r && comp->locksGranted > comp->unlocks && comp->sessionLocked)
      comp->Fail("destroy on a lock that was granted");
    wl_resource_destroy(r);
  }
  static void UnlockAndDestroy(wl_client*, wl_resource* r) {
    auto* comp = static_cast<Compositor*>(wl_resource_get_user_data(r));
    if (comp->lock != r || !comp->sessionLocked) comp->Fail("unlock_and_destroy before locked");
    ++comp->unlocks;
    comp->sessionLocked = false;
    wl_resource_destroy(r);
  }
  static void GetLockSurface(wl_client* c, wl_resource* lock, uint32_t id, wl_resource* surface,
                             wl_resource* output) {
    static const struct ext_session_lock_surface_v1_interface kImpl = {
        [](wl_client*, wl_resource* res) { wl_resource_destroy(res); }, AckConfigure};
    auto* comp = static_cast<Compositor*>(wl_resource_get_user_data(lock));
    auto* s = static_cast<Surface*>(wl_resource_get_user_data(surface));
    if (s->lock || s->pending) comp->Fail("a lock surface on a surface with a role or buffer");
    const int out = OutputIndex(output);
    for (LockSurface* ls : comp->lockSurfaces)
      if (ls->output == out) comp->Fail("two lock surfaces on one output");
    auto* ls = new LockSurface;
    ls->surface = s;
    ls->output = out;
    ls->res = wl_resource_create(c, &ext_session_lock_surface_v1_interface, 1, id);
    wl_resource_set_implementation(ls->res, &kImpl, comp, [](wl_resource* res) {
      auto* cp = static_cast<Compositor*>(wl_resource_get_user_data(res));
      for (LockSurface* l : cp->lockSurfaces)
        if (l->res == res) l->res = nullptr;
    });
    comp->owned_.emplace_back(ls);
    s->lock = ls;
    if (comp->lock == lock) comp->lockSurfaces.push_back(ls);
    ls->serial = wl_display_next_serial(comp->display_);
    ext_session_lock_surface_v1_send_configure(ls->res, ls->serial,
                                               static_cast<uint32_t>(kOutputW[out]),
                                               static_cast<uint32_t>(kOutputH[out]));
  }
  static void AckConfigure(wl_client*, wl_resource* r, uint32_t serial) {
    auto* comp = static_cast<Compositor*>(wl_resource_get_user_data(r));
    for (LockSurface* ls : comp->lockSurfaces)
      if (ls->res == r) {
        if (serial != ls->serial) comp->Fail("ack of a serial never sent");
        ls->acked = true;
      }
  }
  // Locked once every output shows a lock surface.
  void MaybeLock() {
    if (!lock || lockSurfaces.size() < 2) return;
    for (LockSurface* ls : lockSurfaces)
      if (!ls->shown) return;
    if (locksGranted > unlocks && sessionLocked && grantedTo_ == lock) return;
    grantedTo_ = lock;
    wl_client_get_credentials(wl_resource_get_client(lock), &lockHolder, nullptr, nullptr);
    sessionLocked = true;
    ++locksGranted;
    ext_session_lock_v1_send_locked(lock);
    FocusLock();
  }

  // --- The layer shell and the input inhibitor ------------------------------

  static void BindLayerShell(wl_client* c, void* data, uint32_t version, uint32_t id) {
    static const struct zwlr_layer_shell_v1_interface kImpl = {
        GetLayerSurface, [](wl_client*, wl_resource* res) { wl_resource_destroy(res); }};
    wl_resource* r = wl_resource_create(c, &zwlr_layer_shell_v1_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(r, &kImpl, data, nullptr);
  }
  static void GetLayerSurface(wl_client* c, wl_resource* shell, uint32_t id, wl_resource* surface,
                              wl_resource* output, uint32_t, const char*) {
    auto* comp = static_cast<Compositor*>(wl_resource_get_user_data(shell));
    // Under the session lock the lock's own surfaces are the cover.
    if (!comp->inhibitorInstead) return comp->Fail("a layer surface asked for");
    static const struct zwlr_layer_surface_v1_interface kImpl = {
        [](wl_client*, wl_resource*, uint32_t, uint32_t) {},
        [](wl_client*, wl_resource*, uint32_t) {},
        [](wl_client*, wl_resource*, int32_t) {},
        [](wl_client*, wl_resource*, int32_t, int32_t, int32_t, int32_t) {},
        [](wl_client*, wl_resource*, uint32_t) {},
        [](wl_client*, wl_resource*, wl_resource*) {},
        [](wl_client*, wl_resource* res, uint32_t serial) {
          auto* l = static_cast<LayerSurface*>(wl_resource_get_user_data(res));
          if (l && serial == l->serial) l->acked = true;
        },
        [](wl_client*, wl_resource* res) { wl_resource_destroy(res); },
        [](wl_client*, wl_resource*, uint32_t) {}};
    auto* s = static_cast<Surface*>(wl_resource_get_user_data(surface));
    if (s->lock || s->layer || s->pending) comp->Fail("a layer surface on a surface with a role or buffer");
    auto* l = new LayerSurface;
    l->surface = s;
    l->output = output ? OutputIndex(output) : 0;
    l->res = wl_resource_create(c, &zwlr_layer_surface_v1_interface, 1, id);
    wl_resource_set_implementation(l->res, &kImpl, l, [](wl_resource* res) {
      auto* gone = static_cast<LayerSurface*>(wl_resource_get_user_data(res));
      gone->res = nullptr;
      if (gone->surface) gone->surface->layer = nullptr;
    });
    comp->layers_.emplace_back(l);
    comp->layerSurfaces.push_back(l);
    s->layer = l;
  }
  // The first commit asks for a configure; later ones show a buffer of the
  // output's size, which is copied and given back at once.
  static void LayerCommit(Surface* s) {
    LayerSurface* l = s->layer;
    if (!l->res) return;
    if (!l->configured) {
      l->configured = true;
      l->serial = 1000 + static_cast<uint32_t>(l->output);
      zwlr_layer_surface_v1_send_configure(l->res, l->serial,
                                           static_cast<uint32_t>(kOutputW[l->output]),
                                           static_cast<uint32_t>(kOutputH[l->output]));
    }
    if (s->pending) {
      if (wl_shm_buffer* b = wl_shm_buffer_get(s->pending))
        l->shown = l->acked && wl_shm_buffer_get_width(b) == kOutputW[l->output] &&
                   wl_shm_buffer_get_height(b) == kOutputH[l->output];
      wl_buffer_send_release(s->pending);
      s->pending = nullptr;
    }
    for (wl_resource* cb : s->frames) {
      wl_callback_send_done(cb, NowMs());
      wl_resource_destroy(cb);
    }
    s->frames.clear();
  }
  // --- wlr-screencopy: every copy shows the desktop's colour -------------

  static void BindScreencopy(wl_client* c, void* data, uint32_t version, uint32_t id) {
    static const struct zwlr_screencopy_frame_v1_interface kFrame = {
        CopyFrame, [](wl_client*, wl_resource* r) { wl_resource_destroy(r); }, CopyFrame};
    static const struct zwlr_screencopy_manager_v1_interface kImpl = {
        [](wl_client* cl, wl_resource* res, uint32_t fid, int32_t, wl_resource* output) {
          const int i = OutputIndex(output);
          wl_resource* f = wl_resource_create(cl, &zwlr_screencopy_frame_v1_interface,
                                              wl_resource_get_version(res), fid);
          wl_resource_set_implementation(f, &kFrame, wl_resource_get_user_data(res), nullptr);
          zwlr_screencopy_frame_v1_send_buffer(f, WL_SHM_FORMAT_XRGB8888, kOutputW[i], kOutputH[i],
                                               kOutputW[i] * 4);
          zwlr_screencopy_frame_v1_send_buffer_done(f);
        },
        [](wl_client*, wl_resource* res, uint32_t fid, int32_t, wl_resource*, int32_t, int32_t,
           int32_t, int32_t) { wl_resource_post_no_memory(res); },
        [](wl_client*, wl_resource* r) { wl_resource_destroy(r); }};
    wl_resource* r = wl_resource_create(c, &zwlr_screencopy_manager_v1_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(r, &kImpl, data, nullptr);
  }
  static void CopyFrame(wl_client*, wl_resource* f, wl_resource* buffer) {
    auto* comp = static_cast<Compositor*>(wl_resource_get_user_data(f));
    if (wl_shm_buffer* b = wl_shm_buffer_get(buffer)) {
      wl_shm_buffer_begin_access(b);
      auto* px = static_cast<uint32_t*>(wl_shm_buffer_get_data(b));
      const size_t n = static_cast<size_t>(wl_shm_buffer_get_stride(b) / 4) * wl_shm_buffer_get_height(b);
      std::fill(px, px + n, 0xFF000000 | kDesktop);
      wl_shm_buffer_end_access(b);
    }
    ++comp->copies;
    if (comp->sessionLocked) ++comp->copiesLocked;
    zwlr_screencopy_frame_v1_send_flags(f, 0);
    zwlr_screencopy_frame_v1_send_ready(f, 0, 0, 0);
  }

  static void BindInhibitor(wl_client* c, void* data, uint32_t version, uint32_t id) {
    static const struct zwlr_input_inhibit_manager_v1_interface kImpl = {
        [](wl_client* cl, wl_resource* res, uint32_t iid) {
          static const struct zwlr_input_inhibitor_v1_interface kInhibitor = {
              [](wl_client*, wl_resource* r) { wl_resource_destroy(r); }};
          wl_resource* in = wl_resource_create(cl, &zwlr_input_inhibitor_v1_interface, 1, iid);
          wl_resource_set_implementation(in, &kInhibitor, nullptr, nullptr);
          ++static_cast<Compositor*>(wl_resource_get_user_data(res))->inhibitors;
        }};
    wl_resource* r = wl_resource_create(c, &zwlr_input_inhibit_manager_v1_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(r, &kImpl, data, nullptr);
  }

  wl_display* display_ = nullptr;
  std::vector<std::unique_ptr<LockSurface>> owned_;  // every lock surface made
  std::vector<std::unique_ptr<LayerSurface>> layers_;  // every layer surface made
  std::vector<std::unique_ptr<Held>> held_;
  std::string socket_;
  OutputId outputIds_[2];
  wl_global* outputGlobals_[2] = {nullptr, nullptr};
  wl_resource* grantedTo_ = nullptr;
};

// The test's own folders: the runtime folder (0700) and a profile with the
// password on.
class SessionLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/fm-lock-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    runtime_ = dir_ + "/run";
    profile_ = dir_ + "/profile";
    ASSERT_EQ(mkdir(runtime_.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(profile_.c_str(), 0700), 0);
    char pw[64] = "secret";
    ScramblePassword(pw);
    std::ofstream(profile_ + "/control.ini")
        << "[Screen Saver.Fretmoor]\r\nClear=1\r\nPWProtected=1\r\n[ScreenSaver]\r\nPassword="
        << pw << "\r\n";
    comp_.inhibitorInstead = inhibitorInstead_;
    ASSERT_TRUE(comp_.Start(runtime_));
  }
  void TearDown() override {
    for (pid_t p : children_) {
      kill(p, SIGKILL);
      waitpid(p, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  pid_t StartSaver() {
    const std::string exe = std::string(FRETMOOR_BINARY_DIR) + "/app/fretmoor";
    std::vector<std::string> env = {"WAYLAND_DISPLAY=" + comp_.socket(), "XDG_RUNTIME_DIR=" + runtime_,
                                    "HOME=" + dir_, "PATH=/usr/bin:/bin"};
    std::vector<std::string> args = {exe, "--backend", "wayland", "--profile-dir", profile_, "/s"};
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    for (auto& e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    children_.push_back(pid);
    return pid;
  }
  // The child's exit status once it ends within ms, else -1.
  int ExitStatus(pid_t pid, int ms) {
    int st = 0;
    bool ended = comp_.RunUntil([&] { return waitpid(pid, &st, WNOHANG) == pid; }, ms);
    if (!ended) return -1;
    std::erase(children_, pid);
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }
  bool Alive(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

  void TypePassword() {
    comp_.Key(KEY_LEFTSHIFT);  // wakes it: the prompt comes up
    comp_.Pump(700);
    comp_.Type({KEY_S, KEY_E, KEY_C, KEY_R, KEY_E, KEY_T, KEY_ENTER});
  }

  Compositor comp_;
  bool inhibitorInstead_ = false;
  std::string dir_, runtime_, profile_;
  std::vector<pid_t> children_;
};

// The same compositor with the input inhibitor instead of the session lock:
// the saver runs under its guardian, which covers with layer surfaces.
class GuardianOutputsTest : public SessionLockTest {
 protected:
  GuardianOutputsTest() { inhibitorInstead_ = true; }
};

TEST_F(GuardianOutputsTest, OutputsUnpluggedAndPluggedInWhileLockedAreCoveredAgain) {
  pid_t saver = StartSaver();
  ASSERT_TRUE(comp_.RunUntil(
      [&] { return comp_.inhibitors == 1 && comp_.LayerShown(0) && comp_.LayerShown(1); }, 5000))
      << comp_.error;
  comp_.UnplugSecond();
  comp_.Pump(300);
  EXPECT_TRUE(Alive(saver));
  EXPECT_TRUE(comp_.LayerShown(0)) << "the first output lost its cover";
  comp_.PlugSecond();
  EXPECT_TRUE(comp_.RunUntil([&] { return comp_.LayerShown(1); }, 3000))
      << "no cover on the output plugged in again " << comp_.error;
  EXPECT_EQ(comp_.inhibitors, 1);
  TypePassword();
  EXPECT_EQ(ExitStatus(saver, 5000), 0);
  EXPECT_EQ(comp_.error, "");
}

TEST_F(SessionLockTest, LocksEveryOutputAndUnlocksOnlyAfterThePassword) {
  pid_t saver = StartSaver();
  ASSERT_GT(saver, 0);
  ASSERT_TRUE(comp_.RunUntil([&] { return comp_.sessionLocked; }, 5000)) << comp_.error;
  ASSERT_EQ(comp_.lockSurfaces.size(), 2u);
  // Phrases on the saver's own screen, the first output.
  ASSERT_TRUE(comp_.RunUntil([&] { return comp_.lockSurfaces[0]->drawn; }, 3000));
  // A wrong password leaves the session locked.
  comp_.Key(KEY_SPACE);
  comp_.Pump(700);
  comp_.Type({KEY_W, KEY_R, KEY_O, KEY_N, KEY_G, KEY_ENTER});
  comp_.Pump(700);
  EXPECT_TRUE(Alive(saver));
  EXPECT_EQ(comp_.unlocks, 0);
  comp_.Key(KEY_ENTER);  // the wrong-password box
  comp_.Pump(1200);

  TypePassword();
  EXPECT_EQ(ExitStatus(saver, 5000), 0);
  EXPECT_EQ(comp_.unlocks, 1);
  EXPECT_FALSE(comp_.sessionLocked);
  EXPECT_EQ(comp_.error, "");
}

TEST_F(SessionLockTest, ADeadSaverLeavesTheSessionLockedAndANewOneTakesTheLockAgain) {
  pid_t first = StartSaver();
  ASSERT_TRUE(comp_.RunUntil([&] { return comp_.sessionLocked; }, 5000)) << comp_.error;
  // The supervisor and its saver both go, as when the session's processes
  // are killed.
  kill(comp_.lockHolder, SIGKILL);
  kill(first, SIGKILL);
  EXPECT_EQ(ExitStatus(first, 2000), 128 + SIGKILL);
  comp_.Pump(200);
  EXPECT_TRUE(comp_.sessionLocked);
  EXPECT_EQ(comp_.unlocks, 0);

  pid_t second = StartSaver();
  ASSERT_TRUE(comp_.RunUntil([&] { return comp_.locksGranted == 2; }, 5000)) << comp_.error;
  TypePassword();
  EXPECT_EQ(ExitStatus(second, 5000), 0);
  EXPECT_EQ(comp_.unlocks, 1);
  EXPECT_FALSE(comp_.sessionLocked);
  EXPECT_EQ(comp_.error, "");
}

TEST_F(SessionLockTest, ASaverThatCrashesIsStartedAgainWithItsPasswordAndTakesTheLockOver) {
  pid_t saver = StartSaver();
  ASSERT_TRUE(comp_.RunUntil([&] { return comp_.sessionLocked; }, 5000)) << comp_.error;
  // The lock is held by the supervised saver, not by its supervisor.
  const pid_t first = comp_.lockHolder;
  ASSERT_NE(first, saver);
  // The profile goes away first: the new saver still knows the password.
  ASSERT_EQ(rename((profile_ + "/control.ini").c_str(), (dir_ + "/moved.ini").c_str()), 0);
  kill(first, SIGABRT);  // a failed assertion, say
  ASSERT_TRUE(comp_.RunUntil([&] { return comp_.locksGranted == 2; }, 5000)) << comp_.error;
  EXPECT_NE(comp_.lockHolder, first);
  EXPECT_EQ(comp_.unlocks, 0);
  EXPECT_TRUE(Alive(saver));
  TypePassword();
  EXPECT_EQ(ExitStatus(saver, 5000), 0);
  EXPECT_EQ(comp_.unlocks, 1);
  EXPECT_EQ(comp_.error, "");
}

// A buffer goes back to the client only with its release, and a frame
// callback is asked for only when there is something new to show.
TEST_F(SessionLockTest, AnOutputUnpluggedAndPluggedInAgainWhileLockedIsLockedAgain) {
  pid_t saver = StartSaver();
  ASSERT_TRUE(comp_.RunUntil([&] { return comp_.sessionLocked; }, 5000)) << comp_.error;
  comp_.UnplugSecond();
  comp_.Pump(300);
  EXPECT_TRUE(Alive(saver));
  EXPECT_TRUE(comp_.sessionLocked);
  comp_.PlugSecond();
  EXPECT_TRUE(comp_.RunUntil([&] { return comp_.SecondShown(); }, 3000))
      << "no lock surface on the output plugged in again " << comp_.error;
  EXPECT_EQ(comp_.unlocks, 0);
  TypePassword();
  EXPECT_EQ(ExitStatus(saver, 5000), 0);
  EXPECT_EQ(comp_.unlocks, 1);
  EXPECT_EQ(comp_.error, "");
}

TEST_F(SessionLockTest, HeldBuffersAreLeftAloneAndFramesFollowWhatIsDrawn) {
  comp_.holdBuffers = true;
  pid_t saver = StartSaver();
  ASSERT_TRUE(comp_.RunUntil([&] { return comp_.sessionLocked; }, 5000)) << comp_.error;
  // A phrase a second while nothing comes back: a second buffer for the
  // next picture, then nothing more can be shown.
  comp_.Pump(3000);
  EXPECT_LE(comp_.heldCount(), 3u);  // two on the saver's output, one on the other
  // From now on each buffer comes back at once.
  comp_.holdBuffers = false;
  comp_.ReleaseAll();
  const int before = comp_.frameRequests;
  comp_.Pump(3000);
  // About a phrase a second, never a frame for every frame of the output.
  EXPECT_GE(comp_.frameRequests - before, 1);
  EXPECT_LE(comp_.frameRequests - before, 12);
  EXPECT_EQ(comp_.error, "");
  kill(saver, SIGKILL);
}

// Only a saver with "Clear" off shows the desktop, so only it copies the
// output, and before the lock hides it.
class DesktopCopyTest : public SessionLockTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DesktopCopyTest, TheOutputIsCopiedOnlyWithClearOffAndBeforeTheLock) {
  const bool clear = GetParam();
  std::string text;
  {
    std::ifstream in(profile_ + "/control.ini");
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  text.replace(text.find("Clear=1"), 7, clear ? "Clear=1" : "Clear=0");
  std::ofstream(profile_ + "/control.ini") << text;
  pid_t saver = StartSaver();
  ASSERT_TRUE(comp_.RunUntil([&] { return comp_.sessionLocked && comp_.lockSurfaces.size() == 2 &&
                                          comp_.lockSurfaces[0]->drawn; }, 5000))
      << comp_.error;
  comp_.Pump(300);
  EXPECT_EQ(comp_.copies, clear ? 0 : 1);
  EXPECT_EQ(comp_.copiesLocked, 0);
  EXPECT_EQ(comp_.lockSurfaces[0]->desktop, !clear);
  TypePassword();
  EXPECT_EQ(ExitStatus(saver, 5000), 0);
}
INSTANTIATE_TEST_SUITE_P(Clear, DesktopCopyTest, ::testing::Bool());

TEST_F(SessionLockTest, ARefusedLockIsNeverClaimed) {
  // No input inhibitor here either: the saver must not start.
  comp_.refuseLocks = true;
  pid_t saver = StartSaver();
  EXPECT_EQ(ExitStatus(saver, 5000), 4);
  EXPECT_EQ(comp_.locksAsked, 1);
  EXPECT_EQ(comp_.locksGranted, 0);
  EXPECT_EQ(comp_.error, "");
}

}  // namespace
