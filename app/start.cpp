#include "app/run.h"
#include "platform/layer.h"
#include "resources/module_res.h"
#include "shell/saver.h"

namespace app {

HINSTANCE StartLayer(layer::Backend* backend, const RunSetup& setup) {
  layer::Initialize(backend);
  layer::SetDataDirectory(setup.dataDir);
  layer::SetLibraryDirectory(setup.libraryDir);
  return RegisterSaver(setup);
}

int CheckLockProfile(const RunSetup& setup, bool* clear, bool* locks, bool* account) {
  return CheckLockProfile(RegisterSaver(setup), clear, locks, account);
}

HINSTANCE RegisterSaver(const RunSetup& setup) {
  layer::SetProfileDirectory(setup.profileDir);
  HINSTANCE inst =
      layer::RegisterModule("FRETMOOR", kFretmoorRes, kFretmoorResSize);
  // The settings given as options stand in for the saver's own section for
  // this run; named from the module's strings, as the saver names them.
  char file[64] = "", section[64] = "";
  LoadString(inst, 1001, file, sizeof file);
  LoadString(inst, 1007, section, sizeof section);
  for (const auto& [key, value] : setup.options.settings)
    layer::SetProfileOverride(file, section, key, value);
  return inst;
}

int RunSaverMain(HINSTANCE inst, HINSTANCE prev, const std::string& cmdLine) {
  return static_cast<uint16_t>(SaverMain(inst, prev, cmdLine.c_str(), SW_SHOWNORMAL)) & 0xFF;
}

}  // namespace app
