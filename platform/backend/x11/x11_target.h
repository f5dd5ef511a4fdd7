// A window that someone else made for us to draw in: XScreenSaver's, one
// named on the command line, the virtual root, or for -window a plain one of
// our own. We draw into it and watch its size; its input is not ours.
#pragma once

#include <X11/Xlib.h>

#include <string>

#include "platform/backend/x11/x11_connection.h"

namespace layer::x11 {

struct Target {
  XWindow xid = 0;
  Visual* visual = nullptr;
  int depth = 24;
  int width = 0, height = 0;

  // id 0: the virtual root, as XScreenSaver's hacks find it. ownWindow:
  // make a window of our own instead. False with a reason when the window
  // does not exist.
  bool Set(Connection& c, unsigned long id, bool ownWindow, std::string* error);
};

}  // namespace layer::x11
