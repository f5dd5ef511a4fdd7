#include "platform/backend/wayland/wl_cover.h"

#include <algorithm>

#include "ext-session-lock-v1-client.h"
#include "viewporter-client.h"
#include "wlr-layer-shell-unstable-v1-client.h"

namespace layer::wl {

struct Cover::Piece {
  Cover* cover = nullptr;
  Output* out = nullptr;
  wl_surface* surface = nullptr;
  zwlr_layer_surface_v1* layer = nullptr;
  ext_session_lock_surface_v1* lock = nullptr;
  wl_callback* frame = nullptr;
  bool configured = false;
  bool full = true;  // the next picture shows everything
  int width = 0, height = 0;  // buffer size, physical pixels
  int scale = 1;
  Rects pending;  // screen coordinates, not shown yet
  BufferPair buffers;
  bool shown = false;   // has had a picture
  // A cover of one black pixel: the pixel, and how it is stretched.
  std::unique_ptr<ShmBuffer> pixel;
  wp_viewport* viewport = nullptr;
};

Cover::Cover(wl_compositor* compositor, wl_shm* shm, Outputs* outputs)
    : compositor_(compositor), shm_(shm), outputs_(outputs) {}

Cover::~Cover() {
  while (!pieces_.empty()) DropPiece(pieces_.back().get());
}

void Cover::StartLayers(zwlr_layer_shell_v1* shell) {
  while (!pieces_.empty()) DropPiece(pieces_.back().get());
  // MakePiece picks the role by lock_, so a leftover lock would give lock surfaces here.
  lock_ = nullptr;
  shell_ = shell;
  started_ = true;
  for (Output* o : outputs_->ready()) MakePiece(o);
}

void Cover::StartLock(ext_session_lock_v1* lock) {
  // Lock surfaces need surfaces that never had a role.
  while (!pieces_.empty()) DropPiece(pieces_.back().get());
  lock_ = lock;
  started_ = true;
  for (Output* o : outputs_->ready()) MakePiece(o);
}

void Cover::OutputAdded(Output* o) {
  // Before a start nothing is covered; the start itself then takes in the outputs that are ready.
  if (started_) MakePiece(o);
  // A new primary moves every output's place on the screen.
  Damage(RECT{-32768, -32768, 32767, 32767});
}

void Cover::OutputChanged(Output* o) {
  for (auto& p : pieces_)
    if (p->out == o) p->full = true;
  Damage(RECT{-32768, -32768, 32767, 32767});
}

// The loop must stop after the drop, which erases from the vector being walked.
void Cover::OutputGone(Output* o) {
  for (auto& p : pieces_) {
    if (p->out == o) {
      DropPiece(p.get());
      break;
    }
  }
  // The primary may have gone: every output's place on the screen moves.
  Damage(RECT{-32768, -32768, 32767, 32767});
}

void Cover::MakePiece(Output* o) {
  static const zwlr_layer_surface_v1_listener kLayer = {OnLayerConfigure, OnLayerClosed};
  static const ext_session_lock_surface_v1_listener kLock = {OnLockConfigure};
  for (auto& p : pieces_)
    if (p->out == o) return;
  auto p = std::make_unique<Piece>();
  p->cover = this;
  p->out = o;
  p->surface = wl_compositor_create_surface(compositor_);
  wl_surface_set_user_data(p->surface, p.get());
  Piece* raw = p.get();
  p->buffers.onRelease = [this, raw] { Show(raw); };
  if (lock_) {
    p->lock = ext_session_lock_v1_get_lock_surface(lock_, p->surface, o->output);
    ext_session_lock_surface_v1_add_listener(p->lock, &kLock, raw);
  } else {
    p->layer = zwlr_layer_shell_v1_get_layer_surface(
        shell_, p->surface, o->output, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "fretmoor");
    zwlr_layer_surface_v1_add_listener(p->layer, &kLayer, raw);
    zwlr_layer_surface_v1_set_anchor(
        p->layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                      ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    // Over panels too, whatever room they keep for themselves.
    zwlr_layer_surface_v1_set_exclusive_zone(p->layer, -1);
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        p->layer, passive ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE
                          : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
    if (passive) {
      // An empty input region: the pointer goes through to what is beneath.
      wl_region* none = wl_compositor_create_region(compositor_);
      wl_surface_set_input_region(p->surface, none);
      wl_region_destroy(none);
    }
    wl_surface_commit(p->surface);  // asks for the first configure
  }
  pieces_.push_back(std::move(p));
}

void Cover::Lower() {
  for (auto& p : pieces_) {
    if (!p->layer || zwlr_layer_surface_v1_get_version(p->layer) < 2) continue;
    // Out of the layer and back in: it comes back beneath the others.
    zwlr_layer_surface_v1_set_layer(p->layer, ZWLR_LAYER_SHELL_V1_LAYER_TOP);
    wl_surface_commit(p->surface);
    zwlr_layer_surface_v1_set_layer(p->layer, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY);
    wl_surface_commit(p->surface);
  }
}

void Cover::DropPiece(Piece* p) {
  if (p->frame) wl_callback_destroy(p->frame);
  if (p->layer) zwlr_layer_surface_v1_destroy(p->layer);
  if (p->lock) ext_session_lock_surface_v1_destroy(p->lock);
  p->buffers.Clear();
  if (p->viewport) wp_viewport_destroy(p->viewport);
  p->pixel.reset();
  if (p->surface) wl_surface_destroy(p->surface);
  pieces_.erase(std::find_if(pieces_.begin(), pieces_.end(),
                             [p](const auto& q) { return q.get() == p; }));
}

void Cover::OnLayerConfigure(void* data, zwlr_layer_surface_v1* l, uint32_t serial,
                             uint32_t w, uint32_t h) {
  zwlr_layer_surface_v1_ack_configure(l, serial);
  auto* p = static_cast<Piece*>(data);
  p->cover->Configured(p, w, h);
}

void Cover::OnLayerClosed(void* data, zwlr_layer_surface_v1*) {
  // The compositor took the output away, and its global's removal follows;
  // should the output stay, it is covered again at the next flush.
  auto* p = static_cast<Piece*>(data);
  p->cover->uncovered_ = true;
  p->cover->DropPiece(p);
}

void Cover::OnLockConfigure(void* data, ext_session_lock_surface_v1* l, uint32_t serial,
                            uint32_t w, uint32_t h) {
  ext_session_lock_surface_v1_ack_configure(l, serial);
  auto* p = static_cast<Piece*>(data);
  p->cover->Configured(p, w, h);
}

void Cover::Configured(Piece* p, uint32_t w, uint32_t h) {
  const int scale = std::max(1, p->out->scale);
  // A zero size leaves the choice to us, and the output's own is taken: width 1920 at scale 2
  // gives 3840 pixels.
  const int pw = static_cast<int>(w ? w : static_cast<uint32_t>(p->out->width)) * scale;
  const int ph = static_cast<int>(h ? h : static_cast<uint32_t>(p->out->height)) * scale;
  // Compared before the old values are overwritten; a configure that repeats the same size forces
  // no full redraw.
  if (pw != p->width || ph != p->height || scale != p->scale) p->full = true;
  p->width = pw;
  p->height = ph;
  p->scale = scale;
  p->configured = true;
  Show(p);
}

// Offsets from the primary are scaled by the primary's scale, whatever the other output's own:
// with the primary at x 0 and scale 2, an output at x 1920 starts at 3840. One left of the primary
// gets negative coordinates.
RECT Cover::ScreenRectOf(const Output* o) const {
  const Output* prim = outputs_->Primary();
  const int s = prim ? prim->scale : 1;
  const int x = prim ? (o->x - prim->x) * s : 0;
  const int y = prim ? (o->y - prim->y) * s : 0;
  // The configured size wins over the output's, since the buffers are made at that size.
  for (auto& p : pieces_)
    if (p->out == o && p->configured) return MakeRect(x, y, x + p->width, y + p->height);
  return MakeRect(x, y, x + o->PixelWidth(), y + o->PixelHeight());
}

// Cuts the rectangle to each output: with outputs at 0..1920 and 1920..3840, damage from 1900 to
// 2000 leaves 1900..1920 with the first and 1920..2000 with the second.
void Cover::Damage(const RECT& screen) {
  for (auto& p : pieces_) {
    const RECT r = ScreenRectOf(p->out);
    const RECT i = MakeRect(std::max(r.left, screen.left), std::max(r.top, screen.top),
                            std::min(r.right, screen.right), std::min(r.bottom, screen.bottom));
    if (i.right <= i.left || i.bottom <= i.top) continue;
    p->pending.Add(i);
  }
}

void Cover::Flush() {
  // A piece made here is not configured yet, so the loop below passes over it; its first picture
  // comes with its configure.
  if (uncovered_ && started_) {
    uncovered_ = false;
    for (Output* o : outputs_->ready()) MakePiece(o);
  }
  for (auto& p : pieces_) Show(p.get());
}

bool Cover::Taken() const {
  for (auto& p : pieces_)
    if (p->full || !p->pending.empty() || p->buffers.BothHeld()) return false;
  return true;
}

void Cover::OnFrameDone(void* data, wl_callback* cb, uint32_t) {
  auto* p = static_cast<Piece*>(data);
  wl_callback_destroy(cb);
  // Cleared before Show, which would otherwise take the frame as still running and return.
  p->frame = nullptr;
  p->cover->Show(p);
}

void Cover::Show(Piece* p) {
  // One picture a frame: whatever changes meanwhile goes out with the next.
  if (!p->configured || p->frame) return;
  if (blackOnly && !lock_) return ShowBlack(p);
  const RECT r = ScreenRectOf(p->out);
  const RECT all = MakeRect(0, 0, p->width, p->height);
  // What changed in the piece's own pixels, each part apart: an old phrase
  // put back and a new one far from it are two small pieces to draw and to
  // have the compositor redraw, not the box around both.
  Rects changed;
  if (p->full) {
    changed.Add(all);
  } else {
    for (const RECT& d : p->pending) {
      const RECT c = MakeRect(std::max<long>(0, d.left - r.left), std::max<long>(0, d.top - r.top),
                              std::min<long>(p->width, d.right - r.left),
                              std::min<long>(p->height, d.bottom - r.top));
      if (c.right > c.left && c.bottom > c.top) changed.Add(c);
    }
  }
  if (changed.empty()) return;
  ShmBuffer* b = p->buffers.Free(shm_, p->width, p->height);
  if (!b) return;  // both held: shown when one comes back
  // The buffer is behind by what went out in the other one meanwhile.
  Rects draw;
  if (b->staleAll) {
    draw.Add(all);
  } else {
    draw.Add(changed);
    draw.Add(b->stale);
  }
  if (compose) {
    for (const RECT& d : draw)
      compose(MakeRect(d.left + r.left, d.top + r.top, d.right + r.left, d.bottom + r.top),
              b->pixels + static_cast<size_t>(d.top) * b->width + d.left, b->width);
  }
  if (!p->shown && sameAsBeneath && sameAsBeneath()) {
    // What the cover beneath shows already: the picture waits in its
    // buffer, up to date, for the first change, which then goes out at once
    // rather than a frame later in a second buffer.
    b->staleAll = false;
    b->stale.Clear();
    p->pending.Clear();
    p->full = false;
    return;
  }
  // A surface's first picture is new to the compositor everywhere.
  if (!p->shown) {
    changed.Clear();
    changed.Add(all);
  }
  static const wl_callback_listener kFrame = {OnFrameDone};
  wl_surface_set_buffer_scale(p->surface, p->scale);
  wl_surface_attach(p->surface, b->buffer, 0, 0);
  for (const RECT& d : changed)
    wl_surface_damage_buffer(p->surface, d.left, d.top, d.right - d.left, d.bottom - d.top);
  p->frame = wl_surface_frame(p->surface);
  wl_callback_add_listener(p->frame, &kFrame, p);
  wl_surface_commit(p->surface);
  p->buffers.Attached(b, changed);
  p->pending.Clear();
  p->full = false;
  if (!p->shown) {
    p->shown = true;
    if (onShown) onShown();
  }
}

// The black pixel, stretched over the piece's output; shown again only when
// the output's size changes, since nothing is ever drawn on it.
void Cover::ShowBlack(Piece* p) {
  p->pending.Clear();
  if (!p->full) return;
  if (!p->pixel) p->pixel = MakeShmBuffer(shm_, 1, 1);
  if (!p->pixel) return;
  p->pixel->pixels[0] = 0;
  if (!p->viewport) p->viewport = wp_viewporter_get_viewport(blackOnly, p->surface);
  wp_viewport_set_destination(p->viewport, p->width / p->scale, p->height / p->scale);
  wl_surface_set_buffer_scale(p->surface, 1);
  wl_surface_attach(p->surface, p->pixel->buffer, 0, 0);
  wl_surface_damage_buffer(p->surface, 0, 0, 1, 1);
  static const wl_callback_listener kFrame = {OnFrameDone};
  p->frame = wl_surface_frame(p->surface);
  wl_callback_add_listener(p->frame, &kFrame, p);
  wl_surface_commit(p->surface);
  p->full = false;
  if (!p->shown) {
    p->shown = true;
    if (onShown) onShown();
  }
}

// Scales before dropping the fraction: 100.5 at scale 2 on an output starting at 1920 gives 2121.
// For a surface that is not ours it returns false and leaves x and y untouched.
bool Cover::ToScreen(wl_surface* s, double sx, double sy, int16_t* x, int16_t* y) const {
  for (auto& p : pieces_) {
    if (p->surface != s) continue;
    const RECT r = ScreenRectOf(p->out);
    *x = static_cast<int16_t>(std::clamp<long>(r.left + static_cast<long>(sx * p->scale),
                                               -32768, 32767));
    *y = static_cast<int16_t>(std::clamp<long>(r.top + static_cast<long>(sy * p->scale),
                                               -32768, 32767));
    return true;
  }
  return false;
}



}  // namespace layer::wl
