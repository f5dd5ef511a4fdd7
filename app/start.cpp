#include "app/run.h"
#include "platform/layer.h"
#include "resources/module_res.h"

namespace app {

HINSTANCE StartLayer(layer::Backend* backend, const RunSetup& setup) {
  layer::Initialize(backend);
  layer::SetProfileDirectory(setup.profileDir);
  layer::SetDataDirectory(setup.dataDir);
  layer::SetLibraryDirectory(setup.libraryDir);
  return layer::RegisterModule("FRETMOOR", kFretmoorRes, kFretmoorResSize);
}

}  // namespace app
