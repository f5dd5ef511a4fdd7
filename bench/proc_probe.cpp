// Whole-process measurements for scripts/bench.
//   proc_probe first-phrase -- CMD...   starts CMD and prints the milliseconds
//       until something other than black shows on the root window ($DISPLAY);
//       then ends CMD.
//   proc_probe cpu -- CMD...            runs CMD to its end and prints its
//       user plus system CPU seconds.
//
// The screen is watched through DAMAGE: the server reports each rectangle
// that drawing changes, and only that rectangle is read back and looked at.
// Reading the whole screen over and over instead would keep the X server
// busy copying 8 MB at a time, and every request of the program being timed
// would wait behind those copies. Without DAMAGE the probe falls back to
// reading the whole screen in a loop.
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

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/backend/x11/x11_connection.h"

namespace {

constexpr double kGiveUpMs = 5000;

double NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

pid_t Launch(char** argv) {
  pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[0], argv);
    _exit(127);
  }
  return pid;
}

// A screen-sized shared segment that rectangles of the root are read into.
struct Reader {
  Display* dpy;
  Window root;
  int screen;
  XShmSegmentInfo seg{};

  bool Open() {
    const size_t bytes =
        static_cast<size_t>(DisplayWidth(dpy, screen)) * DisplayHeight(dpy, screen) * 4;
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
  // Whether any pixel of the rectangle is other than black.
  bool AnyLit(int x, int y, int w, int h) {
    const int sw = DisplayWidth(dpy, screen), sh = DisplayHeight(dpy, screen);
    x = std::clamp(x, 0, sw);
    y = std::clamp(y, 0, sh);
    w = std::min(w, sw - x);
    h = std::min(h, sh - y);
    if (w <= 0 || h <= 0) return false;
    XImage* img = XShmCreateImage(dpy, DefaultVisual(dpy, screen), DefaultDepth(dpy, screen),
                                  ZPixmap, seg.shmaddr, &seg, w, h);
    if (!img) return false;
    bool any = false;
    if (XShmGetImage(dpy, root, img, x, y, AllPlanes)) {
      for (int row = 0; row < h && !any; ++row) {
        const uint32_t* px =
            reinterpret_cast<const uint32_t*>(img->data + static_cast<size_t>(row) * img->bytes_per_line);
        for (int i = 0; i < w && !any; ++i) any = (px[i] & 0xFFFFFF) != 0;
      }
    }
    img->data = nullptr;
    XDestroyImage(img);
    return any;
  }
};

// Waits for drawing reported by DAMAGE; the time of the first that leaves
// a lit pixel, or -1. The server reports drawing once it is done, so the
// time is when the report came in; the read that checks the rectangle may
// wait behind later drawing and does not count. Everything reported so far
// is looked at together, smallest first: a phrase is a small rectangle that
// may arrive beside a whole-screen fill.
double WatchDamage(Display* dpy, Reader& reader, int damageEvent, double start) {
  const int fd = ConnectionNumber(dpy);
  std::vector<XRectangle> areas;
  for (;;) {
    areas.clear();
    while (XPending(dpy)) {
      XEvent e;
      XNextEvent(dpy, &e);
      if (e.type == damageEvent + XDamageNotify)
        areas.push_back(reinterpret_cast<const XDamageNotifyEvent&>(e).area);
    }
    const double arrived = NowMs();
    std::sort(areas.begin(), areas.end(), [](const XRectangle& a, const XRectangle& b) {
      return a.width * a.height < b.width * b.height;
    });
    for (const XRectangle& a : areas) {
      if (reader.AnyLit(a.x, a.y, a.width, a.height)) return arrived - start;
    }
    const double left = kGiveUpMs - (NowMs() - start);
    if (left <= 0) return -1;
    // The reads above may have queued events that came in meanwhile.
    if (QLength(dpy) > 0) continue;
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, static_cast<int>(left) + 1);
  }
}

double WatchByReading(Display* dpy, Reader& reader, double start) {
  while (NowMs() - start < kGiveUpMs) {
    if (reader.AnyLit(0, 0, DisplayWidth(dpy, reader.screen), DisplayHeight(dpy, reader.screen)))
      return NowMs() - start;
  }
  return -1;
}

int FirstPhrase(char** argv) {
  Display* dpy = layer::x11::OpenDisplay(nullptr);
  if (!dpy || !XShmQueryExtension(dpy)) {
    std::fprintf(stderr, "proc_probe: no display with MIT-SHM\n");
    return 1;
  }
  Reader reader{dpy, DefaultRootWindow(dpy), DefaultScreen(dpy)};
  if (!reader.Open()) {
    std::fprintf(stderr, "proc_probe: no shared memory\n");
    return 1;
  }
  int damageEvent = 0, damageError = 0;
  Damage damage = 0;
  if (XDamageQueryExtension(dpy, &damageEvent, &damageError)) {
    damage = XDamageCreate(dpy, reader.root, XDamageReportRawRectangles);
  }
  // One read before the start: the server maps the segment's pages now,
  // not while the program being timed waits behind it.
  reader.AnyLit(0, 0, DisplayWidth(dpy, reader.screen), DisplayHeight(dpy, reader.screen));
  if (damage) {
    // What the screen held before the start is not news.
    XSync(dpy, True);
  }

  const double start = NowMs();
  pid_t pid = Launch(argv);
  const double seen = damage ? WatchDamage(dpy, reader, damageEvent, start)
                             : WatchByReading(dpy, reader, start);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  if (damage) XDamageDestroy(dpy, damage);
  reader.Close();
  XCloseDisplay(dpy);
  if (seen < 0) {
    std::fprintf(stderr, "proc_probe: nothing showed within 5 s\n");
    return 1;
  }
  std::printf("%.2f\n", seen);
  return 0;
}

int Cpu(char** argv) {
  pid_t pid = Launch(argv);
  int status = 0;
  rusage ru{};
  wait4(pid, &status, 0, &ru);
  double s = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec +
             ru.ru_stime.tv_usec / 1e6;
  std::printf("%.3f\n", s);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || std::strcmp(argv[2], "--") != 0) {
    std::fprintf(stderr, "usage: proc_probe first-phrase|cpu -- CMD...\n");
    return 2;
  }
  if (std::strcmp(argv[1], "first-phrase") == 0) return FirstPhrase(argv + 3);
  if (std::strcmp(argv[1], "cpu") == 0) return Cpu(argv + 3);
  return 2;
}
