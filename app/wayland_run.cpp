#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/paths.h"
#include "app/run.h"
#include "app/supervise.h"
#include "platform/layer.h"
#include "shell/saver.h"

#if __has_include("platform/backend/wayland/wayland.h") && defined(FRETMOOR_HAVE_WAYLAND)
#include "platform/backend/wayland/wayland.h"
#define FRETMOOR_WAYLAND_PATH 1
#endif

namespace app {

#ifdef FRETMOOR_WAYLAND_PATH

bool ChooseWayland(const Options& o, const Env& env) {
  if (o.backend == Options::Backend::Wayland) return true;
  if (o.backend != Options::Backend::Auto || o.HackMode()) return false;
  const std::string name = EnvValue(env, "WAYLAND_DISPLAY");
  return !name.empty() && layer::WaylandDisplayAnswers(name);
}

namespace {

// "L" and the profile text the lock holds, told to the supervisor. One that
// is gone changes nothing: the lock holds.
void TellLockAsked(int fd) {
  std::string note = "L";
  std::string text;
  if (layer::HeldProfileText("control.ini", &text)) note += text;
  for (size_t at = 0; at < note.size();) {
    const ssize_t n = send(fd, note.data() + at, note.size() - at, MSG_NOSIGNAL);
    if (n <= 0) break;
    at += static_cast<size_t>(n);
  }
}

// One run of the program on the compositor. lockedNote, when not -1, is
// told (TellLockAsked) as the session lock is asked for.
// A guardian's child runs on the backend it is handed; any other run makes
// its own.
int RunOnce(const RunSetup& setup, const layer::WaylandOptions& wo, bool another,
            int lockedNote, const std::string& held, layer::Backend* given = nullptr) {
  const Options& o = setup.options;
  const bool saver = wo.mode == layer::WaylandOptions::Mode::Saver;
  std::string error;
  std::unique_ptr<layer::Backend> own;
  if (!given) {
    own = layer::CreateWaylandBackend(wo, &error);
    if (!own) {
      std::fprintf(stderr, "fretmoor: %s\n", error.c_str());
      return 1;
    }
  }
  layer::Backend* backend = given ? given : own.get();
  HINSTANCE inst = StartLayer(backend, setup);
  const bool locks = saver && !another;
  if (locks) {
    // A saver started again goes on with the text its first run locked with.
    if (!held.empty()) layer::SeedProfileText("control.ini", held);
    if (int refused = PrepareSaverProfile(inst)) {
      layer::Shutdown();
      return refused;
    }
    // Only the X11 guardian checks the account's password yet: a lock that
    // nothing could open is not started.
    if (AccountPasswordIsOn(inst)) {
      std::fprintf(stderr, "fretmoor: the account's password is checked only on X11 for "
                           "now; not starting a saver that asks for it\n");
      layer::Shutdown();
      return kCannotLockStatus;
    }
  }

  // A password the compositor does not hold the input for would only
  // pretend to lock.
  layer::WaylandLock lock = layer::WaylandLock::None;
  if (locks && SaverIsProtected(inst)) {
    // From the moment the lock is asked for, a death may leave the session
    // locked: the supervisor must start a new saver then.
    if (lockedNote >= 0) TellLockAsked(lockedNote);
    lock = layer::WaylandTakeLock(backend);
    if (lock == layer::WaylandLock::None) {
      std::fprintf(stderr,
                   "fretmoor: the compositor offers no session lock or input "
                   "inhibitor (or another locker holds it); not starting a "
                   "password-protected saver\n");
      layer::Shutdown();
      return kCannotLockStatus;
    }
  }

  // Nothing covers the outputs of a compositor without the layer shell
  // unless it locks them.
  if (locks && lock == layer::WaylandLock::None && !layer::WaylandCovers(backend)) {
    std::fprintf(stderr,
                 "fretmoor: the Wayland compositor offers no layer shell to cover the screen "
                 "with\n");
    layer::Shutdown();
    return 1;
  }

  HINSTANCE prev = another ? inst : 0;
  int status = RunSaverMain(inst, prev, o.commandLine);
  // The saver returns only after its own accepted close.
  if (lock != layer::WaylandLock::None) layer::WaylandUnlock(backend);
  layer::Shutdown();
  return status;
}

}  // namespace

int RunWayland(const RunSetup& setup, const Env& env) {
  const Options& o = setup.options;
  layer::WaylandOptions wo;
  wo.mode = IsSaverCommand(o.commandLine) ? layer::WaylandOptions::Mode::Saver
                                         : layer::WaylandOptions::Mode::Configure;

  // Decided before anything is covered, so that a second saver leaves the
  // first one's lock alone.
  std::string display = EnvValue(env, "WAYLAND_DISPLAY");
  if (display.empty()) display = "wayland-0";
  const bool another = o.previousInstance || AnotherInstanceRuns(env, display);

  if (wo.mode != layer::WaylandOptions::Mode::Saver || another)
    return RunOnce(setup, wo, another, -1, std::string());
  // Where the compositor keeps a lock through the saver's death, a saver
  // that dies is started again and takes it over.
  const layer::WaylandOffers offers = layer::WaylandOffered(wo.display);
  if (offers.sessionLock)
    return Supervise([&](int note, const std::string& held) {
      return RunOnce(setup, wo, another, note, held);
    });
  // With no layer shell either there is nothing to guard: the saver finds
  // it can neither lock nor cover, and says so.
  if (!offers.layerShell) return RunOnce(setup, wo, another, -1, std::string());
  // Elsewhere the lock lives with the connection, which a guardian holds.
  // It reads the profile first, as the X11 guardian does: a protected saver
  // takes the inhibitor before anything shows or is copied.
  if (int refused = CheckLockProfile(setup, &wo.clear, &wo.lockFirst)) return refused;
  std::string error;
  const int status = layer::RunWaylandGuarded(
      wo,
      [&](layer::Backend* b, const std::string& held) {
        return RunOnce(setup, wo, another, -1, held, b);
      },
      &error);
  if (status < 0) {
    std::fprintf(stderr, "fretmoor: %s\n", error.c_str());
    return 1;
  }
  return status;
}

#else

bool ChooseWayland(const Options& o, const Env&) {
  return o.backend == Options::Backend::Wayland;
}

int RunWayland(const RunSetup&, const Env&) {
  std::fprintf(stderr, "fretmoor: built without Wayland support; use --backend x11\n");
  return 2;
}

#endif

}  // namespace app
