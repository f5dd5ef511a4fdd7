/*
 * Tracks the compositor's monitors from the moment they are advertised until they are removed.
 * Events fill in an Output piece by piece, and the done events pass it to Settled, which announces
 * it once its description is complete and reports later changes. An output therefore sits in list_
 * from the start but in announced_ only after its first complete description. Both hold the same
 * objects; list_ owns them.
 */
#include "platform/backend/wayland/wl_outputs.h"

#include <algorithm>

#include "xdg-output-unstable-v1-client.h"

namespace layer::wl {

Output::~Output() {
  if (xdg) zxdg_output_v1_destroy(xdg);
  if (output) wl_output_destroy(output);
}

void Outputs::SetManager(zxdg_output_manager_v1* m) {
  manager_ = m;
  // The manager and the outputs may be advertised in either order, so outputs added earlier get
  // their xdg-output here and later ones in Add.
  for (auto& o : list_) WatchXdg(o.get());
}

void Outputs::WatchXdg(Output* o) {
  static const zxdg_output_v1_listener kListener = {OnLogicalPosition, OnLogicalSize,
                                                    OnXdgDone, OnXdgName,
                                                    OnXdgDescription};
  if (!manager_ || o->xdg) return;
  o->xdg = zxdg_output_manager_v1_get_xdg_output(manager_, o->output);
  zxdg_output_v1_add_listener(o->xdg, &kListener, o);
}

void Outputs::Add(uint32_t name, wl_output* output) {
  static const wl_output_listener kListener = {OnGeometry, OnMode, OnDone, OnScale,
                                              OnName, OnDescription};
  // The listeners keep this raw pointer, so the object lives on the heap, where its address
  // survives growth of list_.
  auto o = std::make_unique<Output>();
  o->owner = this;
  o->name = name;
  o->output = output;
  wl_output_add_listener(output, &kListener, o.get());
  WatchXdg(o.get());
  list_.push_back(std::move(o));
}

void Outputs::Remove(uint32_t name) {
  auto it = std::find_if(list_.begin(), list_.end(),
                         [name](const auto& o) { return o->name == name; });
  if (it == list_.end()) return;
  auto known = std::find(announced_.begin(), announced_.end(), it->get());
  if (known != announced_.end()) {
    // Taken out of announced_ before onGone runs, so the callback no longer finds it through ready
    // or Primary, while the pointer it receives stays valid until the erase from list_ below. An
    // output that was never announced goes without a call.
    announced_.erase(known);
    if (onGone) onGone(it->get());
  }
  list_.erase(it);
}

Output* Outputs::Primary() const {
  Output* first = nullptr;
  // With outputs at 1920,0 and 0,0 the second one wins, whatever their order; the first announced
  // serves only when none sits at the origin.
  for (Output* o : announced_) {
    if (o->x == 0 && o->y == 0) return o;
    if (!first) first = o;
  }
  return first;
}

bool Outputs::AllReady() const {
  // True for an empty list as well, so it does not prove that a screen exists.
  return std::all_of(list_.begin(), list_.end(), [this](const auto& o) {
    return o->done && (!manager_ || o->xdgDone);
  });
}

void Outputs::Settled(Output* o) {
  // With a manager both done events are needed, and whichever comes second gets past this test.
  // After that, each further done event of either kind counts as a change.
  if (!o->done || (manager_ && !o->xdgDone)) return;
  if (std::find(announced_.begin(), announced_.end(), o) == announced_.end()) {
    announced_.push_back(o);
    if (onReady) onReady(o);
  } else if (onChanged) {
    onChanged(o);
  }
}

void Outputs::OnGeometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t,
                         int32_t, const char*, const char*, int32_t) {
  // Without xdg-output this is the best guess at the layout position.
  auto* o = static_cast<Output*>(data);
  // Once there is a manager, the position belongs to OnLogicalPosition and must not be overwritten
  // from here.
  if (!o->owner->manager_) {
    o->x = x;
    o->y = y;
  }
}

void Outputs::OnMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height,
                     int32_t) {
  auto* o = static_cast<Output*>(data);
  if (flags & WL_OUTPUT_MODE_CURRENT) {
    o->modeW = width;
    o->modeH = height;
  }
}

void Outputs::OnScale(void* data, wl_output*, int32_t factor) {
  // At least 1, because PixelWidth and PixelHeight divide the mode by it.
  static_cast<Output*>(data)->scale = std::max(1, factor);
}

void Outputs::OnDone(void* data, wl_output*) {
  auto* o = static_cast<Output*>(data);
  o->done = true;
  o->owner->Settled(o);
}

void Outputs::OnLogicalPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
  auto* o = static_cast<Output*>(data);
  o->x = x;
  o->y = y;
}

void Outputs::OnLogicalSize(void* data, zxdg_output_v1*, int32_t w, int32_t h) {
  auto* o = static_cast<Output*>(data);
  o->width = w;
  o->height = h;
}

void Outputs::OnXdgDone(void* data, zxdg_output_v1*) {
  // Bound at version 2, where this done still comes, in either order with
  // wl_output's.
  auto* o = static_cast<Output*>(data);
  o->xdgDone = true;
  o->owner->Settled(o);
}

void Outputs::OnName(void*, wl_output*, const char*) {}
void Outputs::OnDescription(void*, wl_output*, const char*) {}
void Outputs::OnXdgName(void*, zxdg_output_v1*, const char*) {}
void Outputs::OnXdgDescription(void*, zxdg_output_v1*, const char*) {}

}  // namespace layer::wl
