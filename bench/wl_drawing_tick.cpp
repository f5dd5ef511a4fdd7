// What a drawing tick costs end to end on a Wayland compositor
// ($WAYLAND_DISPLAY, meant for a headless sway): the saver
// runs as a guardian's child, as it does there, and each tick is drawn,
// presented, and timed until the compositor has the new frame (it lets the
// frame before go only once it has taken the new one). Between ticks the
// compositor is left idle, as it is between the saver's phrases. The label
// is the phrases' mean size, WxH.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <cstdio>
#include <string>

#include "bench/scratch_profile.h"
#include "display/display.h"
#include "platform/backend/wayland/guarded_backend.h"
#include "platform/backend/wayland/wayland.h"
#include "platform/internal/window.h"
#include "platform/layer.h"
#include "platform/win.h"
#include "resources/module_res.h"
#include "shell/globals.h"
#include "shell/window.h"

namespace {

layer::wl::GuardedBackend* g_backend = nullptr;

void BM_WaylandDrawingTickClear(benchmark::State& state) {
  if (!g_backend) {
    state.SkipWithError("the saver does not run under a guardian here");
    return;
  }
  layer::Initialize(g_backend);
  bench::ScratchProfile profile("fretmoor-wlbench");
  WritePrivateProfileString("Screen Saver.Fretmoor", "Clear", "1", "control.ini");
  HINSTANCE inst = layer::RegisterModule("FRETMOOR", kFretmoorRes, kFretmoorResSize);
  hSaverInstance = inst;
  CreateSaverWindow(inst, 0, SW_SHOWNORMAL, "/s");
  MSG msg;
  while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  layer::FlushDamage();
  // The first frame has no frame before it to come back.
  g_backend->WaitFrameTaken(500);
  const timespec idle{0, 30 * 1000 * 1000};  // past the compositor's next frame
  // The phrases' mean size, for the floor client's tick of the same damage.
  long cx = 0, cy = 0, n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    nanosleep(&idle, nullptr);
    state.ResumeTiming();
    GetDisplayState()->nTicks = kTicksPerPhrase - 1;
    DrawNextPhrase();
    layer::FlushDamage();
    if (!g_backend->WaitFrameTaken(1000)) {
      state.SkipWithError("the compositor did not take the frame");
      break;
    }
    cx += GetDisplayState()->cxLast;
    cy += GetDisplayState()->cyLast;
    ++n;
  }
  if (n > 0) state.SetLabel(std::to_string(cx / n) + "x" + std::to_string(cy / n));
  layer::Shutdown();
}
BENCHMARK(BM_WaylandDrawingTickClear)->Unit(benchmark::kMicrosecond)->Iterations(100);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  layer::WaylandOptions opts;
  opts.mode = layer::WaylandOptions::Mode::Saver;
  std::string error;
  const int status = layer::RunWaylandGuarded(
      opts,
      [](layer::Backend* b, const std::string&) {
        g_backend = dynamic_cast<layer::wl::GuardedBackend*>(b);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        std::fflush(nullptr);
        return 0;
      },
      &error);
  if (status < 0) std::fprintf(stderr, "wl_drawing_tick: %s\n", error.c_str());
  return status < 0 ? 1 : status;
}
