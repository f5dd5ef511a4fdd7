// Opening the connection, shared by the backend and the benchmark programs.
#pragma once

#include <X11/Xlib.h>

namespace layer::x11 {

// XOpenDisplay, tried again a few times a moment apart: a server still
// closing one client's connection may drop the next at once, without a word
// (Xvfb does so about one time in four when a client connects the moment
// another has closed). Null when every try failed.
Display* OpenDisplay(const char* name);

}  // namespace layer::x11
