// A plain window for the hack-mode tests to hand over: prints its id and
// stays until killed, as XScreenSaver's own window would.
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  int w = argc > 1 ? atoi(argv[1]) : 400;
  int h = argc > 2 ? atoi(argv[2]) : 300;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 1;
  Window win = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, w, h, 0, 0,
                                   BlackPixel(d, DefaultScreen(d)));
  XSelectInput(d, win, StructureNotifyMask);
  XMapWindow(d, win);
  XEvent e;
  do XNextEvent(d, &e); while (e.type != MapNotify);
  printf("0x%lx\n", win);
  fflush(stdout);
  for (;;) XNextEvent(d, &e);
}
