// The window manager's state, z-order and small geometry helpers.
#include <algorithm>

#include "platform/backend/backend.h"
#include "platform/internal/window.h"
#include "platform/user/user_private.h"

namespace layer::user {

// Holds the one shared State and answers questions about window handles, ancestry, stacking and
// rectangles. W turns a handle into its object, or null once the window is gone, and most helpers
// build on it. Stacking is kept as zBase, in raise order, from which RebuildZOrder derives the
// cached zOrder when TopLevelZOrder is called after MarkZOrderDirty. A change to zBase, an owner
// or the topmost style must therefore mark the order dirty.
State& S() {
  static State* s = new State;
  return *s;
}

void ResetState() { S() = State{}; }

Window* W(HWND wnd) { return wnd ? Lookup<Window>(wnd, Kind::Window) : nullptr; }

bool Alive(HWND wnd) { return W(wnd) != nullptr; }

// Follows parents, not owners, and a window is not its own child.
bool IsChildOf(HWND parent, HWND wnd) {
  Window* w = W(wnd);
  while (w && w->parent) {
    if (w->parent == parent) return true;
    w = W(w->parent);
  }
  return false;
}

bool EnabledForInput(HWND wnd) {
  for (Window* w = W(wnd); w; w = W(w->parent)) {
    if (w->style & WS_DISABLED) return false;
  }
  return wnd != 0 && W(wnd) != nullptr;
}

uint32_t Now() {
  Backend* b = CurrentBackend();
  return b ? b->NowMs() : 0;
}

void MarkZOrderDirty() {
  S().zDirty = true;
  if (Backend* b = CurrentBackend()) b->ZOrderChanged();
}

void RaiseWindow(HWND wnd) {
  auto& z = S().zBase;
  auto it = std::find(z.begin(), z.end(), wnd);
  // A window already last in zBase is on top, so nothing is marked dirty and the backend is not
  // told.
  if (it == z.end() || it + 1 == z.end()) return;
  z.erase(it);
  z.push_back(wnd);
  MarkZOrderDirty();
}

bool RectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

bool IntersectRect(const RECT& a, const RECT& b, RECT* out) {
  // Built in a local first, so out may be one of the inputs, as ClientSetup passes it. An empty
  // result becomes all zeros.
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top),
         std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (RectEmpty(r)) r = RECT{0, 0, 0, 0};
  *out = r;
  return !RectEmpty(r);
}

RECT UnionRect(const RECT& a, const RECT& b) {
  // An empty rectangle is left out; otherwise a zeroed one would stretch the union to 0, 0.
  if (RectEmpty(a)) return b;
  if (RectEmpty(b)) return a;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top),
              std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

namespace {

bool TopmostBand(Window* w) {
  // An owned window keeps to its owner's band, so a prompt owned by a topmost
  // window comes out above it.
  for (int depth = 0; w && depth < 64; ++depth) {
    // The depth limit of 64 ends the walk if owners form a loop.
    if (w->exStyle & WS_EX_TOPMOST) return true;
    w = W(w->owner);
  }
  return false;
}

void EmitTree(HWND root, bool band, std::vector<HWND>* out) {
  // The owner goes in before the windows it owns; later entries are higher, so they end up above
  // it.
  out->push_back(root);
  for (HWND h : S().zBase) {
    Window* w = W(h);
    if (!w || w->owner != root || h == root) continue;
    if (TopmostBand(w) != band) continue;
    if (std::find(out->begin(), out->end(), h) != out->end()) continue;
    EmitTree(h, band, out);
  }
}

void RebuildZOrder() {
  auto& out = S().zOrder;
  out.clear();
  for (int pass = 0; pass < 2; ++pass) {
    // Ordinary windows go first and topmost ones second, which puts the whole topmost band above
    // the rest.
    bool band = pass == 1;
    for (HWND h : S().zBase) {
      Window* w = W(h);
      if (!w || TopmostBand(w) != band) continue;
      Window* o = W(w->owner);
      if (o && TopmostBand(o) == band) continue;  // placed above its owner
      if (std::find(out.begin(), out.end(), h) != out.end()) continue;
      EmitTree(h, band, &out);
    }
  }
  S().zDirty = false;
}

}  // namespace

}  // namespace layer::user

namespace layer {

Window* GetWindowObject(HWND wnd) { return user::W(wnd); }

void RegisterSystemClasses(const SystemClass* classes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    WNDCLASS wc{};
    wc.style = classes[i].style;
    wc.lpfnWndProc = classes[i].proc;
    wc.hInstance = 0;  // system classes belong to no module
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.lpszClassName = classes[i].name;
    RegisterClass(&wc);
  }
}

void UnregisterSystemClasses(const SystemClass* classes, size_t count) {
  for (size_t i = 0; i < count; ++i) UnregisterClass(classes[i].name, 0);
}

// The reference is to the cache, which the next rebuild rewrites; copy it before running code that
// may change the order.
const std::vector<HWND>& TopLevelZOrder() {
  if (user::S().zDirty) user::RebuildZOrder();
  return user::S().zOrder;
}

HWND TopLevelOf(HWND wnd) {
  Window* w = user::W(wnd);
  if (!w) return 0;
  while (w->parent) {
    Window* p = user::W(w->parent);
    if (!p) break;
    w = p;
  }
  return w->hwnd;
}

}  // namespace layer
