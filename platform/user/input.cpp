// Input from the backend turned into messages: the pointer, the mouse
// buttons and the keyboard, and the calls that read their state.
#include <cstdlib>
#include <cstring>

#include <vector>

#include "platform/backend/backend.h"
#include "platform/internal/window.h"
#include "platform/user/user_private.h"

namespace layer::user {
namespace {

bool Down(uint16_t vk) { return (S().keys[vk & 0xFF] & 0x80) != 0; }

void SetKey(uint16_t vk, bool down) {
  uint8_t& k = S().keys[vk & 0xFF];
  if (down) {
    if (!(k & 0x80)) k ^= 0x01;  // toggle state flips on each press
    k |= 0x80;
  } else {
    k &= static_cast<uint8_t>(~0x80);
  }
}

bool Contains(const RECT& r, int16_t x, int16_t y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

HWND DeepestChild(HWND wnd, int16_t x, int16_t y) {
  Window* w = W(wnd);
  // The last created child lies on top.
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
    Window* c = W(*it);
    if (!c || !(c->style & WS_VISIBLE) || (c->style & WS_DISABLED)) continue;
    if (Contains(c->rect, x, y)) return DeepestChild(*it, x, y);
  }
  return wnd;
}

WPARAM MouseKeyState() {
  WPARAM mk = 0;
  if (Down(kVkLButton)) mk |= MK_LBUTTON;
  if (Down(kVkRButton)) mk |= MK_RBUTTON;
  if (Down(kVkMButton)) mk |= MK_MBUTTON;
  if (Down(VK_SHIFT)) mk |= MK_SHIFT;
  if (Down(VK_CONTROL)) mk |= MK_CONTROL;
  return mk;
}

LPARAM ClientPoint(HWND wnd) {
  POINT p{S().ptX, S().ptY};
  ScreenToClient(wnd, &p);
  return static_cast<LPARAM>(MAKELONG(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
}

// The pointer stays on the monitors, all of them: travel over one beside
// the screen is travel, as the original's pointer crossed every monitor.
void MovePointer(int16_t x, int16_t y) {
  Backend* b = CurrentBackend();
  const RECT r = b ? b->PointerBounds() : RECT{0, 0, 1, 1};
  if (x >= r.right) x = static_cast<int16_t>(r.right - 1);
  if (y >= r.bottom) y = static_cast<int16_t>(r.bottom - 1);
  if (x < r.left) x = r.left;
  if (y < r.top) y = r.top;
  S().ptX = x;
  S().ptY = y;
}

// The window under the pointer; where the layer has none, the one whose
// cover the display shows there. 0 also under a disabled top-level window.
HWND PointerTarget(const InputEvent& ev) {
  bool disabledTop = false;
  HWND target = HitTest(S().ptX, S().ptY, &disabledTop);
  if (!target && !disabledTop && Alive(ev.hwnd)) target = ev.hwnd;
  return target;
}

UINT ButtonMessage(uint8_t button, bool down, bool dbl) {
  static constexpr UINT kDown[3] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
  static constexpr UINT kUp[3] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
  static constexpr UINT kDbl[3] = {WM_LBUTTONDBLCLK, WM_RBUTTONDBLCLK, WM_MBUTTONDBLCLK};
  uint8_t i = button < 3 ? button : 0;
  return down ? (dbl ? kDbl[i] : kDown[i]) : kUp[i];
}

uint16_t ButtonKey(uint8_t button) {
  return button == 1 ? kVkRButton : button == 2 ? kVkMButton : kVkLButton;
}

// A second press of the same button, soon and close by, on a window whose
// class asks for double clicks.
bool IsDoubleClick(HWND target, uint8_t button) {
  State& s = S();
  LastClick& last = s.lastClick;
  Window* w = W(target);
  uint32_t now = Now();
  bool dbl = w && w->cls && (w->cls->style & CS_DBLCLKS) && last.wnd == target &&
             last.button == button && now - last.time <= kDoubleClickMs &&
             std::abs(last.x - s.ptX) <= kDoubleClickSlop &&
             std::abs(last.y - s.ptY) <= kDoubleClickSlop;
  if (dbl) {
    last.wnd = 0;
  } else {
    last = LastClick{target, button, now, s.ptX, s.ptY};
  }
  return dbl;
}

bool ConvertMouse(const InputEvent& ev, MSG* out) {
  State& s = S();
  MovePointer(ev.x, ev.y);
  if (CaptionDragging()) {
    CaptionDragInput(ev);
    return false;
  }
  bool down = ev.type == InputEvent::Type::ButtonDown;
  bool up = ev.type == InputEvent::Type::ButtonUp;
  if (down || up) SetKey(ButtonKey(ev.button), down);

  HWND target = Alive(s.capture) ? s.capture : 0;
  bool captured = target != 0;
  if (!captured) target = PointerTarget(ev);
  if (!target || !EnabledForInput(target)) return false;

  UINT msg = down || up ? ButtonMessage(ev.button, down, false) : WM_MOUSEMOVE;
  if (down && !captured) {
    HWND top = TopLevelOf(target);
    if (top != s.active) ActivateWindow(top, WA_CLICKACTIVE, false);
    if (!Alive(target)) return false;
    if (target == top && CaptionPress(top, ev.button)) return false;
  }
  if (!captured) {
    Send(target, WM_SETCURSOR, target, static_cast<LPARAM>(MAKELONG(kHitClient, msg)));
    if (!Alive(target)) return false;
  }
  if (down) msg = ButtonMessage(ev.button, true, IsDoubleClick(target, ev.button));
  *out = MSG{};
  out->hwnd = target;
  out->message = msg;
  out->wParam = MouseKeyState();
  out->lParam = ClientPoint(target);
  out->time = Now();
  out->pt = POINT{s.ptX, s.ptY};
  return true;
}

// The wheel goes to the window under the pointer (or the one holding the
// capture), which need not be active or have the focus; it activates
// nothing.
bool ConvertWheel(const InputEvent& ev, MSG* out) {
  State& s = S();
  MovePointer(ev.x, ev.y);
  HWND target = Alive(s.capture) ? s.capture : 0;
  if (!target) target = PointerTarget(ev);
  if (!target || !EnabledForInput(target)) return false;
  *out = MSG{};
  out->hwnd = target;
  out->message = WM_MOUSEWHEEL;
  out->wParam = static_cast<WPARAM>(ev.delta);
  out->lParam = static_cast<LPARAM>(MAKELONG(static_cast<WORD>(s.ptX), static_cast<WORD>(s.ptY)));
  out->time = Now();
  out->pt = POINT{s.ptX, s.ptY};
  return true;
}

bool ConvertKey(const InputEvent& ev, MSG* out) {
  State& s = S();
  bool down = ev.type == InputEvent::Type::KeyDown;
  bool altBefore = Down(VK_MENU);
  SetKey(ev.vk, down);
  // A release while Alt is held, Alt's own included, is a system key.
  bool alt = down ? Down(VK_MENU) : altBefore;
  if (down && ev.vk == VK_ESCAPE && Down(VK_CONTROL) && !alt) {
    // Ctrl+Esc opens the task list instead of typing a key.
    if (Alive(s.active)) PostMessage(s.active, WM_SYSCOMMAND, SC_TASKLIST, 0);
    return false;
  }
  HWND target = Alive(s.focus) ? s.focus : 0;
  bool sys = alt;
  if (!target) {
    // With no focus the active window gets the keys as system keys.
    target = Alive(s.active) ? s.active : 0;
    sys = true;
  }
  if (!target || !EnabledForInput(target)) return false;
  LPARAM lp = 1;
  if (alt) lp |= KF_ALTDOWN_LPARAM;
  if (!down) lp |= static_cast<LPARAM>(0xC0000000u);
  *out = MSG{};
  out->hwnd = target;
  out->message = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  out->wParam = ev.vk;
  out->lParam = lp;
  out->time = Now();
  out->pt = POINT{s.ptX, s.ptY};
  out->chTranslated = down ? ev.ch : 0;
  return true;
}

}  // namespace

HWND HitTest(int16_t x, int16_t y, bool* disabledTop) {
  *disabledTop = false;
  const auto& z = TopLevelZOrder();
  for (auto it = z.rbegin(); it != z.rend(); ++it) {
    Window* w = W(*it);
    if (!w || !(w->style & WS_VISIBLE) || !Contains(w->rect, x, y)) continue;
    if (w->style & WS_DISABLED) {
      *disabledTop = true;
      return 0;
    }
    return DeepestChild(*it, x, y);
  }
  return 0;
}

// The display's window manager asked to close a window: the platform's
// own close command, which the window may refuse. Handed out as input, in
// its place among the events that came with it; a posted copy would sit
// unseen behind the queue's posted-first look while the loop went to sleep.
bool ConvertClose(const InputEvent& ev, MSG* out) {
  if (!IsWindow(ev.hwnd)) return false;
  const State& s = S();
  *out = MSG{};
  out->hwnd = ev.hwnd;
  out->message = WM_SYSCOMMAND;
  out->wParam = SC_CLOSE;
  out->time = Now();
  out->pt = POINT{s.ptX, s.ptY};
  return true;
}

// The screen changed size (a hack window resized by its owner): windows that
// covered the whole screen follow it, as the full-screen saver window must.
bool ConvertScreenResize(const InputEvent& ev) {
  std::vector<HWND> full;
  for (HWND h : TopLevelZOrder()) {
    Window* w = GetWindowObject(h);
    if (w && (w->style & WS_POPUP) && (w->exStyle & WS_EX_TOPMOST) &&
        w->rect.left == 0 && w->rect.top == 0)
      full.push_back(h);
  }
  for (HWND h : full) MoveWindow(h, 0, 0, ev.x, ev.y, TRUE);
  return false;
}

// The display's window manager put a window elsewhere: the window is where
// the user sees it, and hears of its move as from any other.
bool ConvertPlaced(const InputEvent& ev) {
  Window* w = W(ev.hwnd);
  if (!w || w->parent || (w->rect.left == ev.x && w->rect.top == ev.y)) return false;
  MoveWindow(ev.hwnd, ev.x, ev.y, static_cast<int16_t>(w->rect.right - w->rect.left),
             static_cast<int16_t>(w->rect.bottom - w->rect.top), FALSE);
  return false;
}

// The display ended a pop-up's hold on the pointer: the pop-up cancels
// what it was doing, as a drop-down list closes on a click elsewhere.
bool ConvertDismissed(const InputEvent& ev, MSG* out) {
  if (!IsWindow(ev.hwnd)) return false;
  const State& s = S();
  *out = MSG{};
  out->hwnd = ev.hwnd;
  out->message = WM_CANCELMODE;
  out->time = Now();
  out->pt = POINT{s.ptX, s.ptY};
  return true;
}

// The verdict goes to the window that asked, once: a second one for the
// same try is not believed.
bool ConvertAccountVerdict(const InputEvent& ev, MSG* out) {
  State& s = S();
  const HWND asker = s.accountAsker;
  s.accountAsker = 0;
  if (!IsWindow(asker)) return false;
  *out = MSG{};
  out->hwnd = asker;
  out->message = WM_ACCOUNTVERDICT;
  out->wParam = ev.x == 1 ? 1 : 0;
  out->time = Now();
  out->pt = POINT{s.ptX, s.ptY};
  return true;
}

bool ConvertInput(const InputEvent& ev, MSG* out) {
  switch (ev.type) {
    case InputEvent::Type::KeyDown:
    case InputEvent::Type::KeyUp:
      return ConvertKey(ev, out);
    case InputEvent::Type::Close:
      return ConvertClose(ev, out);
    case InputEvent::Type::ScreenResized:
      return ConvertScreenResize(ev);
    case InputEvent::Type::Placed:
      return ConvertPlaced(ev);
    case InputEvent::Type::Dismissed:
      return ConvertDismissed(ev, out);
    case InputEvent::Type::AccountVerdict:
      return ConvertAccountVerdict(ev, out);
    case InputEvent::Type::MouseMove:
    case InputEvent::Type::ButtonDown:
    case InputEvent::Type::ButtonUp:
      return ConvertMouse(ev, out);
    case InputEvent::Type::Wheel:
      return ConvertWheel(ev, out);
  }
  return false;
}

}  // namespace layer::user

using namespace layer;
using namespace layer::user;

BOOL AskAccountCheck(HWND wnd, LPCSTR text) {
  State& s = S();
  s.accountAsker = 0;
  Backend* b = CurrentBackend();
  if (!IsWindow(wnd) || !text || !b) return 0;
  s.accountAsker = wnd;
  if (b->SendAccountTry(text, std::strlen(text))) return 1;
  s.accountAsker = 0;
  return 0;
}

HWND WindowFromPoint(POINT p) {
  bool disabled = false;
  return HitTest(p.x, p.y, &disabled);
}

int16_t GetKeyState(int16_t vk) {
  uint8_t k = S().keys[static_cast<uint16_t>(vk) & 0xFF];
  int16_t r = 0;
  if (k & 0x80) r = static_cast<int16_t>(0x8000 | r);
  if (k & 0x01) r = static_cast<int16_t>(r | 0x0001);
  return r;
}

HCURSOR SetCursor(HCURSOR cursor) {
  State& s = S();
  HCURSOR old = s.cursor;
  s.cursor = cursor;
  bool shown = cursor != 0;
  if (shown != s.pointerShown) {
    s.pointerShown = shown;
    if (Backend* b = CurrentBackend()) b->SetPointerVisible(shown);
  }
  return old;
}

void GetCursorPos(POINT* p) {
  if (p) *p = POINT{S().ptX, S().ptY};
}

void SetCursorPos(int16_t x, int16_t y) {
  if (Backend* b = CurrentBackend(); b && !b->MovesPointer()) return;
  State& s = S();
  int16_t oldX = s.ptX, oldY = s.ptY;
  MovePointer(x, y);
  if (s.ptX == oldX && s.ptY == oldY) return;
  if (Backend* b = CurrentBackend()) b->WarpPointer(s.ptX, s.ptY);
  // The move reaches the windows as input, as a moved mouse would.
  InputEvent ev;
  ev.type = InputEvent::Type::MouseMove;
  ev.x = s.ptX;
  ev.y = s.ptY;
  s.pendingInput.push_back(ev);
}

HCURSOR LoadCursor(HINSTANCE inst, LPCSTR name) {
  State& s = S();
  if (!LookupHandle(s.arrow, Kind::Cursor)) {
    s.arrow = NewHandle(Kind::Cursor, std::make_unique<Cursor>());
  }
  return s.arrow;
}
