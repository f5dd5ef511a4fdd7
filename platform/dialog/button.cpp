// The "Button" class: push buttons, check boxes, radio buttons, group boxes.
#include "platform/dialog/dlg_private.h"
#include "platform/internal/draw.h"
#include "platform/internal/look.h"
#include "platform/internal/window.h"

namespace layer::dlg {
namespace {

// Per-control state that the message handlers below share. A press begins in OnLButtonDown or
// OnKey, shows through SetPressed, and turns into a click in ClickButton, which changes check and
// tells the parent. Losing the focus drops a press that is still under way.
struct ButtonState {
  HFONT font = 0;
  // 0 is clear and 1 is checked; BS_AUTO3STATE also uses 2. Painting treats every nonzero value as
  // checked.
  UINT check = 0;
  bool pressed = false;  // drawn pushed in
  // Stays set while the mouse is dragged off the button, when pressed is already false, so moving
  // back on pushes it in again.
  bool tracking = false;  // the mouse went down on it
  bool spaceDown = false;
  bool focused = false;
};

ButtonState* Get(HWND wnd) { return ControlState<ButtonState>(wnd); }

// A handle without a window object gives 0, which is also the value of BS_PUSHBUTTON.
DWORD TypeOf(HWND wnd) {
  Window* w = GetWindowObject(wnd);
  return w ? (w->style & BS_TYPEMASK) : 0;
}

bool IsPush(DWORD type) { return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON; }
bool IsCheck(DWORD type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE ||
         type == BS_AUTO3STATE;
}
bool IsRadio(DWORD type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }

void Redraw(HWND wnd) { InvalidateRect(wnd, nullptr, TRUE); }

void DrawRadio(HDC dc, const RECT& r, const char* text, HFONT font, bool checked,
               bool focused, bool enabled) {
  // A 12-pixel circle, left, centred vertically, then the label.
  static const int8_t kSpan[12][2] = {{4, 8}, {2, 10}, {1, 11}, {1, 11},
                                      {0, 12}, {0, 12}, {0, 12}, {0, 12},
                                      {1, 11}, {1, 11}, {2, 10}, {4, 8}};
  // In a control 20 pixels high with r.top at 0, the circle starts at row (20 - 12) / 2 = 4 and
  // the dot fills rows 8 to 11.
  int16_t top = static_cast<int16_t>(r.top + (r.bottom - r.top - 12) / 2);
  for (int y = 0; y < 12; ++y) {
    int16_t x0 = static_cast<int16_t>(r.left + kSpan[y][0]);
    int16_t x1 = static_cast<int16_t>(r.left + kSpan[y][1]);
    HLine(dc, x0, x1, static_cast<int16_t>(top + y), kColorWindowText);
    // Each middle row is drawn dark and then refilled one pixel in from both ends, which leaves
    // the outline. The first and last rows stay dark as the circle's top and bottom edges.
    if (y > 0 && y < 11)
      HLine(dc, static_cast<int16_t>(x0 + 1), static_cast<int16_t>(x1 - 1),
            static_cast<int16_t>(top + y), kColorWindow);
  }
  if (checked) {
    RECT dot{static_cast<int16_t>(r.left + 4), static_cast<int16_t>(top + 4),
             static_cast<int16_t>(r.left + 8), static_cast<int16_t>(top + 8)};
    FillSolid(dc, dot, kColorWindowText);
  }
  // The 12 pixels of the circle plus a gap of 4.
  RECT label{static_cast<int16_t>(r.left + 16), r.top, r.right, r.bottom};
  int16_t h = FontHeight(dc, font);
  label.top = static_cast<int16_t>(r.top + (r.bottom - r.top - h) / 2);
  int16_t used = DrawLabel(dc, label, text, font,
                           enabled ? kColorWindowText : kColorGrayText, false);
  if (focused) {
    // The focus frame is measured on the text without its mnemonic marks, since those take no
    // width on screen.
    std::string plain = StripMnemonic(text, nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    DWORD size = GetTextExtent(dc, plain.c_str(), static_cast<int16_t>(plain.size()));
    SelectObject(dc, old);
    RECT f{static_cast<int16_t>(label.left - 1), static_cast<int16_t>(label.top - 1),
           static_cast<int16_t>(label.left + LOWORD(size) + 1),
           static_cast<int16_t>(label.top + used + 1)};
    DrawFocusRect(dc, f);
  }
}

void Paint(HWND wnd, ButtonState* s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(wnd, &ps);
  RECT r;
  GetClientRect(wnd, &r);
  // Points into the window's own text, so it holds only while that text is unchanged. It is
  // fetched after BeginPaint, which may send messages of its own.
  const char* text = WindowTextRef(wnd).c_str();
  HFONT font = FontOrSystem(s->font);
  bool enabled = IsWindowEnabled(wnd) != 0;
  DWORD type = TypeOf(wnd);
  if (type == BS_GROUPBOX) {
    DrawGroupBox(dc, r, text, font, enabled);
  } else {
    FillSolid(dc, r, kColorButtonFace);
    if (IsPush(type))
      DrawPushButton(dc, r, text, font, s->pressed, type == BS_DEFPUSHBUTTON,
                     s->focused, enabled);
    else if (IsCheck(type))
      DrawCheckBox(dc, r, text, font, s->check != 0, s->focused, enabled);
    else if (IsRadio(type))
      DrawRadio(dc, r, text, font, s->check != 0, s->focused, enabled);
  }
  EndPaint(wnd, &ps);
}

void SetPressed(HWND wnd, ButtonState* s, bool pressed) {
  // Key repeat and mouse moves ask for the same state again and again; returning here avoids a
  // repaint each time.
  if (s->pressed == pressed) return;
  s->pressed = pressed;
  Redraw(wnd);
}

bool Inside(HWND wnd, LPARAM lParam) {
  RECT r;
  GetClientRect(wnd, &r);
  // Under capture the mouse can be left of or above the control. The cast keeps the sign, so
  // 0xFFFF becomes -1 and counts as outside.
  int16_t x = static_cast<int16_t>(LOWORD(static_cast<DWORD>(lParam)));
  int16_t y = static_cast<int16_t>(HIWORD(static_cast<DWORD>(lParam)));
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The dialog code relies on these answers: only controls that report one of the two push button
// codes are restyled when the default id changes.
UINT DialogCode(HWND wnd) {
  DWORD type = TypeOf(wnd);
  if (type == BS_GROUPBOX) return DLGC_STATIC;
  if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
  if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
  if (IsRadio(type)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
  return DLGC_BUTTON;
}

LRESULT OnLButtonDown(HWND wnd, ButtonState* s) {
  if (TypeOf(wnd) == BS_GROUPBOX) return 0;
  if (GetFocus() != wnd) SetFocus(wnd);
  // Capture keeps moves and the release coming here when the mouse leaves the control, so the
  // press can always be ended.
  SetCapture(wnd);
  s->tracking = true;
  SetPressed(wnd, s, true);
  return 0;
}

LRESULT OnMouseMove(HWND wnd, ButtonState* s, LPARAM lParam) {
  if (s->tracking) SetPressed(wnd, s, Inside(wnd, lParam));
  return 0;
}

LRESULT OnLButtonUp(HWND wnd, ButtonState* s, LPARAM lParam) {
  // A release without a press that began here is ignored, as is one after the focus was lost in
  // the middle of a press.
  if (!s->tracking) return 0;
  s->tracking = false;
  bool click = Inside(wnd, lParam);
  SetPressed(wnd, s, false);
  // Capture goes before the click is reported, because the parent's handler may open another
  // dialog that needs the mouse.
  if (GetCapture() == wnd) ReleaseCapture();
  // Comes last: the parent may destroy the control while handling the click, and s is freed with
  // it.
  if (click) ClickButton(wnd);
  return 0;
}

LRESULT OnKey(HWND wnd, ButtonState* s, UINT msg, WPARAM vk) {
  if (vk != VK_SPACE || TypeOf(wnd) == BS_GROUPBOX) return 0;
  if (msg == WM_KEYDOWN) {
    s->spaceDown = true;
    SetPressed(wnd, s, true);
  } else if (s->spaceDown) {
    s->spaceDown = false;
    SetPressed(wnd, s, false);
    ClickButton(wnd);
  }
  return 0;
}

LRESULT OnFocus(HWND wnd, ButtonState* s, bool gained) {
  s->focused = gained;
  if (gained) {
    // Lets the dialog return the focus to this control when it is activated again.
    NoteFocus(wnd);
  } else {
    // Cancels a half-finished click by key or mouse, so the later key or button release does
    // nothing.
    s->spaceDown = false;
    s->tracking = false;
    s->pressed = false;
  }
  Redraw(wnd);
  return 0;
}

LRESULT OnSetCheck(HWND wnd, ButtonState* s, WPARAM check) {
  if (s->check != check) {
    s->check = check;
    Redraw(wnd);
  }
  return 0;
}

LRESULT OnSetStyle(HWND wnd, WPARAM style, LPARAM redraw) {
  Window* w = GetWindowObject(wnd);
  if (!w) return 0;
  // Only the type bits change; WS_DISABLED, WS_TABSTOP and the other style bits keep their values.
  w->style = (w->style & ~BS_TYPEMASK) | (style & BS_TYPEMASK);
  if (redraw) Redraw(wnd);
  return 0;
}

}  // namespace

// Performs a click from any source. Only the auto types change their own check here; for the
// others the parent decides what a click means and sends BM_SETCHECK itself.
void ClickButton(HWND wnd) {
  ButtonState* s = Get(wnd);
  if (!s || !IsWindowEnabled(wnd)) return;
  DWORD type = TypeOf(wnd);
  if (type == BS_AUTOCHECKBOX) {
    OnSetCheck(wnd, s, s->check ? 0 : 1);
  } else if (type == BS_AUTO3STATE) {
    // Cycles 0, 1, 2 and back to 0.
    OnSetCheck(wnd, s, (s->check + 1) % 3);
  } else if (type == BS_AUTORADIOBUTTON) {
    // Checking one radio button clears the others of its group.
    HWND parent = GetParent(wnd);
    HWND other = wnd;
    // The walk goes round the group and ends on coming back to wnd, or at once if there is no next
    // item.
    while ((other = GetNextDlgGroupItem(parent, other, FALSE)) && other != wnd)
      if (TypeOf(other) == BS_AUTORADIOBUTTON) SendMessage(other, BM_SETCHECK, 0, 0);
    OnSetCheck(wnd, s, 1);
  }
  // Sent after the check has changed, so a handler that asks for BM_GETCHECK reads the new value.
  // Nothing may use s after this call.
  NotifyParent(wnd, BN_CLICKED);
}

LRESULT ButtonProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ButtonState* s = Get(wnd);
  if (!s) return DefWindowProc(wnd, msg, wParam, lParam);
  bool enabled = IsWindowEnabled(wnd) != 0;
  switch (msg) {
    case WM_PAINT:
      Paint(wnd, s);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers the whole control
    case WM_SETFONT:
      // Only the handle is kept. The control never deletes the font, so its owner must keep it
      // alive as long as the control uses it.
      s->font = static_cast<HFONT>(wParam);
      if (lParam) Redraw(wnd);
      return 0;
    case WM_GETFONT:
      return s->font;
    case WM_SETTEXT: {
      // The default handling stores the new text first; the repaint then reads it from the window.
      LRESULT r = DefWindowProc(wnd, msg, wParam, lParam);
      Redraw(wnd);
      return r;
    }
    case WM_ENABLE:
      Redraw(wnd);
      return 0;
    case WM_GETDLGCODE:
      return DialogCode(wnd);
    case WM_SETFOCUS:
      return OnFocus(wnd, s, true);
    case WM_KILLFOCUS:
      return OnFocus(wnd, s, false);
    case WM_LBUTTONDOWN:
    // The second press of a double click counts as an ordinary press, so quick clicking loses
    // none.
    case WM_LBUTTONDBLCLK:
      return enabled ? OnLButtonDown(wnd, s) : 0;
    case WM_MOUSEMOVE:
      // Moves and releases are handled even when the button is disabled, so a drag begun earlier
      // still ends and frees the capture. ClickButton checks for itself whether the click may
      // count.
      return OnMouseMove(wnd, s, lParam);
    case WM_LBUTTONUP:
      return OnLButtonUp(wnd, s, lParam);
    case WM_KEYDOWN:
    case WM_KEYUP:
      return enabled ? OnKey(wnd, s, msg, wParam) : 0;
    case BM_GETCHECK:
      return s->check;
    case BM_SETCHECK:
      return OnSetCheck(wnd, s, wParam);
    case BM_GETSTATE:
      // Check in the low two bits, then pushed and focused: a checked button that is held down
      // with the focus gives 1 + 4 + 8 = 13.
      return (s->check & 3) | (s->pressed ? 4 : 0) | (s->focused ? 8 : 0);
    case BM_SETSTATE:
      SetPressed(wnd, s, wParam != 0);
      return 0;
    case BM_SETSTYLE:
      return OnSetStyle(wnd, wParam, lParam);
    case WM_NCDESTROY:
      // The state is gone after this, so only wnd and the message parameters may be passed on.
      FreeControlState(wnd, s);
      return DefWindowProc(wnd, msg, wParam, lParam);
    default:
      return DefWindowProc(wnd, msg, wParam, lParam);
  }
}

}  // namespace layer::dlg
