#include <cstdio>
#include <memory>
#include <string>

#include "app/paths.h"
#include "app/run.h"
#include "app/xscreensaver_prefs.h"
#include "platform/layer.h"
#include "shell/saver.h"

#if __has_include("platform/backend/x11/x11.h") && defined(FRETMOOR_HAVE_X11)
#include "platform/backend/x11/x11.h"
#define FRETMOOR_X11_PATH 1
#endif

namespace app {

namespace {

bool IsSaverSwitch(const std::string& cmd) {
  return cmd == "/s" || cmd == "/S" || cmd == "-s" || cmd == "-S" ||
         cmd == "s" || cmd == "S";
}

}  // namespace

#ifdef FRETMOOR_X11_PATH

int RunX11(const RunSetup& setup, const Env& env) {
  const Options& o = setup.options;
  std::string cmdLine = o.commandLine;
  // XScreenSaver starts its hacks without a switch; there the saver runs.
  if (o.HackMode() && cmdLine.empty()) cmdLine = "/s";

  layer::X11Options xo;
  xo.display = o.display;
  if (o.windowIdGiven) {
    xo.mode = layer::X11Options::Mode::HackWindowId;
    xo.windowId = o.windowId;
  } else if (o.root) {
    xo.mode = layer::X11Options::Mode::HackRoot;
    xo.windowId = o.screensaverWindow;
  } else if (o.window) {
    xo.mode = layer::X11Options::Mode::HackWindow;
  } else if (IsSaverSwitch(cmdLine)) {
    xo.mode = layer::X11Options::Mode::Saver;
  } else {
    xo.mode = layer::X11Options::Mode::Configure;
  }

  // Under XScreenSaver the user may have kept the desktop out of hacks.
  if (o.HackMode()) xo.desktopImages = DesktopImagesAllowedFor(env);

  // Decided before the display grabs anything, so that a second saver
  // leaves the first one's grab alone. A hack draws into the window it is
  // handed, and XScreenSaver hands one to each screen and monitor: there
  // every instance runs.
  bool another = o.previousInstance ||
                 (!o.HackMode() && AnotherInstanceRuns(env, o.display));

  std::string error;
  std::unique_ptr<layer::Backend> backend = layer::CreateX11Backend(xo, &error);
  if (!backend) {
    std::fprintf(stderr, "fretmoor: %s\n", error.c_str());
    return 1;
  }
  HINSTANCE inst = StartLayer(backend.get(), setup);
  const bool locks = xo.mode == layer::X11Options::Mode::Saver && !another;
  if (locks) {
    if (int refused = PrepareSaverProfile(inst)) {
      layer::Shutdown();
      return refused;
    }
  }

  // A password that cannot hold the keyboard would only pretend to lock.
  if (locks && !layer::X11KeyboardGrabbed(backend.get())) {
    char section[64] = "";
    LoadString(inst, 1007, section, sizeof section);
    if (section[0] &&
        GetPrivateProfileInt(section, "PWProtected", 0, "control.ini") != 0) {
      std::fprintf(stderr,
                   "fretmoor: cannot take the keyboard; not starting a "
                   "password-protected saver\n");
      layer::Shutdown();
      return kCannotLockStatus;
    }
  }

  HINSTANCE prev = another ? inst : 0;
  int status = static_cast<uint16_t>(
      SaverMain(inst, prev, cmdLine.c_str(), SW_SHOWNORMAL)) & 0xFF;
  layer::Shutdown();
  return status;
}

#else

int RunX11(const RunSetup& setup, const Env&) {
  std::fprintf(stderr,
               "fretmoor: built without X11 support; use --headless\n");
  return 2;
}

#endif

}  // namespace app
