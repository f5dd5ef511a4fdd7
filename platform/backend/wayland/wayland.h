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

#include <vector>

#include "platform/backend/backend.h"
#include "platform/backend/guard_channel.h"

namespace layer {

struct WaylandOptions {
  enum class Mode : uint8_t { Saver, Configure };
  std::string display;  // empty: $WAYLAND_DISPLAY
  Mode mode = Mode::Configure;
  // Saver mode under a guardian: the channel to it, or -1. With `guarded`
  // the guardian holds the inhibitor and the cover beneath ours, and the
  // input comes from its records, the desktop from desktopFd (desktopW x
  // desktopH); else the saver takes the session lock itself.
  int guardianFd = -1;
  bool guarded = false;
  bool held = false;  // the guardian holds the inhibitor
  int desktopFd = -1;
  int desktopW = 0, desktopH = 0;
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

// The hold of a guardian where the compositor offers no session lock: the
// input inhibitor, taken first (when `inhibit`), then a cover over every
// output, as they come and go, black or the desktop as it was; the seat's
// keys and pointer read into records. The saver draws over it on a
// connection of its own, in surfaces that take no input.
class WaylandGuardScreen {
 public:
  // Null with a one-line reason when the compositor offers no layer shell.
  // A compositor that refuses the inhibitor ends the connection: the screen
  // then holds nothing, and a saver that locks finds it is not held.
  static std::unique_ptr<WaylandGuardScreen> Open(const std::string& display, bool inhibit,
                                                  std::string* error);
  virtual ~WaylandGuardScreen() = default;
  virtual int Fd() const = 0;
  // Covers every output; keepDesktop ("Clear" off): the desktop is copied
  // first, while the input is already held, and the cover shows it.
  virtual void Cover(bool keepDesktop) = 0;
  virtual bool Held() const = 0;
  // Milliseconds until a held key types again (-1: none), and its repeat.
  virtual int RetryInMs() const = 0;
  virtual void Retry() = 0;
  virtual void Dispatch(std::vector<guard::Record>* input) = 0;
  virtual void ShowPointer(bool shown) = 0;
  // The setup's size is the desktop copy's; DesktopFd reads it (rows top
  // down, 0x00RRGGBB), -1 with none.
  virtual guard::Setup SetupFor() const = 0;
  virtual int DesktopFd() const = 0;
  // The saver's surfaces show: the cover goes beneath them.
  virtual void Beneath() = 0;
};

// Takes the copy of the desktop that a saver with "Clear" off shows: the
// primary output, before anything of ours covers it (call it before the
// lock and the first window). Nothing reads the output otherwise. A
// guardian's child asks its guardian when it first reads the screen.
void WaylandTakeDesktop(Backend* backend);

// Shows what changed and waits up to timeoutMs until the compositor has let
// go of the picture before it (a saver-mode backend); false on the timeout.
bool WaylandWaitFrameTaken(Backend* backend, int timeoutMs);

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
