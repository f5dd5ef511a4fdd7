// Whole-process measurements for scripts/bench.
//   proc_probe first-phrase -- CMD...   starts CMD and prints the milliseconds
//       until something other than black shows on the root window ($DISPLAY),
//       watched from outside with XShmGetImage; then ends CMD.
//   proc_probe cpu -- CMD...            runs CMD to its end and prints its
//       user plus system CPU seconds.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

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

int FirstPhrase(char** argv) {
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy || !XShmQueryExtension(dpy)) {
    std::fprintf(stderr, "proc_probe: no display with MIT-SHM\n");
    return 1;
  }
  int scr = DefaultScreen(dpy);
  Window root = RootWindow(dpy, scr);
  int w = DisplayWidth(dpy, scr), h = DisplayHeight(dpy, scr);
  XShmSegmentInfo seg{};
  XImage* img = XShmCreateImage(dpy, DefaultVisual(dpy, scr), DefaultDepth(dpy, scr),
                                ZPixmap, nullptr, &seg, w, h);
  seg.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(img->bytes_per_line) * h,
                     IPC_CREAT | 0600);
  seg.shmaddr = img->data = static_cast<char*>(shmat(seg.shmid, nullptr, 0));
  seg.readOnly = False;
  XShmAttach(dpy, &seg);
  XSync(dpy, False);
  shmctl(seg.shmid, IPC_RMID, nullptr);

  const double start = NowMs();
  pid_t pid = Launch(argv);
  double seen = -1;
  while (NowMs() - start < 5000) {
    XShmGetImage(dpy, root, img, 0, 0, AllPlanes);
    const uint32_t* px = reinterpret_cast<const uint32_t*>(img->data);
    const size_t n = static_cast<size_t>(img->bytes_per_line / 4) * h;
    bool any = false;
    for (size_t i = 0; i < n && !any; ++i) any = (px[i] & 0xFFFFFF) != 0;
    if (any) {
      seen = NowMs() - start;
      break;
    }
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  XShmDetach(dpy, &seg);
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
