// The start-up code: reads the options, sets up the platform layer on a
// backend and calls the saver's main routine once.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include "app/guardian.h"
#include "app/options.h"
#include "app/paths.h"
#include "app/run.h"
#include "app/script.h"
#include "app/xscreensaver_prefs.h"

#ifndef FRETMOOR_VERSION
#define FRETMOOR_VERSION "1.0.0"
#endif

// fontconfig keeps a few bytes of its set-up for the life of the process,
// even when every pattern and set is destroyed; that is not ours to free.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\n";
}

namespace {

int Usage(const std::string& what) {
  std::fprintf(stderr, "fretmoor: %s\n", what.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const app::Env env = app::ProcessEnvironment();
  app::Options opts;
  std::string error;
  if (!app::ParseOptions(args, env, &opts, &error)) return Usage(error);
  if (opts.help) {
    std::fputs(app::HelpText(), stdout);
    return 0;
  }
  if (opts.version) {
    std::printf("fretmoor %s\n", FRETMOOR_VERSION);
    return 0;
  }
  if (opts.addToXScreenSaver) {
    std::string message;
    const int status = app::AddToXScreenSaver(env, &message);
    std::fprintf(status == 0 ? stdout : stderr, "fretmoor: %s\n", message.c_str());
    return status;
  }
  for (const std::string& w : opts.warnings) std::fprintf(stderr, "fretmoor: %s\n", w.c_str());

  app::RunSetup setup;
  setup.options = opts;
  setup.profileDir = app::ProfileDirFor(opts, env, &error);
  if (setup.profileDir.empty()) return Usage(error);
  // Only a write makes the folder: a look at the settings leaves none behind.
  if (!app::ProfileDirUsable(setup.profileDir, &error)) return Usage(error);
  const std::string exeDir = app::ExecutableDir();
  setup.dataDir = app::DataDirFor(exeDir);
  setup.libraryDir = app::LibraryDirFor(exeDir);

  if (!opts.script.empty()) {
    bool ok;
    if (opts.script == "-") {
      // Read through stdio: <iostream>'s eight standard streams and their
      // locale would be set up at every start for this one use.
      std::string text;
      char buf[4096];
      for (size_t n; (n = std::fread(buf, 1, sizeof buf, stdin)) > 0;) text.append(buf, n);
      std::istringstream in(text);
      ok = app::ParseScript(in, "<stdin>", opts.screenWidth,
                            opts.screenHeight, &setup.script, &error);
    } else {
      std::ifstream in(opts.script);
      if (!in) return Usage("cannot read script " + opts.script);
      ok = app::ParseScript(in, opts.script, opts.screenWidth,
                            opts.screenHeight, &setup.script, &error);
    }
    if (!ok) return Usage(error);
    setup.hasScript = true;
  }

  if (opts.headless) return app::RunHeadless(setup);
  if (opts.guardianChild >= 0) {
    if (opts.sessionLockChild || opts.inhibitChild)
      return app::RunWaylandChild(setup, opts.guardianChild, opts.inhibitChild);
#ifdef FRETMOOR_HAVE_X11
    // The X11 guardian's child draws on the guardian's display, whatever
    // else the session offers.
    return app::RunGuardedSaver(setup, opts.guardianChild);
#endif
  }
  if (app::ChooseWayland(opts, env)) return app::RunWayland(setup, env, args);
#ifdef FRETMOOR_HAVE_X11
  // Saver mode holds the screen in a guardian process of its own, so that
  // no crash of the saver can unlock it; the other modes stay one process.
  if (!opts.HackMode() && app::IsSaverCommand(opts.commandLine))
    return app::RunGuardian(setup, env, args);
#endif
  return app::RunX11(setup, env);
}
