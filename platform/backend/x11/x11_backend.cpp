// The X11 backend. One connection; every top-level window of the layer is an
// X window whose pixels, where MIT-SHM allows, are the very memory the layer
// draws into, so a present is one XShmPutImage of the damaged rectangle.

#include "platform/backend/x11/x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <thread>
#include <vector>

#include "platform/backend/x11/x11_keys.h"
#include "platform/internal/warm.h"
#include "platform/internal/window.h"

#include "platform/backend/x11/x11_output.h"
#include "platform/backend/x11/x11_sleep.h"

namespace layer {
namespace {

using XWindow = ::Window;

// Errors from windows that vanished under us are expected and harmless; a
// trap records the last one so that a probe (MIT-SHM attach) can test it.
int g_lastXError = 0;

int OnXError(Display*, XErrorEvent* e) {
  g_lastXError = e->error_code;
  return 0;
}

int OnXIOError(Display*) {
  static const char kMsg[] = "fretmoor: lost the connection to the X display\n";
  ssize_t n = write(2, kMsg, sizeof kMsg - 1);
  (void)n;
  _exit(1);
}

// Hack mode ends on SIGTERM or SIGINT; the handler only wakes the wait.
int g_signalPipe[2] = {-1, -1};
volatile sig_atomic_t g_quitRequested = 0;

void OnQuitSignal(int) {
  g_quitRequested = 1;
  char c = 1;
  ssize_t n = write(g_signalPipe[1], &c, 1);
  (void)n;
}

using x11::MonotonicMs;

void SleepMs(int ms) {
  timespec ts{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

int MaskShift(unsigned long mask) {
  int s = 0;
  if (!mask) return 0;
  while (!(mask & 1)) { mask >>= 1; ++s; }
  return s;
}
int MaskBits(unsigned long mask) {
  int n = 0;
  while (mask) { n += mask & 1; mask >>= 1; }
  return n;
}

// Converts between 0x00RRGGBB and a visual's pixel values.
struct PixelFormat {
  unsigned long rmask = 0xFF0000, gmask = 0xFF00, bmask = 0xFF;
  int rs = 16, gs = 8, bs = 0, rb = 8, gb = 8, bb = 8;

  void Set(Visual* v) {
    rmask = v->red_mask; gmask = v->green_mask; bmask = v->blue_mask;
    rs = MaskShift(rmask); gs = MaskShift(gmask); bs = MaskShift(bmask);
    rb = MaskBits(rmask); gb = MaskBits(gmask); bb = MaskBits(bmask);
  }
  static unsigned long Scale(uint32_t c8, int bits) {
    return bits >= 8 ? c8 << (bits - 8) : c8 >> (8 - bits);
  }
  static uint32_t Unscale(unsigned long c, int bits) {
    if (bits <= 0) return 0;
    if (bits >= 8) return static_cast<uint32_t>(c >> (bits - 8)) & 0xFF;
    uint32_t v = static_cast<uint32_t>(c) << (8 - bits);
    return v | (v >> bits);  // fill the low bits so white stays white
  }
  unsigned long ToPixel(uint32_t p) const {
    return ((Scale((p >> 16) & 0xFF, rb) << rs) & rmask) |
           ((Scale((p >> 8) & 0xFF, gb) << gs) & gmask) |
           ((Scale(p & 0xFF, bb) << bs) & bmask);
  }
  uint32_t FromPixel(unsigned long px) const {
    return (Unscale((px & rmask) >> rs, rb) << 16) |
           (Unscale((px & gmask) >> gs, gb) << 8) | Unscale((px & bmask) >> bs, bb);
  }
  bool Native() const {
    return rmask == 0xFF0000 && gmask == 0xFF00 && bmask == 0xFF;
  }
};

bool HostLittleEndian() {
  const uint16_t one = 1;
  return *reinterpret_cast<const uint8_t*>(&one) == 1;
}

// One top-level window of the layer, as shown on the display.
struct XWin {
  HWND hwnd = 0;
  XWindow xid = 0;
  bool owned = true;       // false for the hack target, which is not ours
  bool mapped = false;
  bool saver = false;      // the full-screen saver window
  bool presented = false;  // something has been drawn yet
  bool fillPending = false;  // the saver window starts as a copy of the screen
  bool rootCopy = false;     // its pixels are that copy, untouched since
  // Until the window is first shown, the rows of the screen under it that
  // were all black when it was read: a black fill there changes nothing.
  std::vector<uint8_t> blackRows;
  Visual* visual = nullptr;
  int depth = 24;
  PixelFormat fmt;
  GC gc = nullptr;
  uint32_t fg = 0;     // the foreground last set on gc
  bool fgSet = false;
  // The image the window is shown from.
  XImage* img = nullptr;
  bool shm = false;
  XShmSegmentInfo seg{};
  bool zeroCopy = false;  // img's pixels are the surface's
  int16_t w = 0, h = 0;
  uint32_t* bits = nullptr;  // what img points at
};

class X11Backend : public Backend {
 public:
  ~X11Backend() override {
    ForgetWarmRanges();
    sleeper_.Stop();  // before the connection it watches is closed
    JoinEarlyFault();
    // The segments stay mapped until exit: a surface may still point at one.
    // Closing the connection takes our windows and grabs with it.
    if (epoll_ >= 0) close(epoll_);
    if (dpy_) XCloseDisplay(dpy_);
  }

  bool Open(const X11Options& opts, std::string* error);

  bool keyboardGrabbed() const { return kbdGrabbed_; }
  bool pointerGrabbed() const { return ptrGrabbed_; }

  int16_t ScreenWidth() override { return width_; }
  int16_t ScreenHeight() override { return height_; }
  // Every reading is kept: the wait turns deadlines into absolute times with it.
  [[gnu::hot]] uint32_t NowMs() override { return clockMs_ = MonotonicMs(&clockAt_); }
  bool WaitEvent(uint32_t deadline, InputEvent* ev) override;
  [[gnu::hot]] bool WaitRunsNothing() const override { return true; }
  bool PollEvent(InputEvent* ev) override;

  void WindowCreated(HWND) override;
  bool ProvidesSurfaces() const override { return true; }
  void BeforeDrawing(const Surface* s) override;
  void WindowShown(HWND, bool shown) override;
  void WindowMoved(HWND) override;
  void WindowDestroyed(HWND) override;
  void WindowTitleChanged(HWND) override;
  void ZOrderChanged() override;
  void Present(HWND, const RECT& damage) override;
  void PresentRects(HWND, const RECT* rects, int count) override;
  void ReadScreen(int16_t x, int16_t y, Surface* dst) override;
  bool LendScreen(Surface* dst) override;
  void WarpPointer(int16_t x, int16_t y) override;
  void SetPointerVisible(bool visible) override;

 private:
  bool hack() const {
    return mode_ == X11Options::Mode::HackRoot ||
           mode_ == X11Options::Mode::HackWindowId ||
           mode_ == X11Options::Mode::HackWindow;
  }
  void GrabInput();
  bool SetUpHackTarget(const X11Options& opts, std::string* error);
  XWindow FindVirtualRoot();
  void CheckSignal();
  void DrainX();  // translates every queued X event into queue_
  bool TakeQueued(InputEvent* ev);  // PollEvent without reading the socket
  bool PendingOutput() const;  // requests that Xlib has not sent yet
  bool EnsureSleeper();  // false: use epoll
  void RegisterWarmRanges();  // what a wait reads, for WarmUp after a sleep
  void ForgetWarmRanges();
  bool WaitPolling(uint32_t deadline, InputEvent* ev);  // without the sleeper
  bool EnsureEpoll();  // false: use poll()
  void Translate(XEvent& e);
  XWin* ByXid(XWindow xid);
  void PointFor(XWindow evWin, int ex, int ey, int rx, int ry, int16_t* x, int16_t* y);
  // Makes rec's image match its window's surface; true when it can be shown.
  bool SyncImage(XWin* rec, Window* w, bool fillFromRoot);
  void DropImage(XWin* rec);
  void PutRect(XWin* rec, Window* w, int x, int y, int cw, int ch);
  void PutImageRect(XWin* rec, int x, int y, int cw, int ch);
  void SetFill(XWin* rec, uint32_t c);  // gc's foreground, when it differs
  bool PutZeroedPart(XWin* rec, const Surface* s, int* x1, int* y1, int* x2, int* y2);
  bool putFromSegment_ = false;  // this present sent an image from a segment
  void PutBands(XWin* rec, int x1, int y1, int x2, int y2);
  // Below this many pixels a rectangle goes as one image, unexamined.
  static constexpr int64_t kBandPixels = 1 << 17;
  void CopySurfaceOut(XWin* rec, Window* w);
  bool ReadDrawable(Drawable d, Visual* visual, int depth, int sx, int sy,
                    int dw, int dh, Surface* dst, int dx, int dy);
  bool ReadDrawableShm(Drawable d, Visual* visual, int depth, const PixelFormat& fmt,
                       int sx, int sy, int dw, int dh, Surface* dst, int dx, int dy);
  static void CopyImageRows(XImage* img, const PixelFormat& fmt, int iy, int dw, int rows,
                            Surface* dst, int dx, int dy);
  void SetTitle(XWin* rec, Window* w);
  bool ReadRootCopy(int16_t x, int16_t y, Surface* dst);
  static void ClearSurface(Surface* dst);

  Display* dpy_ = nullptr;
  int screen_ = 0;
  XWindow root_ = 0;
  Visual* visual_ = nullptr;
  int depth_ = 24;
  Colormap colormap_ = 0;
  X11Options::Mode mode_ = X11Options::Mode::Configure;
  int16_t width_ = 0, height_ = 0;
  bool shmOk_ = false;
  bool kbdGrabbed_ = false, ptrGrabbed_ = false;
  Cursor blank_ = 0, arrow_ = 0;
  bool arrowMade_ = false;
  bool pointerVisible_ = false;
  XWindow hackTarget_ = 0;
  bool hackTargetUsed_ = false;
  Visual* hackVisual_ = nullptr;
  int hackDepth_ = 24;
  XWindow saverXid_ = 0;
  XWin* rootCopy_ = nullptr;
  // the saver window, while it holds the root's pixels
  Atom wmProtocols_ = 0, wmDelete_ = 0, netWmName_ = 0, utf8_ = 0,
       screenshot_ = 0, vroot_ = 0;
  std::map<HWND, XWin*> recs_;
  std::deque<InputEvent> queue_;
  struct Warp { int16_t x, y; uint32_t at; };
  std::deque<Warp> warps_;
  uint32_t lastReadMs_ = 0;  // when the socket was last read or polled
  x11::IdleSleeper sleeper_;  // watches the X connection and the signal pipe
  uint32_t clockMs_ = 0;  // the latest clock reading
  timespec clockAt_{};
  bool sleeperTried_ = false;
  int epoll_ = -1;  // the same, where no watcher thread could be started
  bool epollFailed_ = false;
  // The saver window's segment, made at connect and faulted in on a helper
  // thread while the rest of start-up runs. The helper never writes to it,
  // so the segment is in use at once; the thread is joined only before the
  // segment could be unmapped under it.
  void StartEarlySegment();
  bool TakeEarlySegment(XWin* r, int w, int h);
  XShmSegmentInfo early_{};
  size_t earlyBytes_ = 0;
  int16_t earlyW_ = 0, earlyH_ = 0;
  bool earlyFillAsked_ = false;
  xcb_shm_get_image_cookie_t earlyCookie_{};
  std::thread earlyFault_;
  std::thread laterFault_;  // the saver window's second segment, once lent
  char* touchLater_ = nullptr;  // that segment, until it is first shown
  size_t touchLaterBytes_ = 0;
  void JoinEarlyFault();
  static std::thread TouchPages(char* addr, size_t bytes, int parts = 1);
  Cursor CreateBlankCursor();
  Cursor CreateArrowCursor();
  // The saver window's first copy of the root is asked for at connect, into
  // the early segment, and taken when the window's pixels are first wanted:
  // the server copies the screen while the saver sets itself up.
  xcb_shm_get_image_cookie_t AskForRoot(const XShmSegmentInfo& seg, int w, int h);
  static bool RootReadOk(Display* dpy, xcb_shm_get_image_cookie_t cookie);
  void StartRootFill(XWin* r);
  void FinishRootFill();
  XWin* filling_ = nullptr;
  xcb_shm_get_image_cookie_t fillCookie_{};
  // A small shared segment that screen reads go through, a strip at a time.
  XShmSegmentInfo readSeg_{};
  size_t readSegBytes_ = 0;
  bool readShmOk_ = true;
};

bool X11Backend::Open(const X11Options& opts, std::string* error) {
  mode_ = opts.mode;
  XSetErrorHandler(OnXError);
  XSetIOErrorHandler(OnXIOError);
  const char* name = opts.display.empty() ? nullptr : opts.display.c_str();
  NowMs();  // a first reading for the wait's deadlines
  dpy_ = x11::OpenDisplay(name);
  if (!dpy_) {
    const char* shown = name ? name : getenv("DISPLAY");
    *error = std::string("cannot open the X display \"") + (shown ? shown : "") + "\"";
    return false;
  }
  fcntl(ConnectionNumber(dpy_), F_SETFD, FD_CLOEXEC);
  screen_ = DefaultScreen(dpy_);
  root_ = RootWindow(dpy_, screen_);
  visual_ = DefaultVisual(dpy_, screen_);
  depth_ = DefaultDepth(dpy_, screen_);
  colormap_ = DefaultColormap(dpy_, screen_);
  width_ = static_cast<int16_t>(std::min(DisplayWidth(dpy_, screen_), 32767));
  height_ = static_cast<int16_t>(std::min(DisplayHeight(dpy_, screen_), 32767));

  // One round trip for all of them.
  static const char* const kAtomNames[] = {"WM_PROTOCOLS", "UTF8_STRING",
                                           "WM_DELETE_WINDOW", "_NET_WM_NAME",
                                           "_SCREENSAVER_SCREENSHOT", "__SWM_VROOT"};
  Atom atoms[6] = {};
  XInternAtoms(dpy_, const_cast<char**>(kAtomNames), 6, False, atoms);
  wmProtocols_ = atoms[0];
  utf8_ = atoms[1];
  wmDelete_ = atoms[2];
  netWmName_ = atoms[3];
  screenshot_ = atoms[4];
  vroot_ = atoms[5];

  int major, minor;
  Bool pixmaps;
  // Asked now, answered by the time the first shared read needs it.
  if (!opts.noSharedMemory) xcb_prefetch_extension_data(XGetXCBConnection(dpy_), &xcb_shm_id);
  shmOk_ = !opts.noSharedMemory && XShmQueryVersion(dpy_, &major, &minor, &pixmaps);

  blank_ = CreateBlankCursor();

  if (hack()) {
    if (!SetUpHackTarget(opts, error)) return false;
    if (pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
      struct sigaction sa{};
      sa.sa_handler = OnQuitSignal;
      sigemptyset(&sa.sa_mask);
      sigaction(SIGTERM, &sa, nullptr);
      sigaction(SIGINT, &sa, nullptr);
    }
  } else if (mode_ == X11Options::Mode::Saver) {
    GrabInput();
  }
  // After the grabs: faulting the segment in slows everything else down.
  if (mode_ == X11Options::Mode::Saver) StartEarlySegment();
  if (earlyBytes_) {
    // Asked before the saver's window exists: what it gets is the desktop.
    earlyCookie_ = AskForRoot(early_, width_, height_);
    earlyFillAsked_ = true;
  }
  XFlush(dpy_);
  return true;
}

void X11Backend::StartEarlySegment() {
  PixelFormat fmt;
  fmt.Set(visual_);
  if (!shmOk_ || !fmt.Native() || depth_ != 24) return;
  const size_t bytes = static_cast<size_t>(width_) * height_ * 4;
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) return;
  char* addr = static_cast<char*>(shmat(id, nullptr, 0));
  if (addr == reinterpret_cast<char*>(-1)) {
    shmctl(id, IPC_RMID, nullptr);
    return;
  }
  early_.shmid = id;
  early_.shmaddr = addr;
  early_.readOnly = False;
  g_lastXError = 0;
  const bool attached = XShmAttach(dpy_, &early_) && (XSync(dpy_, False), !g_lastXError);
  shmctl(id, IPC_RMID, nullptr);  // freed when the last user goes
  if (!attached) {
    // A remote display, say: nothing shared will work.
    shmdt(addr);
    early_ = XShmSegmentInfo{};
    shmOk_ = false;
    return;
  }
  earlyBytes_ = bytes;
  earlyW_ = width_;
  earlyH_ = height_;
  // Two threads, one for each half: the second half is faulted in ahead of
  // the server, which fills the segment from the top (measured here: the
  // first phrase some 3 ms sooner than with one thread; more are no better).
  earlyFault_ = TouchPages(addr, bytes, 2);
}

// Faults a segment's pages in on a thread of their own (and parts - 1 more,
// each on its share), so that the drawing that comes later does not. Reads,
// not writes: the server may be filling
// the segment, and a read fault brings the page in all the same.
// MADV_POPULATE_WRITE would hold the address space's lock for the whole
// segment and stall the main thread's own allocations.
std::thread X11Backend::TouchPages(char* addr, size_t bytes, int parts) {
  return std::thread([addr, bytes, parts] {
    auto touch = [addr](size_t from, size_t to) {
      for (size_t i = from; i < to; i += 4096) (void)__atomic_load_n(addr + i, __ATOMIC_RELAXED);
    };
    const size_t part = (bytes / static_cast<size_t>(parts) + 4095) & ~size_t{4095};
    std::vector<std::thread> more;
    for (int k = 1; k < parts; ++k)
      more.emplace_back(touch, std::min(bytes, part * k), std::min(bytes, part * (k + 1)));
    touch(0, std::min(bytes, part));
    for (std::thread& t : more) t.join();
  });
}

void X11Backend::JoinEarlyFault() {
  if (earlyFault_.joinable()) earlyFault_.join();
  if (laterFault_.joinable()) laterFault_.join();
}

// Cursors are made with plain core requests. Xlib's own pixmap and cursor
// calls first load the cursor-theme library and read the resource files, to
// theme them: milliseconds of start-up, and a second copy of Xlib in a
// program that carries its own.
Cursor X11Backend::CreateBlankCursor() {
  xcb_connection_t* c = XGetXCBConnection(dpy_);
  const xcb_pixmap_t pm = xcb_generate_id(c);
  xcb_create_pixmap(c, 1, pm, static_cast<xcb_drawable_t>(root_), 1, 1);
  // What a new pixmap holds is undefined: clear its one bit.
  const xcb_gcontext_t gc = xcb_generate_id(c);
  const uint32_t zero = 0;
  xcb_create_gc(c, gc, pm, XCB_GC_FOREGROUND, &zero);
  const xcb_rectangle_t all{0, 0, 1, 1};
  xcb_poly_fill_rectangle(c, pm, gc, 1, &all);
  xcb_free_gc(c, gc);
  const xcb_cursor_t cursor = xcb_generate_id(c);
  xcb_create_cursor(c, cursor, pm, pm, 0, 0, 0, 0, 0, 0, 0, 0);
  xcb_free_pixmap(c, pm);
  return cursor;
}

// The arrow of the core cursor font, black edged in white. None (the
// parent's cursor, which still shows) when the server has no such font.
Cursor X11Backend::CreateArrowCursor() {
  xcb_connection_t* c = XGetXCBConnection(dpy_);
  static constexpr char kFont[] = "cursor";
  constexpr uint16_t kLeftPtr = 68;  // its mask is the glyph after it
  const xcb_font_t font = xcb_generate_id(c);
  xcb_open_font(c, font, sizeof kFont - 1, kFont);
  const xcb_cursor_t cursor = xcb_generate_id(c);
  xcb_generic_error_t* err = xcb_request_check(
      c, xcb_create_glyph_cursor_checked(c, cursor, font, font, kLeftPtr, kLeftPtr + 1, 0, 0,
                                         0, 0xFFFF, 0xFFFF, 0xFFFF));
  xcb_close_font(c, font);
  const bool ok = !err;
  free(err);
  return ok ? cursor : None;
}

// Hands over the early segment, attached and with the root on its way in,
// when it has the size asked for; otherwise lets it go, as nothing else
// would use it.
bool X11Backend::TakeEarlySegment(XWin* r, int w, int h) {
  if (!earlyBytes_) return false;
  const bool fits = w == earlyW_ && h == earlyH_;
  if (fits) {
    r->seg = early_;
    if (earlyFillAsked_) {
      filling_ = r;
      fillCookie_ = earlyCookie_;
    }
  } else {
    // The server may still be writing into it.
    if (earlyFillAsked_) RootReadOk(dpy_, earlyCookie_);
    XShmDetach(dpy_, &early_);
    XSync(dpy_, False);
    JoinEarlyFault();
    shmdt(early_.shmaddr);
  }
  earlyBytes_ = 0;
  earlyFillAsked_ = false;
  early_ = XShmSegmentInfo{};
  return fits;
}

void X11Backend::GrabInput() {
  // Another client (a menu, a drag) may hold them for a moment; keep trying
  // for about a second.
  const unsigned ptrMask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
  for (int i = 0; i < 20 && !(kbdGrabbed_ && ptrGrabbed_); ++i) {
    if (i) SleepMs(50);
    if (!kbdGrabbed_)
      kbdGrabbed_ = XGrabKeyboard(dpy_, root_, False, GrabModeAsync, GrabModeAsync,
                                  CurrentTime) == GrabSuccess;
    if (!ptrGrabbed_)
      ptrGrabbed_ = XGrabPointer(dpy_, root_, False, ptrMask, GrabModeAsync,
                                 GrabModeAsync, None, blank_, CurrentTime) == GrabSuccess;
  }
}

XWindow X11Backend::FindVirtualRoot() {
  XWindow rootRet, parent, *kids = nullptr;
  unsigned n = 0;
  XWindow found = root_;
  if (XQueryTree(dpy_, root_, &rootRet, &parent, &kids, &n)) {
    for (unsigned i = 0; i < n && found == root_; ++i) {
      Atom type;
      int format;
      unsigned long count, after;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(dpy_, kids[i], vroot_, 0, 1, False, XA_WINDOW, &type,
                             &format, &count, &after, &data) == Success &&
          data) {
        if (type == XA_WINDOW && format == 32 && count == 1)
          found = *reinterpret_cast<XWindow*>(data);
        XFree(data);
      }
    }
    if (kids) XFree(kids);
  }
  return found;
}

bool X11Backend::SetUpHackTarget(const X11Options& opts, std::string* error) {
  if (mode_ == X11Options::Mode::HackWindow) {
    int w = std::min<int>(width_, 800), h = std::min<int>(height_, 600);
    XSetWindowAttributes a{};
    a.background_pixel = BlackPixel(dpy_, screen_);
    a.event_mask = StructureNotifyMask | ExposureMask;
    hackTarget_ = XCreateWindow(dpy_, root_, 0, 0, w, h, 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWBackPixel | CWEventMask, &a);
    XStoreName(dpy_, hackTarget_, "Fretmoor");
    XClassHint cls{const_cast<char*>("fretmoor"), const_cast<char*>("Fretmoor")};
    XSetClassHint(dpy_, hackTarget_, &cls);
    XSetWMProtocols(dpy_, hackTarget_, &wmDelete_, 1);
    XMapWindow(dpy_, hackTarget_);
  } else if (mode_ == X11Options::Mode::HackWindowId) {
    hackTarget_ = opts.windowId;
  } else {
    unsigned long id = 0;
    const char* env = getenv("XSCREENSAVER_WINDOW");
    if (env && *env && ParseX11WindowId(env, &id))
      hackTarget_ = id;
    else
      hackTarget_ = FindVirtualRoot();
  }
  XWindowAttributes at;
  g_lastXError = 0;
  if (!XGetWindowAttributes(dpy_, hackTarget_, &at) || g_lastXError) {
    char buf[64];
    snprintf(buf, sizeof buf, "no such window 0x%lx", hackTarget_);
    *error = buf;
    return false;
  }
  hackVisual_ = at.visual;
  hackDepth_ = at.depth;
  width_ = static_cast<int16_t>(std::clamp(at.width, 1, 32767));
  height_ = static_cast<int16_t>(std::clamp(at.height, 1, 32767));
  // Only structure events: someone else may own the input of this window.
  long mask = StructureNotifyMask;
  if (hackTarget_ != root_) mask |= ExposureMask;
  if (mode_ == X11Options::Mode::HackWindow) mask |= ExposureMask;
  XSelectInput(dpy_, hackTarget_, mask);
  return true;
}

XWin* X11Backend::ByXid(XWindow xid) {
  for (auto& [h, r] : recs_)
    if (r->xid == xid) return r;
  return nullptr;
}

[[gnu::hot]] void X11Backend::CheckSignal() {
  // The flag spares a read of the pipe on every poll.
  if (g_signalPipe[0] < 0 || !g_quitRequested) return;
  char c;
  if (read(g_signalPipe[0], &c, 1) == 1) {
    XFlush(dpy_);
    _exit(0);
  }
}

[[gnu::hot]] bool X11Backend::PollEvent(InputEvent* ev) {
  CheckSignal();
  if (queue_.empty()) DrainX();
  if (queue_.empty()) return false;
  *ev = queue_.front();
  queue_.pop_front();
  return true;
}

bool X11Backend::EnsureEpoll() {
  if (epoll_ >= 0) return true;
  if (epollFailed_) return false;
  epoll_ = epoll_create1(EPOLL_CLOEXEC);
  bool ok = epoll_ >= 0;
  for (int fd : {ConnectionNumber(dpy_), g_signalPipe[0]}) {
    if (!ok || fd < 0) continue;
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.fd = fd;
    ok = epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &e) == 0;
  }
  if (!ok) {
    if (epoll_ >= 0) close(epoll_);
    epoll_ = -1;
    epollFailed_ = true;
  }
  return ok;
}

[[gnu::hot]] bool X11Backend::PendingOutput() const { return x11::HasUnsentRequests(dpy_); }

[[gnu::hot]] bool X11Backend::TakeQueued(InputEvent* ev) {
  CheckSignal();
  // QLength, unlike XEventsQueued(QueuedAlready), never reads the socket.
  while (queue_.empty() && QLength(dpy_) > 0) {
    XEvent e;
    XNextEvent(dpy_, &e);
    Translate(e);
  }
  if (queue_.empty()) return false;
  *ev = queue_.front();
  queue_.pop_front();
  return true;
}

[[gnu::hot]] bool X11Backend::EnsureSleeper() {
  // Started at the first wait, after the first drawing has been shown.
  if (!sleeperTried_) {
    sleeperTried_ = true;
    sleeper_.Start(ConnectionNumber(dpy_), g_signalPipe[0]);
    RegisterWarmRanges();
  }
  return sleeper_.running();
}

void X11Backend::RegisterWarmRanges() {
  SetWarmRange(WarmSlot::Backend, this, sizeof *this);
  // Each virtual call the layer makes on a wake reads a slot of the table;
  // the clock, the wait and the poll are among the first eight.
  SetWarmRange(WarmSlot::BackendVtable, *reinterpret_cast<void* const*>(this),
               8 * sizeof(void*));
  SetWarmRange(WarmSlot::Connection, dpy_, x11::WaitReadBytes());
}

void X11Backend::ForgetWarmRanges() {
  for (WarmSlot slot : {WarmSlot::Backend, WarmSlot::BackendVtable, WarmSlot::Connection})
    SetWarmRange(slot, nullptr, 0);
}

[[gnu::hot]] bool X11Backend::WaitEvent(uint32_t deadline, InputEvent* ev) {
  if (!EnsureSleeper()) [[unlikely]] return WaitPolling(deadline, ev);
  for (;;) {
    // Only what is already read: the watcher sees anything else waiting.
    if (TakeQueued(ev)) return true;
    // XFlush also reads the socket; with nothing buffered to send, skip it.
    if (PendingOutput()) XFlush(dpy_);
    if (QLength(dpy_) > 0) continue;
    if (sleeper_.TakeReady()) {
      // Reads what arrived; a closed connection ends in OnXIOError.
      XEventsQueued(dpy_, QueuedAfterReading);
      continue;
    }
    // The latest clock reading, however old, turns the deadline into the
    // absolute time it stands for, and a time already past ends the sleep at
    // once: no clock read is needed here. With no deadline, an hour at a time.
    constexpr uint32_t kLongSleepMs = 3600 * 1000;
    const bool timed = deadline != kNoDeadline;
    const uint32_t until = timed ? deadline : clockMs_ + kLongSleepMs;
    const bool reached = sleeper_.SleepUntil(x11::DeadlineTime(until, clockMs_, clockAt_));
    WarmUp();
    if (!reached) continue;
    if (timed) return TakeQueued(ev);
    clockMs_ = MonotonicMs(&clockAt_);
  }
}

bool X11Backend::WaitPolling(uint32_t deadline, InputEvent* ev) {
  // One clock read per sleep: the one after waking also dates the read.
  uint32_t now = NowMs();
  for (;;) {
    if (TakeQueued(ev)) return true;
    int timeout = -1;
    if (deadline != kNoDeadline) {
      int32_t left = static_cast<int32_t>(deadline - now);
      if (left <= 0) return false;
      timeout = left;
    }
    if (PendingOutput()) XFlush(dpy_);
    if (QLength(dpy_) > 0) continue;
    bool xReady = false;
    int n;
    if (EnsureEpoll()) {
      // A standing epoll set: no wait queues to set up on every sleep.
      epoll_event evs[2];
      n = epoll_wait(epoll_, evs, 2, timeout);
      for (int i = 0; i < n; ++i) xReady = xReady || evs[i].data.fd == ConnectionNumber(dpy_);
    } else {
      pollfd fds[2] = {{ConnectionNumber(dpy_), POLLIN, 0}, {g_signalPipe[0], POLLIN, 0}};
      n = poll(fds, g_signalPipe[0] >= 0 ? 2 : 1, timeout);
      xReady = n > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR));
    }
    WarmUp();
    if (n < 0 && errno != EINTR) SleepMs(1);
    if (xReady) XEventsQueued(dpy_, QueuedAfterReading);
    // Nothing can have arrived that the wait did not report.
    now = NowMs();
    lastReadMs_ = now;
  }
}

[[gnu::hot]] void X11Backend::DrainX() {
  bool read;
  if (sleeper_.running()) {
    // The watcher tells when the socket has something to read.
    read = sleeper_.TakeReady();
  } else {
    // Reading the socket is a system call; between waits, once a
    // millisecond is soon enough, as the wait itself watches the socket.
    const uint32_t now = NowMs();
    read = now != lastReadMs_;
    lastReadMs_ = now;
  }
  while (queue_.empty() && (read ? XPending(dpy_) : QLength(dpy_)) > 0) {
    XEvent e;
    XNextEvent(dpy_, &e);
    Translate(e);
  }
}

void X11Backend::PointFor(XWindow evWin, int ex, int ey, int rx, int ry, int16_t* x,
                          int16_t* y) {
  // A window manager places managed windows where it likes; the layer's
  // idea of the window's position is what its hit tests use.
  if (mode_ == X11Options::Mode::Configure) {
    if (XWin* r = ByXid(evWin)) {
      if (Window* w = GetWindowObject(r->hwnd)) {
        rx = w->rect.left + ex;
        ry = w->rect.top + ey;
      }
    }
  }
  *x = static_cast<int16_t>(std::clamp(rx, -32768, 32767));
  *y = static_cast<int16_t>(std::clamp(ry, -32768, 32767));
}

void X11Backend::Translate(XEvent& e) {
  InputEvent ev;
  switch (e.type) {
    case KeyPress:
    case KeyRelease: {
      if (hack()) return;
      char buf[8];
      KeySym ks = 0;
      int n = XLookupString(&e.xkey, buf, sizeof buf, &ks, nullptr);
      KeySym base = XLookupKeysym(&e.xkey, 0);
      uint16_t vk = x11::VirtualKeyFromKeysym(base);
      if (!vk) vk = x11::VirtualKeyFromKeysym(ks);
      uint16_t ch = 0;
      if (e.type == KeyPress && vk != VK_DELETE) {
        ch = x11::AnsiFromKeysym(ks);
        if (!ch && n == 1) ch = static_cast<uint8_t>(buf[0]);  // control characters
        if ((e.xkey.state & ControlMask) && n == 1) ch = static_cast<uint8_t>(buf[0]);
      }
      if (!vk && !ch) return;
      ev.type = e.type == KeyPress ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp;
      ev.vk = vk;
      ev.ch = ch;
      PointFor(e.xkey.window, e.xkey.x, e.xkey.y, e.xkey.x_root, e.xkey.y_root, &ev.x,
               &ev.y);
      queue_.push_back(ev);
      return;
    }
    case MotionNotify: {
      if (hack()) return;
      PointFor(e.xmotion.window, e.xmotion.x, e.xmotion.y, e.xmotion.x_root,
               e.xmotion.y_root, &ev.x, &ev.y);
      // The layer queued its own move for a warp; drop the echo.
      uint32_t now = MonotonicMs();
      while (!warps_.empty() && now - warps_.front().at > 1000) warps_.pop_front();
      for (size_t i = 0; i < warps_.size(); ++i) {
        if (warps_[i].x == e.xmotion.x_root && warps_[i].y == e.xmotion.y_root) {
          warps_.erase(warps_.begin(), warps_.begin() + static_cast<long>(i) + 1);
          return;
        }
      }
      ev.type = InputEvent::Type::MouseMove;
      queue_.push_back(ev);
      return;
    }
    case ButtonPress:
    case ButtonRelease: {
      if (hack()) return;
      static const int kMap[4] = {-1, 0, 2, 1};  // X buttons 1 2 3: left middle right
      if (e.xbutton.button < 1 || e.xbutton.button > 3) return;  // wheel and extras
      ev.type = e.type == ButtonPress ? InputEvent::Type::ButtonDown
                                      : InputEvent::Type::ButtonUp;
      ev.button = static_cast<uint8_t>(kMap[e.xbutton.button]);
      PointFor(e.xbutton.window, e.xbutton.x, e.xbutton.y, e.xbutton.x_root,
               e.xbutton.y_root, &ev.x, &ev.y);
      queue_.push_back(ev);
      return;
    }
    case Expose: {
      XWin* r = ByXid(e.xexpose.window);
      if (!r || !r->presented) return;  // the desktop shows until the first drawing
      if (Window* w = GetWindowObject(r->hwnd))
        PutRect(r, w, e.xexpose.x, e.xexpose.y, e.xexpose.width, e.xexpose.height);
      return;
    }
    case MapNotify: {
      XWin* r = ByXid(e.xmap.window);
      if (r) r->mapped = true;
      // Without the keyboard grab, the saver still wants the keys it can get.
      if (r && r->saver && mode_ == X11Options::Mode::Saver && !kbdGrabbed_)
        XSetInputFocus(dpy_, r->xid, RevertToParent, CurrentTime);
      return;
    }
    case ConfigureNotify: {
      if (hack() && e.xconfigure.window == hackTarget_) {
        int16_t w = static_cast<int16_t>(std::clamp(e.xconfigure.width, 1, 32767));
        int16_t h = static_cast<int16_t>(std::clamp(e.xconfigure.height, 1, 32767));
        if (w != width_ || h != height_) {
          width_ = w;
          height_ = h;
          ev.type = InputEvent::Type::ScreenResized;
          ev.x = w;
          ev.y = h;
          queue_.push_back(ev);
        }
      } else if (e.xconfigure.window == root_ && !hack()) {
        width_ = static_cast<int16_t>(std::clamp(e.xconfigure.width, 1, 32767));
        height_ = static_cast<int16_t>(std::clamp(e.xconfigure.height, 1, 32767));
      }
      return;
    }
    case DestroyNotify:
      if (hack() && e.xdestroywindow.window == hackTarget_) {
        XFlush(dpy_);
        _exit(0);
      }
      return;
    case ClientMessage: {
      if (e.xclient.message_type != wmProtocols_ || e.xclient.format != 32 ||
          static_cast<Atom>(e.xclient.data.l[0]) != wmDelete_)
        return;
      if (hack()) {
        XFlush(dpy_);
        _exit(0);
      }
      XWin* r = ByXid(e.xclient.window);
      if (!r) return;
      ev.type = InputEvent::Type::Close;
      ev.hwnd = r->hwnd;
      queue_.push_back(ev);
      return;
    }
    case MappingNotify:
      XRefreshKeyboardMapping(&e.xmapping);
      return;
    default:
      return;
  }
}

// --- Windows -------------------------------------------------------------

void X11Backend::WindowCreated(HWND hwnd) {
  Window* w = GetWindowObject(hwnd);
  if (!w || (w->style & WS_CHILD) || recs_.count(hwnd)) return;
  auto* rec = new XWin;
  rec->hwnd = hwnd;
  recs_[hwnd] = rec;
  w->backendData = rec;

  if (hack()) {
    // The first top-level window is the saver's; it draws into the target.
    // Nothing else of the layer is shown.
    if (hackTargetUsed_) return;
    hackTargetUsed_ = true;
    rec->xid = hackTarget_;
    rec->owned = false;
    rec->saver = true;
    rec->mapped = true;
    rec->visual = hackVisual_;
    rec->depth = hackDepth_;
  } else {
    const bool saverMode = mode_ == X11Options::Mode::Saver;
    rec->saver = saverMode && !saverXid_ && (w->exStyle & WS_EX_TOPMOST);
    rec->visual = visual_;
    rec->depth = depth_;
    int x = w->rect.left, y = w->rect.top;
    int cw = std::max(1, w->rect.right - w->rect.left);
    int ch = std::max(1, w->rect.bottom - w->rect.top);
    if (rec->saver) {
      // All monitors: the root, whatever the layer thinks the screen is.
      x = 0;
      y = 0;
      cw = DisplayWidth(dpy_, screen_);
      ch = DisplayHeight(dpy_, screen_);
    }
    XSetWindowAttributes a{};
    a.background_pixmap = None;  // the desktop stays until we draw
    a.border_pixel = 0;
    a.colormap = colormap_;
    a.override_redirect = saverMode ? True : False;
    a.event_mask = ExposureMask | StructureNotifyMask;
    if (!saverMode)
      a.event_mask |= KeyPressMask | KeyReleaseMask | ButtonPressMask |
                      ButtonReleaseMask | PointerMotionMask;
    else if (!kbdGrabbed_ || !ptrGrabbed_)
      a.event_mask |= KeyPressMask | KeyReleaseMask | ButtonPressMask |
                      ButtonReleaseMask | PointerMotionMask;
    a.cursor = blank_;
    unsigned long valueMask =
        CWBackPixmap | CWBorderPixel | CWColormap | CWOverrideRedirect | CWEventMask;
    if (rec->saver) valueMask |= CWCursor;
    rec->xid = XCreateWindow(dpy_, root_, x, y, cw, ch, 0, depth_, InputOutput,
                             visual_, valueMask, &a);
    if (rec->saver) saverXid_ = rec->xid;
    if (!saverMode) {
      XSizeHints* sh = XAllocSizeHints();
      sh->flags = PPosition | PSize | PMinSize | PMaxSize;
      sh->x = x;
      sh->y = y;
      sh->width = sh->min_width = sh->max_width = cw;
      sh->height = sh->min_height = sh->max_height = ch;
      XSetWMNormalHints(dpy_, rec->xid, sh);
      XFree(sh);
      XClassHint cls{const_cast<char*>("fretmoor"), const_cast<char*>("Fretmoor")};
      XSetClassHint(dpy_, rec->xid, &cls);
      XSetWMProtocols(dpy_, rec->xid, &wmDelete_, 1);
      if (w->owner) {
        auto it = recs_.find(w->owner);
        if (it != recs_.end() && it->second->xid)
          XSetTransientForHint(dpy_, rec->xid, it->second->xid);
      }
      SetTitle(rec, w);
    }
  }
  rec->fmt.Set(rec->visual);
  rec->gc = XCreateGC(dpy_, rec->xid, 0, nullptr);
  XSetGraphicsExposures(dpy_, rec->gc, False);
  rec->fillPending = rec->saver && mode_ == X11Options::Mode::Saver;
  SyncImage(rec, w, false);
}

void X11Backend::SetTitle(XWin* rec, Window* w) {
  if (!rec->xid || !rec->owned || mode_ != X11Options::Mode::Configure) return;
  XStoreName(dpy_, rec->xid, w->text.c_str());
  // The caption is cp1252; the upper half is close enough to Latin-1 here.
  std::string utf8;
  for (unsigned char c : w->text) {
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else {
      utf8 += static_cast<char>(0xC0 | (c >> 6));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  XChangeProperty(dpy_, rec->xid, netWmName_, utf8_, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.data()),
                  static_cast<int>(utf8.size()));
}

void X11Backend::WindowTitleChanged(HWND hwnd) {
  auto it = recs_.find(hwnd);
  Window* w = GetWindowObject(hwnd);
  if (it != recs_.end() && w) SetTitle(it->second, w);
}

void X11Backend::WindowShown(HWND hwnd, bool shown) {
  auto it = recs_.find(hwnd);
  if (it == recs_.end()) return;
  XWin* r = it->second;
  if (!r->xid || !r->owned) return;
  if (shown) {
    if (mode_ == X11Options::Mode::Saver) {
      XMapRaised(dpy_, r->xid);
      ZOrderChanged();  // owned windows stay above their owner
    } else {
      XMapWindow(dpy_, r->xid);
    }
  } else {
    r->mapped = false;
    if (mode_ == X11Options::Mode::Configure)
      XWithdrawWindow(dpy_, r->xid, screen_);
    else
      XUnmapWindow(dpy_, r->xid);
  }
  XFlush(dpy_);
}

void X11Backend::WindowMoved(HWND hwnd) {
  auto it = recs_.find(hwnd);
  Window* w = GetWindowObject(hwnd);
  if (it == recs_.end() || !w) return;
  XWin* r = it->second;
  if (!r->xid) return;
  if (r->owned && !r->saver) {
    int cw = std::max(1, w->rect.right - w->rect.left);
    int ch = std::max(1, w->rect.bottom - w->rect.top);
    if (mode_ == X11Options::Mode::Configure) {
      XSizeHints* sh = XAllocSizeHints();
      sh->flags = PPosition | PSize | PMinSize | PMaxSize;
      sh->x = w->rect.left;
      sh->y = w->rect.top;
      sh->width = sh->min_width = sh->max_width = cw;
      sh->height = sh->min_height = sh->max_height = ch;
      XSetWMNormalHints(dpy_, r->xid, sh);
      XFree(sh);
    }
    XMoveResizeWindow(dpy_, r->xid, w->rect.left, w->rect.top, cw, ch);
  }
  SyncImage(r, w, false);
}

void X11Backend::WindowDestroyed(HWND hwnd) {
  auto it = recs_.find(hwnd);
  if (it == recs_.end()) return;
  XWin* r = it->second;
  recs_.erase(it);
  Window* w = GetWindowObject(hwnd);
  if (w) {
    CopySurfaceOut(r, w);
    w->backendData = nullptr;
  }
  DropImage(r);
  if (r->gc) XFreeGC(dpy_, r->gc);
  if (r->xid && r->owned) XDestroyWindow(dpy_, r->xid);
  if (r->xid == saverXid_) saverXid_ = 0;
  if (rootCopy_ == r) rootCopy_ = nullptr;
  XFlush(dpy_);
  delete r;
}

void X11Backend::ZOrderChanged() {
  // Bottom first: raising each in turn leaves the layer's order on top.
  std::vector<XWindow> order;
  for (HWND h : TopLevelZOrder()) {
    auto it = recs_.find(h);
    if (it != recs_.end() && it->second->xid && it->second->owned) order.push_back(it->second->xid);
  }
  if (order.empty()) return;
  if (mode_ == X11Options::Mode::Saver) {
    for (XWindow x : order) XRaiseWindow(dpy_, x);
  } else {
    std::reverse(order.begin(), order.end());
    XRestackWindows(dpy_, order.data(), static_cast<int>(order.size()));
  }
  XFlush(dpy_);
}

// --- Images ----------------------------------------------------------------

void X11Backend::DropImage(XWin* r) {
  if (filling_ == r) FinishRootFill();
  if (!r->img) return;
  if (r->shm) {
    XShmDetach(dpy_, &r->seg);
    XSync(dpy_, False);
    r->img->data = nullptr;
    XDestroyImage(r->img);
    // The helpers may still be at work on these pages.
    if (touchLater_ == r->seg.shmaddr) touchLater_ = nullptr;
    JoinEarlyFault();
    shmdt(r->seg.shmaddr);
  } else {
    if (r->zeroCopy) r->img->data = nullptr;  // the surface's own memory
    XDestroyImage(r->img);                     // frees a converted buffer
  }
  r->img = nullptr;
  r->shm = false;
  r->zeroCopy = false;
  r->rootCopy = false;
  r->bits = nullptr;
  r->w = r->h = 0;
}

// Gives the surface memory of its own again before our segment goes away.
void X11Backend::CopySurfaceOut(XWin* r, Window* w) {
  if (filling_ == r) FinishRootFill();
  Surface* s = w->surface.get();
  if (!s || !r->shm || !r->zeroCopy || s->pixels != r->bits) return;
  PixelVector copy(r->bits, r->bits + static_cast<size_t>(r->w) * r->h);
  s->own.swap(copy);
  s->pixels = s->own.data();
  s->stride = r->w;
}

bool X11Backend::SyncImage(XWin* r, Window* w, bool fillFromRoot) {
  Surface* s = w->surface.get();
  if (!r->xid || !s || s->width <= 0 || s->height <= 0) return false;
  if (r->img && r->w == s->width && r->h == s->height &&
      (!r->zeroCopy || (s->pixels == r->bits && s->stride == r->w)))
    return true;
  // New size, or the layer gave the surface new memory: build the image again.
  s->zeroed = false;
  fillFromRoot = fillFromRoot || r->fillPending;
  r->fillPending = false;
  const int W = s->width, H = s->height;
  const bool native = r->fmt.Native() && r->depth == 24;
  CopySurfaceOut(r, w);
  DropImage(r);

  if (native && shmOk_) {
    g_lastXError = 0;
    XImage* img = XShmCreateImage(dpy_, r->visual, r->depth, ZPixmap, nullptr, &r->seg,
                                  W, H);
    bool ok = img && img->bits_per_pixel == 32 && img->bytes_per_line == W * 4 &&
              (img->byte_order == LSBFirst) == HostLittleEndian();
    const size_t bytes = ok ? static_cast<size_t>(img->bytes_per_line) * H : 0;
    const bool early = ok && r->saver && TakeEarlySegment(r, W, H);
    if (early) {
      img->data = r->seg.shmaddr;
    } else if (ok) {
      r->seg.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
      ok = r->seg.shmid >= 0;
      if (ok) {
        r->seg.shmaddr = static_cast<char*>(shmat(r->seg.shmid, nullptr, 0));
        ok = r->seg.shmaddr != reinterpret_cast<char*>(-1);
      }
      if (ok) {
#ifdef MADV_POPULATE_WRITE
        // One call faults the whole segment in; the fill below is then cheap.
        madvise(r->seg.shmaddr, bytes, MADV_POPULATE_WRITE);
#endif
        r->seg.readOnly = False;
        img->data = r->seg.shmaddr;
        ok = XShmAttach(dpy_, &r->seg);
        XSync(dpy_, False);
        if (g_lastXError) ok = false;  // a remote display, say
        if (!ok) {
          shmdt(r->seg.shmaddr);
          shmOk_ = false;
        }
      }
      if (r->seg.shmid >= 0) shmctl(r->seg.shmid, IPC_RMID, nullptr);  // freed when the last user goes
    }
    if (ok) {
      r->img = img;
      r->shm = true;
      r->zeroCopy = true;
      r->bits = reinterpret_cast<uint32_t*>(img->data);
      r->w = static_cast<int16_t>(W);
      r->h = static_cast<int16_t>(H);
      if (!fillFromRoot && filling_ == r) {
        // Not wanted after all: the server finishes before the pixels change.
        filling_ = nullptr;
        RootReadOk(dpy_, fillCookie_);
      }
      if (fillFromRoot) {
        // The early segment comes with its copy already asked for.
        if (filling_ != r) StartRootFill(r);
      } else if (s->pixels) {
        for (int y = 0; y < H; ++y)
          memcpy(r->bits + static_cast<size_t>(y) * W, s->Row(y), static_cast<size_t>(W) * 4);
      } else {
        // Touched now, so that the first drawing does not fault the pages in.
        memset(r->bits, 0, static_cast<size_t>(W) * H * 4);
      }
      s->pixels = r->bits;
      s->stride = W;
      PixelVector().swap(s->own);
      return true;
    }
    if (img) {
      img->data = nullptr;
      XDestroyImage(img);
    }
  }

  // No shared memory: the surface needs memory of its own.
  if (!s->pixels) {
    s->own.assign(static_cast<size_t>(W) * H, 0u);
    s->pixels = s->own.data();
    s->stride = W;
  }
  if (fillFromRoot) {
    r->rootCopy = ReadDrawable(root_, visual_, depth_, 0, 0, W, H, s, 0, 0);
    if (r->rootCopy) rootCopy_ = r;
  }
  if (native) {
    XImage* img = XCreateImage(dpy_, r->visual, r->depth, ZPixmap, 0,
                               reinterpret_cast<char*>(s->pixels), W, H, 32, s->stride * 4);
    if (img && img->bits_per_pixel == 32 &&
        (img->byte_order == LSBFirst) == HostLittleEndian()) {
      r->img = img;
      r->zeroCopy = true;
      r->bits = s->pixels;
      r->w = static_cast<int16_t>(W);
      r->h = static_cast<int16_t>(H);
      return true;
    }
    if (img) {
      img->data = nullptr;
      XDestroyImage(img);
    }
  }
  // Another pixel format: convert into an image of the visual's own.
  XImage* img = XCreateImage(dpy_, r->visual, r->depth, ZPixmap, 0, nullptr, W, H, 32, 0);
  if (!img) return false;
  img->data = static_cast<char*>(calloc(static_cast<size_t>(img->bytes_per_line), H));
  if (!img->data) {
    XDestroyImage(img);
    return false;
  }
  r->img = img;
  r->w = static_cast<int16_t>(W);
  r->h = static_cast<int16_t>(H);
  return true;
}

// The screen as it is now, so that anything shown before the first drawing
// is still the desktop: one read of the root straight into the window's
// segment. Only asked for here; FinishRootFill takes the answer.
xcb_shm_get_image_cookie_t X11Backend::AskForRoot(const XShmSegmentInfo& seg, int w, int h) {
  xcb_connection_t* c = XGetXCBConnection(dpy_);
  // Xlib's buffered requests (the attach among them) go out first.
  const xcb_shm_get_image_cookie_t cookie = xcb_shm_get_image(
      c, static_cast<xcb_drawable_t>(root_), 0, 0, static_cast<uint16_t>(w),
      static_cast<uint16_t>(h), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
      static_cast<xcb_shm_seg_t>(seg.shmseg), 0);
  xcb_flush(c);
  return cookie;
}

bool X11Backend::RootReadOk(Display* dpy, xcb_shm_get_image_cookie_t cookie) {
  xcb_generic_error_t* err = nullptr;
  xcb_shm_get_image_reply_t* reply =
      xcb_shm_get_image_reply(XGetXCBConnection(dpy), cookie, &err);
  const bool ok = reply && !err;
  free(reply);
  free(err);
  return ok;
}

void X11Backend::StartRootFill(XWin* r) {
  FinishRootFill();
  fillCookie_ = AskForRoot(r->seg, r->w, r->h);
  filling_ = r;
}

void X11Backend::FinishRootFill() {
  XWin* r = filling_;
  if (!r) return;
  filling_ = nullptr;
  if (RootReadOk(dpy_, fillCookie_)) {
    // The byte above the colour is padding the server may fill as it likes.
    r->blackRows.assign(static_cast<size_t>(r->h), 0);
    for (int y = 0; y < r->h; ++y) {
      uint32_t* row = r->bits + static_cast<size_t>(y) * r->w;
      uint32_t any = 0;
      for (int x = 0; x < r->w; ++x) {
        row[x] &= 0xFFFFFFu;
        any |= row[x];
      }
      r->blackRows[static_cast<size_t>(y)] = any == 0;
    }
    r->rootCopy = true;
  } else {
    // Through the small strip, a few rows at a time, or without MIT-SHM.
    Surface view;
    view.width = r->w;
    view.height = r->h;
    view.stride = r->w;
    view.pixels = r->bits;
    r->rootCopy = ReadDrawable(root_, visual_, depth_, 0, 0, r->w, r->h, &view, 0, 0);
  }
  if (r->rootCopy) rootCopy_ = r;
}

void X11Backend::BeforeDrawing(const Surface* s) {
  if (filling_ && s && s->pixels == filling_->bits) FinishRootFill();
}

void X11Backend::PutRect(XWin* r, Window* w, int x, int y, int cw, int ch) {
  if (filling_ == r) FinishRootFill();
  if (!SyncImage(r, w, false)) return;
  int x1 = std::max(0, x), y1 = std::max(0, y);
  int x2 = std::min<int>(r->w, x + cw), y2 = std::min<int>(r->h, y + ch);
  if (x1 >= x2 || y1 >= y2) return;
  Surface* s = w->surface.get();
  if (s->zeroed && !PutZeroedPart(r, s, &x1, &y1, &x2, &y2)) return;
  if (!r->zeroCopy) {
    for (int yy = y1; yy < y2; ++yy) {
      const uint32_t* row = s->Row(yy);
      for (int xx = x1; xx < x2; ++xx) XPutPixel(r->img, xx, yy, r->fmt.ToPixel(row[xx]));
    }
  }
  if (r->zeroCopy && static_cast<int64_t>(x2 - x1) * (y2 - y1) >= kBandPixels) {
    PutBands(r, x1, y1, x2, y2);
    return;
  }
  PutImageRect(r, x1, y1, x2 - x1, y2 - y1);
}

// The part of a mostly black surface outside what was drawn on goes as
// black fills, unread: reading would fault its untouched pages in. Narrows
// the rectangle to what is left to show as an image; false when nothing is.
bool X11Backend::PutZeroedPart(XWin* r, const Surface* s, int* x1, int* y1, int* x2, int* y2) {
  const RECT& d = s->drawn;
  const int ix1 = std::max<int>(*x1, d.left), iy1 = std::max<int>(*y1, d.top);
  const int ix2 = std::min<int>(*x2, d.right), iy2 = std::min<int>(*y2, d.bottom);
  SetFill(r, 0);
  auto fill = [&](int ax, int ay, int bx, int by) {
    XFillRectangle(dpy_, r->xid, r->gc, ax, ay, static_cast<unsigned>(bx - ax),
                   static_cast<unsigned>(by - ay));
  };
  // Rows that the screen shows black already are left as they are.
  auto black = [&](int ax, int ay, int bx, int by) {
    if (ax >= bx || ay >= by) return;
    if (r->blackRows.size() != static_cast<size_t>(r->h)) return fill(ax, ay, bx, by);
    for (int y = ay; y < by;) {
      if (r->blackRows[static_cast<size_t>(y)]) {
        ++y;
        continue;
      }
      int e = y + 1;
      while (e < by && !r->blackRows[static_cast<size_t>(e)]) ++e;
      fill(ax, y, bx, e);
      y = e;
    }
  };
  if (ix1 >= ix2 || iy1 >= iy2) {
    black(*x1, *y1, *x2, *y2);
    return false;
  }
  black(*x1, *y1, *x2, iy1);   // above
  black(*x1, iy2, *x2, *y2);   // below
  black(*x1, iy1, ix1, iy2);   // left
  black(ix2, iy1, *x2, iy2);   // right
  *x1 = ix1;
  *y1 = iy1;
  *x2 = ix2;
  *y2 = iy2;
  return true;
}

void X11Backend::SetFill(XWin* r, uint32_t c) {
  if (r->fgSet && c == r->fg) return;
  XSetForeground(dpy_, r->gc, c & 0xFFFFFF);
  r->fg = c;
  r->fgSet = true;
}

void X11Backend::PutImageRect(XWin* r, int x, int y, int cw, int ch) {
  putFromSegment_ = putFromSegment_ || r->shm;
  if (r->shm)
    XShmPutImage(dpy_, r->xid, r->gc, r->img, x, y, x, y, cw, ch, False);
  else
    XPutImage(dpy_, r->xid, r->gc, r->img, x, y, x, y, cw, ch);
}

// A large area is mostly one colour (a cleared screen): rows of one colour go
// as a filled rectangle, which the server draws without reading our pixels,
// and only the rows that differ go as an image. The images go first: they
// carry what is new (a phrase), the fills only the background round it.
void X11Backend::PutBands(XWin* r, int x1, int y1, int x2, int y2) {
  const int cw = x2 - x1;
  auto uniform = [&](int y, uint32_t* c) {
    const uint32_t* row = r->bits + static_cast<size_t>(y) * r->w + x1;
    const uint32_t v = row[0];
    uint32_t diff = 0;
    for (int i = 0; i < cw; ++i) diff |= row[i] ^ v;
    *c = v;
    return diff == 0;
  };
  struct Fill { int y, rows; uint32_t c; };
  Fill fills[16];
  int nFills = 0;
  auto fill = [&](const Fill& f) {
    SetFill(r, f.c);
    XFillRectangle(dpy_, r->xid, r->gc, x1, f.y, static_cast<unsigned>(cw),
                   static_cast<unsigned>(f.rows));
  };
  int y = y1;
  while (y < y2) {
    uint32_t c;
    if (uniform(y, &c)) {
      int e = y + 1;
      uint32_t c2;
      while (e < y2 && uniform(e, &c2) && c2 == c) ++e;
      // Kept for after the images; a long run of bands goes at once.
      if (nFills == 16) {
        for (const Fill& f : fills) fill(f);
        nFills = 0;
      }
      fills[nFills++] = Fill{y, e - y, c};
      y = e;
    } else {
      int e = y + 1;
      uint32_t c2;
      while (e < y2 && !uniform(e, &c2)) ++e;
      PutImageRect(r, x1, y, cw, e - y);
      y = e;
    }
  }
  for (int i = 0; i < nFills; ++i) fill(fills[i]);
}

void X11Backend::Present(HWND hwnd, const RECT& d) {
  PresentRects(hwnd, &d, 1);
}

void X11Backend::PresentRects(HWND hwnd, const RECT* rects, int count) {
  auto it = recs_.find(hwnd);
  Window* w = GetWindowObject(hwnd);
  if (it == recs_.end() || !w || !it->second->xid) return;
  XWin* r = it->second;
  r->presented = true;
  putFromSegment_ = false;
  for (int i = 0; i < count; ++i) {
    const RECT& d = rects[i];
    PutRect(r, w, d.left, d.top, d.right - d.left, d.bottom - d.top);
  }
  // One wait for all of them, as in Present: the segment may be drawn into
  // again only once the server has read it. Fills alone need no wait.
  if (putFromSegment_)
    XSync(dpy_, False);
  else
    XFlush(dpy_);
  r->blackRows = {};  // the screen shows the window now
  if (touchLater_) {
    // After the first showing, not before it: faulting the window's fresh
    // segment in competes with everything else for the memory system.
    laterFault_ = TouchPages(touchLater_, touchLaterBytes_);
    touchLater_ = nullptr;
  }
}

// --- Screen ----------------------------------------------------------------

bool X11Backend::ReadDrawable(Drawable d, Visual* visual, int depth, int sx, int sy,
                              int dw, int dh, Surface* dst, int dx, int dy) {
  if (dw <= 0 || dh <= 0) return false;
  PixelFormat fmt;
  fmt.Set(visual);
  if (ReadDrawableShm(d, visual, depth, fmt, sx, sy, dw, dh, dst, dx, dy)) return true;
  g_lastXError = 0;
  XImage* img = XGetImage(dpy_, d, sx, sy, dw, dh, AllPlanes, ZPixmap);
  XSync(dpy_, False);
  if (!img) return false;
  CopyImageRows(img, fmt, 0, dw, dh, dst, dx, dy);
  XDestroyImage(img);
  return true;
}

void X11Backend::CopyImageRows(XImage* img, const PixelFormat& fmt, int iy, int dw, int rows,
                               Surface* dst, int dx, int dy) {
  const bool fast = fmt.Native() && img->bits_per_pixel == 32 &&
                    (img->byte_order == LSBFirst) == HostLittleEndian();
  for (int y = 0; y < rows; ++y) {
    uint32_t* out = dst->Row(dy + y) + dx;
    if (fast) {
      const uint32_t* in = reinterpret_cast<const uint32_t*>(
          img->data + static_cast<size_t>(iy + y) * img->bytes_per_line);
      for (int x = 0; x < dw; ++x) out[x] = in[x] & 0xFFFFFF;
    } else {
      for (int x = 0; x < dw; ++x) out[x] = fmt.FromPixel(XGetPixel(img, x, iy + y));
    }
  }
}

// Reads through a small shared segment, a strip of rows at a time: far
// cheaper than XGetImage, and no second full-screen buffer.
bool X11Backend::ReadDrawableShm(Drawable d, Visual* visual, int depth,
                                 const PixelFormat& fmt, int sx, int sy, int dw, int dh,
                                 Surface* dst, int dx, int dy) {
  if (!shmOk_ || !readShmOk_) return false;
  constexpr size_t kStripBytes = 128u << 10;
  const size_t rowBytes = static_cast<size_t>(dw) * 4;
  if (rowBytes > kStripBytes) return false;
  if (!readSegBytes_) {
    readSeg_.shmid = shmget(IPC_PRIVATE, kStripBytes, IPC_CREAT | 0600);
    if (readSeg_.shmid < 0) return readShmOk_ = false;
    readSeg_.shmaddr = static_cast<char*>(shmat(readSeg_.shmid, nullptr, 0));
    shmctl(readSeg_.shmid, IPC_RMID, nullptr);
    if (readSeg_.shmaddr == reinterpret_cast<char*>(-1)) return readShmOk_ = false;
    readSeg_.readOnly = False;
    g_lastXError = 0;
    if (!XShmAttach(dpy_, &readSeg_) || (XSync(dpy_, False), g_lastXError)) {
      shmdt(readSeg_.shmaddr);
      return readShmOk_ = false;
    }
    readSegBytes_ = kStripBytes;
  }
  const int stripRows = static_cast<int>(kStripBytes / rowBytes);
  XImage* img = nullptr;
  int imgRows = 0;
  bool ok = true;
  for (int y = 0; y < dh && ok; y += stripRows) {
    const int rows = std::min(stripRows, dh - y);
    if (rows != imgRows) {
      if (img) {
        img->data = nullptr;
        XDestroyImage(img);
      }
      img = XShmCreateImage(dpy_, visual, depth, ZPixmap, readSeg_.shmaddr, &readSeg_, dw, rows);
      imgRows = rows;
      if (!img || static_cast<size_t>(img->bytes_per_line) * rows > kStripBytes) {
        ok = false;
        break;
      }
    }
    g_lastXError = 0;
    ok = XShmGetImage(dpy_, d, img, sx, sy + y, AllPlanes) && !g_lastXError;
    if (ok) CopyImageRows(img, fmt, 0, dw, rows, dst, dx, dy + y);
  }
  if (img) {
    img->data = nullptr;
    XDestroyImage(img);
  }
  return ok;
}

void X11Backend::ReadScreen(int16_t x, int16_t y, Surface* dst) {
  if (!dst || !dst->pixels) return;
  FinishRootFill();
  if (ReadRootCopy(x, y, dst)) return;

  Drawable src = root_;
  Visual* visual = visual_;
  int depth = depth_;
  int srcW = DisplayWidth(dpy_, screen_), srcH = DisplayHeight(dpy_, screen_);
  int offX = 0, offY = 0;
  if (hack()) {
    // What xscreensaver saw before it blanked, where it kept it; else the
    // window's own contents.
    src = hackTarget_;
    visual = hackVisual_;
    depth = hackDepth_;
    srcW = width_;
    srcH = height_;
    for (XWindow holder : {root_, hackTarget_}) {
      Atom type;
      int format;
      unsigned long count, after;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(dpy_, holder, screenshot_, 0, 1, False, XA_PIXMAP, &type,
                             &format, &count, &after, &data) != Success || !data)
        continue;
      Pixmap pm = (type == XA_PIXMAP && format == 32 && count == 1)
                      ? *reinterpret_cast<Pixmap*>(data) : 0;
      XFree(data);
      XWindow gr;
      int gx, gy;
      unsigned gw, gh, gb, gd;
      g_lastXError = 0;
      if (!pm || !XGetGeometry(dpy_, pm, &gr, &gx, &gy, &gw, &gh, &gb, &gd) || g_lastXError)
        continue;
      src = pm;
      visual = visual_;
      depth = static_cast<int>(gd);
      srcW = static_cast<int>(gw);
      srcH = static_cast<int>(gh);
      if (gw != static_cast<unsigned>(width_) || gh != static_cast<unsigned>(height_)) {
        // A screenshot of the whole root: the part under our window.
        XWindow child;
        XTranslateCoordinates(dpy_, hackTarget_, root_, 0, 0, &offX, &offY, &child);
      }
      break;
    }
  }
  int sx = x + offX, sy = y + offY;
  int x1 = std::max(0, sx), y1 = std::max(0, sy);
  int x2 = std::min(srcW, sx + dst->width), y2 = std::min(srcH, sy + dst->height);
  // Off the screen reads as black; the part on it is written by the read.
  const bool whole = x1 == sx && y1 == sy && x2 - x1 == dst->width && y2 - y1 == dst->height;
  if (!whole) ClearSurface(dst);
  if (x1 >= x2 || y1 >= y2) return;
  if (!ReadDrawable(src, visual, depth, x1, y1, x2 - x1, y2 - y1, dst, x1 - sx, y1 - sy) &&
      whole)
    ClearSurface(dst);
}

void X11Backend::ClearSurface(Surface* dst) {
  for (int yy = 0; yy < dst->height; ++yy)
    std::fill(dst->Row(yy), dst->Row(yy) + dst->width, 0u);
}

// A copy of the whole screen into a bitmap while the saver window still
// holds the root as read at start-up, untouched: the bitmap takes that
// segment's pixels as they stand, and the window a fresh segment, all black
// until drawn into. Copying eight megabytes into memory touched for the
// first time is the slowest part of a start; this way neither the copy nor
// the touching comes before the first phrase (the window's segment is
// faulted in on a thread once it has first been shown).
bool X11Backend::LendScreen(Surface* dst) {
  XWin* r = filling_ ? filling_ : rootCopy_;
  if (!r || hack() || !r->saver || !r->shm || !r->zeroCopy || r->presented) return false;
  Window* w = GetWindowObject(r->hwnd);
  Surface* s = w ? w->surface.get() : nullptr;
  if (!s || s == dst || s->damaged || s->pixels != r->bits || s->stride != r->w) return false;
  if (dst->width != r->w || dst->height != r->h || dst->pixels != dst->own.data()) return false;
  if (filling_ == r) FinishRootFill();
  if (!r->rootCopy) return false;

  const size_t bytes = static_cast<size_t>(r->w) * r->h * 4;
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) return false;
  char* addr = static_cast<char*>(shmat(id, nullptr, 0));
  shmctl(id, IPC_RMID, nullptr);  // freed when the last user goes
  if (addr == reinterpret_cast<char*>(-1)) return false;
  // The image keeps a pointer to its segment's record: the window's own.
  const XShmSegmentInfo lent = r->seg;
  r->seg = XShmSegmentInfo{};
  r->seg.shmid = id;
  r->seg.shmaddr = addr;
  r->seg.readOnly = False;
  XImage* img = XShmCreateImage(dpy_, r->visual, r->depth, ZPixmap, nullptr, &r->seg, r->w, r->h);
  g_lastXError = 0;
  const bool ok = img && img->bytes_per_line == r->w * 4 && XShmAttach(dpy_, &r->seg) &&
                  (XSync(dpy_, False), !g_lastXError);
  if (!ok) {
    if (img) {
      img->data = nullptr;
      XDestroyImage(img);
    }
    shmdt(addr);
    r->seg = lent;
    return false;
  }
  img->data = addr;

  // The bitmap keeps the old segment, which stays attached until exit like
  // every segment a surface may point at.
  PixelVector().swap(dst->own);
  dst->pixels = r->bits;
  dst->stride = r->w;
  r->img->data = nullptr;
  XDestroyImage(r->img);
  r->img = img;
  r->bits = reinterpret_cast<uint32_t*>(addr);
  r->rootCopy = false;
  if (rootCopy_ == r) rootCopy_ = nullptr;
  s->pixels = r->bits;
  s->SetZeroed();
  if (!laterFault_.joinable()) {
    touchLater_ = addr;
    touchLaterBytes_ = bytes;
  }
  return true;
}

// The saver window starts as a copy of the root, read moments before: until
// anything is drawn into it, reads of the screen under it come from there
// instead of from the server again.
bool X11Backend::ReadRootCopy(int16_t x, int16_t y, Surface* dst) {
  XWin* r = rootCopy_;
  if (!r || hack() || !r->rootCopy || r->presented) return false;
  Window* w = GetWindowObject(r->hwnd);
  Surface* s = w ? w->surface.get() : nullptr;
  if (!s || s->damaged || s->pixels != r->bits || s->stride != r->w) return false;
  if (r->w != DisplayWidth(dpy_, screen_) || r->h != DisplayHeight(dpy_, screen_)) return false;
  if (x < 0 || y < 0 || x + dst->width > r->w || y + dst->height > r->h) return false;
  const size_t rowBytes = static_cast<size_t>(dst->width) * 4;
  for (int yy = 0; yy < dst->height; ++yy)
    memcpy(dst->Row(yy), s->Row(y + yy) + x, rowBytes);
  return true;
}

void X11Backend::WarpPointer(int16_t x, int16_t y) {
  if (hack()) return;
  XWarpPointer(dpy_, None, root_, 0, 0, 0, 0, x, y);
  warps_.push_back({x, y, MonotonicMs()});
  if (warps_.size() > 8) warps_.pop_front();
  XFlush(dpy_);
}

void X11Backend::SetPointerVisible(bool visible) {
  if (hack() || visible == pointerVisible_) return;
  pointerVisible_ = visible;
  if (!arrowMade_) {
    arrow_ = CreateArrowCursor();
    arrowMade_ = true;
  }
  Cursor c = visible ? arrow_ : blank_;
  if (ptrGrabbed_)
    XChangeActivePointerGrab(dpy_, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                             c, CurrentTime);
  for (auto& [h, r] : recs_)
    if (r->xid && r->owned) XDefineCursor(dpy_, r->xid, c);
  XFlush(dpy_);
}

}  // namespace

std::unique_ptr<Backend> CreateX11Backend(const X11Options& opts, std::string* error) {
  std::string dummy;
  if (!error) error = &dummy;
  auto b = std::make_unique<X11Backend>();
  if (!b->Open(opts, error)) return nullptr;
  return b;
}

bool X11KeyboardGrabbed(const Backend* backend) {
  auto* b = dynamic_cast<const X11Backend*>(backend);
  return b && b->keyboardGrabbed();
}

bool X11PointerGrabbed(const Backend* backend) {
  auto* b = dynamic_cast<const X11Backend*>(backend);
  return b && b->pointerGrabbed();
}

bool X11IsHackMode(const X11Options& opts) {
  return opts.mode == X11Options::Mode::HackRoot ||
         opts.mode == X11Options::Mode::HackWindowId ||
         opts.mode == X11Options::Mode::HackWindow;
}

bool ParseX11WindowId(const char* text, unsigned long* id) {
  if (!text || !*text) return false;
  errno = 0;
  char* end = nullptr;
  unsigned long v = strtoul(text, &end, 0);  // 0x... or decimal
  if (errno || !end || *end || v == 0) return false;
  *id = v;
  return true;
}

bool ConsumeX11Args(int* argc, char** argv, X11Options* opts, bool* any,
                    std::string* error) {
  int out = 1;
  if (any) *any = false;
  for (int i = 1; i < *argc; ++i) {
    std::string a = argv[i];
    if (a == "-root" || a == "--root") {
      opts->mode = X11Options::Mode::HackRoot;
      if (any) *any = true;
    } else if (a == "-window" || a == "--window") {
      opts->mode = X11Options::Mode::HackWindow;
      if (any) *any = true;
    } else if (a == "-window-id" || a == "--window-id") {
      if (i + 1 >= *argc || !ParseX11WindowId(argv[i + 1], &opts->windowId)) {
        if (error) *error = "-window-id needs a window id (hex or decimal)";
        return false;
      }
      ++i;
      opts->mode = X11Options::Mode::HackWindowId;
      if (any) *any = true;
    } else if (a == "-display" || a == "--display") {
      if (i + 1 >= *argc) {
        if (error) *error = "-display needs a display name";
        return false;
      }
      opts->display = argv[++i];
    } else {
      argv[out++] = argv[i];
    }
  }
  *argc = out;
  argv[out] = nullptr;
  return true;
}

}  // namespace layer
