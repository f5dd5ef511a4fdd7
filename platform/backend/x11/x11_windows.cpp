#include "platform/backend/x11/x11_windows.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <string>

#include "platform/backend/x11/x11_input.h"
#include "platform/backend/x11/x11_target.h"

namespace layer::x11 {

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
  r->visual = c_.visual();
  r->depth = c_.depth();
  // The saver's window covers the primary monitor, the layer's screen; the
  // guardian's cover, or the backend's own black window, the rest.
  const int x = originX_ + w.rect.left, y = originY_ + w.rect.top;
  const int cw = std::max(1, w.rect.right - w.rect.left);
  const int ch = std::max(1, w.rect.bottom - w.rect.top);
  XSetWindowAttributes a{};
  a.background_pixmap = None;  // the desktop stays until we draw
  a.border_pixel = 0;
  a.colormap = c_.colormap();
  a.override_redirect = saverMode ? True : False;
  a.event_mask = ExposureMask | StructureNotifyMask;
  // Under a guardian all input comes through it, grabbed or not.
  if (!saverMode || (!inputGrabbed && !parent_)) a.event_mask |= kInputMask | kFocusMask;
  a.cursor = cursor;
  unsigned long valueMask =
      CWBackPixmap | CWBorderPixel | CWColormap | CWOverrideRedirect | CWEventMask;
  if (r->saver) valueMask |= CWCursor;
  r->xid = XCreateWindow(c_.dpy(), parent_ ? parent_ : c_.root(), x, y, cw, ch, 0, c_.depth(), InputOutput,
                         c_.visual(), valueMask, &a);
  if (r->saver) saver_ = r->xid;
  if (!managed()) return;
  SetSizeHints(r->xid, x, y, cw, ch);
  XClassHint cls{const_cast<char*>("fretmoor"), const_cast<char*>("Fretmoor")};
  XSetClassHint(c_.dpy(), r->xid, &cls);
  Atom del = c_.atoms().wmDelete;
  XSetWMProtocols(c_.dpy(), r->xid, &del, 1);
  if (const WindowRecord* owner = w.owner ? Find(w.owner) : nullptr; owner && owner->xid)
    XSetTransientForHint(c_.dpy(), r->xid, owner->xid);
  SetTitle(r, w);
}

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
  sh->width = sh->min_width = sh->max_width = cw;
  sh->height = sh->min_height = sh->max_height = ch;
  XSetWMNormalHints(c_.dpy(), xid, sh);
  XFree(sh);
}

void WindowTable::SetTitle(WindowRecord* r, const Window& w) {
  if (!r->xid || !r->owned || !managed()) return;
  XStoreName(c_.dpy(), r->xid, w.text.c_str());
  // The caption is cp1252; the upper half is close enough to Latin-1 here.
  std::string utf8;
  for (unsigned char ch : w.text) {
    if (ch < 0x80) {
      utf8 += static_cast<char>(ch);
    } else {
      utf8 += static_cast<char>(0xC0 | (ch >> 6));
      utf8 += static_cast<char>(0x80 | (ch & 0x3F));
    }
  }
  XChangeProperty(c_.dpy(), r->xid, c_.atoms().netWmName, c_.atoms().utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.data()),
                  static_cast<int>(utf8.size()));
}

void WindowTable::Show(WindowRecord* r, bool shown) {
  if (!r->xid || !r->owned) return;
  if (shown && managed()) {
    XMapWindow(c_.dpy(), r->xid);
  } else if (shown) {
    XMapRaised(c_.dpy(), r->xid);
  } else {
    r->mapped = false;
    if (managed())
      XWithdrawWindow(c_.dpy(), r->xid, c_.screen());
    else
      XUnmapWindow(c_.dpy(), r->xid);
  }
}

void WindowTable::Move(WindowRecord* r, const Window& w) {
  if (!r->xid || !r->owned) return;
  const int x = originX_ + w.rect.left, y = originY_ + w.rect.top;
  const int cw = std::max(1, w.rect.right - w.rect.left);
  const int ch = std::max(1, w.rect.bottom - w.rect.top);
  if (managed()) SetSizeHints(r->xid, x, y, cw, ch);
  XMoveResizeWindow(c_.dpy(), r->xid, x, y, cw, ch);
}

void WindowTable::Restack(const std::vector<HWND>& zOrder) {
  std::vector<XWindow> order;
  for (HWND h : zOrder) {
    const WindowRecord* r = Find(h);
    if (r && r->xid && r->owned) order.push_back(r->xid);
  }
  if (order.empty()) return;
  if (!managed()) {
    // Bottom first: raising each in turn leaves the layer's order on top.
    for (XWindow x : order) XRaiseWindow(c_.dpy(), x);
  } else {
    std::reverse(order.begin(), order.end());
    XRestackWindows(c_.dpy(), order.data(), static_cast<int>(order.size()));
  }
}

void WindowTable::Destroy(WindowRecord* r) {
  if (r->xid && r->owned) XDestroyWindow(c_.dpy(), r->xid);
  if (r->xid == saver_) saver_ = 0;
}

void WindowTable::SetCursor(Cursor cursor) {
  for (const auto& [h, r] : recs_)
    if (r->xid && r->owned) XDefineCursor(c_.dpy(), r->xid, cursor);
}

}  // namespace layer::x11
