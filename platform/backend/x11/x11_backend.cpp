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
#include <vector>

#include "platform/backend/x11/x11_keys.h"
#include "platform/internal/window.h"

#include "platform/backend/x11/x11_output.h"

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

// Hack mode ends on SIGTERM, SIGINT or SIGHUP. The handler sets the flag and
// writes a byte to the pipe, whose other end the wait watches beside the
// connection; whatever thread the signal lands on, the wait wakes.
int g_signalRead = -1;
volatile sig_atomic_t g_signalWrite = -1;
volatile sig_atomic_t g_quitRequested = 0;

void OnQuitSignal(int) {
  const int saved = errno;
  g_quitRequested = 1;
  const char c = 1;
  ssize_t n = write(g_signalWrite, &c, 1);
  (void)n;
  errno = saved;
}

void CatchQuitSignals() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
  g_signalRead = fds[0];
  g_signalWrite = fds[1];
  struct sigaction sa{};
  sa.sa_handler = OnQuitSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

uint32_t MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                               static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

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
    // The segments stay mapped until exit: a surface may still point at one.
    // Closing the connection takes our windows and grabs with it.
    if (dpy_) XCloseDisplay(dpy_);
  }

  bool Open(const X11Options& opts, std::string* error);

  bool keyboardGrabbed() const { return kbdGrabbed_; }
  bool pointerGrabbed() const { return ptrGrabbed_; }

  int16_t ScreenWidth() override { return width_; }
  int16_t ScreenHeight() override { return height_; }
  uint32_t NowMs() override { return MonotonicMs(); }
  bool WaitEvent(uint32_t deadline, InputEvent* ev) override;
  bool PollEvent(InputEvent* ev) override;

  void WindowCreated(HWND) override;
  void WindowShown(HWND, bool shown) override;
  void WindowMoved(HWND) override;
  void WindowDestroyed(HWND) override;
  void WindowTitleChanged(HWND) override;
  void ZOrderChanged() override;
  void Present(HWND, const RECT& damage) override;
  void PresentRects(HWND, const RECT* rects, int count) override;
  void ReadScreen(int16_t x, int16_t y, Surface* dst) override;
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
  bool TakeQueued(InputEvent* ev);  // PollEvent without reading the socket
  void Translate(XEvent& e);
  XWin* ByXid(XWindow xid);
  void PointFor(XWindow evWin, int ex, int ey, int rx, int ry, int16_t* x, int16_t* y);
  // Makes rec's image match its window's surface; true when it can be shown.
  bool SyncImage(XWin* rec, Window* w);
  void MakeImage(XWin* rec, int w, int h, const uint32_t* pixels);
  void DropImage(XWin* rec);
  bool TakeSegment(size_t bytes, XShmSegmentInfo* seg);
  void ReleaseSegment(XShmSegmentInfo* seg);
  void PutRect(XWin* rec, Window* w, int x, int y, int cw, int ch);
  void PutImageRect(XWin* rec, int x, int y, int cw, int ch);
  void SetFill(XWin* rec, uint32_t c);  // gc's foreground, when it differs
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
  static void ClearSurface(Surface* dst);
  Cursor CreateBlankCursor();
  Cursor CreateArrowCursor();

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
  Atom wmProtocols_ = 0, wmDelete_ = 0, netWmName_ = 0, utf8_ = 0,
       screenshot_ = 0, vroot_ = 0;
  std::map<HWND, XWin*> recs_;
  std::deque<InputEvent> queue_;
  struct Warp { int16_t x, y; uint32_t at; };
  std::deque<Warp> warps_;
  uint32_t lastReadMs_ = 0;  // when the socket was last read or seen empty
  // A small shared segment that screen reads go through, a strip at a time.
  XShmSegmentInfo readSeg_{};
  bool readShmOk_ = true;
};

bool X11Backend::Open(const X11Options& opts, std::string* error) {
  mode_ = opts.mode;
  XSetErrorHandler(OnXError);
  XSetIOErrorHandler(OnXIOError);
  const char* name = opts.display.empty() ? nullptr : opts.display.c_str();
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
  shmOk_ = !opts.noSharedMemory && XShmQueryVersion(dpy_, &major, &minor, &pixmaps);

  blank_ = CreateBlankCursor();

  if (hack()) {
    if (!SetUpHackTarget(opts, error)) return false;
    CatchQuitSignals();
  } else if (mode_ == X11Options::Mode::Saver) {
    GrabInput();
  }
  XFlush(dpy_);
  return true;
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
  } else if (opts.windowId) {
    hackTarget_ = opts.windowId;
  } else {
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

void X11Backend::CheckSignal() {
  if (!g_quitRequested) return;
  XFlush(dpy_);
  _exit(0);
}

// What Xlib has read already, translated; never reads the socket.
bool X11Backend::TakeQueued(InputEvent* ev) {
  CheckSignal();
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

bool X11Backend::PollEvent(InputEvent* ev) {
  if (TakeQueued(ev)) return true;
  // Reading the socket is a system call; between waits, once a millisecond
  // is soon enough, since every wait reads it before it sleeps.
  const uint32_t now = MonotonicMs();
  if (now == lastReadMs_) return false;
  lastReadMs_ = now;
  return XPending(dpy_) > 0 && TakeQueued(ev);
}

// One way of waiting: poll on the connection and the signal pipe until the
// deadline. Before it, XPending sends what is buffered and moves into Xlib's
// queue whatever has arrived, including the events that a round trip read
// along with its reply, which poll could not see; the wait starts only when
// that queue is empty.
bool X11Backend::WaitEvent(uint32_t deadline, InputEvent* ev) {
  for (;;) {
    if (TakeQueued(ev)) return true;
    if (XPending(dpy_) > 0) continue;  // a closed connection ends in OnXIOError
    int timeout = -1;
    if (deadline != kNoDeadline) {
      const int32_t left = static_cast<int32_t>(deadline - MonotonicMs());
      if (left <= 0) return false;
      timeout = left;
    }
    pollfd fds[2] = {{ConnectionNumber(dpy_), POLLIN, 0}, {g_signalRead, POLLIN, 0}};
    const int n = poll(fds, 2, timeout);
    if (n == 0) {
      // Nothing arrived: the socket needs no read until the clock moves on.
      lastReadMs_ = MonotonicMs();
      if (deadline != kNoDeadline && static_cast<int32_t>(deadline - lastReadMs_) <= 0)
        return false;
    }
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
  SyncImage(rec, w);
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
  SyncImage(r, w);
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
  if (!r->img) return;
  if (r->shm) {
    r->img->data = nullptr;
    XDestroyImage(r->img);
    ReleaseSegment(&r->seg);
  } else {
    if (r->zeroCopy) r->img->data = nullptr;  // the surface's own memory
    XDestroyImage(r->img);                     // frees a converted buffer
  }
  r->img = nullptr;
  r->shm = false;
  r->zeroCopy = false;
  r->bits = nullptr;
  r->w = r->h = 0;
}

// Gives the surface memory of its own again before our segment goes away.
void X11Backend::CopySurfaceOut(XWin* r, Window* w) {
  Surface* s = w->surface.get();
  if (!s || !r->shm || !r->zeroCopy || s->pixels != r->bits) return;
  PixelVector copy(r->bits, r->bits + static_cast<size_t>(r->w) * r->h);
  s->own.swap(copy);
  s->pixels = s->own.data();
  s->stride = r->w;
}

// A shared segment of at least `bytes`, attached on the server; freed by
// the system once both sides have let it go. False where the display cannot
// share memory with us (a remote one, say), and from then on.
bool X11Backend::TakeSegment(size_t bytes, XShmSegmentInfo* seg) {
  *seg = XShmSegmentInfo{};
  if (!shmOk_) return false;
  seg->shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (seg->shmid < 0) return false;
  seg->shmaddr = static_cast<char*>(shmat(seg->shmid, nullptr, 0));
  shmctl(seg->shmid, IPC_RMID, nullptr);
  if (seg->shmaddr == reinterpret_cast<char*>(-1)) return false;
  seg->readOnly = False;
  g_lastXError = 0;
  const bool attached = XShmAttach(dpy_, seg) && (XSync(dpy_, False), !g_lastXError);
  if (!attached) {
    shmdt(seg->shmaddr);
    *seg = XShmSegmentInfo{};
    shmOk_ = false;
  }
  return attached;
}

void X11Backend::ReleaseSegment(XShmSegmentInfo* seg) {
  if (!seg->shmaddr) return;
  XShmDetach(dpy_, seg);
  XSync(dpy_, False);  // the server lets go before our mapping does
  shmdt(seg->shmaddr);
  *seg = XShmSegmentInfo{};
}

// An image of the window's visual for a surface of w x h, in this order of
// preference: in a shared segment, over the surface's own pixels, or (for a
// visual of another pixel format) in a buffer of its own that presents
// convert into.
void X11Backend::MakeImage(XWin* r, int w, int h, const uint32_t* pixels) {
  const bool native = r->fmt.Native() && r->depth == 24;
  auto fits = [w](XImage* img) {
    return img && img->bits_per_pixel == 32 && img->bytes_per_line == w * 4 &&
           (img->byte_order == LSBFirst) == HostLittleEndian();
  };
  XImage* img = nullptr;
  if (native && shmOk_) {
    img = XShmCreateImage(dpy_, r->visual, r->depth, ZPixmap, nullptr, &r->seg, w, h);
    if (fits(img) && TakeSegment(static_cast<size_t>(w) * h * 4, &r->seg)) {
      img->data = r->seg.shmaddr;
      r->shm = r->zeroCopy = true;
    } else if (img) {
      img->data = nullptr;
      XDestroyImage(img);
      img = nullptr;
    }
  }
  if (!img && native) {
    img = XCreateImage(dpy_, r->visual, r->depth, ZPixmap, 0,
                       reinterpret_cast<char*>(const_cast<uint32_t*>(pixels)), w, h, 32, w * 4);
    r->zeroCopy = fits(img);
    if (img && !r->zeroCopy) {
      img->data = nullptr;
      XDestroyImage(img);
      img = nullptr;
    }
  }
  if (!img) {
    img = XCreateImage(dpy_, r->visual, r->depth, ZPixmap, 0, nullptr, w, h, 32, 0);
    if (img) img->data = static_cast<char*>(calloc(static_cast<size_t>(img->bytes_per_line), h));
    if (img && !img->data) {
      XDestroyImage(img);
      img = nullptr;
    }
  }
  r->img = img;
  r->bits = img && r->zeroCopy ? reinterpret_cast<uint32_t*>(img->data) : nullptr;
  r->w = img ? static_cast<int16_t>(w) : 0;
  r->h = img ? static_cast<int16_t>(h) : 0;
}

// Makes rec's image match its window's surface, the surface's pixels moved
// into the image's segment where there is one; true when it can be shown.
bool X11Backend::SyncImage(XWin* r, Window* w) {
  Surface* s = w->surface.get();
  if (!r->xid || !s || s->width <= 0 || s->height <= 0 || !s->pixels) return false;
  if (r->img && r->w == s->width && r->h == s->height &&
      (!r->zeroCopy || (s->pixels == r->bits && s->stride == r->w)))
    return true;
  // New size, or the layer gave the surface new memory: build the image again.
  CopySurfaceOut(r, w);
  DropImage(r);
  MakeImage(r, s->width, s->height, s->pixels);
  if (!r->img) return false;
  if (r->shm) {
    for (int y = 0; y < r->h; ++y)
      memcpy(r->bits + static_cast<size_t>(y) * r->w, s->Row(y), static_cast<size_t>(r->w) * 4);
    s->pixels = r->bits;
    s->stride = r->w;
    PixelVector().swap(s->own);
  }
  if (r->fillPending) {
    // The saver window starts as the screen it covers, so that whatever it
    // shows before the first drawing is still the desktop.
    r->fillPending = false;
    if (r->shm && XShmGetImage(dpy_, root_, r->img, 0, 0, AllPlanes)) {
      // The byte above the colour is padding the server may fill as it likes.
      for (size_t i = 0, n = static_cast<size_t>(r->w) * r->h; i < n; ++i) r->bits[i] &= 0xFFFFFF;
    } else {
      ReadDrawable(root_, visual_, depth_, 0, 0, r->w, r->h, s, 0, 0);
    }
  }
  return true;
}

void X11Backend::PutRect(XWin* r, Window* w, int x, int y, int cw, int ch) {
  if (!SyncImage(r, w)) return;
  int x1 = std::max(0, x), y1 = std::max(0, y);
  int x2 = std::min<int>(r->w, x + cw), y2 = std::min<int>(r->h, y + ch);
  if (x1 >= x2 || y1 >= y2) return;
  Surface* s = w->surface.get();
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
  if (!readSeg_.shmaddr && !TakeSegment(kStripBytes, &readSeg_)) return readShmOk_ = false;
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

}  // namespace layer
