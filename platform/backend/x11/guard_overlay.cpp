#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>

#include "platform/backend/x11/guard_x.h"

namespace layer::guard {

namespace {

bool g_refused = false;

int NoteRefusal(Display*, XErrorEvent* e) {
  if (e->error_code == BadAccess) g_refused = true;
  return 0;
}

}  // namespace

// A client that redirects a window takes it off the screen; the server
// ignores a redirect of its overlay, so a cover inside it stays shown.
::Window TakeOverlay(Display* dpy, ::Window root) {
  int event, error;
  if (!XCompositeQueryExtension(dpy, &event, &error)) return 0;
  int major = 0, minor = 4;
  if (!XCompositeQueryVersion(dpy, &major, &minor) || (major == 0 && minor < 3)) return 0;
  return XCompositeGetOverlayWindow(dpy, root);
}

// The server grants a manual redirect of the root's windows to one client
// only: a refusal means another holds it. Granted, it is given back at once;
// the windows under the cover show again a moment later.
bool Composited(Display* dpy, ::Window root) {
  XSync(dpy, False);
  g_refused = false;
  XErrorHandler old = XSetErrorHandler(NoteRefusal);
  XCompositeRedirectSubwindows(dpy, root, CompositeRedirectManual);
  XSync(dpy, False);
  const bool refused = g_refused;
  if (!refused) XCompositeUnredirectSubwindows(dpy, root, CompositeRedirectManual);
  XSync(dpy, False);
  XSetErrorHandler(old);
  return refused;
}

int WatchCompositor(Display* dpy) {
  int event, error;
  if (!XFixesQueryExtension(dpy, &event, &error)) return -1;
  char name[32];
  std::snprintf(name, sizeof name, "_NET_WM_CM_S%d", DefaultScreen(dpy));
  XFixesSelectSelectionInput(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, name, False),
                             XFixesSetSelectionOwnerNotifyMask |
                                 XFixesSelectionWindowDestroyNotifyMask |
                                 XFixesSelectionClientCloseNotifyMask);
  return event;
}

}  // namespace layer::guard
