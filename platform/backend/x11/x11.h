// The X11 backend: the layer's windows shown on a real X display, real input
// and the real monotonic clock. Also runs as an XScreenSaver hack, drawing
// into a window that someone else made. No X11 types leak out of here.
#pragma once

#include <memory>
#include <string>

#include "platform/backend/backend.h"

namespace layer {

struct X11Options {
  enum class Mode : uint8_t {
    Saver,         // full-screen saver window, keyboard and pointer held
    Configure,     // ordinary windows under the window manager
    HackRoot,      // -root: $XSCREENSAVER_WINDOW, else the virtual root
    HackWindowId,  // -window-id ID
    HackWindow,    // -window: an ordinary window of our own
  };
  std::string display;          // empty: $DISPLAY
  Mode mode = Mode::Configure;
  unsigned long windowId = 0;   // HackWindowId only
  bool noSharedMemory = false;  // plain XPutImage/XGetImage even when MIT-SHM works
};

// Opens the display and prepares the mode. Saver mode tries to grab the
// keyboard and the pointer here (for about a second when another client holds
// them), so the caller can check the grab before the saver starts. Returns
// null and a one-line reason in *error when the display cannot be used.
std::unique_ptr<Backend> CreateX11Backend(const X11Options& opts,
                                          std::string* error);

// Saver mode: whether the keyboard, and the pointer, are held by us. False
// for a backend that is not an X11 one.
bool X11KeyboardGrabbed(const Backend* backend);
bool X11PointerGrabbed(const Backend* backend);

// True for the hack modes, where the saver draws into an existing window,
// takes no input and ends on SIGTERM or SIGINT.
bool X11IsHackMode(const X11Options& opts);

// Takes the XScreenSaver options out of argv (-root/--root, -window,
// -window-id ID, -display NAME) into opts, keeping argv's other entries in
// order and updating *argc. Returns false with *error for a bad window id or a
// missing value. *any is set when one of the hack options was seen.
bool ConsumeX11Args(int* argc, char** argv, X11Options* opts, bool* any,
                    std::string* error);

// Parses a window id written in hex (0x...) or decimal.
bool ParseX11WindowId(const char* text, unsigned long* id);

}  // namespace layer
