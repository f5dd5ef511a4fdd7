// The X11 backend: the layer's windows shown on a real X display, real input
// and the real monotonic clock. Also runs as an XScreenSaver hack, drawing
// into a window that someone else made. No X11 types leak out of here.
#pragma once

#include <memory>
#include <string>

#include "platform/backend/backend.h"
#include "platform/backend/guard_channel.h"

namespace layer {

struct X11Options {
  enum class Mode : uint8_t {
    Saver,         // full-screen saver window, keyboard and pointer held;
                   // the program's saver runs Guarded, this one serves the
                   // drawing bench and the backend's own tests
    Configure,     // ordinary windows under the window manager
    HackRoot,      // -root: windowId when given, else the virtual root
    HackWindowId,  // -window-id ID
    HackWindow,    // -window: an ordinary window of our own
    Guarded,       // saver mode inside the guardian's cover: its setup
                   // and then its input come from inputFd, the desktop
                   // from the guardian's pixmap
  };
  std::string display;          // empty: $DISPLAY
  Mode mode = Mode::Configure;
  unsigned long windowId = 0;   // HackWindowId; HackRoot: $XSCREENSAVER_WINDOW
  int inputFd = -1;             // Guarded: the guardian's socket
  bool noSharedMemory = false;  // plain XPutImage/XGetImage even when MIT-SHM works
  // Hack modes: the desktop may show through (XScreenSaver's
  // grabDesktopImages); when false a read of the screen gives black.
  bool desktopImages = true;
};

// Opens the display and prepares the mode. Guarded mode then waits for the
// guardian's setup, so that connecting overlaps the guardian's cover and
// grabs. Saver mode tries to grab the
// keyboard and the pointer here (for about a second when another client holds
// them), so the caller can check the grab before the saver starts. Returns
// null and a one-line reason in *error when the display cannot be used.
std::unique_ptr<Backend> CreateX11Backend(const X11Options& opts,
                                          std::string* error);

// Guarded: the guardian's setup as it came; null for any other backend.
const guard::Setup* X11GuardSetup(const Backend* backend);

// Saver mode: whether the keyboard, and the pointer, are held by us. False
// for a backend that is not an X11 one.
bool X11KeyboardGrabbed(const Backend* backend);
bool X11PointerGrabbed(const Backend* backend);

}  // namespace layer
