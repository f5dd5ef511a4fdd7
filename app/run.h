// The ways a run goes: on the virtual screen, on an X display (the saver
// under a guardian), or on a Wayland compositor.
#pragma once

#include <string>
#include <vector>

#include "app/options.h"
#include "app/script.h"
#include "platform/win.h"

namespace layer {
class Backend;
}

namespace app {

struct RunSetup {
  Options options;
  std::string profileDir;
  std::string dataDir;
  std::string libraryDir;
  bool hasScript = false;
  std::vector<ScriptCommand> script;
};

// Starts the layer on a backend with the run's directories and registers
// the saver's module; returns the module's instance.
HINSTANCE StartLayer(layer::Backend* backend, const RunSetup& setup);

// The saver's main routine; the exit status is the low byte of its 16-bit
// result, as the platform's programs return it.
int RunSaverMain(HINSTANCE inst, HINSTANCE prev, const std::string& cmdLine);

// Whether the saver's own section in its profile has the password on (the
// saver's own or the account's).
bool SaverIsProtected(HINSTANCE inst);
// Whether the saver's "Clear" is on: then nothing shows the desktop.
bool SaverClearsScreen(HINSTANCE inst);

// Saver mode, once the layer has started and before the saver does: from
// here on a profile read that fails answers from the last good text, and
// with password protection on a profile that another user could change is
// refused with a message. A saver started again with the text of an earlier
// run (layer::SeedProfileText, called before this) carries on that run's
// lock and is not refused: it says what is wrong and keeps the text it was
// handed. Returns 0 to go on, else the exit status.
int PrepareSaverProfile(HINSTANCE inst);
// A guardian's saver: the account's password stays on or off as the lock's
// start found it, whatever the file says later (the guardian checks it).
void HoldAccountPassword(HINSTANCE inst, bool on);

// The guardian's look at the profile before it covers anything: "Clear" into
// *clear, password protection into *locks and whether the account's
// password unlocks into *account (each when given), and, with protection
// on, a profile that another user could change refused with a message. A guardian's savers are handed what
// it read and take themselves for restarts, so this is the one check that
// refuses. The first takes the saver's module registered by RegisterSaver,
// the second does that itself. Each returns 0 to go on, else the exit
// status.
int CheckLockProfile(HINSTANCE inst, bool* clear, bool* locks = nullptr,
                     bool* account = nullptr);
int CheckLockProfile(const RunSetup& setup, bool* clear, bool* locks = nullptr,
                     bool* account = nullptr);

// Registers the saver's module and the run's settings for the profile
// directory given, without starting the layer.
HINSTANCE RegisterSaver(const RunSetup& setup);

// Each returns the process's exit status.
int RunHeadless(const RunSetup& setup);
int RunX11(const RunSetup& setup, const Env& env);
// args are the program's own, for a guardian's child.
int RunWayland(const RunSetup& setup, const Env& env, const std::vector<std::string>& args);
// A Wayland saver under its guardian: on a session lock of its own
// (--session-lock-child FD), or over the guardian's cover and inhibitor
// (--inhibit-child FD, `inhibit`).
int RunWaylandChild(const RunSetup& setup, int channelFd, bool inhibit);

// Whether a run that is not headless goes to the Wayland compositor: when
// asked, or by default when WAYLAND_DISPLAY names one that answers. Most
// Wayland desktops set DISPLAY too, for XWayland, whose grabs hold against
// X clients alone.
bool ChooseWayland(const Options& o, const Env& env);

// Exit status when a headless script ends while the saver still runs.
constexpr int kStillRunningStatus = 3;
// A password-protected saver that could not make its lock hold.
constexpr int kCannotLockStatus = 4;

}  // namespace app
