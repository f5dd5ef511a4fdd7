// What a drawing tick costs end to end on a Wayland compositor
// ($WAYLAND_DISPLAY, meant for a headless sway): the saver
// draws as a guardian's child does there, on a connection of its own over
// the guardian's cover, which holds the inhibitor; each tick is drawn,
// presented, and timed until the compositor has the new frame (it lets the
// frame before go only once it has taken the new one). Between ticks the
// compositor is left idle, as it is between the saver's phrases. The label
// is the phrases' mean size, WxH.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <time.h>

#include <cstdio>
#include <string>

#include "bench/scratch_profile.h"
#include "display/display.h"
#include "platform/backend/wayland/wayland.h"
#include "platform/internal/window.h"
#include "platform/layer.h"
#include "platform/win.h"
#include "resources/module_res.h"
#include "shell/globals.h"
#include "shell/window.h"

namespace {

layer::Backend* g_backend = nullptr;
layer::WaylandGuardScreen* g_guard = nullptr;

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
  // The first frame has no frame before it to come back; the guardian's
  // cover goes beneath it, as the saver's word makes it.
  layer::WaylandWaitFrameTaken(g_backend, 500);
  g_guard->Beneath();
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
    if (!layer::WaylandWaitFrameTaken(g_backend, 1000)) {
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
  std::string error;
  std::unique_ptr<layer::WaylandGuardScreen> guard =
      layer::WaylandGuardScreen::Open("", true, &error);
  if (!guard) {
    std::fprintf(stderr, "wl_drawing_tick: %s\n", error.c_str());
    return 1;
  }
  guard->Cover(false);
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return 1;
  layer::WaylandOptions opts;
  opts.mode = layer::WaylandOptions::Mode::Saver;
  opts.guardianFd = sv[1];
  opts.guarded = true;
  opts.held = guard->Held();
  std::unique_ptr<layer::Backend> backend = layer::CreateWaylandBackend(opts, &error);
  if (!backend) {
    std::fprintf(stderr, "wl_drawing_tick: %s\n", error.c_str());
    return 1;
  }
  g_backend = backend.get();
  g_guard = guard.get();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::fflush(nullptr);
  return 0;
}
