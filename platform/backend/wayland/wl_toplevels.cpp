/*
 * Puts the layer's top-level windows on the compositor through xdg-shell, as toplevels or, for
 * owned pop-up windows, as grabbing pop-ups. Created keeps a record for a window, and Shown builds
 * or tears down the Wayland objects behind it. Present only gathers changed rectangles; Flush, a
 * configure, a finished frame and a released buffer all lead to Show, which copies the window's
 * pixels into shared memory and commits them. Show holds back until the first configure has come
 * and while a frame is outstanding, so changes pile up in the record meanwhile. Close and
 * dismissal requests travel the other way, as events on the queue.
 */
#include "platform/backend/wayland/wl_toplevels.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/backend/wayland/wl_buffers.h"
#include "platform/internal/window.h"
#include "xdg-decoration-unstable-v1-client.h"
#include "xdg-shell-client.h"

namespace layer::wl {
namespace {

// The caption is cp1252; its upper half is close enough to Latin-1 here.
std::string Utf8FromAnsi(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    // Latin-1 code points from 0x80 up take two UTF-8 bytes: 0xE9 becomes 0xC3 0xA9.
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

// One window's record, which outlives its Wayland objects: those are null while the window is
// unmapped. Listeners and the buffer callback hold its raw address, so it must not move; the map
// therefore owns it through a unique_ptr.
struct Toplevels::Top {
  Toplevels* owner = nullptr;
  HWND hwnd = 0;
  wl_surface* surface = nullptr;
  xdg_surface* xsurface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  xdg_popup* popup = nullptr;  // a pop-up of its owner (a drop-down list)
  zxdg_toplevel_decoration_v1* decoration = nullptr;
  // Set from a commit until the compositor's callback; Show draws nothing in between.
  wl_callback* frame = nullptr;
  // xdg-shell forbids attaching a buffer before the first configure is acknowledged.
  bool configured = false;
  // The next Show draws the whole surface, whatever pending says.
  bool full = true;
  RECT pending{0, 0, 0, 0};  // window coordinates
  BufferPair buffers;

  static void OnConfigure(void* d, xdg_surface* s, uint32_t serial) {
    // The acknowledgement must go out before the commit that answers it, which Show may make
    // below.
    xdg_surface_ack_configure(s, serial);
    auto* t = static_cast<Top*>(d);
    t->configured = true;
    t->owner->Show(t);
  }
  // The layer's windows keep the size they were made with.
  static void OnToplevelConfigure(void*, xdg_toplevel*, int32_t, int32_t, wl_array*) {}
  static void OnBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
  static void OnCapabilities(void*, xdg_toplevel*, wl_array*) {}
  // Only queues the request; the window stays mapped until Shown or Destroyed is called for it.
  static void OnClose(void* d, xdg_toplevel*) {
    auto* t = static_cast<Top*>(d);
    InputEvent ev;
    ev.type = InputEvent::Type::Close;
    ev.hwnd = t->hwnd;
    t->owner->queue_->push_back(ev);
  }
  static void OnPopupConfigure(void*, xdg_popup*, int32_t, int32_t, int32_t, int32_t) {}
  // The compositor ended the pop-up's grab (a click elsewhere): the layer
  // hears it as a click outside the drop-down list, which closes it.
  static void OnPopupDone(void* d, xdg_popup*) {
    auto* t = static_cast<Top*>(d);
    InputEvent ev;
    ev.type = InputEvent::Type::Dismissed;
    ev.hwnd = t->hwnd;
    t->owner->queue_->push_back(ev);
  }
  static void OnRepositioned(void*, xdg_popup*, uint32_t) {}
  static void OnFrameDone(void* d, wl_callback* cb, uint32_t) {
    auto* t = static_cast<Top*>(d);
    wl_callback_destroy(cb);
    // Cleared before Show, which would otherwise return at once and leave the gathered changes
    // undrawn.
    t->frame = nullptr;
    t->owner->Show(t);
  }
};

Toplevels::Toplevels(Connection* conn, Seat* seat, std::deque<InputEvent>* queue, int scale)
    : conn_(conn), seat_(seat), queue_(queue), scale_(scale) {}

Toplevels::~Toplevels() {
  // Pop-ups before the windows they belong to.
  for (auto& [h, t] : tops_)
    if (t->popup) Unmap(t.get());
  // Pop-ups come round a second time here; Unmap left their pointers null, so no object is
  // destroyed twice.
  for (auto& [h, t] : tops_) Unmap(t.get());
}

void Toplevels::Created(HWND hwnd) {
  Window* w = GetWindowObject(hwnd);
  // Child windows get no surface of their own, and a second call for the same window keeps the
  // first record.
  if (!w || (w->style & WS_CHILD) || tops_.count(hwnd)) return;
  auto t = std::make_unique<Top>();
  t->owner = this;
  t->hwnd = hwnd;
  Top* raw = t.get();
  // When no buffer was free, Show gave up with its changes still pending; a release lets it try
  // again.
  t->buffers.onRelease = [this, raw] { Show(raw); };
  tops_[hwnd] = std::move(t);
}

// On false nothing has been created and the xdg_surface still has no role, so Map can go on to
// make it a toplevel.
bool Toplevels::MapPopup(Top* t, Window* w) {
  // A captionless pop-up window that has an owner on the screen.
  if (!IsOwnedPopup(*w)) return false;
  auto it = tops_.find(w->owner);
  Window* o = GetWindowObject(w->owner);
  // The owner's xdg_surface becomes the parent, so the owner has to be mapped first.
  if (it == tops_.end() || !it->second->xsurface || !o) return false;
  static const xdg_popup_listener kPopup = {Top::OnPopupConfigure, Top::OnPopupDone,
                                            Top::OnRepositioned};
  const Globals& g = conn_->globals();
  xdg_positioner* pos = xdg_wm_base_create_positioner(g.wmBase);
  xdg_positioner_set_size(pos, std::max(1, w->rect.right - w->rect.left),
                          std::max(1, w->rect.bottom - w->rect.top));
  // Where the layer put it, relative to its owner.
  xdg_positioner_set_anchor_rect(pos, w->rect.left - o->rect.left, w->rect.top - o->rect.top, 1,
                                 1);
  // This anchor and gravity put the pop-up's top left corner on the anchor point: an owner at
  // 100,50 and a list at 120,90 give the point 20,40.
  xdg_positioner_set_anchor(pos, XDG_POSITIONER_ANCHOR_TOP_LEFT);
  xdg_positioner_set_gravity(pos, XDG_POSITIONER_GRAVITY_BOTTOM_RIGHT);
  t->popup = xdg_surface_get_popup(t->xsurface, it->second->xsurface, pos);
  xdg_positioner_destroy(pos);
  xdg_popup_add_listener(t->popup, &kPopup, t);
  // Keys and clicks go to it until it closes.
  xdg_popup_grab(t->popup, seat_->seat(), seat_->inputSerial());
  // The caller commits after this, as the grab has to be requested before the pop-up is mapped.
  return true;
}

void Toplevels::Map(Top* t) {
  static const xdg_surface_listener kSurface = {Top::OnConfigure};
  static const xdg_toplevel_listener kToplevel = {Top::OnToplevelConfigure, Top::OnClose,
                                                    Top::OnBounds, Top::OnCapabilities};
  Window* w = GetWindowObject(t->hwnd);
  if (!w || t->surface) return;
  const Globals& g = conn_->globals();
  t->surface = wl_compositor_create_surface(g.compositor);
  wl_surface_set_user_data(t->surface, t);
  t->xsurface = xdg_wm_base_get_xdg_surface(g.wmBase, t->surface);
  xdg_surface_add_listener(t->xsurface, &kSurface, t);
  if (MapPopup(t, w)) {
    t->configured = false;
    t->full = true;
    wl_surface_commit(t->surface);
    return;
  }
  t->toplevel = xdg_surface_get_toplevel(t->xsurface);
  xdg_toplevel_add_listener(t->toplevel, &kToplevel, t);
  xdg_toplevel_set_app_id(t->toplevel, "fretmoor");
  xdg_toplevel_set_title(t->toplevel, Utf8FromAnsi(w->text).c_str());
  const int cw = std::max(1, w->rect.right - w->rect.left);
  const int ch = std::max(1, w->rect.bottom - w->rect.top);
  // Equal minimum and maximum sizes tell the compositor that the window is not resizable.
  xdg_toplevel_set_min_size(t->toplevel, cw, ch);
  xdg_toplevel_set_max_size(t->toplevel, cw, ch);
  // A modal dialog and any other owned window stay with their owner.
  if (w->owner) {
    auto it = tops_.find(w->owner);
    if (it != tops_.end() && it->second->toplevel)
      xdg_toplevel_set_parent(t->toplevel, it->second->toplevel);
  }
  if (g.decorations) {
    t->decoration = zxdg_decoration_manager_v1_get_toplevel_decoration(g.decorations, t->toplevel);
    zxdg_toplevel_decoration_v1_set_mode(t->decoration,
                                         ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE);
  }
  t->configured = false;
  t->full = true;
  wl_surface_commit(t->surface);  // asks for the first configure
}

// xdg-shell fixes the order: the decoration goes before its toplevel, the role object before the
// xdg_surface, and that before the wl_surface. The nulls let Map build everything afresh, since it
// returns early while a surface is set.
void Toplevels::Unmap(Top* t) {
  if (t->frame) wl_callback_destroy(t->frame);
  t->frame = nullptr;
  if (t->decoration) zxdg_toplevel_decoration_v1_destroy(t->decoration);
  if (t->popup) xdg_popup_destroy(t->popup);
  if (t->toplevel) xdg_toplevel_destroy(t->toplevel);
  if (t->xsurface) xdg_surface_destroy(t->xsurface);
  t->buffers.Clear();
  if (t->surface) wl_surface_destroy(t->surface);
  t->decoration = nullptr;
  t->popup = nullptr;
  t->toplevel = nullptr;
  t->xsurface = nullptr;
  t->surface = nullptr;
  t->configured = false;
}

void Toplevels::Shown(HWND hwnd, bool shown) {
  auto it = tops_.find(hwnd);
  if (it == tops_.end()) return;
  if (shown) Map(it->second.get());
  else Unmap(it->second.get());
}

// The position is not sent, as a toplevel cannot choose its own. The size limits take effect with
// the surface's next commit, and a full redraw is asked for in case the size changed. Pop-ups,
// having no toplevel, are passed over.
void Toplevels::Moved(HWND hwnd) {
  auto it = tops_.find(hwnd);
  Window* w = GetWindowObject(hwnd);
  if (it == tops_.end() || !w || !it->second->toplevel) return;
  const int cw = std::max(1, w->rect.right - w->rect.left);
  const int ch = std::max(1, w->rect.bottom - w->rect.top);
  xdg_toplevel_set_min_size(it->second->toplevel, cw, ch);
  xdg_toplevel_set_max_size(it->second->toplevel, cw, ch);
  it->second->full = true;
}

void Toplevels::Destroyed(HWND hwnd) {
  auto it = tops_.find(hwnd);
  if (it == tops_.end()) return;
  Unmap(it->second.get());
  tops_.erase(it);
}

void Toplevels::TitleChanged(HWND hwnd) {
  auto it = tops_.find(hwnd);
  Window* w = GetWindowObject(hwnd);
  if (it != tops_.end() && w && it->second->toplevel)
    xdg_toplevel_set_title(it->second->toplevel, Utf8FromAnsi(w->text).c_str());
}

void Toplevels::Present(HWND hwnd, const RECT& d) {
  auto it = tops_.find(hwnd);
  if (it != tops_.end()) UnionInto(&it->second->pending, d);
}

void Toplevels::Flush() {
  for (auto& [h, t] : tops_) Show(t.get());
}

void Toplevels::Show(Top* t) {
  Window* w = GetWindowObject(t->hwnd);
  // Each early return in this method leaves pending and full as they were, so a later call still
  // draws those changes.
  if (!w || !w->surface || !w->surface->pixels || !t->configured || t->frame) return;
  const Surface& s = *w->surface;
  const RECT all = MakeRect(0, 0, s.width, s.height);
  // Clipped to the surface: with 200 x 100 pixels, a pending -5,10,250,40 becomes 0,10,200,40.
  RECT changed = t->full ? all
                         : MakeRect(std::max<int>(0, t->pending.left), std::max<int>(0, t->pending.top),
                                    std::min<int>(s.width, t->pending.right),
                                    std::min<int>(s.height, t->pending.bottom));
  // With nothing to draw no new frame callback is requested, so an idle window stops waking up.
  if (changed.right <= changed.left || changed.bottom <= changed.top) return;
  ShmBuffer* b = t->buffers.Free(conn_->globals().shm, s.width, s.height);
  if (!b) return;
  // A buffer may lack changes that went out through the other one, so its stale area is copied
  // too. The damage below stays at what changed since the last commit, because the surface already
  // shows the rest.
  RECT draw = b->staleAll ? all : changed;
  if (!b->staleAll) UnionInto(&draw, b->stale.Bounds());
  // The unused top byte is set: weston's pixman renderer takes it for alpha
  // and shows a window of zeros there as nothing at all.
  for (int y = draw.top; y < draw.bottom; ++y) {
    uint32_t* d = b->pixels + static_cast<size_t>(y) * b->stride;
    const uint32_t* src = s.Row(y);
    for (int x = draw.left; x < draw.right; ++x) d[x] = src[x] | 0xFF000000u;
  }
  static const wl_callback_listener kFrame = {Top::OnFrameDone};
  // The buffer holds the device's pixels; the window keeps its logical size.
  wl_surface_set_buffer_scale(t->surface, scale_);
  wl_surface_attach(t->surface, b->buffer, 0, 0);
  wl_surface_damage_buffer(t->surface, changed.left, changed.top, changed.right - changed.left,
                           changed.bottom - changed.top);
  // The frame request belongs to the commit that follows it, so it must come first.
  t->frame = wl_surface_frame(t->surface);
  wl_callback_add_listener(t->frame, &kFrame, t);
  wl_surface_commit(t->surface);
  t->buffers.Attached(b, changed);
  t->pending = RECT{0, 0, 0, 0};
  t->full = false;
}

Toplevels::Top* Toplevels::BySurface(wl_surface* s) {
  for (auto& [h, t] : tops_)
    if (t->surface == s) return t.get();
  return nullptr;
}

// Adds the surface position, its fraction cut off, to the window's corner: a left edge of 300 and
// an sx of 12.7 give 312. Clamping keeps the result within 16 bits.
bool Toplevels::ToScreen(wl_surface* s, double sx, double sy, int16_t* x, int16_t* y) {
  // The compositor places toplevels where it likes; the layer's idea of the
  // window's position is what its hit tests use.
  Top* t = BySurface(s);
  Window* w = t ? GetWindowObject(t->hwnd) : nullptr;
  if (!w) return false;
  *x = static_cast<int16_t>(std::clamp<long>(w->rect.left + static_cast<long>(sx), -32768, 32767));
  *y = static_cast<int16_t>(std::clamp<long>(w->rect.top + static_cast<long>(sy), -32768, 32767));
  return true;
}

// True means the press was spent on starting a move that the compositor carries out; false means
// it was not used here.
bool Toplevels::TakeCaptionPress(const InputEvent& ev) {
  if (ev.type != InputEvent::Type::ButtonDown || ev.button != 0) return false;
  Top* t = BySurface(seat_->pointerFocus());
  Window* w = t ? GetWindowObject(t->hwnd) : nullptr;
  // WS_CAPTION is two style bits, and a window with only one of them has a border but no caption,
  // hence the comparison with the whole mask.
  if (!w || !t->toplevel || (w->style & WS_CAPTION) != WS_CAPTION) return false;
  const int x = ev.x - w->rect.left, y = ev.y - w->rect.top;
  const int captionBottom = w->client.top;
  const int box = captionBottom;  // the system menu's square sits at the left
  // For a window 200 wide with its client area starting at 20, a drag begins at x 20 to 197 and y
  // 0 to 19.
  if (y < 0 || y >= captionBottom || x < box || x >= w->rect.right - w->rect.left - 2) return false;
  // The compositor honours a move only with the serial of the press that is still held.
  xdg_toplevel_move(t->toplevel, seat_->seat(), seat_->pressSerial());
  return true;
}

}  // namespace layer::wl
