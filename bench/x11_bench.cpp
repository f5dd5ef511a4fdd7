// What a drawing tick costs end to end on a real X server ($DISPLAY, meant
// for Xvfb): drawn, presented and synced, so the pixels are in the server.
// Beside it, the reference figures it is judged against, a framebuffer memcpy
// and a full-screen XShmPutImage at the screen's size, from the same program;
// and the read-back of the screen that a saver with "Clear" off makes at its
// start. Each is timed by the clock on the wall, since most of it is the
// server's work.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/scratch_profile.h"
#include "display/display.h"
#include "platform/backend/x11/x11.h"
#include "platform/backend/x11/x11_connection.h"
#include "platform/internal/window.h"
#include "platform/layer.h"
#include "platform/win.h"
#include "resources/module_res.h"
#include "shell/globals.h"
#include "shell/window.h"

namespace {

// The saver, full screen, on the X11 backend of $DISPLAY.
struct X11Saver {
  std::unique_ptr<layer::Backend> backend;
  std::unique_ptr<bench::ScratchProfile> profile;

  bool Start(bool clear, std::string* error) {
    layer::X11Options opts;
    opts.mode = layer::X11Options::Mode::Saver;
    backend = layer::CreateX11Backend(opts, error);
    if (!backend) return false;
    layer::Initialize(backend.get());
    profile = std::make_unique<bench::ScratchProfile>("fretmoor-x11bench");
    WritePrivateProfileString("Screen Saver.Fretmoor", "Clear", clear ? "1" : "0",
                              "control.ini");
    HINSTANCE inst = layer::RegisterModule("FRETMOOR", kFretmoorRes, kFretmoorResSize);
    hSaverInstance = inst;
    CreateSaverWindow(inst, 0, SW_SHOWNORMAL, "/s");
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    layer::FlushDamage();
    return true;
  }
  ~X11Saver() {
    if (backend) layer::Shutdown();
  }
};

void X11DrawingTick(benchmark::State& state, bool clear) {
  X11Saver saver;
  std::string error;
  if (!saver.Start(clear, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    GetDisplayState()->nTicks = kTicksPerPhrase - 1;
    DrawNextPhrase();
    layer::FlushDamage();  // the present waits for the server (XSync)
  }
}
void BM_X11DrawingTickClear(benchmark::State& state) { X11DrawingTick(state, true); }
void BM_X11DrawingTickDesktop(benchmark::State& state) { X11DrawingTick(state, false); }
BENCHMARK(BM_X11DrawingTickClear)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_X11DrawingTickDesktop)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The screen's size in pixels.
size_t ScreenPixels() {
  Display* dpy = layer::x11::OpenDisplay(nullptr);
  if (!dpy) return 1920u * 1080u;
  const size_t n = static_cast<size_t>(DisplayWidth(dpy, DefaultScreen(dpy))) *
                   DisplayHeight(dpy, DefaultScreen(dpy));
  XCloseDisplay(dpy);
  return n;
}

// One full-screen framebuffer copied into another, both already in memory.
void BM_FramebufferMemcpy(benchmark::State& state) {
  const size_t n = ScreenPixels();
  std::vector<uint32_t> a(n, 0x123456), b(n, 0);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), n * 4);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FramebufferMemcpy)->Unit(benchmark::kMicrosecond);

// A full-screen override-redirect window and a screen-sized segment.
struct FullScreenSegment {
  Display* dpy = nullptr;
  int w = 0, h = 0;
  Window win = 0;
  GC gc = 0;
  XShmSegmentInfo seg{};
  XImage* img = nullptr;

  bool Open() {
    dpy = layer::x11::OpenDisplay(nullptr);
    if (!dpy || !XShmQueryExtension(dpy)) return false;
    const int scr = DefaultScreen(dpy);
    w = DisplayWidth(dpy, scr);
    h = DisplayHeight(dpy, scr);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixmap = None;
    win = XCreateWindow(dpy, RootWindow(dpy, scr), 0, 0, w, h, 0, CopyFromParent, InputOutput,
                        CopyFromParent, CWOverrideRedirect | CWBackPixmap, &a);
    XMapRaised(dpy, win);
    gc = XCreateGC(dpy, win, 0, nullptr);
    img = XShmCreateImage(dpy, DefaultVisual(dpy, scr), DefaultDepth(dpy, scr), ZPixmap, nullptr,
                          &seg, w, h);
    seg.shmid = shmget(IPC_PRIVATE, Bytes(), IPC_CREAT | 0600);
    seg.shmaddr = img->data = static_cast<char*>(shmat(seg.shmid, nullptr, 0));
    seg.readOnly = False;
    XShmAttach(dpy, &seg);
    shmctl(seg.shmid, IPC_RMID, nullptr);
    std::memset(img->data, 0x40, Bytes());
    XSync(dpy, False);
    return true;
  }
  size_t Bytes() const { return static_cast<size_t>(img->bytes_per_line) * h; }
  ~FullScreenSegment() {
    if (!dpy) return;
    if (img) {
      XShmDetach(dpy, &seg);
      XSync(dpy, False);
      shmdt(seg.shmaddr);
      img->data = nullptr;
      XDestroyImage(img);
    }
    XCloseDisplay(dpy);
  }
};

// One XShmPutImage of the whole screen into a full-screen window, synced.
void BM_XShmPutImageFull(benchmark::State& state) {
  FullScreenSegment s;
  if (!s.Open()) {
    state.SkipWithError("no display with MIT-SHM");
    return;
  }
  for (auto _ : state) {
    XShmPutImage(s.dpy, s.win, s.gc, s.img, 0, 0, 0, 0, s.w, s.h, False);
    XSync(s.dpy, False);
  }
}
BENCHMARK(BM_XShmPutImageFull)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The screen read back into memory of its own, as a saver with "Clear" off
// takes the desktop at its start: the server's copy into a segment, then
// into a screen-sized block touched for the first time.
void BM_ScreenReadBack(benchmark::State& state) {
  FullScreenSegment s;
  if (!s.Open()) {
    state.SkipWithError("no display with MIT-SHM");
    return;
  }
  const Window root = DefaultRootWindow(s.dpy);
  for (auto _ : state) {
    void* block = mmap(nullptr, s.Bytes(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                       -1, 0);
    XShmGetImage(s.dpy, root, s.img, 0, 0, AllPlanes);
    std::memcpy(block, s.img->data, s.Bytes());
    benchmark::DoNotOptimize(block);
    benchmark::ClobberMemory();
    munmap(block, s.Bytes());
  }
}
BENCHMARK(BM_ScreenReadBack)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
