#include <cstdio>
#include <memory>
#include <string>

#include "app/paths.h"
#include "app/run.h"
#include "app/xscreensaver_prefs.h"
#include "platform/layer.h"

#if __has_include("platform/backend/x11/x11.h") && defined(FRETMOOR_HAVE_X11)
#include "platform/backend/x11/x11.h"
#define FRETMOOR_X11_PATH 1
#endif

namespace app {

#ifdef FRETMOOR_X11_PATH

// XScreenSaver's hacks and the configuration dialog; saver mode runs in the
// guardian (app/guardian.cpp).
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
  } else {
    xo.mode = layer::X11Options::Mode::Configure;
  }

  // Under XScreenSaver the user may have kept the desktop out of hacks.
  if (o.HackMode()) xo.desktopImages = DesktopImagesAllowedFor(env);

  // The configuration dialog holds the instance lock while it runs, so that
  // a saver started meanwhile does not lock. A hack draws into the window it
  // is handed, and XScreenSaver hands one to each screen and monitor: there
  // every instance runs.
  if (!o.HackMode()) TakeLock(env, o.display, "");

  std::string error;
  std::unique_ptr<layer::Backend> backend = layer::CreateX11Backend(xo, &error);
  if (!backend) {
    std::fprintf(stderr, "fretmoor: %s\n", error.c_str());
    return 1;
  }
  HINSTANCE inst = StartLayer(backend.get(), setup);
  HINSTANCE prev = o.previousInstance ? inst : 0;
  const int status = RunSaverMain(inst, prev, cmdLine);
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
