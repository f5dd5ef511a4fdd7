/*
 * Opens the X display, reads its default screen, interns the atoms and makes the hidden pointer;
 * the arrow waits for its first use. The error handlers serve the whole process, so request errors
 * land in one shared variable. An ErrorTrap clears it when built and tests it later, which means a
 * newer trap wipes what an older one had noted.
 */
#include "platform/backend/x11/x11_connection.h"

#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>

namespace layer::x11 {

namespace {

int g_lastError = 0;

// Returning lets the program go on, where Xlib's default handler would end it.
int OnError(Display*, XErrorEvent* e) {
  g_lastError = e->error_code;
  return 0;
}

// Xlib exits the process should this return; _exit skips exit handlers and static destructors,
// which might touch the dead display.
int OnIOError(Display*) {
  static const char kMsg[] = "fretmoor: lost the connection to the X display\n";
  ssize_t n = write(2, kMsg, sizeof kMsg - 1);
  (void)n;
  _exit(1);
}

}  // namespace

Display* OpenDisplay(const char* name) {
  Display* dpy = XOpenDisplay(name);
  // At most four tries in all, with a 2 ms pause before each retry.
  for (int i = 0; i < 3 && !dpy; ++i) {
    const timespec pause{0, 2 * 1000 * 1000};
    nanosleep(&pause, nullptr);
    dpy = XOpenDisplay(name);
  }
  return dpy;
}

Connection::~Connection() {
  if (dpy_) XCloseDisplay(dpy_);
}

bool Connection::Open(const std::string& name, bool sharedMemory, std::string* error) {
  XSetErrorHandler(OnError);
  XSetIOErrorHandler(OnIOError);
  const char* n = name.empty() ? nullptr : name.c_str();
  dpy_ = OpenDisplay(n);
  if (!dpy_) {
    const char* shown = n ? n : getenv("DISPLAY");
    *error = std::string("cannot open the X display \"") + (shown ? shown : "") + "\"";
    return false;
  }
  fcntl(fd(), F_SETFD, FD_CLOEXEC);
  screen_ = DefaultScreen(dpy_);
  root_ = RootWindow(dpy_, screen_);
  visual_ = DefaultVisual(dpy_, screen_);
  depth_ = DefaultDepth(dpy_, screen_);
  colormap_ = DefaultColormap(dpy_, screen_);

  // These names fill the members of Atoms by position, so the order here and there must stay the
  // same.
  static const char* const kNames[] = {
      "WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_WM_NAME", "UTF8_STRING",
      "_SCREENSAVER_SCREENSHOT", "__SWM_VROOT", "_MOTIF_WM_HINTS", "_NET_WM_PID",
      "_NET_WM_ICON", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_DIALOG",
      "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE", "_NET_WM_STATE_MODAL",
      "_NET_ACTIVE_WINDOW", "_NET_WM_MOVERESIZE", "_NET_SUPPORTED"};
  constexpr int kCount = sizeof kNames / sizeof kNames[0];
  Atom a[kCount] = {};
  XInternAtoms(dpy_, const_cast<char**>(kNames), kCount, False, a);  // one round trip
  atoms_ = Atoms{a[0],  a[1],  a[2],  a[3],  a[4],  a[5],  a[6],  a[7], a[8],
                 a[9],  a[10], a[11], a[12], a[13], a[14], a[15], a[16]};

  int major, minor;
  Bool pixmaps;
  sharedMemory_ = sharedMemory && XShmQueryVersion(dpy_, &major, &minor, &pixmaps);

  // An empty 1 x 1 bitmap: the saver's pointer, hidden.
  static const char kEmpty[1] = {0};
  // The bitmap serves as both shape and mask; an empty mask draws no pixel, so the colour is
  // irrelevant. The cursor outlives the freed pixmap.
  Pixmap pm = XCreateBitmapFromData(dpy_, root_, kEmpty, 1, 1);
  XColor black{};
  blank_ = XCreatePixmapCursor(dpy_, pm, pm, &black, &black, 0, 0);
  XFreePixmap(dpy_, pm);
  return true;
}

Cursor Connection::Arrow() {
  if (!arrowMade_) {
    // Set before the attempt, so that a failure is remembered and not tried again.
    arrowMade_ = true;
    ErrorTrap trap(dpy_);
    arrow_ = XCreateFontCursor(dpy_, XC_left_ptr);
    if (trap.Failed()) arrow_ = None;  // a server without the cursor font
  }
  return arrow_;
}

ErrorTrap::ErrorTrap(Display* dpy) : dpy_(dpy) { g_lastError = 0; }

bool ErrorTrap::Failed() {
  // Errors arrive later than the requests that caused them; the sync brings them through OnError
  // before the test. False keeps queued events.
  XSync(dpy_, False);
  return g_lastError != 0;
}

bool ErrorTrap::FailedSoFar() const { return g_lastError != 0; }

}  // namespace layer::x11
