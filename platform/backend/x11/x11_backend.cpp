// The X11 backend: one connection, and every top-level window of the layer
// an X window whose pixels, where MIT-SHM allows, are the very memory the
// layer draws into, so that a present is one XShmPutImage of each changed
// rectangle. This file joins the parts and hands out the events.

#include "platform/backend/x11/x11.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>

#include "platform/backend/guard_channel.h"
#include "platform/backend/x11/guard_x.h"
#include "platform/backend/x11/x11_charset.h"
#include "platform/backend/x11/x11_connection.h"
#include "platform/backend/x11/x11_ime.h"
#include "platform/backend/x11/x11_input.h"
#include "platform/backend/x11/x11_monitors.h"
#include "platform/backend/x11/x11_present.h"
#include "platform/backend/x11/x11_scale.h"
#include "platform/backend/x11/x11_screen.h"
#include "platform/backend/x11/x11_segments.h"
#include "platform/backend/x11/x11_target.h"
#include "platform/backend/x11/x11_wait.h"
#include "platform/backend/x11/x11_windows.h"
#include "platform/internal/window.h"

namespace layer {
namespace {

using namespace x11;

int16_t Side(int v) { return static_cast<int16_t>(std::clamp(v, 1, 32767)); }

int16_t Coord(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

// The smallest rectangle around every monitor, from the layer's 0,0 at
// x0,y0 on the root, in logical pixels.
RECT Around(const x11::Monitors& m, int x0, int y0, int scale) {
  int l = m.all[0].x, t = m.all[0].y, r = l + m.all[0].width, b = t + m.all[0].height;
  for (const x11::MonitorRect& o : m.all) {
    l = std::min(l, o.x);
    t = std::min(t, o.y);
    r = std::max(r, o.x + o.width);
    b = std::max(b, o.y + o.height);
  }
  return RECT{Coord(ToLogical(l - x0, scale)), Coord(ToLogical(t - y0, scale)),
              Coord(ToLogical(r - x0, scale)), Coord(ToLogical(b - y0, scale))};
}

class X11Backend : public Backend {
 public:
  X11Backend(const X11Options& opts)
      : mode_(opts.mode),
        desktopImages_(opts.desktopImages),
        pool_(conn_),
        screen_(conn_, pool_),
        presenter_(conn_, pool_, screen_),
        windows_(conn_, opts.mode),
        input_(windows_, opts.mode == X11Options::Mode::Configure, ime_),
        monitors_(conn_) {}
  ~X11Backend() override {
    // The segments stay until exit: a surface may still point at one. The
    // connection closes last and takes our windows and grabs with it.
  }

  bool Open(const X11Options& opts, std::string* error);
  const guard::Setup* guardSetup() const { return guarded() ? &setup_ : nullptr; }
  bool keyboardGrabbed() const { return grabs_.keyboard; }
  bool pointerGrabbed() const { return grabs_.pointer; }

  int16_t Scale() override { return scale_; }
  void FontRatio(int32_t* num, int32_t* den) override {
    *num = ratioNum_;
    *den = ratioDen_;
  }
  int16_t ScreenWidth() override { return width_; }
  int16_t ScreenHeight() override { return height_; }
  // A hack's pointer stays in the window it draws into.
  RECT PointerBounds() override {
    return hack() ? RECT{0, 0, width_, height_} : pointerBounds_;
  }
  uint32_t NowMs() override { return MonotonicMs(); }
  bool WaitEvent(uint32_t deadline, InputEvent* ev) override;
  bool PollEvent(InputEvent* ev) override;

  void WindowCreated(HWND) override;
  bool AllocateSurface(HWND, Surface*, int16_t w, int16_t h) override;
  void WindowShown(HWND, bool shown) override;
  void WindowMoved(HWND) override;
  void WindowDestroyed(HWND) override;
  void WindowTitleChanged(HWND) override;
  void ZOrderChanged() override;
  void Present(HWND hwnd, const RECT& damage) override { PresentRects(hwnd, &damage, 1); }
  void PresentRects(HWND, const RECT* rects, int count) override;
  void ReadScreen(int16_t x, int16_t y, Surface* dst) override;
  void WarpPointer(int16_t x, int16_t y) override;
  void SetPointerVisible(bool visible) override;
  uint32_t TryWaitMs() override;
  void TryJudged(bool right) override;
  bool MoveWindowByDisplay(HWND hwnd, int16_t x, int16_t y) override;
  bool SendAccountTry(const char* text, size_t n) override;

 private:
  bool hack() const {
    return mode_ == X11Options::Mode::HackRoot || mode_ == X11Options::Mode::HackWindowId ||
           mode_ == X11Options::Mode::HackWindow;
  }
  // Under a guardian: its cover holds every window, its records are the
  // only input and its pixmap the desktop.
  bool guarded() const { return mode_ == X11Options::Mode::Guarded; }
  bool saverLike() const { return mode_ == X11Options::Mode::Saver || guarded(); }
  void ReadGuardian();
  void TellGuardian(const guard::Record& r);
  bool TakeQueued(InputEvent* ev);
  void Handle(XEvent& e);
  void Resized(const XConfigureEvent& e);
  void PlaceScreen();
  void PlaceTarget();
  void MonitorsChanged();
  void CoverOtherMonitors();
  [[noreturn]] void Quit();

  // Declared in the order they are made; the connection outlives the rest.
  X11Options::Mode mode_;
  bool desktopImages_;
  Connection conn_;
  SegmentPool pool_;
  ScreenReader screen_;
  Presenter presenter_;
  WindowTable windows_;
  InputMethod ime_;
  InputTranslator input_;
  MonitorWatch monitors_;     // not in hack modes, whose screen is the target
  // The primary monitor's top-left on the root: the layer's 0,0.
  int originX_ = 0, originY_ = 0;
  // Where the windows' parent (the root, or the guardian's cover) sits.
  int parentX_ = 0, parentY_ = 0;
  XWindow backdrop_ = 0;      // saver mode: black over the other monitors
  bool saverShown_ = false;
  Target target_;             // hack modes: the window drawn into
  bool targetUsed_ = false;   // by the layer's first top-level window
  Grabs grabs_;
  // The screen in logical pixels, each scale_ x scale_ of the root's.
  int16_t width_ = 0, height_ = 0;
  int16_t scale_ = 1;
  int ratioNum_ = 1, ratioDen_ = 1;  // hack modes: a preview's font ratio
  RECT pointerBounds_{};  // around every monitor, from the layer's 0,0
  bool pointerVisible_ = false;
  std::deque<InputEvent> queue_;
  uint32_t lastReadMs_ = 0;  // when the socket was last read or seen empty
  guard::Setup setup_;       // guarded: what the guardian sent first
  XWindow cover_ = 0;        // guarded: the guardian's window and pixmap
  Pixmap desktop_ = 0;
  int guardFd_ = -1;
  bool guardReady_ = false;    // the guardian's socket may have something
  bool fromGuardian_ = false;  // the event being handled is a record's
  guard::RecordReader guardReader_;
  uint32_t tryAt_ = 0;  // guarded: no password try before this (MonotonicMs)
  bool tryAtGiven_ = false;
  uint16_t tryNumber_ = 0;  // of the last try of the account's password
};

bool X11Backend::Open(const X11Options& opts, std::string* error) {
  if (!conn_.Open(opts.display, !opts.noSharedMemory, error)) return false;
  // A dense screen (Xft.dpi 144 and up) draws every logical pixel as a
  // block of the root's; below that nothing changes.
  scale_ = ScaleForDpi(XftDpi(conn_.dpy()));
  width_ = Side(conn_.RootWidth() / scale_);
  height_ = Side(conn_.RootHeight() / scale_);
  if (hack()) {
    if (!target_.Set(conn_, opts.windowId, mode_ == X11Options::Mode::HackWindow, error))
      return false;
    monitors_.Start();  // only to find the monitor the target lies on
    PlaceTarget();
    CatchQuitSignals();
  } else if (mode_ == X11Options::Mode::Saver) {
    grabs_ = GrabKeyboardAndPointer(conn_, conn_.blank());
  } else if (guarded()) {
    if (!guard::ReadSetup(opts.inputFd, &setup_)) {
      *error = "--guardian-child is for the saver's own use";
      return false;
    }
    cover_ = setup_.window;
    desktop_ = setup_.desktop;
    guardFd_ = opts.inputFd;
    guardReady_ = true;  // records may have come in with the setup
    windows_.PlaceInside(cover_);
    XWindow child;
    XTranslateCoordinates(conn_.dpy(), cover_, conn_.root(), 0, 0, &parentX_, &parentY_, &child);
  }
  if (!hack()) {
    monitors_.Start();
    PlaceScreen();
    // Keys come to the grab's window (the root), or the guardian's, or
    // (configure mode) to the window with the focus.
    ime_.Open(conn_, guarded() ? cover_ : conn_.root(), saverLike());
  }
  XFlush(conn_.dpy());
  return true;
}

// The layer's screen is the primary monitor; every position the layer
// names is taken from its top-left.
void X11Backend::PlaceScreen() {
  const Monitors m = monitors_.Query();
  const MonitorRect& p = m.Primary();
  originX_ = p.x;
  originY_ = p.y;
  width_ = Side(p.width / scale_);
  height_ = Side(p.height / scale_);
  pointerBounds_ = Around(m, originX_, originY_, scale_);
  windows_.SetOrigin(originX_ - parentX_, originY_ - parentY_, scale_);
  input_.SetOrigin(originX_, originY_, scale_);
  if (mode_ == X11Options::Mode::Saver && m.Beyond(conn_.RootWidth(), conn_.RootHeight()))
    CoverOtherMonitors();
}

// A hack's screen is its target; phrases in a target smaller than its
// monitor are drawn as small as the full screen's would look there.
void X11Backend::PlaceTarget() {
  width_ = Side(target_.width / scale_);
  height_ = Side(target_.height / scale_);
  PreviewRatio(conn_.dpy(), target_.xid, target_.width, target_.height, monitors_.Query(),
               &ratioNum_, &ratioDen_);
}

// Without a guardian, whose cover is black wherever the saver does not
// draw, one black window under the saver's covers the root.
void X11Backend::CoverOtherMonitors() {
  if (!backdrop_) {
    XSetWindowAttributes a{};
    a.background_pixel = BlackPixel(conn_.dpy(), conn_.screen());
    a.override_redirect = True;
    a.cursor = conn_.blank();
    backdrop_ = XCreateWindow(conn_.dpy(), conn_.root(), 0, 0, conn_.RootWidth(),
                              conn_.RootHeight(), 0, CopyFromParent, InputOutput, CopyFromParent,
                              CWBackPixel | CWOverrideRedirect | CWCursor, &a);
  }
  XMoveResizeWindow(conn_.dpy(), backdrop_, 0, 0, conn_.RootWidth(), conn_.RootHeight());
  if (saverShown_) {
    XMapWindow(conn_.dpy(), backdrop_);
    ZOrderChanged();
  }
}

// Monitors came, went or moved: the layer's screen follows the primary,
// and a new size reaches the layer where a full-screen window follows it.
void X11Backend::MonitorsChanged() {
  const int16_t w = width_, h = height_;
  PlaceScreen();
  if (backdrop_) CoverOtherMonitors();
  windows_.ForEach([&](WindowRecord* r) {
    if (Window* lw = GetWindowObject(r->hwnd)) windows_.Move(r, *lw);
  });
  if (saverLike() && (w != width_ || h != height_)) {
    InputEvent ev;
    ev.type = InputEvent::Type::ScreenResized;
    ev.x = width_;
    ev.y = height_;
    queue_.push_back(ev);
  }
  XFlush(conn_.dpy());
}

void X11Backend::Quit() {
  XFlush(conn_.dpy());
  EndByQuitSignal();
}

// --- Events ----------------------------------------------------------------

// What Xlib has read already, handled; never reads the socket.
bool X11Backend::TakeQueued(InputEvent* ev) {
  if (QuitRequested()) Quit();
  if (guardReady_) ReadGuardian();
  while (queue_.empty() && QLength(conn_.dpy()) > 0) {
    XEvent e;
    XNextEvent(conn_.dpy(), &e);
    Handle(e);
  }
  if (queue_.empty()) return false;
  *ev = queue_.front();
  queue_.pop_front();
  return true;
}

// The guardian's records, handled as the server's own events would be; a
// new size of the root is the layer's new screen.
void X11Backend::ReadGuardian() {
  guardReady_ = false;
  std::vector<guard::Record> records;
  // Without its guardian the saver has no screen to lock.
  if (!guardReader_.Read(guardFd_, &records)) _exit(1);
  for (guard::Record& r : records) {
    XEvent e;
    if (guard::EventForRecord(conn_.dpy(), cover_, r, &e)) {
      fromGuardian_ = true;
      Handle(e);
      fromGuardian_ = false;
    } else if (r.kind == guard::Kind::Resize) {
      MonitorsChanged();
    } else if (r.kind == guard::Kind::TryWait) {
      tryAt_ = r.time;
      tryAtGiven_ = true;
    } else if (r.kind == guard::Kind::AccountVerdict && r.state == tryNumber_) {
      // A verdict on an earlier try, come late, is not this one's.
      InputEvent ev;
      ev.type = InputEvent::Type::AccountVerdict;
      ev.x = r.x == 1 ? 1 : 0;
      queue_.push_back(ev);
    }
    // The records carry the keys of the password.
    explicit_bzero(&e, sizeof e);
    explicit_bzero(&r, sizeof r);
  }
}

void X11Backend::TellGuardian(const guard::Record& r) {
  ssize_t n;
  do n = send(guardFd_, &r, sizeof r, MSG_NOSIGNAL | MSG_DONTWAIT);
  while (n < 0 && errno == EINTR);
}

uint32_t X11Backend::TryWaitMs() {
  if (!guarded()) return 0;
  return guard::TryWaitLeft(tryAtGiven_, tryAt_, MonotonicMs());
}

void X11Backend::TryJudged(bool right) {
  if (!guarded()) return;
  guard::Record r;
  r.kind = guard::Kind::Judged;
  r.x = right ? 1 : 0;
  TellGuardian(r);
}

bool X11Backend::PollEvent(InputEvent* ev) {
  if (TakeQueued(ev)) return true;
  // Reading the socket is a system call; between waits, once a millisecond
  // is soon enough, since every wait reads it before it sleeps.
  const uint32_t now = MonotonicMs();
  if (now == lastReadMs_) return false;
  lastReadMs_ = now;
  guardReady_ = guardFd_ >= 0;
  return (XPending(conn_.dpy()) > 0 || guardReady_) && TakeQueued(ev);
}

// Before each sleep, XPending sends what is buffered and moves into Xlib's
// queue whatever has arrived, among it the events that a round trip read in
// with its reply, which poll cannot see; the sleep starts only when that
// queue is empty. A closed connection ends in the connection's I/O handler.
bool X11Backend::WaitEvent(uint32_t deadline, InputEvent* ev) {
  for (;;) {
    if (TakeQueued(ev)) return true;
    if (XPending(conn_.dpy()) > 0) continue;
    if (Sleep(conn_.fd(), deadline, guardFd_)) {
      guardReady_ = guardFd_ >= 0;
    } else {
      // Nothing arrived: the socket needs no read until the clock moves on.
      lastReadMs_ = MonotonicMs();
      return false;
    }
  }
}

void X11Backend::Handle(XEvent& e) {
  InputEvent ev;
  // Under a guardian, input comes from its records alone: a key another
  // client sends to one of our windows (XSendEvent with no mask reaches the
  // window's maker) is not the user's. The input method's own composed
  // keys come back through the queue unsent.
  if (guarded() && !fromGuardian_ && e.xany.send_event && e.type >= KeyPress &&
      e.type <= MotionNotify)
    return;
  if (!hack() && ime_.Filter(e)) return;
  switch (e.type) {
    case KeyPress:
    case KeyRelease:
    case ButtonPress:
    case ButtonRelease:
    case MotionNotify:
      if (!hack()) input_.Translate(e, &queue_);
      return;
    case FocusIn:
      if (WindowRecord* r = hack() ? nullptr : windows_.ByXid(e.xfocus.window)) {
        if (mode_ == X11Options::Mode::Configure) {
          ime_.Focus(e.xfocus.window);
          windows_.FocusModalOf(r);
        }
        char keys[32];
        XQueryKeymap(conn_.dpy(), keys);
        input_.ReleaseKeysUp(conn_.dpy(), keys, &queue_);
      }
      return;
    case KeymapNotify:
      if (!hack()) input_.ReleaseKeysUp(conn_.dpy(), e.xkeymap.key_vector, &queue_);
      return;
    case Expose:
      if (WindowRecord* r = windows_.ByXid(e.xexpose.window))
        if (Window* w = GetWindowObject(r->hwnd))
          presenter_.ShowExposed(r, w, e.xexpose);
      return;
    case MapNotify:
      if (WindowRecord* r = windows_.ByXid(e.xmap.window)) {
        r->mapped = true;
        // A modal dialog takes the focus from the owner it disabled.
        if (r->modalOver)
          if (const WindowRecord* o = windows_.Find(r->modalOver)) windows_.AskToActivate(r, o->xid);
        // Without the keyboard grab, the saver still wants the keys it can get.
        if (r->saver && mode_ == X11Options::Mode::Saver && !grabs_.keyboard)
          XSetInputFocus(conn_.dpy(), r->xid, RevertToParent, CurrentTime);
      }
      return;
    case ConfigureNotify:
      Resized(e.xconfigure);
      if (WindowRecord* r = windows_.ByXid(e.xconfigure.window)) {
        int16_t x, y;
        if (windows_.PlacedByManager(r, e.xconfigure, &x, &y)) {
          ev.type = InputEvent::Type::Placed;
          ev.hwnd = r->hwnd;
          ev.x = x;
          ev.y = y;
          queue_.push_back(ev);
        }
      }
      return;
    case ReparentNotify:
      if (WindowRecord* r = windows_.ByXid(e.xreparent.window))
        r->framed = e.xreparent.parent != conn_.root();
      return;
    case DestroyNotify:
      if (hack() && e.xdestroywindow.window == target_.xid) Quit();
      return;
    case ClientMessage:
      if (e.xclient.message_type != conn_.atoms().wmProtocols || e.xclient.format != 32 ||
          static_cast<Atom>(e.xclient.data.l[0]) != conn_.atoms().wmDelete)
        return;
      if (hack()) Quit();
      if (WindowRecord* r = windows_.ByXid(e.xclient.window)) {
        ev.type = InputEvent::Type::Close;
        ev.hwnd = r->hwnd;
        queue_.push_back(ev);
      }
      return;
    case MappingNotify:
      XRefreshKeyboardMapping(&e.xmapping);
      return;
    default:
      if (!hack() && monitors_.Changed(e)) MonitorsChanged();
      return;
  }
}

// A hack's window that its owner resized is the layer's new screen.
// Elsewhere the monitors are, and RandR tells of their changes.
void X11Backend::Resized(const XConfigureEvent& e) {
  if (hack() && e.window == target_.xid) {
    target_.width = Side(e.width);
    target_.height = Side(e.height);
    const int16_t w = width_, h = height_;
    PlaceTarget();
    if (w == width_ && h == height_) return;
    InputEvent ev;
    ev.type = InputEvent::Type::ScreenResized;
    ev.x = width_;
    ev.y = height_;
    queue_.push_back(ev);
  }
}

// --- Windows ---------------------------------------------------------------

void X11Backend::WindowCreated(HWND hwnd) {
  Window* w = GetWindowObject(hwnd);
  if (!w || (w->style & WS_CHILD) || windows_.Find(hwnd)) return;
  WindowRecord* r = windows_.Add(hwnd);
  w->backendData = r;
  if (hack()) {
    // The first top-level window is the saver's; it draws into the target.
    // Nothing else of the layer is shown.
    if (targetUsed_) return;
    targetUsed_ = true;
    windows_.UseTarget(r, target_);
  } else {
    windows_.Create(r, *w, grabs_.keyboard && grabs_.pointer, conn_.blank());
  }
  presenter_.Attach(r, w, r->saver && mode_ == X11Options::Mode::Saver,
                    originX_ + w->rect.left * scale_, originY_ + w->rect.top * scale_);
  // A new window's pixels are black. The saver's, with no background of
  // its own, shows the guardian's cover under it, black too unless the
  // cover starts as the desktop: its first erase then has nothing to change.
  if (r->saver && guarded() && !desktop_ && w->surface) w->surface->shownBlack = true;
}

// Each window's pixels are a segment the server reads them from: made so
// from the start, they need no copy into one. A hack's windows show through
// the target's visual, or not at all.
bool X11Backend::AllocateSurface(HWND hwnd, Surface* s, int16_t w, int16_t h) {
  return !hack() && presenter_.Provide(hwnd, s, w, h);
}

void X11Backend::WindowTitleChanged(HWND hwnd) {
  WindowRecord* r = windows_.Find(hwnd);
  Window* w = GetWindowObject(hwnd);
  if (r && w) windows_.SetTitle(r, *w);
}

void X11Backend::WindowShown(HWND hwnd, bool shown) {
  WindowRecord* r = windows_.Find(hwnd);
  if (!r) return;
  const Window* w = GetWindowObject(hwnd);
  const Window* owner = w && w->owner ? GetWindowObject(w->owner) : nullptr;
  if (shown && mode_ == X11Options::Mode::Configure && owner && (owner->style & WS_DISABLED)) {
    // Shown over its disabled owner: a modal dialog, told before the map.
    windows_.BeginModal(r, w->owner);
  } else if (!shown) {
    windows_.EndModal(r);
  }
  const unsigned long mapFrom = NextRequest(conn_.dpy());
  windows_.Show(r, shown);
  if (shown) presenter_.Mapped(r, mapFrom, NextRequest(conn_.dpy()));
  if (r->saver && backdrop_) {
    // Mapped after the saver's window, so that the desktop under it never
    // turns black before the saver's first picture.
    saverShown_ = shown;
    if (shown)
      XMapWindow(conn_.dpy(), backdrop_);
    else
      XUnmapWindow(conn_.dpy(), backdrop_);
  } else if (r->saver) {
    saverShown_ = shown;
  }
  if (shown && saverLike()) ZOrderChanged();  // owned windows above
  XFlush(conn_.dpy());
}

void X11Backend::WindowMoved(HWND hwnd) {
  WindowRecord* r = windows_.Find(hwnd);
  Window* w = GetWindowObject(hwnd);
  if (!r || !w) return;
  windows_.Move(r, *w);
  presenter_.Sync(r, w);
}

void X11Backend::WindowDestroyed(HWND hwnd) {
  std::unique_ptr<WindowRecord> r = windows_.Remove(hwnd);
  if (!r) return;
  Window* w = GetWindowObject(hwnd);
  presenter_.Detach(r.get(), w);  // the surface keeps its pixels
  if (w) w->backendData = nullptr;
  windows_.EndModal(r.get());
  if (r->saver) {
    saverShown_ = false;
    if (backdrop_) XUnmapWindow(conn_.dpy(), backdrop_);
  }
  windows_.Destroy(r.get());
  XFlush(conn_.dpy());
}

void X11Backend::ZOrderChanged() {
  windows_.Restack(TopLevelZOrder());
  if (backdrop_ && saverShown_) {
    // Right under the saver's window, never above it for a moment.
    windows_.ForEach([&](const WindowRecord* r) {
      if (!r->saver || !r->xid) return;
      XWindowChanges ch{};
      ch.sibling = r->xid;
      ch.stack_mode = Below;
      XConfigureWindow(conn_.dpy(), backdrop_, CWSibling | CWStackMode, &ch);
    });
  }
  XFlush(conn_.dpy());
}

void X11Backend::PresentRects(HWND hwnd, const RECT* rects, int count) {
  WindowRecord* r = windows_.Find(hwnd);
  Window* w = GetWindowObject(hwnd);
  if (r && w && r->xid) presenter_.Present(r, w, rects, count);
}

// --- Screen and pointer ----------------------------------------------------

// A hack whose user keeps the desktop off the screen reads black, as the
// daemon's own hacks do.
void X11Backend::ReadScreen(int16_t x, int16_t y, Surface* dst) {
  // Under a guardian, the desktop as it was before the cover showed.
  ScreenSource src = guarded() ? screen_.Saved(desktop_) : screen_.Root();
  src.offsetX += originX_;  // both are of the whole root
  src.offsetY += originY_;
  if (hack()) src = desktopImages_ ? screen_.UnderHack(target_) : ScreenSource{};
  screen_.Read(src, x, y, dst);
}

void X11Backend::WarpPointer(int16_t x, int16_t y) {
  if (hack()) return;
  const int rx = originX_ + x * scale_, ry = originY_ + y * scale_;
  XWarpPointer(conn_.dpy(), None, conn_.root(), 0, 0, 0, 0, rx, ry);
  input_.NoteWarp(rx, ry);
  XFlush(conn_.dpy());
}

// The manager drags the window from the pointer's place on the root, and
// keeps the release: the layer is told of it, as it would be without one.
bool X11Backend::MoveWindowByDisplay(HWND hwnd, int16_t x, int16_t y) {
  WindowRecord* r = windows_.Find(hwnd);
  if (!r || !windows_.MoveByManager(r, input_.rootX(), input_.rootY())) return false;
  InputEvent ev;
  ev.type = InputEvent::Type::ButtonUp;
  ev.button = 0;
  ev.x = x;
  ev.y = y;
  queue_.push_back(ev);
  return true;
}

// The guardian judges the login password; only a guarded saver has one.
bool X11Backend::SendAccountTry(const char* text, size_t n) {
  if (!guarded()) return false;
  std::string utf8 = x11::Utf8FromAnsi(std::string_view(text, n));
  const bool sent = guard::SendTry(guardFd_, utf8.data(), utf8.size(), ++tryNumber_);
  explicit_bzero(utf8.data(), utf8.size());
  return sent;
}

void X11Backend::SetPointerVisible(bool visible) {
  if (hack() || visible == pointerVisible_) return;
  pointerVisible_ = visible;
  if (guarded()) {
    // The guardian's grab decides what the pointer looks like.
    guard::Record r;
    r.kind = guard::Kind::Pointer;
    r.x = visible ? 1 : 0;
    TellGuardian(r);
    return;
  }
  const Cursor c = visible ? conn_.Arrow() : conn_.blank();
  if (grabs_.pointer)
    XChangeActivePointerGrab(conn_.dpy(), kPointerMask, c, CurrentTime);
  windows_.SetCursor(c);
  XFlush(conn_.dpy());
}

}  // namespace

std::unique_ptr<Backend> CreateX11Backend(const X11Options& opts, std::string* error) {
  std::string dummy;
  if (!error) error = &dummy;
  auto b = std::make_unique<X11Backend>(opts);
  if (!b->Open(opts, error)) return nullptr;
  return b;
}

const guard::Setup* X11GuardSetup(const Backend* backend) {
  auto* b = dynamic_cast<const X11Backend*>(backend);
  return b ? b->guardSetup() : nullptr;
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
