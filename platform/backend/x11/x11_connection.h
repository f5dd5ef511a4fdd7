// The connection to the X server: the display and its default screen, the
// atoms the backend names, its two cursors, and the trap for X errors.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>

namespace layer::x11 {

using XWindow = ::Window;

// XOpenDisplay, tried again a few times a moment apart: a server still
// closing one client's connection may drop the next at once, without a word
// (Xvfb does so about one time in four when a client connects the moment
// another has closed). Null when every try failed.
Display* OpenDisplay(const char* name);

struct Atoms {
  Atom wmProtocols = 0, wmDelete = 0, netWmName = 0, utf8 = 0;
  Atom screenshot = 0;  // where XScreenSaver keeps the desktop it blanked
  Atom vroot = 0;       // a virtual root's mark
  // What window managers read of a window, and how it asks them for things.
  Atom motifHints = 0, netWmPid = 0, netWmIcon = 0, netWmWindowType = 0,
       netWmWindowTypeDialog = 0, netWmWindowTypeNormal = 0, netWmState = 0,
       netWmStateModal = 0, netActiveWindow = 0, netWmMoveResize = 0, netSupported = 0;
};

class Connection {
 public:
  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  // Closing the connection takes our windows and grabs with it.
  ~Connection();

  // Connects (name empty: $DISPLAY) and reads the screen's facts. A lost
  // connection, from then on, ends the process with a message. False with a
  // one-line reason when the display cannot be opened.
  bool Open(const std::string& name, bool sharedMemory, std::string* error);

  Display* dpy() const { return dpy_; }
  int fd() const { return ConnectionNumber(dpy_); }
  int screen() const { return screen_; }
  XWindow root() const { return root_; }
  Visual* visual() const { return visual_; }
  int depth() const { return depth_; }
  Colormap colormap() const { return colormap_; }
  const Atoms& atoms() const { return atoms_; }
  int RootWidth() const { return DisplayWidth(dpy_, screen_); }
  int RootHeight() const { return DisplayHeight(dpy_, screen_); }

  // Whether MIT-SHM may be used; turned off for good when an attach fails
  // (a remote display, say).
  bool sharedMemory() const { return sharedMemory_; }
  void LoseSharedMemory() { sharedMemory_ = false; }

  Cursor blank() const { return blank_; }
  Cursor Arrow();  // made on first use; None keeps the parent's

 private:
  Display* dpy_ = nullptr;
  int screen_ = 0;
  XWindow root_ = 0;
  Visual* visual_ = nullptr;
  int depth_ = 24;
  Colormap colormap_ = 0;
  Atoms atoms_;
  bool sharedMemory_ = false;
  Cursor blank_ = 0, arrow_ = 0;
  bool arrowMade_ = false;
};

// Errors from windows that vanished under us are expected and harmless, and
// ignored. A trap notes those of the requests made while it stands, so that
// a probe (a shared-memory attach, a window that may be gone) can test them.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* dpy);
  // Waits until the server has answered everything sent so far; true when
  // one of the trapped requests failed.
  bool Failed();
  // The same without the wait, after a call that waited for its reply.
  bool FailedSoFar() const;

 private:
  Display* dpy_;
};

}  // namespace layer::x11
