// The monitors that show the root: where each sits, and which one is the
// primary. The layer's screen is the primary monitor, its top-left the
// layer's 0,0; the others lie around it, at negative coordinates too.
#pragma once

#include <X11/Xlib.h>

#include <vector>

#include "platform/backend/x11/x11_connection.h"

namespace layer::x11 {

struct MonitorRect {
  int x = 0, y = 0, width = 0, height = 0;  // root coordinates
  bool operator==(const MonitorRect&) const = default;
};

struct Monitors {
  std::vector<MonitorRect> all;  // never empty once queried
  size_t primary = 0;
  const MonitorRect& Primary() const { return all[primary]; }
  // Whether some part of the root lies outside the primary monitor.
  bool Beyond(int rootWidth, int rootHeight) const;
};

class MonitorWatch {
 public:
  explicit MonitorWatch(Connection& c) : c_(c) {}
  // Asks the server, once connected, to report monitor changes (RandR),
  // where it can.
  void Start();
  // RandR 1.5's monitors, else the CRTCs of RandR's outputs, else
  // Xinerama's screens, else the whole root.
  Monitors Query() const;
  // True for an event that may mean the monitors changed; the caller then
  // queries again.
  bool Changed(XEvent& e) const;

 private:
  Connection& c_;
  int randrEvent_ = -1;  // RandR's first event number, -1 without RandR
  int randrMajor_ = 0, randrMinor_ = 0;
};

}  // namespace layer::x11
