// Window device contexts, invalid areas and the damage handed to the backend.
#include <algorithm>

#include "platform/backend/backend.h"
#include "platform/internal/gdi.h"
#include "platform/internal/window.h"
#include "platform/user/user_private.h"

namespace layer::user {
namespace {

// Tracks which client areas need painting, gives out the DCs to paint them with, and passes
// surface damage to the backend. InvalidateClient gathers one invalid rectangle per window in
// client coordinates; BeginPaint turns it into a clip on the top-level's surface and marks it as
// dealt with. DCs handed out by GetDC and BeginPaint are listed in S().dcs, so they can be
// retargeted when a window moves and freed with it. Separately, AddWindowDamage asks for an area
// to be shown, and FlushDamage presents what each surface has gathered.
RECT Offset(RECT r, int16_t dx, int16_t dy) {
  r.left = static_cast<int16_t>(r.left + dx);
  r.right = static_cast<int16_t>(r.right + dx);
  r.top = static_cast<int16_t>(r.top + dy);
  r.bottom = static_cast<int16_t>(r.bottom + dy);
  return r;
}

// Where a window's client-area DC draws: its top-level's surface, clipped to
// the client areas of the window and of every ancestor.
DCSetup ClientSetup(HWND wnd) {
  DCSetup setup;
  Window* w = W(wnd);
  Window* top = W(TopLevelOf(wnd));
  if (!w || !top) return setup;
  setup.surface = top->surface.get();
  setup.window = top->hwnd;
  RECT clip = ClientInSurface(w);
  // The origin is taken before the ancestors cut the clip down, so client point 0, 0 stays put
  // even when that corner is hidden.
  setup.originX = clip.left;
  setup.originY = clip.top;
  for (Window* p = W(w->parent); p; p = W(p->parent)) {
    IntersectRect(clip, ClientInSurface(p), &clip);
  }
  if (setup.surface) {
    IntersectRect(clip, RECT{0, 0, setup.surface->LogicalWidth(), setup.surface->LogicalHeight()},
                  &clip);
  }
  setup.clip = clip;
  return setup;
}

DCSetup ScreenSetup() {
  DCSetup setup;
  Backend* b = CurrentBackend();
  // No surface is set, and without a backend the clip is empty.
  setup.clip = RECT{0, 0, b ? b->ScreenWidth() : int16_t{0}, b ? b->ScreenHeight() : int16_t{0}};
  return setup;
}

HDC NewDC(HWND wnd, const DCSetup& setup, bool paint) {
  HDC dc = NewWindowDC(setup);
  if (dc) S().dcs.push_back(LiveDC{dc, wnd, paint});
  return dc;
}

// A DC that is not in the list is left alone, so releasing one twice frees it once.
bool ReleaseTracked(HDC dc) {
  auto& v = S().dcs;
  auto it = std::find_if(v.begin(), v.end(), [dc](const LiveDC& d) { return d.dc == dc; });
  if (it == v.end()) return false;
  v.erase(it);
  FreeWindowDC(dc);
  return true;
}

}  // namespace

// Window rectangles share one coordinate space, so the difference of the two corners places the
// window on the surface: with the top-level at 100, the window at 130 and client.left 1, the
// result starts at 31. The top-level must still exist.
RECT ClientInSurface(Window* w) {
  Window* top = W(TopLevelOf(w->hwnd));
  int16_t dx = static_cast<int16_t>(w->rect.left - top->rect.left);
  int16_t dy = static_cast<int16_t>(w->rect.top - top->rect.top);
  return Offset(w->client, dx, dy);
}

void InvalidateClient(HWND wnd, const RECT* r, bool erase) {
  Window* w = W(wnd);
  if (!w) return;
  RECT full{0, 0, static_cast<int16_t>(w->client.right - w->client.left),
            static_cast<int16_t>(w->client.bottom - w->client.top)};
  RECT area;
  if (!IntersectRect(r ? *r : full, full, &area)) return;
  // One bounding rectangle is kept: 0,0,10,10 joined with 50,50,60,60 gives 0,0,60,60, including
  // the space between.
  w->invalid = w->hasInvalid ? UnionRect(w->invalid, area) : area;
  w->hasInvalid = true;
  S().maybeInvalid = true;
  // A request to erase sticks; a later call without it does not take it back.
  if (erase) w->eraseNeeded = true;
  // Children under the area need painting too.
  int16_t ox = static_cast<int16_t>(w->rect.left + w->client.left);
  int16_t oy = static_cast<int16_t>(w->rect.top + w->client.top);
  RECT screen = Offset(area, ox, oy);
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) {
    Window* cw = W(c);
    RECT hit;
    if (!cw || !IntersectRect(screen, cw->rect, &hit)) continue;
    // Back to the child's client coordinates: an area starting at 114 on the screen, in a child at
    // 110 with client.left 1, starts at 3. The recursive call then cuts it to the child's client
    // area.
    RECT local = Offset(hit, static_cast<int16_t>(-(cw->rect.left + cw->client.left)),
                        static_cast<int16_t>(-(cw->rect.top + cw->client.top)));
    InvalidateClient(c, &local, erase);
  }
}

void RetargetDCsOf(HWND wnd) {
  // A move changes where the window and everything inside it draws.
  // A paint DC lives only inside one WM_PAINT and keeps its clip.
  for (const LiveDC& d : S().dcs) {
    if (d.paint || !d.wnd) continue;
    if (d.wnd == wnd || IsChildOf(wnd, d.wnd)) RetargetWindowDC(d.dc, ClientSetup(d.wnd));
  }
}

void FreeDCsOf(HWND wnd) {
  auto& v = S().dcs;
  for (size_t i = 0; i < v.size();) {
    if (v[i].wnd == wnd) {
      HDC dc = v[i].dc;
      // The erase moves the next entry to index i, so i advances only when nothing was removed.
      v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
      FreeWindowDC(dc);
    } else {
      ++i;
    }
  }
}

}  // namespace layer::user

namespace layer {

void AddWindowDamage(HWND topLevel, const RECT& windowRect) {
  Window* w = user::W(TopLevelOf(topLevel));
  if (!w || !w->surface) return;
  // Asks for the area to be shown; its pixels stay as they are.
  const int32_t k = w->surface->scale;
  // Logical units are scaled up to surface pixels and held within 16 bits: 12000 at a scale of 3
  // would be 36000 and becomes 32767.
  auto dev = [k](int16_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v * k, -32768, 32767)); };
  w->surface->AskToShow(RECT{dev(windowRect.left), dev(windowRect.top), dev(windowRect.right),
                             dev(windowRect.bottom)});
}

void FlushDamage() {
  Backend* b = CurrentBackend();
  for (HWND h : TopLevelZOrder()) {
    Window* w = user::W(h);
    if (!w || !w->surface || !w->surface->damaged) continue;
    RECT rects[Surface::kMaxDamageRects];
    const int n = w->surface->damageRectCount;
    std::copy(w->surface->damageRects, w->surface->damageRects + n, rects);
    // Cleared before presenting, so damage added during that call is not lost. A hidden window's
    // damage is dropped without being shown.
    w->surface->ClearDamage();
    if (b && (w->style & WS_VISIBLE)) b->PresentRects(h, rects, n);
  }
}

}  // namespace layer

using namespace layer;
using namespace layer::user;

HDC GetDC(HWND wnd) {
  if (!wnd) return NewDC(0, ScreenSetup(), false);
  if (!Alive(wnd)) return 0;
  return NewDC(wnd, ClientSetup(wnd), false);
}

// The DC alone decides; the window passed in is not looked at.
int16_t ReleaseDC(HWND wnd, HDC dc) { return ReleaseTracked(dc) ? 1 : 0; }

HDC BeginPaint(HWND wnd, PAINTSTRUCT* ps) {
  Window* w = W(wnd);
  if (!w || !ps) return 0;
  DCSetup setup = ClientSetup(wnd);
  // With nothing invalid the area is empty, and so is the clip.
  RECT area = w->hasInvalid ? w->invalid : RECT{0, 0, 0, 0};
  RECT clip;
  IntersectRect(setup.clip, Offset(area, setup.originX, setup.originY), &clip);
  setup.clip = clip;
  bool erase = w->hasInvalid && w->eraseNeeded;
  // The state is cleared before WM_ERASEBKGND is sent, so an area the handler invalidates stays
  // pending for another WM_PAINT.
  w->hasInvalid = false;
  w->eraseNeeded = false;
  w->invalid = RECT{0, 0, 0, 0};
  HDC dc = NewDC(wnd, setup, true);
  ps->hdc = dc;
  ps->rcPaint = area;
  ps->fErase = FALSE;
  if (erase && dc) {
    // fErase tells the painter that the background is still to be drawn.
    ps->fErase = Send(wnd, WM_ERASEBKGND, dc, 0) == 0 ? TRUE : FALSE;
  }
  return dc;
}

// Only the DC is given back here; BeginPaint has already validated the area.
void EndPaint(HWND wnd, const PAINTSTRUCT* ps) {
  if (ps && ps->hdc) ReleaseTracked(ps->hdc);
}

void InvalidateRect(HWND wnd, const RECT* r, BOOL erase) {
  if (!wnd) {
    // Without a window, r is ignored and the top-level windows are invalidated whole, along with
    // their children.
    std::vector<HWND> z = TopLevelZOrder();
    for (HWND h : z) InvalidateClient(h, nullptr, erase != 0);
    return;
  }
  InvalidateClient(wnd, r, erase != 0);
}

void ValidateRect(HWND wnd, const RECT* r) {
  Window* w = W(wnd);
  if (!w || !w->hasInvalid) return;
  if (r) {
    // Only an area that covers the whole invalid rectangle validates it.
    const RECT& v = w->invalid;
    // What is left of a partly covered rectangle may not be a rectangle, so the whole of it stays
    // invalid.
    if (!(r->left <= v.left && r->top <= v.top && r->right >= v.right &&
          r->bottom >= v.bottom)) {
      return;
    }
  }
  w->hasInvalid = false;
  w->eraseNeeded = false;
  w->invalid = RECT{0, 0, 0, 0};
}

BOOL UpdateWindow(HWND wnd) {
  Window* w = W(wnd);
  if (!w) return FALSE;
  // WM_PAINT goes straight to the window procedure, past the queue, and a parent paints before its
  // children.
  if (w->hasInvalid && IsWindowVisible(wnd)) Send(wnd, WM_PAINT, 0, 0);
  // The procedure may have destroyed the window, so the pointer has to be looked up again.
  w = W(wnd);
  if (!w) return TRUE;
  // Copied because painting one child may change the list.
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) UpdateWindow(c);
  return TRUE;
}
