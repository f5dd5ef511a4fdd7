/*
 * Lists the monitor rectangles from the first source that yields a usable one, and tells when the
 * list has gone stale. Start comes first, on an open connection, because Query and Changed branch
 * on the RandR event base and version it stores. The helpers all append to the same Monitors, so a
 * source that finds nothing leaves it empty for the next to fill.
 */
#include "platform/backend/x11/x11_monitors.h"

#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>

namespace layer::x11 {

namespace {

bool Has(const Monitors& m) { return !m.all.empty(); }

void FromRandrMonitors(Connection& c, Monitors* out) {
  int n = 0;
  XRRMonitorInfo* info = XRRGetMonitors(c.dpy(), c.root(), True, &n);
  if (!info) return;
  for (int i = 0; i < n; ++i) {
    if (info[i].width <= 0 || info[i].height <= 0) continue;
    // Taken before the push, so it is the index this monitor is about to get, whatever was skipped
    // before it.
    if (info[i].primary) out->primary = out->all.size();
    out->all.push_back({info[i].x, info[i].y, info[i].width, info[i].height});
  }
  XRRFreeMonitors(info);
}

// Before RandR 1.5: the CRTC of each output that shows something, the
// primary output's first.
void FromRandrOutputs(Connection& c, Monitors* out) {
  XRRScreenResources* res = XRRGetScreenResourcesCurrent(c.dpy(), c.root());
  if (!res) return;
  const RROutput primary = XRRGetOutputPrimary(c.dpy(), c.root());
  for (int i = 0; i < res->noutput; ++i) {
    XRROutputInfo* o = XRRGetOutputInfo(c.dpy(), res, res->outputs[i]);
    if (!o) continue;
    if (o->connection != RR_Disconnected && o->crtc) {
      if (XRRCrtcInfo* crtc = XRRGetCrtcInfo(c.dpy(), res, o->crtc)) {
        const MonitorRect r{crtc->x, crtc->y, static_cast<int>(crtc->width),
                            static_cast<int>(crtc->height)};
        // Outputs that mirror each other have equal rectangles, which are listed once.
        if (r.width > 0 && r.height > 0 &&
            std::find(out->all.begin(), out->all.end(), r) == out->all.end()) {
          if (res->outputs[i] == primary) out->primary = out->all.size();
          out->all.push_back(r);
        }
        XRRFreeCrtcInfo(crtc);
      }
    }
    XRRFreeOutputInfo(o);
  }
  XRRFreeScreenResources(res);
}

// Xinerama's first screen stands for the primary.
void FromXinerama(Connection& c, Monitors* out) {
  int base, error;
  if (!XineramaQueryExtension(c.dpy(), &base, &error) || !XineramaIsActive(c.dpy())) return;
  int n = 0;
  XineramaScreenInfo* s = XineramaQueryScreens(c.dpy(), &n);
  if (!s) return;
  for (int i = 0; i < n; ++i)
    if (s[i].width > 0 && s[i].height > 0)
      out->all.push_back({s[i].x_org, s[i].y_org, s[i].width, s[i].height});
  XFree(s);
}

}  // namespace

// With a 1920x1080 primary at 0,0 on a 3840x1080 root, 0 + 1920 < 3840, so the answer is true.
bool Monitors::Beyond(int rootWidth, int rootHeight) const {
  const MonitorRect& p = Primary();
  return p.x > 0 || p.y > 0 || p.x + p.width < rootWidth || p.y + p.height < rootHeight;
}

void MonitorWatch::Start() {
  int error;
  if (XRRQueryExtension(c_.dpy(), &randrEvent_, &error) &&
      XRRQueryVersion(c_.dpy(), &randrMajor_, &randrMinor_)) {
    XRRSelectInput(c_.dpy(), c_.root(),
                   RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
  } else {
    // The extension query may have stored an event base before the version query failed; -1 makes
    // Query and Changed pass RandR by.
    randrEvent_ = -1;
  }
}

Monitors MonitorWatch::Query() const {
  Monitors m;
  const bool randr15 = randrMajor_ > 1 || (randrMajor_ == 1 && randrMinor_ >= 5);
  const bool randr13 = randrMajor_ > 1 || (randrMajor_ == 1 && randrMinor_ >= 3);
  if (randrEvent_ >= 0 && randr15) FromRandrMonitors(c_, &m);
  if (!Has(m) && randrEvent_ >= 0 && randr13) FromRandrOutputs(c_, &m);
  if (!Has(m)) FromXinerama(c_, &m);
  // Primary() indexes without a check, so the list must end up with at least one entry.
  if (!Has(m)) m.all.push_back({0, 0, c_.RootWidth(), c_.RootHeight()});
  if (m.primary >= m.all.size()) m.primary = 0;
  return m;
}

bool MonitorWatch::Changed(XEvent& e) const {
  if (randrEvent_ < 0) return false;
  if (e.type == randrEvent_ + RRScreenChangeNotify) {
    XRRUpdateConfiguration(&e);  // Xlib's idea of the root's size
    return true;
  }
  // RRNotify carries the CRTC and output changes selected in Start.
  return e.type == randrEvent_ + RRNotify;
}

}  // namespace layer::x11
