// Small Xlib helpers, apart from the rest of the backend since Xlib's
// internal header clashes with the layer's types; the benchmarks use them too.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>

namespace layer::x11 {

// Whether Xlib holds requests it has not sent yet.
bool HasUnsentRequests(Display* dpy);

// How much of the start of a connection's record holds what a wait reads
// while nothing happens: the count of queued events and the output buffer's
// pointers.
size_t WaitReadBytes();

// XOpenDisplay, tried again a few times a moment apart: a server still
// closing one client's connection may drop the next at once, without a word
// (Xvfb does so about one time in four when a client connects the moment
// another has closed). Null when every try failed.
Display* OpenDisplay(const char* name);

}  // namespace layer::x11
