// Start and end of the layer: each area in turn from the kernel up, and
// down again, so that no area below starts one above it.
#include "platform/backend/backend.h"
#include "platform/internal/init.h"
#include "platform/layer.h"

namespace layer {

void Initialize(Backend* backend) {
  SetBackend(backend);
  InitKernel();
  InitGdi();
  InitUser();
  InitDialogs();
  InitCommonDialogs();
  InitHelp();
}

void Shutdown() {
  ShutdownHelp();
  ShutdownCommonDialogs();
  ShutdownDialogs();
  ShutdownUser();
  ShutdownGdi();
  ShutdownKernel();
  SetBackend(nullptr);
}

}  // namespace layer
