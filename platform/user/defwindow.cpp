// The default window procedure.
#include <cstring>

#include "platform/backend/backend.h"
#include "platform/internal/look.h"
#include "platform/internal/window.h"
#include "platform/user/user_private.h"

namespace layer::user {
namespace {

// Draws nothing. The BeginPaint and EndPaint pair answers the paint request, so the window is not
// asked again for the same area.
LRESULT PaintDefault(HWND wnd) {
  PAINTSTRUCT ps;
  if (BeginPaint(wnd, &ps)) EndPaint(wnd, &ps);
  return 0;
}

// Returns 1 only after filling the client area; 0 tells the sender that the background is still
// unerased, as when the class has no brush.
LRESULT EraseWithClassBrush(HWND wnd, HDC dc) {
  Window* w = W(wnd);
  if (!w || !w->cls || !w->cls->background || !dc) return 0;
  RECT r;
  GetClientRect(wnd, &r);
  FillRect(dc, &r, w->cls->background);
  return 1;
}

LRESULT SetClassCursor(HWND wnd, WPARAM wParam, LPARAM lParam) {
  Window* w = W(wnd);
  if (!w) return FALSE;
  // A parent may choose the pointer for its children first.
  if (w->parent && Send(w->parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
  // Looked up again because the parent's procedure ran in between and may have destroyed this
  // window.
  w = W(wnd);
  if (!w || !w->cls || !w->cls->cursor) return FALSE;  // no class cursor: leave it
  SetCursor(w->cls->cursor);
  return TRUE;
}

// The flag is set before painting because PaintNonClient picks its colours from it. The answer is
// TRUE because ActivateWindow takes 0 as a refusal to give up the activation.
LRESULT NcActivate(HWND wnd, WPARAM wParam) {
  Window* w = W(wnd);
  if (!w) return TRUE;
  w->active = wParam != 0;
  if (!w->parent && (w->style & WS_VISIBLE)) PaintNonClient(wnd);
  return TRUE;
}

LRESULT NcPaint(HWND wnd) {
  Window* w = W(wnd);
  if (w && !w->parent) PaintNonClient(wnd);
  return 0;
}

LRESULT SysKeyDown(HWND wnd, WPARAM vk, LPARAM lParam) {
  // With no focus, ConvertKey delivers plain keys as system keys too; without the Alt bit they
  // must not close or switch windows.
  if (!(lParam & KF_ALTDOWN_LPARAM)) return 0;
  HWND top = TopLevelOf(wnd);
  if (vk == VK_F4) {
    Send(top, WM_SYSCOMMAND, SC_CLOSE, 0);
  } else if (vk == VK_ESCAPE) {
    bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    Send(top, WM_SYSCOMMAND, shift ? SC_PREVWINDOW : SC_NEXTWINDOW, 0);
  }
  return 0;
}

LRESULT SysCommand(HWND wnd, WPARAM cmd) {
  switch (cmd & 0xFFF0) {
    case SC_CLOSE:
      // Sent as a message rather than destroying here, so the window's own procedure can decline;
      // only the default WM_CLOSE handling destroys the window.
      Send(wnd, WM_CLOSE, 0, 0);
      break;
    case SC_NEXTWINDOW:
      CycleWindows(TopLevelOf(wnd), false);
      break;
    case SC_PREVWINDOW:
      CycleWindows(TopLevelOf(wnd), true);
      break;
    default:
      break;  // no task list, screen saver or window sizing here
  }
  return 0;
}

LRESULT StoreText(HWND wnd, LPCSTR text) {
  Window* w = W(wnd);
  if (!w) return FALSE;
  // Null text is stored as an empty string.
  w->text = text ? text : "";
  if (!w->parent) {
    if (Backend* b = CurrentBackend()) b->WindowTitleChanged(wnd);
    if (w->style & WS_VISIBLE) PaintNonClient(wnd);
  }
  return TRUE;
}

LRESULT CopyText(HWND wnd, WPARAM size, LPSTR buf) {
  Window* w = W(wnd);
  if (!w || !buf || size == 0) return 0;
  size_t n = w->text.size();
  // The size includes the terminating zero: "Hello" with size 4 copies "Hel" and returns 3. The
  // check for size 0 above keeps the subtraction from wrapping.
  if (n > static_cast<size_t>(size) - 1) n = static_cast<size_t>(size) - 1;
  std::memcpy(buf, w->text.data(), n);
  buf[n] = '\0';
  return static_cast<LRESULT>(n);
}

LRESULT TextLength(HWND wnd) {
  Window* w = W(wnd);
  return w ? static_cast<LRESULT>(w->text.size()) : 0;
}

}  // namespace
}  // namespace layer::user

using namespace layer;
using namespace layer::user;

LRESULT DefWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!Alive(wnd)) return 0;
  switch (msg) {
    case WM_CLOSE:
      DestroyWindow(wnd);
      return 0;
    case WM_PAINT:
      return PaintDefault(wnd);
    case WM_ERASEBKGND:
      return EraseWithClassBrush(wnd, static_cast<HDC>(wParam));
    case WM_SETCURSOR:
      return SetClassCursor(wnd, wParam, lParam);
    case WM_NCACTIVATE:
      return NcActivate(wnd, wParam);
    case WM_NCPAINT:
      return NcPaint(wnd);
    case WM_ACTIVATE:
      // ActivateWindow records the new active window before sending this, so SetFocus finds it
      // already active and does not start a second activation.
      if (wParam != WA_INACTIVE) SetFocus(wnd);
      return 0;
    case WM_SYSKEYDOWN:
      return SysKeyDown(wnd, wParam, lParam);
    case WM_SYSCOMMAND:
      return SysCommand(wnd, wParam);
    case WM_SETTEXT:
      return StoreText(wnd, reinterpret_cast<LPCSTR>(lParam));
    case WM_GETTEXT:
      return CopyText(wnd, wParam, reinterpret_cast<LPSTR>(lParam));
    case WM_GETTEXTLENGTH:
      return TextLength(wnd);
    case WM_NCCREATE:
      return TRUE;
    default:
      return 0;
  }
}
