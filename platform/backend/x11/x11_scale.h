// How dense the display is (the scale of a HiDPI screen) and how much
// smaller a hack draws its phrases in a preview window.
#pragma once

#include <X11/Xlib.h>

#include "platform/backend/backend.h"
#include "platform/backend/x11/x11_monitors.h"

namespace layer::x11 {

// Xft.dpi from the display's resource database (what xrdb loaded), the
// resolution desktops set for a dense screen; 0 where it is not set.
double XftDpi(Display* dpy);

// A hack's window smaller than the monitor it lies on (the settings'
// preview) draws its phrases as that monitor would, shrunk: *num / *den is
// the window's height over the monitor's. 1 / 1 for a window as tall as
// its monitor, or taller.
void PreviewRatio(Display* dpy, XWindow window, int width, int height, const Monitors& monitors,
                  int* num, int* den);

}  // namespace layer::x11
