// A plain window for the hack-mode tests to hand over: prints its id and
// stays until killed, as XScreenSaver's own window would. Given a colour
// (0xRRGGBB) as well, it hangs a picture of that colour on itself as the
// daemon's screenshot of the desktop it blanked.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  int w = argc > 1 ? atoi(argv[1]) : 400;
  int h = argc > 2 ? atoi(argv[2]) : 300;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 1;
  const int screen = DefaultScreen(d);
  Window win = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, w, h, 0, 0,
                                   BlackPixel(d, screen));
  if (argc > 3) {
    Pixmap pm = XCreatePixmap(d, win, w, h, DefaultDepth(d, screen));
    GC gc = XCreateGC(d, pm, 0, nullptr);
    XSetForeground(d, gc, strtoul(argv[3], nullptr, 16));
    XFillRectangle(d, pm, gc, 0, 0, w, h);
    XFreeGC(d, gc);
    XChangeProperty(d, win, XInternAtom(d, "_SCREENSAVER_SCREENSHOT", False), XA_PIXMAP, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&pm), 1);
  }
  XSelectInput(d, win, StructureNotifyMask);
  XMapWindow(d, win);
  XEvent e;
  do XNextEvent(d, &e); while (e.type != MapNotify);
  printf("0x%lx\n", win);
  fflush(stdout);
  for (;;) XNextEvent(d, &e);
}
