#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/shape.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "platform/backend/x11/guard.h"
#include "platform/backend/x11/guard_x.h"
#include "platform/backend/x11/x11_connection.h"

namespace layer {

namespace {

using guard::Record;

// A window of another client that vanished under a request is no fault of
// ours; every other error is one too few to give up the screen for.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// Xlib ends the process itself if an I/O error handler returns, so this one leaves first, with a
// plain write and _exit that run no exit handlers.
int OnLostServer(Display*) {
  static const char kMsg[] = "fretmoor: lost the connection to the X display\n";
  ssize_t n = write(2, kMsg, sizeof kMsg - 1);
  (void)n;
  _exit(1);
}

// Monotonic, so a change of the wall clock cannot shift a retry; 5 s and 250000000 ns give 5250.
uint64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

// ms must stay below 1000, since tv_nsec has to be under a full second: 50 gives 50000000. When a
// signal interrupts, nanosleep leaves the remainder in ts and the loop sleeps just that.
void SleepMs(int ms) {
  timespec ts{0, ms * 1000000L};
  while (nanosleep(&ts, &ts) != 0) {
  }
}

// While a grab is missing it is tried this often; with both held nothing
// is timed and the guardian sleeps in poll.
constexpr int kRetryMs = 200;
// After a compositing manager came or went, the cover's place is looked at
// this often, for this long.
constexpr int kLookMs = 100;
constexpr int kLookForMs = 2000;

class X11GuardScreen final : public GuardScreen {
 public:
  explicit X11GuardScreen(Display* dpy) : dpy_(dpy) {
    cover_.dpy = dpy;
    cover_.root = DefaultRootWindow(dpy);
    cover_.width = DisplayWidth(dpy, DefaultScreen(dpy));
    cover_.height = DisplayHeight(dpy, DefaultScreen(dpy));
    told_w_ = cover_.width;
    told_h_ = cover_.height;
    xwayland_ = guard::IsXWayland(dpy);
    int err;
    if (XRRQueryExtension(dpy, &rrEvent_, &err))
      XRRSelectInput(dpy, cover_.root, RRScreenChangeNotifyMask);
    else
      rrEvent_ = -1;
    shapeEvent_ = guard::ShapeEventBase(dpy);
    cover_.shape = shapeEvent_ >= 0;
    fixesEvent_ = guard::WatchCompositor(dpy);
    blank_ = guard::MakeBlankCursor(dpy, cover_.root);
    cursor_ = blank_;
  }
  ~X11GuardScreen() override { XCloseDisplay(dpy_); }

  int Fd() const override { return ConnectionNumber(dpy_); }
  bool XWayland() const override { return xwayland_; }

  void SetKeepDesktop(bool keep) override {
    keepDesktop_ = keep;
    cover_.clearless = keep;
  }

  void Cover() override {
    if (keepDesktop_) cover_.CopyDesktop();
    XSelectInput(dpy_, cover_.root, StructureNotifyMask | SubstructureNotifyMask);
    cover_.Create();
    // Both grabs are of the root, which is viewable already: asked for
    // before the cover maps, they need not wait behind the server's paint
    // of a screen-sized window.
    TryGrabs();
    cover_.Show();
    // Another client (a menu, a drag) may hold them for a moment.
    for (int i = 1; i < 20 && !(kbd_ && ptr_); ++i) {
      SleepMs(50);
      TryGrabs();
    }
    next_retry_ = NowMs() + kRetryMs;
    // The cover is shown before the saver is told to draw into it: a saver
    // window with no background then shows the cover's black from its map.
    XSync(dpy_, False);
  }

  bool Covered() const override { return cover_.mapped && overlayMapped_ && kbd_ && ptr_; }
  bool KeyboardHeld() const override { return kbd_; }
  bool PointerHeld() const override { return ptr_; }

  int RetryInMs() const override {
    uint64_t at = UINT64_MAX;
    if (!(kbd_ && ptr_)) at = next_retry_;
    if (look_until_) at = std::min(at, next_look_);
    if (at == UINT64_MAX) return -1;
    const uint64_t now = NowMs();
    return now >= at ? 0 : static_cast<int>(std::min<uint64_t>(at - now, 60000));
  }

  void Retry() override {
    const uint64_t now = NowMs();
    if (!(kbd_ && ptr_) && now >= next_retry_) {
      TryGrabs();
      next_retry_ = now + kRetryMs;
    }
    if (look_until_ && now >= next_look_) {
      cover_.Choose();
      next_look_ = now + kLookMs;
      if (now >= look_until_) look_until_ = 0;
    }
    XFlush(dpy_);
  }

  bool Dispatch(std::vector<Record>* out) override {
    bool remade = false;
    do {
      while (XPending(dpy_) > 0) {
        XEvent e;
        XNextEvent(dpy_, &e);
        if (Take(e, out)) remade = true;
        // All that has been read is handled: the cover is put right before
        // more is read, once however many changes came in together.
        if (XQLength(dpy_) == 0) Settle();
      }
      Settle();
      // A flush that has to wait for the server reads its events meanwhile;
      // left in the queue they would wait for the next event on the socket.
      XFlush(dpy_);
    } while (XQLength(dpy_) > 0);
    if (told_w_ != cover_.width || told_h_ != cover_.height) {
      told_w_ = cover_.width;
      told_h_ = cover_.height;
      Record r;
      r.kind = guard::Kind::Resize;
      r.x = static_cast<int16_t>(std::min(cover_.width, 32767));
      r.y = static_cast<int16_t>(std::min(cover_.height, 32767));
      out->push_back(r);
    }
    return remade;
  }

  void ShowPointer(bool shown) override {
    if (shown && !arrow_) arrow_ = XCreateFontCursor(dpy_, XC_left_ptr);
    // Kept even while the pointer is not held, so that a later TryGrabs grabs with the right
    // cursor; without an arrow the blank one stays.
    cursor_ = shown && arrow_ ? arrow_ : blank_;
    if (ptr_)
      XChangeActivePointerGrab(dpy_, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                               cursor_, CurrentTime);
    XFlush(dpy_);
  }

  guard::Setup SetupFor() const override {
    guard::Setup s;
    s.window = static_cast<uint32_t>(cover_.window);
    s.desktop = static_cast<uint32_t>(cover_.desktop);
    s.width = static_cast<int16_t>(std::min(cover_.width, 32767));
    s.height = static_cast<int16_t>(std::min(cover_.height, 32767));
    // A snapshot: a keyboard grab won later does not show in a Setup already taken.
    s.flags = static_cast<uint16_t>((kbd_ ? guard::kKeyboardHeld : 0) |
                                    (xwayland_ ? guard::kXWayland : 0));
    return s;
  }

 private:
  void TryGrabs() {
    if (!kbd_) kbd_ = guard::TryGrabKeyboard(dpy_, cover_.root);
    if (!ptr_) ptr_ = guard::TryGrabPointer(dpy_, cover_.root, cursor_);
    // Without the keyboard grab the saver still takes the keys it can get.
    if (!kbd_ && cover_.mapped)
      XSetInputFocus(dpy_, cover_.window, RevertToParent, CurrentTime);
  }

  // True when the cover had to be made anew.
  bool Take(XEvent& e, std::vector<Record>* out) {
    // What another client sends (XSendEvent) is neither the user's input
    // nor news of the screen.
    if (e.xany.send_event) return false;
    Record r;
    if (guard::RecordFor(e, &r)) {
      out->push_back(r);
      return false;
    }
    return Handle(e);
  }

  enum class Fix { Nothing, Raise, Place };
  void Want(Fix f) { fix_ = std::max(fix_, f); }

  void Settle() {
    if (fix_ == Fix::Place) cover_.Place();
    if (fix_ == Fix::Raise) cover_.Raise();
    fix_ = Fix::Nothing;
  }

  // Keeps the cover over everything, whole and unshaped: each change
  // another client makes is undone as soon as its event comes in, so that
  // a flood of them cannot leave the cover under the desktop. True when it
  // had to be made anew.
  bool Handle(XEvent& e) {
    if (rrEvent_ >= 0 && e.type == rrEvent_ + RRScreenChangeNotify) {
      XRRUpdateConfiguration(&e);
      cover_.Fit();
      return false;
    }
    if (fixesEvent_ >= 0 && e.type == fixesEvent_ + XFixesSelectionNotify) {
      // A manager takes its selection before it redirects the windows: it
      // is looked for until a while after.
      cover_.Choose();
      next_look_ = NowMs() + kLookMs;
      look_until_ = NowMs() + kLookForMs;
      return false;
    }
    if (shapeEvent_ >= 0 && e.type == shapeEvent_ + ShapeNotify) {
      guard::UndoShape(dpy_, e, cover_.window, false);
      if (cover_.overlay) guard::UndoShape(dpy_, e, cover_.overlay, true);
      return false;
    }
    switch (e.type) {
      case MapNotify:
        OnMap(e.xmap.window);
        return false;
      case UnmapNotify:
        OnUnmap(e.xunmap.window);
        return false;
      case VisibilityNotify:
        if (e.xvisibility.window == cover_.window &&
            e.xvisibility.state != VisibilityUnobscured)
          Want(Fix::Raise);
        return false;
      case ConfigureNotify:
        OnConfigure(e.xconfigure);
        return false;
      case CirculateNotify:
        if (e.xcirculate.window != cover_.window) Want(Fix::Raise);
        return false;
      case ReparentNotify:
        OnReparent(e.xreparent);
        return false;
      case DestroyNotify:
        // The overlay takes the cover along: the cover's own event comes
        // first and makes both anew.
        if (e.xdestroywindow.window != cover_.window) return false;
        cover_.Make();
        overlayMapped_ = true;
        return true;
      case MappingNotify:
        XRefreshKeyboardMapping(&e.xmapping);
        return false;
      default:
        return false;
    }
  }

  void OnMap(::Window w) {
    if (w == cover_.window) {
      cover_.mapped = true;
      if (!kbd_) XSetInputFocus(dpy_, w, RevertToParent, CurrentTime);
    } else if (w == cover_.overlay) {
      overlayMapped_ = true;
    } else {
      Want(Fix::Raise);  // another window showed up, on the root or in the overlay
    }
  }

  void OnUnmap(::Window w) {
    if (w == cover_.window) cover_.mapped = false;
    else if (w == cover_.overlay) overlayMapped_ = false;
    else return;
    Want(Fix::Place);
  }

  void OnConfigure(const XConfigureEvent& c) {
    if (c.window == cover_.root) {
      if (c.width != cover_.width || c.height != cover_.height) cover_.Fit();
    } else if (c.window == cover_.window || c.window == cover_.overlay) {
      Want(Fix::Place);  // moved, resized or restacked: all of it back
    } else if (c.event == cover_.root || c.event == cover_.overlay) {
      Want(Fix::Raise);  // a sibling moved or was restacked
    }
  }

  void OnReparent(const XReparentEvent& r) {
    if (r.window == cover_.window && r.parent != cover_.Parent()) {
      XReparentWindow(dpy_, r.window, cover_.Parent(), 0, 0);
    } else if (r.window == cover_.overlay && r.parent != cover_.root) {
      XReparentWindow(dpy_, r.window, cover_.root, 0, 0);
    } else if (r.event == cover_.root || r.event == cover_.overlay) {
      Want(Fix::Raise);  // a window moved in beside the cover
      return;
    } else {
      return;
    }
    cover_.Fit();
  }

  Display* dpy_;
  guard::Cover cover_;
  Cursor blank_ = 0, arrow_ = 0, cursor_ = 0;
  bool kbd_ = false, ptr_ = false;
  bool xwayland_ = false;
  bool keepDesktop_ = true;
  bool overlayMapped_ = true;  // true too where there is no overlay
  int rrEvent_ = -1;
  int shapeEvent_ = -1;
  int fixesEvent_ = -1;
  uint64_t next_look_ = 0, look_until_ = 0;  // for a compositing manager
  Fix fix_ = Fix::Nothing;  // what the events handled so far call for
  int told_w_ = 0, told_h_ = 0;
  uint64_t next_retry_ = 0;
};

}  // namespace

std::unique_ptr<GuardScreen> GuardScreen::Open(const std::string& display,
                                               std::string* error) {
  // Both handlers are process-wide and go in before the connection exists.
  XSetErrorHandler(IgnoreXError);
  XSetIOErrorHandler(OnLostServer);
  const char* name = display.empty() ? nullptr : display.c_str();
  Display* dpy = x11::OpenDisplay(name);
  if (!dpy) {
    const char* shown = name ? name : getenv("DISPLAY");
    *error = std::string("cannot open the X display \"") + (shown ? shown : "") + "\"";
    return nullptr;
  }
  fcntl(ConnectionNumber(dpy), F_SETFD, FD_CLOEXEC);
  // The screen owns dpy from here on and closes it in its destructor.
  return std::make_unique<X11GuardScreen>(dpy);
}

}  // namespace layer
