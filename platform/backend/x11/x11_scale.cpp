/*
 * Gets two scaling inputs from the server: the font DPI in its resource string, 0 when unset, and
 * a window's height over its monitor's, left at 1/1 when no reduction applies.
 */
#include "platform/backend/x11/x11_scale.h"

#include <X11/Xresource.h>

#include <charconv>
#include <cstring>

namespace layer::x11 {

double XftDpi(Display* dpy) {
  const char* rms = XResourceManagerString(dpy);
  if (!rms) return 0;
  XrmInitialize();
  XrmDatabase db = XrmGetStringDatabase(rms);
  if (!db) return 0;
  char* type = nullptr;
  XrmValue v{};
  double dpi = 0;
  if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &v) && v.addr) {
    // Read as a number in any locale; what is not one counts as unset.
    const char* s = static_cast<const char*>(v.addr);
    const char* end = s + strnlen(s, v.size);
    while (s < end && (*s == ' ' || *s == '\t')) ++s;
    // Text after the number is ignored, so "96 dpi" gives 96; the negated test also turns NaN into
    // 0.
    if (std::from_chars(s, end, dpi).ec != std::errc() || !(dpi > 0)) dpi = 0;
  }
  // v.addr points into the database, so this waits until the number is parsed.
  XrmDestroyDatabase(db);
  return dpi;
}

void PreviewRatio(Display* dpy, XWindow window, int width, int height, const Monitors& monitors,
                  int* num, int* den) {
  *num = *den = 1;
  int rx = 0, ry = 0;
  XWindow child;
  if (!XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), 0, 0, &rx, &ry, &child)) return;
  // The monitor under the window's middle, else the tallest.
  const MonitorRect* under = nullptr;
  const int cx = rx + width / 2, cy = ry + height / 2;
  for (const MonitorRect& m : monitors.all) {
    if (!under || m.height > under->height) under = &m;
  }
  for (const MonitorRect& m : monitors.all) {
    if (cx >= m.x && cx < m.x + m.width && cy >= m.y && cy < m.y + m.height) under = &m;
  }
  // A window 270 high on a 1080 monitor gives 270/1080, unreduced; one as tall as its monitor
  // keeps 1/1.
  if (!under || height <= 0 || height >= under->height) return;
  *num = height;
  *den = under->height;
}

}  // namespace layer::x11
