// Window classes, the creation and destruction of windows, and their
// properties and geometry.
#include <algorithm>
#include <cstring>

#include "platform/backend/backend.h"
#include "platform/internal/look.h"
#include "platform/internal/resources.h"
#include "platform/internal/window.h"
#include "platform/user/user_private.h"

namespace layer::user {
namespace {

// Folds ASCII letters alone; accented letters of the code page compare as they stand.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Compares whole names without regard to ASCII case. The lengths must match first, so a prefix
// does not pass.
bool SameName(const std::string& a, LPCSTR b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

// A class atom is this base plus the class's index in State::classes, so the third class
// registered has atom 0xC002. Slots must therefore keep their places.
constexpr ATOM kFirstClassAtom = 0xC000;

// Finds a class by atom or by name. An atom is turned back into an index; one below the base wraps
// to a huge size_t and fails the range check. A name match prefers the class of the same instance,
// then the first one registered with instance 0, then the first one of some other instance.
const WindowClass* FindClass(LPCSTR name, HINSTANCE inst) {
  auto& cs = S().classes;
  if (!name) return nullptr;
  if (IS_INTRESOURCE(name)) {
    size_t i = reinterpret_cast<uintptr_t>(name) - kFirstClassAtom;
    return i < cs.size() ? cs[i].get() : nullptr;
  }
  const WindowClass* any = nullptr;
  const WindowClass* global = nullptr;
  for (auto& c : cs) {
    // A null slot is a class that UnregisterClass has removed.
    if (!c || !SameName(c->name, name)) continue;
    if (c->instance == inst) return c.get();
    if (c->instance == 0 && !global) global = c.get();
    if (!any) any = c.get();
  }
  return global ? global : any;
}

// Derives the client rectangle from the window's size and its style's insets. It is relative to
// the window's own top-left, not to the screen, so a plain move leaves it valid. Where the insets
// exceed the size it collapses to nothing instead of turning inside out: width 10 with 6 on each
// side gives left 6 and right 4, and right is raised to 6.
void ComputeClient(Window* w) {
  NonClientInsets in = InsetsFor(w->style, w->exStyle);
  int16_t cx = static_cast<int16_t>(w->rect.right - w->rect.left);
  int16_t cy = static_cast<int16_t>(w->rect.bottom - w->rect.top);
  w->client = RECT{in.left, in.top, static_cast<int16_t>(cx - in.right),
                   static_cast<int16_t>(cy - in.bottom)};
  if (w->client.right < w->client.left) w->client.right = w->client.left;
  if (w->client.bottom < w->client.top) w->client.bottom = w->client.top;
}

// Screen position of a window's client origin.
POINT ClientOrigin(Window* w) {
  return POINT{static_cast<int16_t>(w->rect.left + w->client.left),
               static_cast<int16_t>(w->rect.top + w->client.top)};
}

// Moves a window and its descendants by the same distance. The rectangles of children are held in
// screen coordinates, so they would stay behind if only the parent's changed.
void OffsetTree(Window* w, int16_t dx, int16_t dy) {
  w->rect.left += dx;
  w->rect.right += dx;
  w->rect.top += dy;
  w->rect.bottom += dy;
  for (HWND c : w->children) {
    if (Window* cw = W(c)) OffsetTree(cw, dx, dy);
  }
}

// Takes the window out of its parent's children, the list of live windows and the z-order base.
// The handle itself stays valid until FinishTree frees it.
void Unlink(Window* w) {
  auto drop = [](std::vector<HWND>& v, HWND h) {
    v.erase(std::remove(v.begin(), v.end(), h), v.end());
  };
  if (Window* p = W(w->parent)) drop(p->children, w->hwnd);
  drop(S().windows, w->hwnd);
  auto& z = S().zBase;
  // Child windows are not in zBase, so their going leaves the cached z-order as it is.
  if (std::find(z.begin(), z.end(), w->hwnd) != z.end()) {
    drop(z, w->hwnd);
    MarkZOrderDirty();
  }
}

// First pass of destruction: WM_DESTROY goes to the parent before its children, while their
// handles can still be used. The window is looked up again after the message because its handler
// may have destroyed things.
void SendDestroyTree(HWND wnd) {
  if (!Alive(wnd)) return;
  Send(wnd, WM_DESTROY, 0, 0);
  Window* w = W(wnd);
  if (!w) return;
  // A copy, since handlers may change the list of children during the loop.
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) {
    // Marked before its WM_DESTROY, so a handler that calls DestroyWindow on this child gets TRUE
    // at once and does not start a second destruction.
    if (Window* cw = W(c)) cw->destroying = true;
    SendDestroyTree(c);
  }
}

// Second pass of destruction: children are finished before their parent, so WM_NCDESTROY travels
// from the bottom up. After its message each window loses its timers, queued messages, DCs and
// system menu, then its places in the shared state and lists, and its handle last.
void FinishTree(HWND wnd) {
  Window* w = W(wnd);
  if (!w) return;
  std::vector<HWND> kids = w->children;
  for (HWND c : kids) FinishTree(c);
  Send(wnd, WM_NCDESTROY, 0, 0);
  w = W(wnd);
  if (!w) return;
  RemoveTimersOf(wnd);
  PurgeMessagesOf(wnd);
  FreeDCsOf(wnd);
  if (w->sysMenu) FreeMenu(w->sysMenu);
  State& s = S();
  // Shared state must not keep the handle once it is freed.
  if (s.capture == wnd) s.capture = 0;
  if (s.focus == wnd) s.focus = 0;
  if (s.active == wnd) s.active = 0;
  if (s.lastClick.wnd == wnd) s.lastClick.wnd = 0;
  bool topLevel = !w->parent;
  Unlink(w);
  if (topLevel) {
    if (Backend* b = CurrentBackend()) b->WindowDestroyed(wnd);
  }
  // Comes last: the steps above still use the Window object or its handle.
  FreeHandle(wnd, Kind::Window);
}

// Takes the focus and activation out of a window that is going away.
void LeaveWindow(Window* w) {
  State& s = S();
  HWND wnd = w->hwnd;
  // Activation is dealt with before the focus. The focus and capture tests below read the shared
  // state afresh, so they see whatever the activation changed.
  if (!w->parent && (s.active == wnd || IsChildOf(wnd, s.active))) {
    ActivateOther(wnd);
  }
  if (s.focus == wnd || IsChildOf(wnd, s.focus)) {
    // A child with the focus hands it to its parent, as the original does.
    HWND to = w->parent && Alive(w->parent) && !W(w->parent)->destroying
                  ? w->parent
                  : 0;
    SetFocus(to);
  }
  if (s.capture == wnd || IsChildOf(wnd, s.capture)) s.capture = 0;
}

}  // namespace

// Sends WM_NCPAINT to a visible top-level window; for a child, a hidden window or a dead handle it
// does nothing.
void SendNonClientPaint(HWND wnd) {
  Window* w = W(wnd);
  if (!w || w->parent || !(w->style & WS_VISIBLE)) return;
  Send(wnd, WM_NCPAINT, 0, 0);
}

}  // namespace layer::user

using namespace layer;
using namespace layer::user;

// Adds a class and returns its atom, or 0 when the name is missing, empty or an integer id, or
// when the same instance already has that name. Different instances may share a name; FindClass
// sorts out which one is meant.
ATOM RegisterClass(const WNDCLASS* wc) {
  if (!wc || !wc->lpszClassName || IS_INTRESOURCE(wc->lpszClassName) ||
      !wc->lpszClassName[0]) {
    return 0;
  }
  for (auto& c : S().classes) {
    if (c && c->instance == wc->hInstance && SameName(c->name, wc->lpszClassName)) {
      return 0;
    }
  }
  auto c = std::make_unique<WindowClass>();
  c->name = wc->lpszClassName;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->instance = wc->hInstance;
  c->icon = wc->hIcon;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  c->cbWndExtra = wc->cbWndExtra < 0 ? 0 : wc->cbWndExtra;
  S().classes.push_back(std::move(c));
  return static_cast<ATOM>(kFirstClassAtom + S().classes.size() - 1);
}

// Removes a class by name and exact instance, without FindClass's fallback to other instances. It
// refuses while a live window uses the class, because windows hold a plain pointer to it.
BOOL UnregisterClass(LPCSTR name, HINSTANCE inst) {
  if (!name || IS_INTRESOURCE(name)) return FALSE;
  for (auto& c : S().classes) {
    if (!c || c->instance != inst || !SameName(c->name, name)) continue;
    for (HWND h : S().windows) {
      if (W(h) && W(h)->cls == c.get()) return FALSE;  // still in use
    }
    c.reset();  // the slot stays, so atoms of other classes keep their values
    return TRUE;
  }
  return FALSE;
}

// A top-level window's pixels stop at the larger of the screen and 4096 on
// each side: a damaged template or a runaway MoveWindow must not take
// gigabytes. Drawing beyond the pixels is clipped like drawing off screen.
static int16_t SurfaceSide(int16_t side, bool horizontal) {
  Backend* b = CurrentBackend();
  int16_t screen = b ? (horizontal ? b->ScreenWidth() : b->ScreenHeight()) : 0;
  // The cap never falls below 4096, with or without a backend. A side of 5000 becomes 4096 on a
  // screen 1920 wide, but stays 5000 on one 5120 wide.
  int16_t cap = std::max<int16_t>(screen, 4096);
  return std::min(side, cap);
}

// A top-level window's pixels, black: the backend's where it offers them
// (memory the display shows from), else the layer's own. They are the
// device's pixels, cx x cy logical ones at the display's scale.
static void AllocateTopLevelSurface(HWND wnd, Surface* s, int16_t cx, int16_t cy) {
  Backend* b = CurrentBackend();
  const int16_t k = b ? std::clamp<int16_t>(b->Scale(), 1, kMaxScale) : int16_t{1};
  const auto dw = static_cast<int16_t>(cx * k), dh = static_cast<int16_t>(cy * k);
  s->scale = k;
  if (b && b->AllocateSurface(wnd, s, dw, dh)) {
    // The backend was handed the whole Surface, so the scale is set again after its call.
    s->scale = k;
    s->ClearDamage();
    return;
  }
  s->Allocate(dw, dh, 0);
}

// Creates a window in a fixed order: the object and its geometry, its place in the lists, a
// surface if it is top-level, then WM_CREATE, and showing last. Returns 0 if the class is unknown,
// the parent is unfit, no handle is to be had, or the window does not outlive its own creation
// messages.
HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style,
                    int16_t x, int16_t y, int16_t cx, int16_t cy, HWND parent,
                    HMENU menuOrId, HINSTANCE inst, void* createParam) {
  const WindowClass* cls = FindClass(className, inst);
  if (!cls) return 0;
  bool child = (style & WS_CHILD) != 0;
  Window* pw = W(parent);
  // A child must have a live parent. A top-level window may pass 0, but a nonzero handle that
  // names no window fails on the next line.
  if (child && !pw) return 0;
  if (!child && parent && !pw) return 0;

  auto obj = std::make_unique<Window>();
  // The handle table takes over the object; this plain pointer serves to fill it in.
  Window* w = obj.get();
  HWND wnd = NewHandle(Kind::Window, std::move(obj));
  if (!wnd) return 0;
  w->hwnd = wnd;
  w->cls = cls;
  w->proc = cls->proc;
  // ShowWindow acts fully only on a change of state. With the bit already set it would skip
  // WM_SHOWWINDOW and the first painting.
  w->style = style & ~WS_VISIBLE;  // shown at the end of creation
  w->exStyle = exStyle;
  w->instance = inst;
  w->text = title ? title : "";
  w->extraBytes.assign(static_cast<size_t>(cls->cbWndExtra), 0);
  if (cx < 0) cx = 0;
  if (cy < 0) cy = 0;
  int16_t sx = x, sy = y;
  if (child) {
    // A child's position is given relative to its parent's client area and stored in screen
    // coordinates: x 10 in a parent whose client area starts at 104 is stored as 114.
    POINT o = ClientOrigin(pw);
    sx = static_cast<int16_t>(o.x + x);
    sy = static_cast<int16_t>(o.y + y);
    w->parent = parent;
    w->id = static_cast<WORD>(menuOrId);
  } else if (pw) {
    // The owner is a top-level window, even when the caller passes one of its children.
    w->owner = TopLevelOf(parent);
  }
  w->rect = RECT{sx, sy, static_cast<int16_t>(sx + cx), static_cast<int16_t>(sy + cy)};
  ComputeClient(w);

  State& s = S();
  s.windows.push_back(wnd);
  if (child) {
    pw->children.push_back(wnd);
  } else {
    w->surface = std::make_unique<Surface>();
    s.zBase.push_back(wnd);
    // The cap holds for the pixels only. The window's rectangle was set above and keeps the full
    // size asked for.
    cx = SurfaceSide(cx, true);
    cy = SurfaceSide(cy, false);
    MarkZOrderDirty();
    AllocateTopLevelSurface(wnd, w->surface.get(), cx, cy);
    w->icon = cls->icon;
    // A class without an icon falls back to the first icon group in the instance's resources.
    if (!w->icon && inst)
      if (LPCSTR first = FirstResourceName(inst, MAKEINTRESOURCE(RT_GROUP_ICON_ID)))
        w->icon = LoadIcon(inst, first);
    if (Backend* b = CurrentBackend()) b->WindowCreated(wnd);
  }

  // lParam is createParam itself, not a structure that wraps it. An answer of -1 calls the
  // creation off.
  if (Send(wnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(createParam)) == -1) {
    DestroyWindow(wnd);
    return 0;
  }
  // The WM_CREATE handler may have destroyed the window and still returned success.
  if (!Alive(wnd)) return 0;
  // Tests the caller's style, since the window's own copy had the bit removed.
  if (style & WS_VISIBLE) ShowWindow(wnd, SW_SHOW);
  return Alive(wnd) ? wnd : 0;
}

HWND CreateWindow(LPCSTR className, LPCSTR title, DWORD style, int16_t x,
                  int16_t y, int16_t cx, int16_t cy, HWND parent, HMENU menuOrId,
                  HINSTANCE inst, void* createParam) {
  return CreateWindowEx(0, className, title, style, x, y, cx, cy, parent,
                        menuOrId, inst, createParam);
}

// Destroys owned windows, moves activation and focus away, hides the window, then runs the two
// passes SendDestroyTree and FinishTree. Calls on the way can run handlers, so the window is
// looked up again after them, and finding it gone counts as success.
BOOL DestroyWindow(HWND wnd) {
  Window* w = W(wnd);
  if (!w) return FALSE;
  // A nested call from a handler ends here and leaves the work to the outer one. The flag also
  // ends the recursion if windows own each other in a ring.
  if (w->destroying) return TRUE;
  w->destroying = true;

  // Owned windows go first, as the original destroys them with their owner.
  std::vector<HWND> owned;
  // Gathered before the first is destroyed, since each destruction removes an entry from zBase.
  for (HWND h : S().zBase) {
    if (W(h) && W(h)->owner == wnd) owned.push_back(h);
  }
  for (HWND h : owned) DestroyWindow(h);

  w = W(wnd);
  if (!w) return TRUE;
  bool wasVisible = (w->style & WS_VISIBLE) != 0;
  LeaveWindow(w);
  w = W(wnd);
  if (!w) return TRUE;
  if (wasVisible) {
    w->style &= ~WS_VISIBLE;
    if (w->parent) {
      if (Window* p = W(w->parent)) {
        // The child's place in its parent's client coordinates. With the child's left at 130, the
        // parent's at 100 and a client inset of 4, r.left is 26. The parent then repaints what the
        // child covered.
        RECT r{static_cast<int16_t>(w->rect.left - p->rect.left - p->client.left),
               static_cast<int16_t>(w->rect.top - p->rect.top - p->client.top), 0, 0};
        r.right = static_cast<int16_t>(r.left + w->rect.right - w->rect.left);
        r.bottom = static_cast<int16_t>(r.top + w->rect.bottom - w->rect.top);
        InvalidateClient(w->parent, &r, true);
      }
    } else if (Backend* b = CurrentBackend()) {
      b->WindowShown(wnd, false);
    }
  }
  SendDestroyTree(wnd);
  FinishTree(wnd);
  return TRUE;
}

BOOL IsWindow(HWND wnd) { return Alive(wnd) ? TRUE : FALSE; }

// True only if the window and each of its ancestors have WS_VISIBLE. The walk follows parents, not
// owners, so a hidden owner does not count.
BOOL IsWindowVisible(HWND wnd) {
  Window* w = W(wnd);
  if (!w) return FALSE;
  for (; w; w = W(w->parent)) {
    if (!(w->style & WS_VISIBLE)) return FALSE;
  }
  return TRUE;
}

// Looks at the window's own bit; a disabled ancestor does not show here.
BOOL IsWindowEnabled(HWND wnd) {
  Window* w = W(wnd);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

// Returns whether the window was disabled before the call, not whether the call worked. WM_ENABLE
// is sent only when the state changes.
BOOL EnableWindow(HWND wnd, BOOL enable) {
  Window* w = W(wnd);
  if (!w) return FALSE;
  BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
  // Nothing to do: enabling an enabled window compares true with true, disabling a disabled one
  // false with false.
  if ((enable != 0) == !wasDisabled) return wasDisabled;
  if (enable) {
    w->style &= ~WS_DISABLED;
  } else {
    w->style |= WS_DISABLED;
    // A disabled window loses the focus and the capture.
    State& s = S();
    if (s.focus == wnd || IsChildOf(wnd, s.focus)) SetFocus(0);
    if (s.capture == wnd || IsChildOf(wnd, s.capture)) s.capture = 0;
  }
  Send(wnd, WM_ENABLE, enable ? 1 : 0, 0);
  return wasDisabled;
}

// Shows or hides a window and returns whether it was visible before. Only the window's own bit is
// compared, so a child under a hidden parent can count as visible here.
BOOL ShowWindow(HWND wnd, int16_t cmd) {
  Window* w = W(wnd);
  if (!w) return FALSE;
  BOOL wasVisible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
  bool show = cmd != SW_HIDE;
  // Children are not activated, nor is a window shown with SW_SHOWNA.
  bool activate = show && !w->parent && cmd != SW_SHOWNA;
  // No change of visibility: no WM_SHOWWINDOW and no painting, though showing a visible top-level
  // window may still activate it.
  if (show == static_cast<bool>(wasVisible)) {
    if (activate && S().active != wnd) ActivateWindow(wnd, WA_ACTIVE, false);
    return wasVisible;
  }
  // Sent before the style bit changes, so a handler that asks for the visibility still sees the
  // old state.
  Send(wnd, WM_SHOWWINDOW, show ? 1 : 0, 0);
  w = W(wnd);
  if (!w) return wasVisible;
  Backend* b = CurrentBackend();
  if (show) {
    w->style |= WS_VISIBLE;
    if (!w->parent) {
      if (b) b->WindowShown(wnd, true);
      RaiseWindow(wnd);
      if (activate) ActivateWindow(wnd, WA_ACTIVE, false);
      SendNonClientPaint(wnd);
      // Activation and WM_NCPAINT may have run handlers, hence the new lookup. The whole surface
      // is then marked as damaged, in logical units and not device pixels.
      if (Window* again = W(wnd); again && again->surface) {
        AddWindowDamage(wnd, RECT{0, 0, again->surface->LogicalWidth(), again->surface->LogicalHeight()});
      }
    }
    InvalidateClient(wnd, nullptr, true);
  } else {
    State& s = S();
    if (!w->parent) {
      // Activation passes on before the window is hidden, and it may run handlers that destroy the
      // window.
      if (s.active == wnd) ActivateOther(wnd);
      w = W(wnd);
      if (!w) return wasVisible;
      w->style &= ~WS_VISIBLE;
      if (b) b->WindowShown(wnd, false);
    } else {
      w->style &= ~WS_VISIBLE;
      Window* p = W(w->parent);
      if (p) {
        RECT r{static_cast<int16_t>(w->rect.left - p->rect.left - p->client.left),
               static_cast<int16_t>(w->rect.top - p->rect.top - p->client.top), 0, 0};
        r.right = static_cast<int16_t>(r.left + w->rect.right - w->rect.left);
        r.bottom = static_cast<int16_t>(r.top + w->rect.bottom - w->rect.top);
        InvalidateClient(w->parent, &r, true);
      }
    }
  }
  return wasVisible;
}

// Moves and resizes a window; a child's x and y are relative to its parent's client area.
// Geometry, surface and DCs are brought up to date before WM_MOVE and WM_SIZE go out, so handlers
// see the new state. Painting follows, and only for a visible window.
BOOL MoveWindow(HWND wnd, int16_t x, int16_t y, int16_t cx, int16_t cy,
                BOOL repaint) {
  Window* w = W(wnd);
  if (!w) return FALSE;
  if (cx < 0) cx = 0;
  if (cy < 0) cy = 0;
  int16_t sx = x, sy = y;
  Window* p = W(w->parent);
  if (p) {
    POINT o = ClientOrigin(p);
    sx = static_cast<int16_t>(o.x + x);
    sy = static_cast<int16_t>(o.y + y);
  }
  // Kept so that the parent can repaint the area the window left.
  RECT old = w->rect;
  bool moved = sx != old.left || sy != old.top;
  bool sized = cx != old.right - old.left || cy != old.bottom - old.top;
  // With neither place nor size changed, nothing is sent or repainted, even if repaint is set.
  if (!moved && !sized) return TRUE;
  // Shifts the whole tree first; right and bottom are then set from the new size. Children thus
  // follow the move but keep their own sizes.
  OffsetTree(w, static_cast<int16_t>(sx - old.left), static_cast<int16_t>(sy - old.top));
  w->rect.right = static_cast<int16_t>(sx + cx);
  w->rect.bottom = static_cast<int16_t>(sy + cy);
  ComputeClient(w);
  // A pure move keeps the surface and its pixels; a new size allocates it afresh.
  if (sized && w->surface)
    AllocateTopLevelSurface(wnd, w->surface.get(), SurfaceSide(cx, true), SurfaceSide(cy, false));
  RetargetDCsOf(wnd);
  if (!w->parent) {
    if (Backend* b = CurrentBackend()) b->WindowMoved(wnd);
  }
  if (moved) {
    // WM_MOVE carries the client area's origin, not the window's corner: in screen coordinates for
    // a top-level window, in the parent's client coordinates for a child. An origin of (130, 60)
    // under a parent's (104, 42) is sent as (26, 18).
    POINT o = ClientOrigin(w);
    if (p) {
      POINT po = ClientOrigin(p);
      o.x = static_cast<int16_t>(o.x - po.x);
      o.y = static_cast<int16_t>(o.y - po.y);
    }
    Send(wnd, WM_MOVE, 0, static_cast<LPARAM>(MAKELONG(static_cast<WORD>(o.x), static_cast<WORD>(o.y))));
  }
  if (!Alive(wnd)) return TRUE;
  if (sized) {
    RECT c;
    GetClientRect(wnd, &c);
    // The size sent is that of the client area, read again because the WM_MOVE handler may have
    // changed it.
    Send(wnd, WM_SIZE, 0, static_cast<LPARAM>(MAKELONG(static_cast<WORD>(c.right), static_cast<WORD>(c.bottom))));
  }
  w = W(wnd);
  if (!w || !IsWindowVisible(wnd)) return TRUE;
  if (sized || repaint) {
    if (!w->parent) {
      SendNonClientPaint(wnd);
      if ((w = W(wnd)) && w->surface) {
        AddWindowDamage(wnd, RECT{0, 0, w->surface->LogicalWidth(), w->surface->LogicalHeight()});
      }
    }
    InvalidateClient(wnd, nullptr, true);
  }
  if (p && (repaint || sized)) {
    POINT po = ClientOrigin(p);
    RECT r{static_cast<int16_t>(old.left - po.x), static_cast<int16_t>(old.top - po.y),
           static_cast<int16_t>(old.right - po.x), static_cast<int16_t>(old.bottom - po.y)};
    InvalidateClient(w->parent, &r, true);
  }
  return TRUE;
}

// Gives screen coordinates, or an empty rectangle at the origin for a dead handle.
void GetWindowRect(HWND wnd, RECT* r) {
  if (!r) return;
  Window* w = W(wnd);
  *r = w ? w->rect : RECT{0, 0, 0, 0};
}

// The result starts at (0, 0), so right and bottom are the client area's width and height.
void GetClientRect(HWND wnd, RECT* r) {
  if (!r) return;
  Window* w = W(wnd);
  *r = w ? RECT{0, 0, static_cast<int16_t>(w->client.right - w->client.left),
                static_cast<int16_t>(w->client.bottom - w->client.top)}
         : RECT{0, 0, 0, 0};
}

// Leaves the point untouched when the handle is dead.
void ClientToScreen(HWND wnd, POINT* p) {
  Window* w = W(wnd);
  if (!w || !p) return;
  POINT o = ClientOrigin(w);
  p->x = static_cast<int16_t>(p->x + o.x);
  p->y = static_cast<int16_t>(p->y + o.y);
}

void ScreenToClient(HWND wnd, POINT* p) {
  Window* w = W(wnd);
  if (!w || !p) return;
  POINT o = ClientOrigin(w);
  p->x = static_cast<int16_t>(p->x - o.x);
  p->y = static_cast<int16_t>(p->y - o.y);
}

// For a top-level window this is the owner, which may be 0.
HWND GetParent(HWND wnd) {
  Window* w = W(wnd);
  if (!w) return 0;
  return w->parent ? w->parent : w->owner;
}

// Finds a relative of the window. For top-level windows "next" means further down: with the
// z-order A, B, C from the bottom, the list becomes C, B, A, and the one after B is A. There is no
// wrapping; the ends give 0.
HWND GetWindow(HWND wnd, UINT cmd) {
  Window* w = W(wnd);
  if (!w) return 0;
  if (cmd == GW_OWNER) return w->owner;
  if (cmd == GW_CHILD) return w->children.empty() ? 0 : w->children.front();
  // Siblings: a parent's children in creation order, or the top-level
  // windows from the top of the z-order down.
  std::vector<HWND> sib;
  if (Window* p = W(w->parent)) {
    sib = p->children;
  } else {
    // TopLevelZOrder runs from the bottom up, hence the reversed copy.
    const auto& z = TopLevelZOrder();
    sib.assign(z.rbegin(), z.rend());
  }
  auto it = std::find(sib.begin(), sib.end(), wnd);
  switch (cmd) {
    case GW_HWNDFIRST:
      return sib.empty() ? 0 : sib.front();
    case GW_HWNDLAST:
      return sib.empty() ? 0 : sib.back();
    case GW_HWNDNEXT:
      return (it == sib.end() || it + 1 == sib.end()) ? 0 : *(it + 1);
    case GW_HWNDPREV:
      return (it == sib.end() || it == sib.begin()) ? 0 : *(it - 1);
    default:
      return 0;
  }
}

// Goes through WM_SETTEXT, so the window's own procedure decides what its text is. Null counts as
// an empty text, and the message's result is not passed on.
BOOL SetWindowText(HWND wnd, LPCSTR text) {
  if (!Alive(wnd)) return FALSE;
  Send(wnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
  return TRUE;
}

int16_t GetWindowText(HWND wnd, LPSTR buf, int16_t size) {
  if (!Alive(wnd) || !buf || size <= 0) return 0;
  return static_cast<int16_t>(
      Send(wnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buf)));
}

int16_t GetWindowTextLength(HWND wnd) {
  if (!Alive(wnd)) return 0;
  return static_cast<int16_t>(Send(wnd, WM_GETTEXTLENGTH, 0, 0));
}

namespace {

// Points out at a T inside the window's extra bytes, if it lies there entirely. With 4 extra bytes
// a LONG at index 0 fits, but at index 2 it would end at 6 and is refused. Negative indexes are
// refused too. The index need not be aligned for T, so callers copy with memcpy and do not
// dereference the pointer.
template <typename T>
bool ExtraAt(Window* w, int16_t index, T** out) {
  if (index < 0 || static_cast<size_t>(index) + sizeof(T) > w->extraBytes.size()) {
    return false;
  }
  *out = reinterpret_cast<T*>(w->extraBytes.data() + index);
  return true;
}

}  // namespace

// Reads a style or a LONG from the extra bytes. 0 stands for a dead window or a bad index as well
// as for a stored 0.
LONG GetWindowLong(HWND wnd, int16_t index) {
  Window* w = W(wnd);
  if (!w) return 0;
  if (index == GWL_STYLE) return static_cast<LONG>(w->style);
  if (index == GWL_EXSTYLE) return static_cast<LONG>(w->exStyle);
  LONG* p;
  if (ExtraAt(w, index, &p)) {
    LONG v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  return 0;
}

// Stores a value and returns the one it replaces. A new style is only recorded: no message is sent
// and nothing is repainted here.
LONG SetWindowLong(HWND wnd, int16_t index, LONG value) {
  Window* w = W(wnd);
  if (!w) return 0;
  LONG old = 0;
  if (index == GWL_STYLE) {
    old = static_cast<LONG>(w->style);
    w->style = static_cast<DWORD>(value);
  } else if (index == GWL_EXSTYLE) {
    old = static_cast<LONG>(w->exStyle);
    w->exStyle = static_cast<DWORD>(value);
    // The extended style includes WS_EX_TOPMOST, so the cached z-order may no longer hold.
    MarkZOrderDirty();
  } else {
    LONG* p;
    if (!ExtraAt(w, index, &p)) return 0;
    std::memcpy(&old, p, sizeof old);
    std::memcpy(p, &value, sizeof value);
  }
  return old;
}

WORD GetWindowWord(HWND wnd, int16_t index) {
  Window* w = W(wnd);
  if (!w) return 0;
  switch (index) {
    case GWW_HINSTANCE:
      return w->instance;
    case GWW_HWNDPARENT:
      // The same answer as GetParent.
      return w->parent ? w->parent : w->owner;
    case GWW_ID:
      return w->id;
    default: {
      WORD* p;
      if (!ExtraAt(w, index, &p)) return 0;
      WORD v;
      std::memcpy(&v, p, sizeof v);
      return v;
    }
  }
}

WORD SetWindowWord(HWND wnd, int16_t index, WORD value) {
  Window* w = W(wnd);
  if (!w) return 0;
  WORD old = 0;
  switch (index) {
    case GWW_HINSTANCE:
      old = w->instance;
      w->instance = value;
      break;
    case GWW_HWNDPARENT:
      if (w->parent) return 0;  // only the owner of a top-level window changes
      old = w->owner;
      // A handle that names no window clears the owner. Otherwise the owner becomes the top-level
      // window above it.
      w->owner = W(value) ? TopLevelOf(value) : 0;
      // Naming the window itself or one of its children resolves to the window, which must not own
      // itself.
      if (w->owner == wnd) w->owner = 0;
      MarkZOrderDirty();
      break;
    case GWW_ID:
      old = w->id;
      w->id = value;
      break;
    default: {
      WORD* p;
      if (!ExtraAt(w, index, &p)) return 0;
      std::memcpy(&old, p, sizeof old);
      std::memcpy(p, &value, sizeof value);
    }
  }
  return old;
}

// Kept apart from the extra bytes, so no index of the Long and Word calls reaches it. 0 also
// stands for a dead window.
intptr_t GetWindowPtrData(HWND wnd) {
  Window* w = W(wnd);
  return w ? w->ptrData : 0;
}

void SetWindowPtrData(HWND wnd, intptr_t value) {
  if (Window* w = W(wnd)) w->ptrData = value;
}
