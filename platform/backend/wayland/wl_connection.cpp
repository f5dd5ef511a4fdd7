/*
 * Connects to the compositor, binds the globals it advertises and runs the event wait. Open
 * registers the registry listener and makes a round trip, during which OnGlobal fills g_ and
 * passes outputs to onOutputAdded. After that, Wait dispatches events to the listeners, including
 * later outputs and removals. A read, dispatch or flush error in Wait, other than a full socket,
 * ends the process through Lost.
 */
#include "platform/backend/wayland/wl_connection.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ext-session-lock-v1-client.h"
#include "viewporter-client.h"
#include "wlr-input-inhibitor-unstable-v1-client.h"
#include "wlr-layer-shell-unstable-v1-client.h"
#include "wlr-screencopy-unstable-v1-client.h"
#include "xdg-decoration-unstable-v1-client.h"
#include "xdg-output-unstable-v1-client.h"
#include "xdg-shell-client.h"

namespace layer::wl {
namespace {

// The compositor uses pings to tell whether a client still responds; the pong must carry the same
// serial.
void OnPing(void*, xdg_wm_base* base, uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener kWmBaseListener = {OnPing};

// Binds at the lower of the two versions, since asking for more than the compositor offers is a
// protocol error: offered 3 and wanted 5 gives 3, offered 9 gives 5.
template <class T>
T* Bind(wl_registry* reg, uint32_t name, const wl_interface* iface, uint32_t offered,
        uint32_t wanted) {
  return static_cast<T*>(wl_registry_bind(reg, name, iface, std::min(offered, wanted)));
}

}  // namespace

Connection::~Connection() {
  // Only our side of each global goes here; disconnecting then drops every
  // object, lock and inhibitor the compositor keeps for us.
  for (void* p : {static_cast<void*>(g_.compositor), static_cast<void*>(g_.shm),
                  static_cast<void*>(g_.seat), static_cast<void*>(g_.wmBase),
                  static_cast<void*>(g_.decorations), static_cast<void*>(g_.xdgOutputs),
                  static_cast<void*>(g_.layerShell), static_cast<void*>(g_.sessionLock),
                  static_cast<void*>(g_.inhibitor), static_cast<void*>(g_.screencopy),
                  static_cast<void*>(g_.viewporter), static_cast<void*>(registry_)})
    if (p) wl_proxy_destroy(static_cast<wl_proxy*>(p));
  if (display_) wl_display_disconnect(display_);
}

// Set onOutputAdded before calling this: outputs announced during the round trip are destroyed
// when no handler is there. After a failure the destructor still cleans up whatever was opened.
bool Connection::Open(const std::string& name, std::string* error) {
  display_ = wl_display_connect(name.empty() ? nullptr : name.c_str());
  if (!display_) {
    const char* shown = name.empty() ? getenv("WAYLAND_DISPLAY") : name.c_str();
    *error = std::string("cannot connect to the Wayland display \"") +
             (shown ? shown : "") + "\"";
    return false;
  }
  registry_ = wl_display_get_registry(display_);
  static const wl_registry_listener kListener = {OnGlobal, OnGlobalRemove};
  wl_registry_add_listener(registry_, &kListener, this);
  // The listener must be in place before this round trip, which returns once the initial globals
  // have been handled. Only the compositor and shm are required; the other globals may stay null.
  if (!Roundtrip() || !g_.compositor || !g_.shm) {
    *error = "the Wayland compositor offers no wl_compositor or wl_shm";
    return false;
  }
  return true;
}

// Called for each global, at startup and whenever one appears later. The numeric name identifies a
// global for binding and comes back in OnGlobalRemove.
void Connection::OnGlobal(void* data, wl_registry* reg, uint32_t name,
                          const char* iface, uint32_t version) {
  auto* c = static_cast<Connection*>(data);
  Globals& g = c->g_;
  const std::string_view i(iface);
  if (i == wl_compositor_interface.name) {
    // Keeps the version actually bound, not the one advertised.
    g.compositorVersion = std::min(version, 4u);
    g.compositor = Bind<wl_compositor>(reg, name, &wl_compositor_interface, version, 4);
  } else if (i == wl_shm_interface.name) {
    g.shm = Bind<wl_shm>(reg, name, &wl_shm_interface, version, 1);
  } else if (i == wl_seat_interface.name && !g.seat) {
    // One seat: the one the user sits at.
    g.seatVersion = std::min(version, 5u);
    g.seat = Bind<wl_seat>(reg, name, &wl_seat_interface, version, 5);
  } else if (i == xdg_wm_base_interface.name) {
    g.wmBase = Bind<xdg_wm_base>(reg, name, &xdg_wm_base_interface, version, 2);
    xdg_wm_base_add_listener(g.wmBase, &kWmBaseListener, nullptr);
  } else if (i == zxdg_decoration_manager_v1_interface.name) {
    g.decorations = Bind<zxdg_decoration_manager_v1>(
        reg, name, &zxdg_decoration_manager_v1_interface, version, 1);
  } else if (i == zxdg_output_manager_v1_interface.name) {
    g.xdgOutputs = Bind<zxdg_output_manager_v1>(reg, name, &zxdg_output_manager_v1_interface,
                                                version, 2);
  } else if (i == zwlr_layer_shell_v1_interface.name) {
    g.layerShell =
        Bind<zwlr_layer_shell_v1>(reg, name, &zwlr_layer_shell_v1_interface, version, 4);
  } else if (i == ext_session_lock_manager_v1_interface.name) {
    g.sessionLock = Bind<ext_session_lock_manager_v1>(
        reg, name, &ext_session_lock_manager_v1_interface, version, 1);
  } else if (i == zwlr_input_inhibit_manager_v1_interface.name) {
    g.inhibitor = Bind<zwlr_input_inhibit_manager_v1>(
        reg, name, &zwlr_input_inhibit_manager_v1_interface, version, 1);
  } else if (i == zwlr_screencopy_manager_v1_interface.name) {
    g.screencopy = Bind<zwlr_screencopy_manager_v1>(
        reg, name, &zwlr_screencopy_manager_v1_interface, version, 3);
  } else if (i == wp_viewporter_interface.name) {
    g.viewporter = Bind<wp_viewporter>(reg, name, &wp_viewporter_interface, version, 1);
  } else if (i == wl_output_interface.name) {
    // The output is handed over to the callback; the destructor does not destroy it.
    auto* out = Bind<wl_output>(reg, name, &wl_output_interface, version, 3);
    if (c->onOutputAdded) c->onOutputAdded(name, out);
    else wl_output_destroy(out);
  }
}

void Connection::OnGlobalRemove(void* data, wl_registry*, uint32_t name) {
  auto* c = static_cast<Connection*>(data);
  if (c->onOutputRemoved) c->onOutputRemoved(name);
}

bool Connection::Roundtrip() { return display_ && wl_display_roundtrip(display_) >= 0; }

void Connection::Lost() {
  static const char kMsg[] = "fretmoor: lost the connection to the Wayland compositor\n";
  // Written straight to standard error, without the terminating null that sizeof counts.
  ssize_t n = write(2, kMsg, sizeof kMsg - 1);
  (void)n;
  // Leaves at once, running no destructors or exit handlers, so nothing tries to use the dead
  // connection.
  _exit(1);
}

// Follows libwayland's read protocol: wl_display_prepare_read succeeds only with an empty event
// queue, so pending events are dispatched until it does. From then on every path must either read
// the events or cancel the read.
void Connection::Wait(int timeoutMs, const std::function<bool()>& ready, int other,
                      bool* otherReady) {
  if (otherReady) *otherReady = false;
  while (wl_display_prepare_read(display_) != 0)
    if (wl_display_dispatch_pending(display_) < 0) Lost();
  // Asked after the dispatch and before the sleep, so work queued by those handlers is not left
  // waiting for the next event. Requests still buffered are not flushed on this path.
  if (ready()) {
    wl_display_cancel_read(display_);
    return;
  }
  // A full socket takes the rest once the compositor has read some.
  bool unsent = false;
  if (wl_display_flush(display_) < 0) {
    if (errno != EAGAIN) {
      wl_display_cancel_read(display_);
      Lost();
    }
    // Adds POLLOUT to the poll, so room in the socket also ends the sleep; the next call to Wait
    // then flushes the rest.
    unsent = true;
  }
  pollfd fds[2] = {
      {wl_display_get_fd(display_), static_cast<short>(POLLIN | (unsent ? POLLOUT : 0)), 0},
      {other, POLLIN, 0}};
  const pollfd& p = fds[0];
  // A negative other leaves the second entry out, and its revents stays 0.
  int n = poll(fds, other >= 0 ? 2 : 1, timeoutMs);
  if (otherReady && n > 0 && (fds[1].revents & (POLLIN | POLLERR | POLLHUP))) *otherReady = true;
  // Errors and hangups also go to the read, which then reports the lost connection. A timeout, an
  // interrupted poll, or a wakeup only for writing or for the other descriptor cancels the read
  // instead.
  if (n > 0 && (p.revents & (POLLIN | POLLERR | POLLHUP))) {
    if (wl_display_read_events(display_) < 0) Lost();
  } else {
    wl_display_cancel_read(display_);
  }
  // Reading only queues the events; their handlers run here.
  if (wl_display_dispatch_pending(display_) < 0) Lost();
}

}  // namespace layer::wl
