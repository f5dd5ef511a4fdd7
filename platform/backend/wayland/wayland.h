// The Wayland backend: the layer's windows on a Wayland compositor, its input
// through the compositor's seat, and the monotonic clock. In saver mode each
// output is covered by a surface of the compositor's layer shell (or of its
// session lock); in configure mode each top-level window is an xdg-shell
// toplevel. No Wayland types leak out of here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/backend/backend.h"

namespace layer {

struct WaylandOptions {
  enum class Mode : uint8_t { Saver, Configure };
  std::string display;  // empty: $WAYLAND_DISPLAY
  Mode mode = Mode::Configure;
  // Saver mode under a guardian, from the profile as it read before the
  // start: protection on, so the input inhibitor is taken before anything
  // else; and "Clear" on, so no copy of the desktop is ever taken.
  bool lockFirst = false;
  bool clear = false;
  // Saver mode under a guardian that leaves the lock to the saver (the
  // session lock): the channel to it, or -1.
  int guardianFd = -1;
};

// True when the compositor that `display` (empty: $WAYLAND_DISPLAY) names
// accepts a connection; false when the variable is unset or nothing answers.
bool WaylandDisplayAnswers(const std::string& display);

// What that compositor offers saver mode: ext-session-lock-v1, and the layer
// shell that covers the outputs without it.
struct WaylandOffers {
  bool sessionLock = false;
  bool layerShell = false;
};
WaylandOffers WaylandOffered(const std::string& display);

// Connects and prepares the mode; in saver mode every output is covered
// once the first window is shown, where the compositor offers the layer
// shell. Null with a one-line reason in *error when the compositor cannot be
// used.
std::unique_ptr<Backend> CreateWaylandBackend(const WaylandOptions& opts,
                                              std::string* error);

// Saver mode where the compositor offers no session lock: a small guardian
// process holds the connection, covers every output and, when the saver
// asks, the input inhibitor; run() runs the saver in a child process on a
// backend that draws through the guardian, and is started again (handed the
// profile text its lock was read from) if it dies while the inhibitor is
// held. Returns the saver's exit status, or -1 with *error when the
// compositor cannot be used.
using WaylandGuardedRun = std::function<int(Backend* backend, const std::string& held)>;
int RunWaylandGuarded(const WaylandOptions& opts, const WaylandGuardedRun& run,
                      std::string* error);

// Takes the copy of the desktop that a saver with "Clear" off shows: the
// primary output, before anything of ours covers it (call it before the
// lock and the first window). Nothing reads the output otherwise. A
// guardian's child asks its guardian when it first reads the screen.
void WaylandTakeDesktop(Backend* backend);

// How a saver-mode backend holds the session, once WaylandTakeLock has run.
enum class WaylandLock : uint8_t {
  None,            // nothing the compositor enforces
  SessionLock,     // ext-session-lock-v1: the compositor keeps it even if we die
  InputInhibitor,  // wlr input-inhibitor: only our surfaces get input
};

// Takes the strongest lock the compositor offers: the session lock, else the
// input inhibitor (through the guardian, for a guarded saver). None when
// neither is offered or the compositor refused.
WaylandLock WaylandTakeLock(Backend* backend);

// True when a saver-mode backend can cover the outputs unlocked: the
// compositor offers the layer shell (a guardian's child's always can).
bool WaylandCovers(Backend* backend);

// Ends the lock after the saver's own accepted close (a correct password):
// the session lock, or the guardian's hold. Never called on any other way
// out, so that the lock stays when the saver fails.
void WaylandUnlock(Backend* backend);

}  // namespace layer
