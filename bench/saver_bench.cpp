// What the saver costs while it waits and while it draws, on the headless
// backend at 1920 x 1080. The X11 figures are whole-process ones (scripts/bench).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "bench/scratch_profile.h"
#include "display/display.h"
#include "platform/backend/headless/headless.h"
#include "platform/layer.h"
#include "platform/win.h"
#include "resources/module_res.h"
#include "shell/globals.h"
#include "shell/window.h"

namespace {

constexpr int16_t kWidth = 1920;
constexpr int16_t kHeight = 1080;

// A saver window on a fresh headless layer, torn down when it goes.
struct SaverFixture {
  std::unique_ptr<layer::HeadlessBackend> backend;
  std::unique_ptr<bench::ScratchProfile> profile;
  HINSTANCE instance = 0;

  explicit SaverFixture(bool clear) {
    backend = std::make_unique<layer::HeadlessBackend>(kWidth, kHeight);
    layer::Initialize(backend.get());
    profile = std::make_unique<bench::ScratchProfile>("fretmoor-bench");
    WritePrivateProfileString("Screen Saver.Fretmoor", "Clear", clear ? "1" : "0",
                              "control.ini");
    instance = layer::RegisterModule("FRETMOOR", kFretmoorRes, kFretmoorResSize);
    hSaverInstance = instance;  // as SaverMain sets it first thing
    CreateSaverWindow(instance, 0, SW_SHOWNORMAL, "/s");
    // Let the window show and paint before anything is measured.
    backend->QueueWait(1);
    Pump();
  }
  ~SaverFixture() { layer::Shutdown(); }

  // Runs every message that is due without waiting for more.
  static void Pump() {
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
};

// One idle tick: the timer message through the queue to TIMERPROC and back.
void BM_IdleTick(benchmark::State& state) {
  SaverFixture f(true);
  f.backend->QueueWait(0x7FFFFFFF);
  MSG msg;
  for (auto _ : state) {
    GetDisplayState()->nTicks = 0;  // keep every tick an idle one
    GetMessage(&msg, 0, 0, 0);
    DispatchMessage(&msg);
  }
}
BENCHMARK(BM_IdleTick);

// One drawing tick: erase the last phrase, pick, measure and write the next.
void DrawingTick(benchmark::State& state, bool clear) {
  SaverFixture f(clear);
  for (auto _ : state) {
    GetDisplayState()->nTicks = kTicksPerPhrase - 1;
    DrawNextPhrase();
  }
}
void BM_DrawingTickClear(benchmark::State& state) { DrawingTick(state, true); }
void BM_DrawingTickDesktop(benchmark::State& state) { DrawingTick(state, false); }
BENCHMARK(BM_DrawingTickClear);
BENCHMARK(BM_DrawingTickDesktop);

// GetTextExtent plus TextOut of a 40-character phrase at height 34.
void BM_TextExtentAndOut(benchmark::State& state) {
  layer::HeadlessBackend backend(kWidth, kHeight);
  layer::Initialize(&backend);
  HDC screen = GetDC(0);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, kWidth, kHeight);
  HGDIOBJ oldBmp = SelectObject(dc, bmp);
  LOGFONT lf{};
  lf.lfHeight = 34;
  lf.lfWeight = FW_NORMAL;
  lf.lfQuality = PROOF_QUALITY;
  std::strcpy(lf.lfFaceName, "Arial");
  HFONT font = CreateFontIndirect(&lf);
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  const char* text = "Why do you keep looking at me like that?";
  const int16_t len = static_cast<int16_t>(std::strlen(text));
  for (auto _ : state) {
    DWORD ext = GetTextExtent(dc, text, len);
    benchmark::DoNotOptimize(ext);
    TextOut(dc, 100, 100, text, len);
  }
  SelectObject(dc, oldFont);
  DeleteObject(font);
  SelectObject(dc, oldBmp);
  DeleteObject(bmp);
  DeleteDC(dc);
  ReleaseDC(0, screen);
  layer::Shutdown();
}
BENCHMARK(BM_TextExtentAndOut);

}  // namespace

BENCHMARK_MAIN();
