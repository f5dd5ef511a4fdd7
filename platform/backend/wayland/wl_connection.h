// The connection to the compositor: the display, the globals the backend
// binds, and the one wait on the display's descriptor.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <functional>
#include <string>

struct xdg_wm_base;
struct zxdg_decoration_manager_v1;
struct zxdg_output_manager_v1;
struct zwlr_layer_shell_v1;
struct ext_session_lock_manager_v1;
struct zwlr_input_inhibit_manager_v1;
struct zwlr_screencopy_manager_v1;
struct wp_viewporter;

namespace layer::wl {

struct Globals {
  wl_compositor* compositor = nullptr;
  uint32_t compositorVersion = 0;
  wl_shm* shm = nullptr;
  wl_seat* seat = nullptr;
  uint32_t seatVersion = 0;
  xdg_wm_base* wmBase = nullptr;
  zxdg_decoration_manager_v1* decorations = nullptr;
  zxdg_output_manager_v1* xdgOutputs = nullptr;
  zwlr_layer_shell_v1* layerShell = nullptr;
  ext_session_lock_manager_v1* sessionLock = nullptr;
  zwlr_input_inhibit_manager_v1* inhibitor = nullptr;
  zwlr_screencopy_manager_v1* screencopy = nullptr;
  wp_viewporter* viewporter = nullptr;
};

class Connection {
 public:
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Told of every output the compositor advertises, now and later, and of
  // every one it takes away.
  std::function<void(uint32_t name, wl_output* output)> onOutputAdded;
  std::function<void(uint32_t name)> onOutputRemoved;

  // Connects and binds the globals (one round trip). False with *error.
  bool Open(const std::string& name, std::string* error);
  wl_display* display() const { return display_; }
  const Globals& globals() const { return g_; }

  // Handles everything already read; then, unless `ready` says the handlers
  // queued something, sends what is buffered and sleeps until the compositor
  // writes or timeoutMs passes (-1: no limit, 0: only a look), reads and
  // handles that too. A lost connection ends the process: a saver that can
  // no longer see its input cannot go on.
  // With another descriptor, that one is watched too and *otherReady says
  // whether it can be read.
  void Wait(int timeoutMs, const std::function<bool()>& ready, int other = -1,
            bool* otherReady = nullptr);
  // Waits until the compositor has handled everything sent so far.
  bool Roundtrip();

 private:
  static void OnGlobal(void* data, wl_registry* reg, uint32_t name,
                       const char* iface, uint32_t version);
  static void OnGlobalRemove(void* data, wl_registry* reg, uint32_t name);
  [[noreturn]] void Lost();

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  Globals g_;
};

}  // namespace layer::wl
