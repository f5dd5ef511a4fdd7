#include "shell/window.h"

#include "display/display.h"
#include "password/password.h"
#include "shell/globals.h"
#include "shell/strings.h"

namespace {

PasswordAsker pfnAskPassword = AskForPassword;

// Set when a wake was answered yes and the saver posted its own close; until
// then a close request from anywhere else is refused while a password is
// required, so that nothing but the password ends a locked saver.
BOOL fCloseAccepted = 0;

// "PWProtected", or the account's password, which protects whatever that
// key says.
BOOL PasswordRequired() {
  return GetPrivateProfileInt(szSaverSection, szProtectedKey, kDefaultProtected,
                              szProfileFile) != 0 ||
         AccountPasswordOn();
}

int16_t Abs16(int16_t v) { return static_cast<int16_t>(v < 0 ? -v : v); }

// The wake: one prompt at a time; a yes closes, a no goes back to watching.
LRESULT WakeSaver(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (fAskingPassword) return 0;
  fAskingPassword = 1;
  if (pfnAskPassword(hSaverWindow)) {
    // The guard stays set so that nothing else wakes while closing.
    fCloseAccepted = 1;
    PostMessage(wnd, WM_CLOSE, 0, 0);
  } else {
    fAskingPassword = 0;
    SetFocus(wnd);
    // Only a refused mouse wake takes a new anchor; keys and clicks keep it.
    if (msg == WM_MOUSEMOVE) fMouseAnchored = 0;
  }
  return DefWindowProc(wnd, msg, wParam, lParam);
}

// WM_CLOSE ends the saver only after an accepted wake, or when no password
// is required at all.
LRESULT OnClose(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!fCloseAccepted && PasswordRequired()) return 0;
  return DefWindowProc(wnd, msg, wParam, lParam);
}

// Travel is measured from the first position seen, never from lParam, and in
// 16-bit arithmetic as the original computes it.
LRESULT WatchMouseTravel(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!fMouseAnchored) {
    GetCursorPos(&ptMouseAnchor);
    fMouseAnchored = 1;
    return DefWindowProc(wnd, msg, wParam, lParam);
  }
  POINT pt;
  GetCursorPos(&pt);
  const int16_t travel = static_cast<int16_t>(
      Abs16(static_cast<int16_t>(pt.x - ptMouseAnchor.x)) +
      Abs16(static_cast<int16_t>(pt.y - ptMouseAnchor.y)));
  if (travel <= kWakeTravel) return DefWindowProc(wnd, msg, wParam, lParam);
  return WakeSaver(wnd, msg, wParam, lParam);
}

// Moves the pointer one pixel up and aside on a click, going left when the
// first move was clipped both ways (the bottom-right corner).
void NudgePointer() {
  POINT p, q;
  GetCursorPos(&p);
  p.x = static_cast<int16_t>(p.x + 1);
  p.y = static_cast<int16_t>(p.y + 1);
  SetCursorPos(p.x, p.y);
  GetCursorPos(&q);
  if (q.x != p.x && q.y != p.y) p.x = static_cast<int16_t>(p.x - 2);
  p.y = static_cast<int16_t>(p.y - 2);
  SetCursorPos(p.x, p.y);
}

LRESULT OnActivate(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (wParam != 0) return DefWindowProc(wnd, msg, wParam, lParam);
  return WatchMouseTravel(wnd, msg, wParam, lParam);
}

LRESULT OnNcActivate(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Refuses to go inactive unless the password prompt is taking over.
  if (wParam == 0 && !fAskingPassword) return 0;
  return DefWindowProc(wnd, msg, wParam, lParam);
}

LRESULT OnSysCommand(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Compared whole: the original does not mask the low four bits.
  if (wParam == SC_SCREENSAVE || wParam == SC_CLOSE) return 0;
  return DefWindowProc(wnd, msg, wParam, lParam);
}

}  // namespace

PasswordAsker SetPasswordAsker(PasswordAsker asker) {
  PasswordAsker previous = pfnAskPassword;
  pfnAskPassword = asker ? asker : AskForPassword;
  return previous;
}

BOOL CreateSaverWindow(HINSTANCE instance, HINSTANCE prevInstance,
                       int16_t show, LPCSTR cmdLine) {
  // Only the first instance of the module ever shows a saver window.
  if (prevInstance != 0) return 0;
  fCloseAccepted = 0;
  WNDCLASS wc = {};
  wc.style = kSaverClassStyle;
  wc.lpfnWndProc = SCREENSAVERPROC;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 0;
  wc.hInstance = instance;
  wc.hIcon = LoadIcon(instance, MAKEINTRESOURCE(IDI_SAVER_ICON));
  wc.hCursor = 0;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = kSaverClassName;
  if (!RegisterClass(&wc)) return 0;
  const int16_t cx = GetSystemMetrics(SM_CXSCREEN);
  const int16_t cy = GetSystemMetrics(SM_CYSCREEN);
  hSaverWindow = CreateWindowEx(WS_EX_TOPMOST, kSaverClassName, "",
                                WS_POPUP | WS_VISIBLE, 0, 0, cx, cy, 0, 0,
                                instance, nullptr);
  return hSaverWindow != 0 ? 1 : 0;
}

LRESULT SaverDefaultProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_DESTROY:
      PostQuitMessage(0);
      return DefWindowProc(wnd, msg, wParam, lParam);
    case WM_ACTIVATE:
    case WM_ACTIVATEAPP:
      return OnActivate(wnd, msg, wParam, lParam);
    case WM_SETCURSOR:
      SetCursor(0);
      return DefWindowProc(wnd, msg, wParam, lParam);
    case WM_NCACTIVATE:
      return OnNcActivate(wnd, msg, wParam, lParam);
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      return WakeSaver(wnd, msg, wParam, lParam);
    case WM_SYSCOMMAND:
      return OnSysCommand(wnd, msg, wParam, lParam);
    case WM_CLOSE:
      return OnClose(wnd, msg, wParam, lParam);
    case WM_MOUSEMOVE:
      return WatchMouseTravel(wnd, msg, wParam, lParam);
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      NudgePointer();
      return WakeSaver(wnd, msg, wParam, lParam);
    default:
      return DefWindowProc(wnd, msg, wParam, lParam);
  }
}

BOOL AskForPassword(HWND wnd) {
  const HINSTANCE instance = GetWindowWord(wnd, GWW_HINSTANCE);
  // Read afresh at every wake, not taken from fPasswordProtected.
  if (!PasswordRequired()) return 1;
  FARPROC proc = MakeProcInstance(ProcCast<FARPROC>(DLGGETPASSWORD), instance);
  if (!proc) return 0;
  const int16_t result = DialogBox(instance, MAKEINTRESOURCE(IDD_GET_PASSWORD),
                                   wnd, ProcCast<DLGPROC>(proc));
  FreeProcInstance(proc);
  return result == 1 ? 1 : 0;
}
