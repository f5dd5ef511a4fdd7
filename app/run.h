// The two ways a run goes: on the virtual screen, or on an X display.
#pragma once

#include <string>
#include <vector>

#include "app/options.h"
#include "app/script.h"

namespace app {

struct RunSetup {
  Options options;
  std::string profileDir;
  std::string dataDir;
  std::string libraryDir;
  bool hasScript = false;
  std::vector<ScriptCommand> script;
};

// Both return the process's exit status.
int RunHeadless(const RunSetup& setup);
int RunX11(const RunSetup& setup, const Env& env);

// Exit status when a headless script ends while the saver still runs.
constexpr int kStillRunningStatus = 3;

}  // namespace app
