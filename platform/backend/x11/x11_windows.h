// Window records: the X window that shows each top-level window of the
// layer, and what window managers are told about it.
#pragma once

#include <X11/Xlib.h>

#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "platform/backend/x11/x11.h"
#include "platform/backend/x11/x11_connection.h"
#include "platform/backend/x11/x11_present.h"
#include "platform/internal/window.h"

namespace layer::x11 {

struct Target;

struct WindowRecord {
  HWND hwnd = 0;
  XWindow xid = 0;     // 0: not shown (a hack's windows after the first)
  bool owned = true;   // false for a target that someone else made
  bool mapped = false;
  bool saver = false;  // the full-screen saver window
  // Configure mode: a pop-up of its owner (a drop-down list), placed by us
  // above it with no manager between, holding the pointer while mapped.
  bool popup = false;
  HWND modalOver = 0;  // the owner a modal dialog disabled while shown
  // Root positions asked of the server and not yet reported back: their
  // reports are no news to the layer.
  std::deque<std::pair<int, int>> placing;
  // In a frame of the manager's, as the events so far tell: the server's
  // own reports then give a place in the frame, not on the root.
  bool framed = false;
  Visual* visual = nullptr;
  int depth = 24;
  ShownImage image;
};

class WindowTable {
 public:
  // Saver mode: windows of our own placing, above everything
  // (override-redirect); configure mode: windows the manager places and
  // decorates.
  WindowTable(Connection& c, X11Options::Mode mode) : c_(c), mode_(mode) {}

  WindowRecord* Add(HWND hwnd);
  WindowRecord* Find(HWND hwnd) const;
  WindowRecord* ByXid(XWindow xid) const;
  // Saver modes: the saver's window, or null.
  const WindowRecord* Saver() const { return saver_ ? ByXid(saver_) : nullptr; }
  std::unique_ptr<WindowRecord> Remove(HWND hwnd);
  template <class F>
  void ForEach(F f) const {
    for (const auto& [h, r] : recs_) f(r.get());
  }

  // Makes the X window for the layer's window w. In saver mode the first
  // topmost window is the saver's and covers the whole root; input events
  // are selected where no grab brings them.
  void Create(WindowRecord* r, const Window& w, bool inputGrabbed, Cursor cursor);
  // r shows the target window instead of one of its own.
  void UseTarget(WindowRecord* r, const Target& t);
  void Show(WindowRecord* r, bool shown);
  void Move(WindowRecord* r, const Window& w);
  // A managed window's new place, from its ConfigureNotify: true with the
  // layer's coordinates in *x, *y when the manager put it there, not we.
  bool PlacedByManager(WindowRecord* r, const XConfigureEvent& e, int16_t* x, int16_t* y);
  void SetTitle(WindowRecord* r, const Window& w);
  // What window managers are told of a dialog shown while its owner is
  // disabled, and of that owner: the dialog is modal, the owner takes no
  // focus until the dialog goes.
  void SetModal(WindowRecord* r, bool modal);
  void SetTakesFocus(WindowRecord* r, bool takes);
  // A modal dialog r shown over its disabled owner, and its end: the owner
  // takes the focus again once the dialog goes.
  void BeginModal(WindowRecord* r, HWND owner);
  void EndModal(WindowRecord* r);
  // A window disabled by a modal dialog that the manager focused anyway (a
  // task switch) hands the focus on to the dialog, as the platform
  // activates a disabled window's popup instead.
  void FocusModalOf(WindowRecord* r);
  // The manager makes r its active window (and focuses it); from: the
  // window of ours that has been active.
  void AskToActivate(WindowRecord* r, XWindow from);
  // Asks the window manager to move r as the pointer drags it from the
  // root position x,y; false where no manager offers that.
  bool MoveByManager(WindowRecord* r, int x, int y);
  // The layer's z-order, bottom first, made the server's.
  void Restack(const std::vector<HWND>& zOrder);
  void Destroy(WindowRecord* r);
  void SetCursor(Cursor cursor);
  // Under a guardian: every top-level window is a child of its cover and
  // takes no input of its own.
  void PlaceInside(XWindow parent) { parent_ = parent; }
  // Where the layer's 0,0 lies in the windows' parent: the primary
  // monitor's top-left; and the server's pixels to a logical one.
  void SetOrigin(int x, int y, int scale) {
    originX_ = x;
    originY_ = y;
    scale_ = scale;
  }

 private:
  bool managed() const { return mode_ == X11Options::Mode::Configure; }
  bool saverLike() const {
    return mode_ == X11Options::Mode::Saver || mode_ == X11Options::Mode::Guarded;
  }
  void SetSizeHints(XWindow xid, int x, int y, int cw, int ch);
  struct Place {
    int x, y, cw, ch;
  };
  Place PlaceOf(const Window& w) const;  // w's rectangle in the parent
  void SetManagerHints(WindowRecord* r, const Window& w);
  bool ManagerSupports(Atom what);
  void ShowPopup(WindowRecord* r, bool shown);

  Connection& c_;
  X11Options::Mode mode_;
  std::map<HWND, std::unique_ptr<WindowRecord>> recs_;
  XWindow saver_ = 0;
  XWindow parent_ = 0;  // 0: the root
  int originX_ = 0, originY_ = 0;
  int scale_ = 1;
  std::vector<Atom> supported_;  // _NET_SUPPORTED, read on first use
  bool supportedRead_ = false;
};

}  // namespace layer::x11
