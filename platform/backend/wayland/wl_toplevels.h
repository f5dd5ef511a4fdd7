// Configure mode's windows: each top-level window of the layer an xdg-shell
// toplevel, asking for client-side decoration since the layer draws the
// classic caption and frame itself; owned windows name their owner as
// parent, and a drag on the caption asks the compositor to move the window.
// A captionless pop-up with an owner (a drop-down list) is an xdg pop-up of
// its owner, with a grab.
#pragma once

#include <wayland-client.h>

#include <deque>
#include <map>
#include <memory>

#include "platform/backend/backend.h"
#include "platform/backend/wayland/wl_connection.h"
#include "platform/backend/wayland/wl_seat.h"

namespace layer {
struct Window;
}

namespace layer::wl {

class Toplevels {
 public:
  // scale: device pixels to a logical one, of every window's surface.
  Toplevels(Connection* conn, Seat* seat, std::deque<InputEvent>* queue, int scale = 1);
  ~Toplevels();
  Toplevels(const Toplevels&) = delete;
  Toplevels& operator=(const Toplevels&) = delete;

  void Created(HWND hwnd);
  void Shown(HWND hwnd, bool shown);
  void Moved(HWND hwnd);
  void Destroyed(HWND hwnd);
  void TitleChanged(HWND hwnd);
  void Present(HWND hwnd, const RECT& damage);
  // Shows what changed, window by window, each once its last frame is done.
  void Flush();
  bool ToScreen(wl_surface* s, double sx, double sy, int16_t* x, int16_t* y);
  // A press that the compositor takes as the start of a move: the layer then
  // never sees it.
  bool TakeCaptionPress(const InputEvent& ev);

 private:
  struct Top;
  void Map(Top* t);
  // Maps t as an xdg pop-up of its owner, with a grab; false when it is no
  // pop-up.
  bool MapPopup(Top* t, Window* w);
  void Unmap(Top* t);
  void Show(Top* t);
  Top* BySurface(wl_surface* s);

  Connection* conn_;
  Seat* seat_;
  std::deque<InputEvent>* queue_;
  int scale_ = 1;
  std::map<HWND, std::unique_ptr<Top>> tops_;
};

}  // namespace layer::wl
