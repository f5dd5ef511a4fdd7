// Saver mode's surfaces: one on each output, on the layer shell's overlay
// layer (or, under a session lock, the lock's own surface for that output),
// showing the layer's windows composed over black. The saver's screen is the
// primary output; the others show black.
#pragma once

#include <wayland-client.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/backend/wayland/wl_buffers.h"
#include "platform/backend/wayland/wl_outputs.h"
#include "platform/win.h"

struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;
struct ext_session_lock_v1;
struct ext_session_lock_surface_v1;
struct wp_viewporter;

namespace layer::wl {

class Cover {
 public:
  // Fills rect (screen coordinates) of the picture into dst, whose first
  // pixel stands for rect's top-left, rows `stride` pixels apart.
  std::function<void(const RECT& rect, uint32_t* dst, int stride)> compose;
  // Set before StartLayers: the surfaces take neither keys nor the pointer,
  // which reach the surfaces beneath (a guardian's cover); onShown hears
  // each first picture of one.
  bool passive = false;
  std::function<void()> onShown;
  // Set where a cover beneath ours shows the same black: while it answers
  // true, each surface's first picture is drawn but not sent, so that the
  // compositor neither draws it nor holds it when the first change comes.
  std::function<bool()> sameAsBeneath;
  // Set before StartLayers, where the cover is black and nothing else: each
  // surface shows one black pixel that the compositor stretches over its
  // output, so that the cover holds no picture of the screen's size. Where
  // the compositor offers no viewporter the cover is drawn as any other.
  wp_viewporter* blackOnly = nullptr;

  Cover(wl_compositor* compositor, wl_shm* shm, Outputs* outputs);
  ~Cover();
  Cover(const Cover&) = delete;
  Cover& operator=(const Cover&) = delete;

  // Covers every output with layer-shell surfaces, now and as they come.
  void StartLayers(zwlr_layer_shell_v1* shell);
  // Covers every output with the lock's surfaces instead.
  void StartLock(ext_session_lock_v1* lock);
  bool started() const { return started_; }
  // Puts the layer surfaces beneath every other one of their layer: the
  // compositor stacks a surface new to a layer beneath the ones there.
  void Lower();

  void OutputAdded(Output* o);
  void OutputChanged(Output* o);
  void OutputGone(Output* o);

  // A rectangle of the screen changed; shown by the next Flush.
  void Damage(const RECT& screen);
  // Shows what changed, on each output that is ready for a new picture (the
  // others show it when their frame ends or a buffer comes back).
  void Flush();
  // Every change is shown, and the compositor has let go of every picture
  // but the last one.
  bool Taken() const;
  // Each output's rectangle on the screen: the primary's top-left is 0,0.
  RECT ScreenRectOf(const Output* o) const;
  bool ToScreen(wl_surface* s, double sx, double sy, int16_t* x, int16_t* y) const;

 private:
  struct Piece;
  static void OnLayerConfigure(void*, zwlr_layer_surface_v1*, uint32_t, uint32_t, uint32_t);
  static void OnLayerClosed(void*, zwlr_layer_surface_v1*);
  static void OnLockConfigure(void*, ext_session_lock_surface_v1*, uint32_t, uint32_t,
                              uint32_t);
  static void OnFrameDone(void*, wl_callback*, uint32_t);
  void MakePiece(Output* o);
  void DropPiece(Piece* p);
  void Configured(Piece* p, uint32_t w, uint32_t h);
  void Show(Piece* p);
  void ShowBlack(Piece* p);

  wl_compositor* compositor_;
  wl_shm* shm_;
  Outputs* outputs_;
  zwlr_layer_shell_v1* shell_ = nullptr;
  ext_session_lock_v1* lock_ = nullptr;
  bool started_ = false;
  bool uncovered_ = false;  // the compositor closed a surface of ours
  std::vector<std::unique_ptr<Piece>> pieces_;
};

}  // namespace layer::wl
