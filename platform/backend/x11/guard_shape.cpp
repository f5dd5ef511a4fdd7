#include <X11/extensions/shape.h>

#include "platform/backend/x11/guard_x.h"

namespace layer::guard {

int ShapeEventBase(Display* dpy) {
  int event, error;
  return XShapeQueryExtension(dpy, &event, &error) ? event : -1;
}

void WatchShape(Display* dpy, ::Window w) { XShapeSelectInput(dpy, w, ShapeNotifyMask); }

void UndoShape(Display* dpy, const XEvent& e, ::Window w, bool keepInput) {
  const auto& se = reinterpret_cast<const XShapeEvent&>(e);
  // The undo itself reports the window unshaped: nothing more to do then.
  if (se.window != w || !se.shaped) return;
  if (keepInput && se.kind == ShapeInput) return;
  XShapeCombineMask(dpy, w, se.kind, 0, 0, None, ShapeSet);
}

}  // namespace layer::guard
