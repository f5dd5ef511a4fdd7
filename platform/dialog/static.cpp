// The "Static" class: text labels and icons.
#include "platform/dialog/dlg_private.h"
#include "platform/internal/draw.h"
#include "platform/internal/look.h"
#include "platform/internal/window.h"

namespace layer::dlg {
namespace {

struct StaticState {
  HFONT font = 0;
  HICON icon = 0;
};

StaticState* Get(HWND wnd) { return ControlState<StaticState>(wnd); }

DWORD TypeOf(HWND wnd) {
  Window* w = GetWindowObject(wnd);
  return w ? (w->style & SS_TYPEMASK) : 0;
}

void Paint(HWND wnd, StaticState* s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(wnd, &ps);
  RECT r;
  GetClientRect(wnd, &r);
  if (TypeOf(wnd) == SS_ICON) {
    // An icon control without its icon shows nothing, not even its face.
    if (s->icon) {
      FillSolid(dc, r, kColorButtonFace);
      DrawIcon(dc, 0, 0, s->icon);
    }
  } else {
    FillSolid(dc, r, kColorButtonFace);
    // Disabled labels are drawn grey, as the original greys the labels of
    // fields that cannot be typed into.
    COLORREF color = IsWindowEnabled(wnd) ? kColorWindowText : kColorGrayText;
    std::string text = WindowTextRef(wnd);
    if (GetWindowObject(wnd)->style & SS_NOPREFIX) {
      // Shown as it is: every & stays a literal &.
      std::string literal;
      for (char c : text) literal += (c == '&') ? std::string("&&") : std::string(1, c);
      text = literal;
    }
    DrawLabel(dc, r, text.c_str(), FontOrSystem(s->font), color, true);
  }
  EndPaint(wnd, &ps);
}

// An icon control takes the size of its icon, keeping its place.
void FitToIcon(HWND wnd) {
  RECT r;
  GetWindowRect(wnd, &r);
  POINT p{r.left, r.top};
  if (HWND parent = GetParent(wnd)) ScreenToClient(parent, &p);
  MoveWindow(wnd, p.x, p.y, GetSystemMetrics(SM_CXICON),
             GetSystemMetrics(SM_CYICON), TRUE);
}

LRESULT OnSetIcon(HWND wnd, StaticState* s, HICON icon) {
  HICON old = s->icon;
  s->icon = icon;
  if (TypeOf(wnd) == SS_ICON) FitToIcon(wnd);
  InvalidateRect(wnd, nullptr, TRUE);
  return old;
}

}  // namespace

LRESULT StaticProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  StaticState* s = Get(wnd);
  if (!s) return DefWindowProc(wnd, msg, wParam, lParam);
  switch (msg) {
    case WM_PAINT:
      Paint(wnd, s);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers the whole control
    case WM_SETFONT:
      s->font = static_cast<HFONT>(wParam);
      if (lParam) InvalidateRect(wnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return s->font;
    case WM_SETTEXT: {
      LRESULT r = DefWindowProc(wnd, msg, wParam, lParam);
      InvalidateRect(wnd, nullptr, TRUE);
      return r;
    }
    case WM_ENABLE:
      InvalidateRect(wnd, nullptr, TRUE);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case STM_SETICON:
      return OnSetIcon(wnd, s, static_cast<HICON>(wParam));
    case STM_GETICON:
      return s->icon;
    case WM_NCDESTROY:
      FreeControlState(wnd, s);
      return DefWindowProc(wnd, msg, wParam, lParam);
    default:
      return DefWindowProc(wnd, msg, wParam, lParam);
  }
}

}  // namespace layer::dlg
