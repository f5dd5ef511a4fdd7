/*
 * Keeps one window over the whole X screen, holds the keyboard and pointer by grabs on the root,
 * and turns X events into records. Cover sets this up; from then on Fd and RetryInMs give a poll
 * loop its descriptor and timeout, Dispatch handles what came in and Retry goes after a missing
 * grab. The grab flags kbd_ and ptr_ steer the retries, the focus fallback and what Covered
 * reports, while cover_ holds the size and window that events are checked against.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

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

class X11GuardScreen final : public GuardScreen {
 public:
  explicit X11GuardScreen(Display* dpy) : dpy_(dpy) {
    cover_.dpy = dpy;
    cover_.root = DefaultRootWindow(dpy);
    cover_.width = DisplayWidth(dpy, DefaultScreen(dpy));
    cover_.height = DisplayHeight(dpy, DefaultScreen(dpy));
    // Starts out equal to the cover's size, so Dispatch reports a Resize only after a real change.
    told_w_ = cover_.width;
    told_h_ = cover_.height;
    xwayland_ = guard::IsXWayland(dpy);
    int err;
    // rrEvent_ is the number RandR's events start from; -1 makes Handle skip its RandR test.
    if (XRRQueryExtension(dpy, &rrEvent_, &err))
      XRRSelectInput(dpy, cover_.root, RRScreenChangeNotifyMask);
    else
      rrEvent_ = -1;
    blank_ = guard::MakeBlankCursor(dpy, cover_.root);
    cursor_ = blank_;
  }
  ~X11GuardScreen() override { XCloseDisplay(dpy_); }

  int Fd() const override { return ConnectionNumber(dpy_); }
  bool XWayland() const override { return xwayland_; }

  void Cover() override {
    // The copy has to come before Make, or it would show the cover instead of the desktop.
    cover_.CopyDesktop();
    XSelectInput(dpy_, cover_.root, StructureNotifyMask | SubstructureNotifyMask);
    cover_.Make();
    // Another client (a menu, a drag) may hold them for a moment.
    for (int i = 0; i < 20 && !(kbd_ && ptr_); ++i) {
      // No pause before the first try, so 20 tries sleep at most 19 times 50 ms, 950 ms in all.
      if (i) SleepMs(50);
      TryGrabs();
    }
    next_retry_ = NowMs() + kRetryMs;
    // Events that arrive during this round trip land in Xlib's queue, where poll on Fd cannot see
    // them; call Dispatch before the first sleep.
    XSync(dpy_, False);
  }

  bool Covered() const override { return cover_.mapped && kbd_ && ptr_; }
  bool KeyboardHeld() const override { return kbd_; }
  bool PointerHeld() const override { return ptr_; }

  // In poll's terms: -1 is no timeout, 0 is due now. With next_retry_ at 1200 and the clock at
  // 1050 it gives 150.
  int RetryInMs() const override {
    if (kbd_ && ptr_) return -1;
    const uint64_t now = NowMs();
    return now >= next_retry_ ? 0 : static_cast<int>(next_retry_ - now);
  }

  void Retry() override {
    TryGrabs();
    next_retry_ = NowMs() + kRetryMs;
    XFlush(dpy_);
  }

  // Appends to out without clearing it. True means the cover was destroyed and made again, so a
  // window id taken from SetupFor earlier is stale.
  bool Dispatch(std::vector<Record>* out) override {
    bool remade = false;
    while (XPending(dpy_) > 0) {
      XEvent e;
      XNextEvent(dpy_, &e);
      // What another client sends (XSendEvent) is neither the user's input
      // nor news of the screen.
      if (e.xany.send_event) continue;
      Record r;
      if (guard::RecordFor(e, &r)) {
        out->push_back(r);
        continue;
      }
      if (Handle(e)) remade = true;
    }
    // Compared once the queue is drained, so several size changes in one batch give a single
    // Resize with the last size.
    if (told_w_ != cover_.width || told_h_ != cover_.height) {
      told_w_ = cover_.width;
      told_h_ = cover_.height;
      Record r;
      r.kind = guard::Kind::Resize;
      r.x = static_cast<int16_t>(std::min(cover_.width, 32767));
      r.y = static_cast<int16_t>(std::min(cover_.height, 32767));
      out->push_back(r);
    }
    XFlush(dpy_);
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

  // Keeps the cover over everything; true when it had to be made anew.
  bool Handle(XEvent& e) {
    const ::Window cover = cover_.window;
    if (rrEvent_ >= 0 && e.type == rrEvent_ + RRScreenChangeNotify) {
      // Brings the screen size that Xlib caches up to date before the cover is fitted.
      XRRUpdateConfiguration(&e);
      cover_.Fit();
      return false;
    }
    switch (e.type) {
      case MapNotify:
        if (e.xmap.window == cover) {
          cover_.mapped = true;
          if (!kbd_) XSetInputFocus(dpy_, cover, RevertToParent, CurrentTime);
        } else {
          cover_.Raise();  // another top-level window showed up
        }
        return false;
      case UnmapNotify:
        if (e.xunmap.window == cover && cover_.mapped) {
          // Covered() turns false here until the MapNotify for the new map arrives.
          cover_.mapped = false;
          XMapRaised(dpy_, cover);
        }
        return false;
      case VisibilityNotify:
        // Raising the cover brings an Unobscured event in turn, which must not raise it again.
        if (e.xvisibility.window == cover && e.xvisibility.state != VisibilityUnobscured)
          cover_.Raise();
        return false;
      case ConfigureNotify:
        if (e.xconfigure.window == cover_.root) {
          if (e.xconfigure.width != cover_.width || e.xconfigure.height != cover_.height)
            cover_.Fit();
        } else if (e.xconfigure.window == cover) {
          // Fit causes a ConfigureNotify of its own; acting only on a difference keeps that from
          // going round forever.
          if (e.xconfigure.x != 0 || e.xconfigure.y != 0 ||
              e.xconfigure.width != cover_.width || e.xconfigure.height != cover_.height)
            cover_.Fit();
        } else if (e.xconfigure.event == cover_.root) {
          cover_.Raise();  // a sibling moved or was restacked
        }
        return false;
      case CirculateNotify:
        if (e.xcirculate.window != cover) cover_.Raise();
        return false;
      case ReparentNotify:
        if (e.xreparent.window == cover && e.xreparent.parent != cover_.root) {
          XReparentWindow(dpy_, cover, cover_.root, 0, 0);
          cover_.Fit();
        }
        return false;
      case DestroyNotify:
        if (e.xdestroywindow.window != cover) return false;
        cover_.Make();
        return true;
      case MappingNotify:
        XRefreshKeyboardMapping(&e.xmapping);
        return false;
      default:
        return false;
    }
  }

  Display* dpy_;
  guard::Cover cover_;
  Cursor blank_ = 0, arrow_ = 0, cursor_ = 0;
  bool kbd_ = false, ptr_ = false;
  bool xwayland_ = false;
  int rrEvent_ = -1;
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
