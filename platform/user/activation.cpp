// Activation, keyboard focus and mouse capture.
#include <algorithm>

#include "platform/internal/window.h"
#include "platform/user/user_private.h"

namespace layer::user {
namespace {

bool Eligible(HWND h, HWND except) {
  Window* w = W(h);
  return w && h != except && !w->destroying && (w->style & WS_VISIBLE) &&
         !(w->style & WS_DISABLED);
}

// Activation moved to another top-level window: a focus left behind in the
// old one no longer takes keys.
void DropStrayFocus() {
  State& s = S();
  if (s.focus && (!Alive(s.focus) || TopLevelOf(s.focus) != s.active)) SetFocus(0);
}

}  // namespace

bool ActivateWindow(HWND wnd, WPARAM how, bool force) {
  State& s = S();
  if (wnd && !Alive(wnd)) return false;
  if (wnd) wnd = TopLevelOf(wnd);
  HWND old = s.active;
  if (wnd == old) return true;
  if (Window* o = W(old)) {
    // The old window may refuse to give up the activation (the saver and its
    // prompts do); a window that is hidden or dying cannot.
    LRESULT keep = Send(old, WM_NCACTIVATE, FALSE, 0);
    o = W(old);
    bool forced = force || !o || o->destroying;
    if (keep == 0 && !forced) return false;
    if (o && forced) o->active = false;
    if (o) Send(old, WM_ACTIVATE, WA_INACTIVE, static_cast<LPARAM>(MAKELONG(0, wnd)));
  }
  if (!Alive(wnd)) wnd = 0;
  s.active = wnd;
  if (!wnd) {
    if (Alive(old)) Send(old, WM_ACTIVATEAPP, 0, 0);
    DropStrayFocus();
    return true;
  }
  RaiseWindow(wnd);
  if (!Alive(old)) Send(wnd, WM_ACTIVATEAPP, 1, 0);
  if (s.active == wnd) Send(wnd, WM_NCACTIVATE, TRUE, 0);
  if (s.active == wnd) Send(wnd, WM_ACTIVATE, how, static_cast<LPARAM>(MAKELONG(0, old)));
  if (s.active == wnd) DropStrayFocus();
  return true;
}

void ActivateOther(HWND leaving) {
  Window* w = W(leaving);
  HWND next = 0;
  // The owner takes the activation back even while still disabled, so that a
  // modal loop that destroys its dialog before enabling the owner still
  // gives the keyboard back to it.
  if (w && w->owner) {
    Window* o = W(w->owner);
    if (o && !o->destroying && (o->style & WS_VISIBLE)) next = w->owner;
  }
  if (!next) {
    const auto& z = TopLevelZOrder();
    for (auto it = z.rbegin(); it != z.rend(); ++it) {
      if (Eligible(*it, leaving) && W(*it)->owner != leaving) {
        next = *it;
        break;
      }
    }
  }
  ActivateWindow(next, WA_ACTIVE, true);
}

void CycleWindows(HWND from, bool previous) {
  // Alt+Esc sends the active window to the bottom and activates the one now
  // on top; Alt+Shift+Esc brings up the bottom one.
  std::vector<HWND> z = TopLevelZOrder();  // bottom first
  std::vector<HWND> cand;
  for (auto it = z.rbegin(); it != z.rend(); ++it) {
    if (Eligible(*it, from)) cand.push_back(*it);
  }
  if (cand.empty()) return;
  HWND target = previous ? cand.back() : cand.front();
  if (!ActivateWindow(target, WA_ACTIVE, false)) return;
  if (!previous && Alive(from)) {
    auto& base = S().zBase;
    auto it = std::find(base.begin(), base.end(), from);
    if (it != base.end()) {
      base.erase(it);
      base.insert(base.begin(), from);
      MarkZOrderDirty();
    }
  }
}

}  // namespace layer::user

using namespace layer;
using namespace layer::user;

HWND SetActiveWindow(HWND wnd) {
  if (!Alive(wnd)) return 0;
  HWND old = S().active;
  if (!ActivateWindow(wnd, WA_ACTIVE, false)) return 0;
  return old;
}

HWND GetActiveWindow() { return S().active; }

HWND SetFocus(HWND wnd) {
  State& s = S();
  if (wnd && !Alive(wnd)) return 0;
  HWND old = s.focus;
  if (wnd == old) return old;
  if (wnd) {
    HWND top = TopLevelOf(wnd);
    if (top != s.active && !ActivateWindow(top, WA_ACTIVE, false)) return 0;
    if (!Alive(wnd)) return 0;
    if (s.focus == wnd) return old;  // the activation already gave it
    old = s.focus;
  }
  if (Alive(old)) Send(old, WM_KILLFOCUS, wnd, 0);
  if (wnd && !Alive(wnd)) return 0;
  s.focus = wnd;
  if (wnd) Send(wnd, WM_SETFOCUS, Alive(old) ? old : 0, 0);
  return old;
}

HWND GetFocus() { return S().focus; }

HWND SetCapture(HWND wnd) {
  HWND old = S().capture;
  S().capture = Alive(wnd) ? wnd : 0;
  return old;
}

void ReleaseCapture() { S().capture = 0; }

HWND GetCapture() { return S().capture; }
