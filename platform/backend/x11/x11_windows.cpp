#include "platform/backend/x11/x11_windows.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "platform/backend/x11/x11_charset.h"
#include "platform/backend/x11/x11_input.h"
#include "platform/backend/x11/x11_scale.h"
#include "platform/backend/x11/x11_target.h"
#include "platform/internal/gdi.h"

namespace layer::x11 {

// A second Add for the same handle replaces the record, and pointers to the earlier one die with
// it.
WindowRecord* WindowTable::Add(HWND hwnd) {
  auto& slot = recs_[hwnd];
  slot = std::make_unique<WindowRecord>();
  slot->hwnd = hwnd;
  return slot.get();
}

WindowRecord* WindowTable::Find(HWND hwnd) const {
  auto it = recs_.find(hwnd);
  return it == recs_.end() ? nullptr : it->second.get();
}

WindowRecord* WindowTable::ByXid(XWindow xid) const {
  for (const auto& [h, r] : recs_)
    if (r->xid == xid) return r.get();
  return nullptr;
}

// Ownership passes to the caller and the table forgets the handle. The X window is not touched:
// that is the work of Destroy.
std::unique_ptr<WindowRecord> WindowTable::Remove(HWND hwnd) {
  auto it = recs_.find(hwnd);
  if (it == recs_.end()) return nullptr;
  std::unique_ptr<WindowRecord> r = std::move(it->second);
  recs_.erase(it);
  return r;
}

void WindowTable::Create(WindowRecord* r, const Window& w, bool inputGrabbed, Cursor cursor) {
  const bool saverMode = saverLike();
  r->saver = saverMode && !saver_ && (w.exStyle & WS_EX_TOPMOST);
  r->popup = managed() && IsOwnedPopup(w);
  r->visual = c_.visual();
  r->depth = c_.depth();
  // The saver's window covers the primary monitor, the layer's screen; the
  // guardian's cover, or the backend's own black window, the rest.
  const auto [x, y, cw, ch] = PlaceOf(w);
  XSetWindowAttributes a{};
  a.background_pixmap = None;  // the desktop stays until we draw
  a.border_pixel = 0;
  a.colormap = c_.colormap();
  a.override_redirect = saverMode || r->popup ? True : False;
  a.event_mask = ExposureMask | StructureNotifyMask;
  // Under a guardian all input comes through it, grabbed or not.
  if (!saverMode || (!inputGrabbed && !parent_)) a.event_mask |= kInputMask | kFocusMask;
  a.cursor = cursor;
  unsigned long valueMask =
      CWBackPixmap | CWBorderPixel | CWColormap | CWOverrideRedirect | CWEventMask;
  if (r->saver) valueMask |= CWCursor;
  r->xid = XCreateWindow(c_.dpy(), parent_ ? parent_ : c_.root(), x, y, cw, ch, 0, c_.depth(), InputOutput,
                         c_.visual(), valueMask, &a);
  r->placing.push_back({x, y});
  if (r->saver) saver_ = r->xid;
  if (!managed() || r->popup) return;
  SetSizeHints(r->xid, x, y, cw, ch);
  XClassHint cls{const_cast<char*>("fretmoor"), const_cast<char*>("Fretmoor")};
  XSetClassHint(c_.dpy(), r->xid, &cls);
  Atom del = c_.atoms().wmDelete;
  XSetWMProtocols(c_.dpy(), r->xid, &del, 1);
  if (const WindowRecord* owner = w.owner ? Find(w.owner) : nullptr; owner && owner->xid)
    XSetTransientForHint(c_.dpy(), r->xid, owner->xid);
  SetManagerHints(r, w);
  SetTitle(r, w);
}

// The layer draws its own caption and frame, as the platform did, and moves
// and closes windows from them: the manager is asked for no decorations of
// its own. The rest says what the window is and whose.
void WindowTable::SetManagerHints(WindowRecord* r, const Window& w) {
  Display* d = c_.dpy();
  const long motif[5] = {2, 0, 0, 0, 0};  // flags: decorations; decorations: none
  XChangeProperty(d, r->xid, c_.atoms().motifHints, c_.atoms().motifHints, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(motif), 5);
  SetTakesFocus(r, true);
  const long pid = getpid();
  XChangeProperty(d, r->xid, c_.atoms().netWmPid, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  // gethostname may leave a truncated name without its terminator, so the last byte is set by hand
  // below.
  char host[HOST_NAME_MAX + 1] = "";
  if (gethostname(host, sizeof host) == 0) {
    host[HOST_NAME_MAX] = '\0';
    XChangeProperty(d, r->xid, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(host), static_cast<int>(strlen(host)));
  }
  // Either an owner or the dialog class is enough to count as a dialog.
  const bool dialog = w.owner || (w.cls && w.cls->name == "#32770");
  const Atom type = dialog ? c_.atoms().netWmWindowTypeDialog : c_.atoms().netWmWindowTypeNormal;
  XChangeProperty(d, r->xid, c_.atoms().netWmWindowType, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&type), 1);
  // The icon, as width, height and rows of ARGB, each in a long.
  if (const IconImage* icon = w.icon ? GetIconImage(w.icon) : nullptr) {
    std::vector<long> data{icon->width, icon->height};
    for (uint32_t px : icon->argb) data.push_back(static_cast<long>(px));
    // Sent only when the pixels match the stated size: a 32 by 32 icon needs 2 + 1024 = 1026
    // longs.
    if (data.size() == 2 + static_cast<size_t>(icon->width) * icon->height)
      XChangeProperty(d, r->xid, c_.atoms().netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(data.data()),
                      static_cast<int>(data.size()));
  }
}

// The state property is replaced or deleted as a whole, so modal is the one state it ever holds
// from here.
void WindowTable::SetModal(WindowRecord* r, bool modal) {
  if (!r->xid || !managed()) return;
  if (modal)
    XChangeProperty(c_.dpy(), r->xid, c_.atoms().netWmState, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&c_.atoms().netWmStateModal), 1);
  else
    XDeleteProperty(c_.dpy(), r->xid, c_.atoms().netWmState);
}

// XSetWMHints replaces the whole hint structure, so the initial state is given again with each
// change of the input flag.
void WindowTable::SetTakesFocus(WindowRecord* r, bool takes) {
  if (!r->xid || !managed()) return;
  XWMHints* h = XAllocWMHints();
  h->flags = InputHint | StateHint;
  h->input = takes ? True : False;
  h->initial_state = NormalState;
  XSetWMHints(c_.dpy(), r->xid, h);
  XFree(h);
}

void WindowTable::FocusModalOf(WindowRecord* r) {
  const Window* w = GetWindowObject(r->hwnd);
  // Only a disabled window passes its focus on; an enabled one keeps it.
  if (!w || !(w->style & WS_DISABLED)) return;
  const std::vector<HWND>& z = TopLevelZOrder();
  // From the top of the z-order down, so with nested dialogs the uppermost enabled one is chosen.
  for (auto it = z.rbegin(); it != z.rend(); ++it) {
    const Window* p = GetWindowObject(*it);
    WindowRecord* pr = Find(*it);
    if (!p || !pr || !pr->xid || !(p->style & WS_VISIBLE) || (p->style & WS_DISABLED)) continue;
    HWND o = p->owner;
    // Climbs the chain of owners, so a dialog owned by another dialog of r counts too. The climb
    // ends at 0 when r is not among them or an owner no longer exists.
    while (o && o != r->hwnd)
      o = GetWindowObject(o) ? GetWindowObject(o)->owner : 0;
    if (!o) continue;
    // Both ways are used: the manager is asked to activate the dialog, and the server is told
    // directly to focus it.
    AskToActivate(pr, r->xid);
    XSetInputFocus(c_.dpy(), pr->xid, RevertToParent, CurrentTime);
    return;
  }
}

void WindowTable::AskToActivate(WindowRecord* r, XWindow from) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = r->xid;
  e.xclient.message_type = c_.atoms().netActiveWindow;
  e.xclient.format = 32;
  e.xclient.data.l[0] = 1;  // from an application
  e.xclient.data.l[1] = CurrentTime;
  e.xclient.data.l[2] = static_cast<long>(from);
  // Sent to the root with the substructure masks, which is how a request reaches the window
  // manager: it is the client that selects redirection there.
  XSendEvent(c_.dpy(), c_.root(), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &e);
  XRaiseWindow(c_.dpy(), r->xid);
}

void WindowTable::BeginModal(WindowRecord* r, HWND owner) {
  SetModal(r, true);
  if (WindowRecord* o = Find(owner)) SetTakesFocus(o, false);
  // EndModal needs the owner to undo this, and a nonzero value marks r as modal.
  r->modalOver = owner;
}

void WindowTable::EndModal(WindowRecord* r) {
  // Without a matching BeginModal there is nothing to undo, so a repeated call does nothing.
  if (!r->modalOver) return;
  // The owner is looked up again by handle, because its record may have been removed while the
  // dialog was up.
  if (WindowRecord* owner = Find(r->modalOver)) SetTakesFocus(owner, true);
  SetModal(r, false);
  r->modalOver = 0;
}

bool WindowTable::ManagerSupports(Atom what) {
  if (!supportedRead_) {
    // Set before the query, so a failed or empty answer is also remembered: the list stays empty
    // and every later question gets false without another round trip.
    supportedRead_ = true;
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(c_.dpy(), c_.root(), c_.atoms().netSupported, 0, 4096, False,
                           XA_ATOM, &type, &format, &count, &after, &data) == Success && data) {
      if (type == XA_ATOM && format == 32) {
        const Atom* a = reinterpret_cast<const Atom*>(data);
        // Copied out, because the data belongs to Xlib and is freed just below.
        supported_.assign(a, a + count);
      }
      XFree(data);
    }
  }
  return std::find(supported_.begin(), supported_.end(), what) != supported_.end();
}

bool WindowTable::MoveByManager(WindowRecord* r, int x, int y) {
  if (!r->xid || !managed() || !ManagerSupports(c_.atoms().netWmMoveResize)) return false;
  // The press's own grab would keep the pointer from the manager.
  XUngrabPointer(c_.dpy(), CurrentTime);
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = r->xid;
  e.xclient.message_type = c_.atoms().netWmMoveResize;
  e.xclient.format = 32;
  e.xclient.data.l[0] = x;
  e.xclient.data.l[1] = y;
  e.xclient.data.l[2] = 8;  // _NET_WM_MOVERESIZE_MOVE
  e.xclient.data.l[3] = Button1;
  e.xclient.data.l[4] = 1;  // from an application
  XSendEvent(c_.dpy(), c_.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  // Sent at once: the manager has to take over while the button is still down.
  XFlush(c_.dpy());
  return true;
}

// With owned false, Show, Move, SetTitle, Restack, SetCursor and Destroy leave the window alone,
// since it belongs to someone else. It counts as mapped from the start because Show will do
// nothing for it. The visual and depth are the target's own and may differ from the connection's.
void WindowTable::UseTarget(WindowRecord* r, const Target& t) {
  r->xid = t.xid;
  r->owned = false;
  r->saver = true;
  r->mapped = true;
  r->visual = t.visual;
  r->depth = t.depth;
}

// The layer sizes its windows itself: the manager may place them, never
// resize them.
void WindowTable::SetSizeHints(XWindow xid, int x, int y, int cw, int ch) {
  XSizeHints* sh = XAllocSizeHints();
  sh->flags = PPosition | PSize | PMinSize | PMaxSize;
  sh->x = x;
  sh->y = y;
  // Equal minimum and maximum are how X says that a window has a fixed size.
  sh->width = sh->min_width = sh->max_width = cw;
  sh->height = sh->min_height = sh->max_height = ch;
  XSetWMNormalHints(c_.dpy(), xid, sh);
  XFree(sh);
}

// The title goes out twice: the layer's bytes as they are in WM_NAME for older managers, and
// converted to UTF-8 in the property that newer ones prefer.
void WindowTable::SetTitle(WindowRecord* r, const Window& w) {
  if (!r->xid || !r->owned || !managed()) return;
  XStoreName(c_.dpy(), r->xid, w.text.c_str());
  const std::string utf8 = Utf8FromAnsi(w.text);
  XChangeProperty(c_.dpy(), r->xid, c_.atoms().netWmName, c_.atoms().utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.data()),
                  static_cast<int>(utf8.size()));
}

void WindowTable::Show(WindowRecord* r, bool shown) {
  if (!r->xid || !r->owned) return;
  if (r->popup) {
    ShowPopup(r, shown);
  } else if (shown && managed()) {
    XMapWindow(c_.dpy(), r->xid);
  } else if (shown) {
    XMapRaised(c_.dpy(), r->xid);
  } else {
    // Cleared as soon as hiding is asked for, without waiting for the server's report. Showing
    // does not set the flag here.
    r->mapped = false;
    if (managed())
      XWithdrawWindow(c_.dpy(), r->xid, c_.screen());
    else
      XUnmapWindow(c_.dpy(), r->xid);
  }
}

// While a pop-up is up the pointer is ours, so that a click outside the
// application's windows reaches the layer and closes it, as a click
// anywhere closed the original's drop-down list. Our own windows still get
// their events (owner_events).
void WindowTable::ShowPopup(WindowRecord* r, bool shown) {
  if (!shown) {
    r->mapped = false;
    XUngrabPointer(c_.dpy(), CurrentTime);
    XUnmapWindow(c_.dpy(), r->xid);
    return;
  }
  // Mapped before the grab, since the server refuses a pointer grab on a window that is not
  // viewable.
  XMapRaised(c_.dpy(), r->xid);
  XGrabPointer(c_.dpy(), r->xid, True, kPointerMask, GrabModeAsync, GrabModeAsync, None, None,
               CurrentTime);
}

void WindowTable::Move(WindowRecord* r, const Window& w) {
  if (!r->xid || !r->owned) return;
  const auto [x, y, cw, ch] = PlaceOf(w);
  if (managed() && !r->popup) SetSizeHints(r->xid, x, y, cw, ch);
  XMoveResizeWindow(c_.dpy(), r->xid, x, y, cw, ch);
  r->placing.push_back({x, y});
  if (r->placing.size() > 16) r->placing.pop_front();
}

bool WindowTable::PlacedByManager(WindowRecord* r, const XConfigureEvent& e, int16_t* x,
                                  int16_t* y) {
  if (!managed() || r->popup || !r->xid) return false;
  // The manager's own reports are on the root. The server's are on the
  // parent the window had when it moved: the root's until the manager
  // framed it, then the frame's, which tell nothing of where the window is;
  // the manager reports each move of its frame itself. A look at the tree
  // instead would see it as it is now, the frame perhaps not yet placed,
  // and take the frame's corner for the window's new place.
  if (!e.send_event && r->framed) return false;
  const int rx = e.x, ry = e.y;
  for (size_t i = 0; i < r->placing.size(); ++i) {
    if (r->placing[i] == std::make_pair(rx, ry)) {
      r->placing.erase(r->placing.begin(), r->placing.begin() + static_cast<long>(i) + 1);
      return false;
    }
  }
  *x = static_cast<int16_t>(std::clamp(ToLogical(rx - originX_, scale_), -32768, 32767));
  *y = static_cast<int16_t>(std::clamp(ToLogical(ry - originY_, scale_), -32768, 32767));
  return true;
}

WindowTable::Place WindowTable::PlaceOf(const Window& w) const {
  return Place{originX_ + w.rect.left * scale_, originY_ + w.rect.top * scale_,
               std::max(1, (w.rect.right - w.rect.left) * scale_),
               std::max(1, (w.rect.bottom - w.rect.top) * scale_)};
}

void WindowTable::Restack(const std::vector<HWND>& zOrder) {
  std::vector<XWindow> order, popups;
  for (HWND h : zOrder) {
    const WindowRecord* r = Find(h);
    // Windows not yet created and foreign targets take no part in the stacking.
    if (r && r->xid && r->owned) (r->popup ? popups : order).push_back(r->xid);
  }
  if (!managed()) {
    // Bottom first: raising each in turn leaves the layer's order on top.
    for (XWindow x : order) XRaiseWindow(c_.dpy(), x);
  } else if (!order.empty()) {
    // XRestackWindows wants the topmost window first, the reverse of the layer's order.
    std::reverse(order.begin(), order.end());
    XRestackWindows(c_.dpy(), order.data(), static_cast<int>(order.size()));
  }
  // Pop-ups are no siblings of the managed windows' frames: raised alone.
  for (XWindow x : popups) XRaiseWindow(c_.dpy(), x);
}

void WindowTable::Destroy(WindowRecord* r) {
  if (r->xid && r->owned) XDestroyWindow(c_.dpy(), r->xid);
  // Clearing saver_ lets the next topmost window that is created become the saver's. The record
  // itself lives on until Remove.
  if (r->xid == saver_) saver_ = 0;
}

void WindowTable::SetCursor(Cursor cursor) {
  for (const auto& [h, r] : recs_)
    if (r->xid && r->owned) XDefineCursor(c_.dpy(), r->xid, cursor);
}

}  // namespace layer::x11
