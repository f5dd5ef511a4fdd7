// Whole-process measurements for scripts/bench.
//   proc_probe start [--desktop-shows] [--phrase] -- CMD...
//       paints the root ($DISPLAY) the desktop's colour, starts CMD and
//       prints three figures in milliseconds from the start: covered (no
//       pixel of the desktop's colour in a grid of reads), grabbed (a second
//       client's keyboard grab fails) and the first phrase (the first white
//       pixel, the phrases' default colour; -1 unless --phrase). With
//       --desktop-shows the locker shows the desktop on purpose ("Clear"
//       off), so covered is when it is grabbed. Then ends CMD and everything
//       it started.
//   proc_probe cpu -- CMD...
//       runs CMD to its end and prints its user plus system CPU seconds.
// Either ends, and says so, when CMD ends first.
//
// The screen is watched through DAMAGE: the server reports each rectangle
// that drawing changes, and only then is the screen read. Reading it over
// and over instead would keep the server copying, and every request of the
// locker being timed would wait behind those copies. Each look at the grab
// is one grab and its ungrab sent together, so the probe never holds the
// keyboard between two requests of anyone else.
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <deque>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/probe.h"

namespace {

using bench::Ended;
using bench::EndAll;
using bench::kDesktop;
using bench::kGiveUpMs;
using bench::kGridCols;
using bench::kGridRows;
using bench::Launch;
using bench::NowMs;

// The most of the screen one read takes: while the server copies, it serves
// no one else, the locker being timed included, so a whole 4K screen read at
// once would add its 20 ms to the figure it is meant to see.
constexpr size_t kPieceBytes = 1 << 20;

// A screen-sized shared segment that rectangles of the root are read into.
struct Reader {
  Display* dpy;
  Window root;
  int screen;
  XShmSegmentInfo seg{};

  int W() const { return DisplayWidth(dpy, screen); }
  int H() const { return DisplayHeight(dpy, screen); }
  bool Open() {
    const size_t bytes = static_cast<size_t>(W()) * H() * 4;
    seg.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (seg.shmid < 0) return false;
    seg.shmaddr = static_cast<char*>(shmat(seg.shmid, nullptr, 0));
    shmctl(seg.shmid, IPC_RMID, nullptr);
    if (seg.shmaddr == reinterpret_cast<char*>(-1)) return false;
    seg.readOnly = False;
    XShmAttach(dpy, &seg);
    XSync(dpy, False);
    return true;
  }
  void Close() {
    XShmDetach(dpy, &seg);
    XSync(dpy, False);
    shmdt(seg.shmaddr);
  }
  // Whether test() holds for any pixel of the rectangle; x/y step through it.
  template <class Test>
  bool Any(int x, int y, int w, int h, int xStep, Test test) {
    x = std::clamp(x, 0, W());
    y = std::clamp(y, 0, H());
    w = std::min(w, W() - x);
    h = std::min(h, H() - y);
    if (w <= 0 || h <= 0) return false;
    XImage* img = XShmCreateImage(dpy, DefaultVisual(dpy, screen), DefaultDepth(dpy, screen),
                                  ZPixmap, seg.shmaddr, &seg, w, h);
    if (!img) return false;
    bool any = false;
    if (XShmGetImage(dpy, root, img, x, y, AllPlanes)) {
      for (int row = 0; row < h && !any; ++row) {
        const uint32_t* px = reinterpret_cast<const uint32_t*>(
            img->data + static_cast<size_t>(row) * img->bytes_per_line);
        for (int i = xStep / 2; i < w && !any; i += xStep) any = test(px[i] & 0xFFFFFF);
      }
    }
    img->data = nullptr;
    XDestroyImage(img);
    return any;
  }
  // Whether a grid of points shows the desktop anywhere.
  bool DesktopShows() {
    for (int r = 0; r < kGridRows; ++r)
      if (Any(0, H() * (2 * r + 1) / (2 * kGridRows), W(), 1, W() / kGridCols,
              [](uint32_t p) { return p == kDesktop; }))
        return true;
    return false;
  }
  // Whether the first piece of the area shows a white pixel; the piece is
  // taken off the area, which is empty once read to its end.
  bool LitPiece(XRectangle* a) {
    const int rows = std::max<int>(1, kPieceBytes / (std::max<int>(a->width, 1) * 4));
    const int h = std::min<int>(rows, a->height);
    const bool lit = Any(a->x, a->y, a->width, h, 1, [](uint32_t p) {
      return bench::White(p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF);
    });
    a->y = static_cast<short>(a->y + h);
    a->height = static_cast<unsigned short>(a->height - h);
    return lit;
  }
};

// Whether another client holds the keyboard: a grab of our own fails. The
// ungrab goes out with it, so a grab that succeeds is let go at once.
bool KeyboardHeld(xcb_connection_t* c, xcb_window_t root) {
  const xcb_grab_keyboard_cookie_t k = xcb_grab_keyboard(
      c, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
  xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
  xcb_grab_keyboard_reply_t* r = xcb_grab_keyboard_reply(c, k, nullptr);
  const bool held = r && r->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
  free(r);
  return held;
}

struct Seen {
  double covered = -1, grabbed = -1, phrase = -1;
};

// Watches until each figure asked for has come, CMD has ended (its status
// in *ended) or the time is up.
Seen Watch(Display* dpy, Reader& reader, int damageEvent, pid_t pid, double start,
           bool desktopShows, bool phrase, int* ended) {
  xcb_connection_t* xc = XGetXCBConnection(dpy);
  const int fd = ConnectionNumber(dpy);
  Seen s;
  // Changed areas not yet read, the newest first: a phrase drawn while a
  // whole-screen fill is being read is looked at after the piece at hand.
  std::deque<XRectangle> areas;
  bool drawn = true;  // look once before any report
  for (;;) {
    const double now = NowMs() - start;
    if (s.grabbed < 0 && KeyboardHeld(xc, reader.root)) s.grabbed = NowMs() - start;
    while (XPending(dpy)) {
      XEvent e;
      XNextEvent(dpy, &e);
      if (e.type == damageEvent + XDamageNotify) {
        if (phrase) areas.push_front(reinterpret_cast<const XDamageNotifyEvent&>(e).area);
        drawn = true;
      }
    }
    if (s.covered < 0 && !desktopShows && drawn && !reader.DesktopShows()) s.covered = now;
    drawn = false;
    if (phrase && s.phrase < 0 && !areas.empty()) {
      if (reader.LitPiece(&areas.front())) s.phrase = now;
      if (areas.front().height == 0 || areas.front().width == 0) areas.pop_front();
    }
    if (desktopShows) s.covered = s.grabbed;
    if (s.covered >= 0 && s.grabbed >= 0 && (!phrase || s.phrase >= 0)) return s;
    if ((*ended = Ended(pid)) >= 0 || NowMs() - start > kGiveUpMs) return s;
    if (QLength(dpy) > 0 || (phrase && !areas.empty())) continue;
    pollfd p{fd, POLLIN, 0};
    const timespec step{0, 250 * 1000};
    ppoll(&p, 1, &step, nullptr);
  }
}

int Start(const bench::StartOptions& o) {
  const bool desktopShows = o.desktopShows, phrase = o.phrase;
  char** argv = o.cmd;
  Display* dpy = XOpenDisplay(nullptr);
  int damageEvent = 0, damageError = 0;
  if (!dpy || !XShmQueryExtension(dpy) || !XDamageQueryExtension(dpy, &damageEvent, &damageError)) {
    std::fprintf(stderr, "proc_probe: no display with MIT-SHM and DAMAGE\n");
    return 1;
  }
  Reader reader{dpy, DefaultRootWindow(dpy), DefaultScreen(dpy)};
  if (!reader.Open()) {
    std::fprintf(stderr, "proc_probe: no shared memory\n");
    return 1;
  }
  XSetWindowBackground(dpy, reader.root, kDesktop);
  XClearWindow(dpy, reader.root);
  const Damage damage = XDamageCreate(dpy, reader.root, XDamageReportRawRectangles);
  // One read before the start: the server maps the segment's pages now, not
  // while the program being timed waits behind it.
  reader.Any(0, 0, reader.W(), reader.H(), 1, [](uint32_t) { return false; });
  // What the screen held before the start is not news.
  XSync(dpy, True);

  const double start = NowMs();
  const pid_t pid = Launch(argv);
  int ended = -1;
  const Seen s = Watch(dpy, reader, damageEvent, pid, start, desktopShows, phrase, &ended);
  EndAll(pid, ended < 0);
  XDamageDestroy(dpy, damage);
  reader.Close();
  XCloseDisplay(dpy);
  const char* missing = s.covered < 0 ? "covered the screen" : s.grabbed < 0 ? "held the keyboard"
                        : phrase && s.phrase < 0 ? "showed a phrase" : nullptr;
  if (missing) return bench::Missed("proc_probe", argv[0], missing, ended);
  std::printf("%.2f %.2f %.2f\n", s.covered, s.grabbed, s.phrase);
  return 0;
}

int Cpu(char** argv) {
  const pid_t pid = Launch(argv);
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  // A headless script ends the saver with a status of its own; only a
  // program that did not start or was killed gives no figure.
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) {
    std::fprintf(stderr, "proc_probe: %s did not run to its end (status %d)\n", argv[0],
                 WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    return 1;
  }
  const double s = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec +
                   ru.ru_stime.tv_usec / 1e6;
  std::printf("%.3f\n", s);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bench::StartOptions o;
  if (argc < 2 || !bench::ParseStart(argc, argv, 2, &o)) {
    std::fprintf(stderr,
                 "usage: proc_probe start [--desktop-shows] [--phrase] -- CMD...\n"
                 "       proc_probe cpu -- CMD...\n");
    return 2;
  }
  if (std::strcmp(argv[1], "start") == 0) return Start(o);
  if (std::strcmp(argv[1], "cpu") == 0) return Cpu(o.cmd);
  return 2;
}
