#include "password/password.h"
#include "shell/strings.h"

BOOL fInvalidBoxOpen = 0;
BOOL fInvalidBoxClosing = 0;
FARPROC lpfnInvalidProc = nullptr;
BOOL fTryWaiting = 0;
BOOL fCheckPending = 0;

BOOL AccountPasswordOn() {
  return GetPrivateProfileInt(szSaverSection, kKeyAccountPassword,
                              kDefaultAccountPassword, szProfileFile) != 0;
}

namespace {

// The timer of an OK that waits for the retry delay to end.
inline constexpr UINT kRetryTimer = 1;

void SetDialogIcon(HWND dlg, LPCSTR icon) {
  const HICON h = LoadIcon(0, icon);
  SendDlgItemMessage(dlg, IDC_PROMPT_ICON, STM_SETICON, h, 0);
}

// Centres the prompt; each half is a 16-bit division, then they are added.
void CentrePrompt(HWND dlg) {
  RECT r;
  GetWindowRect(dlg, &r);
  const int16_t cxHalf = static_cast<int16_t>(GetSystemMetrics(SM_CXSCREEN) / 2);
  const int16_t cyHalf = static_cast<int16_t>(GetSystemMetrics(SM_CYSCREEN) / 2);
  const int16_t x = static_cast<int16_t>(
      cxHalf + static_cast<int16_t>(static_cast<int16_t>(r.left - r.right) / 2));
  const int16_t y = static_cast<int16_t>(
      cyHalf + static_cast<int16_t>(static_cast<int16_t>(r.top - r.bottom) / 2));
  MoveWindow(dlg, x, y, static_cast<int16_t>(r.right - r.left),
             static_cast<int16_t>(r.bottom - r.top), FALSE);
}

BOOL InitPrompt(HWND dlg) {
  SetDialogIcon(dlg, IDI_EXCLAMATION);
  SetWindowText(dlg, szSaverName);
  CentrePrompt(dlg);
  PostMessage(GetDlgItem(dlg, IDC_PROMPT_EDIT), EM_LIMITTEXT,
              kPasswordMaxChars, 0);
  ShowWindow(dlg, SW_SHOWNORMAL);
  EnableMenuItem(GetSystemMenu(dlg, FALSE), SC_CLOSE,
                 MF_BYCOMMAND | MF_DISABLED | MF_GRAYED);
  fTryWaiting = 0;
  fCheckPending = 0;
  return 1;  // focus to the password edit
}

bool TypedPasswordMatches(HWND dlg) {
  char typed[kPasswordBufferSize];
  char stored[kPasswordBufferSize];
  GetDlgItemText(dlg, IDC_PROMPT_EDIT, typed, kPasswordBufferSize);
  GetPrivateProfileString(szPasswordSection, szPasswordKey, "", stored,
                          kPasswordBufferSize, szProfileFile);
  ScramblePassword(typed);
  const bool match = lstrcmpi(stored, typed) == 0;
  WipeBuffer(typed, sizeof typed);
  WipeBuffer(stored, sizeof stored);
  return match;
}

void RunInvalidBox(HWND dlg) {
  const HINSTANCE instance = GetWindowWord(dlg, GWW_HINSTANCE);
  fInvalidBoxOpen = 1;
  lpfnInvalidProc =
      MakeProcInstance(ProcCast<FARPROC>(DLGINVALIDPASSWORD), instance);
  // The box's result is not looked at; the prompt ends with 0 either way.
  if (lpfnInvalidProc) {
    DialogBox(instance, MAKEINTRESOURCE(IDD_INVALID_PASSWORD), dlg,
              ProcCast<DLGPROC>(lpfnInvalidProc));
    FreeProcInstance(lpfnInvalidProc);
  }
  lpfnInvalidProc = nullptr;
  fInvalidBoxOpen = 0;
}

// The account's password goes out as typed, case kept, to be judged by
// another process; the prompt runs on meanwhile.
BOOL SendAccountTry(HWND dlg) {
  char typed[kPasswordBufferSize];
  GetDlgItemText(dlg, IDC_PROMPT_EDIT, typed, kPasswordBufferSize);
  fCheckPending = AskAccountCheck(dlg, typed);
  WipeBuffer(typed, sizeof typed);
  return fCheckPending;
}

// A judged try: the count of wrong tries hears of it, a right one closes the
// prompt, a wrong one shows the box first.
BOOL EndTry(HWND dlg, bool right) {
  PasswordTried(right);
  if (right) {
    // The system menu stays greyed: the prompt is going away.
    EndDialog(dlg, 1);
    return 1;
  }
  RunInvalidBox(dlg);
  GetSystemMenu(dlg, TRUE);
  EndDialog(dlg, 0);
  return 0;
}

BOOL JudgeTry(HWND dlg) {
  if (AccountPasswordOn()) return SendAccountTry(dlg) ? 1 : EndTry(dlg, false);
  return EndTry(dlg, TypedPasswordMatches(dlg));
}

BOOL OnAccountVerdict(HWND dlg, WPARAM accepted) {
  if (!fCheckPending) return 1;  // no try of this prompt's is out
  fCheckPending = 0;
  return EndTry(dlg, accepted == 1);
}

// An OK within the retry delay is taken when the delay ends, with what the
// edit holds then; keys typed meanwhile go on into the edit as ever. A second
// OK while one waits, or while the account check judges one, adds nothing.
BOOL OnPromptOk(HWND dlg) {
  if (fTryWaiting || fCheckPending) return 1;
  // After wrong tries the platform makes the next one wait, so that no
  // program can try passwords at full speed.
  const DWORD left = GetPasswordTryWait();
  if (left == 0) return JudgeTry(dlg);
  // Without a timer the OK is dropped, never judged early.
  fTryWaiting =
      SetTimer(dlg, kRetryTimer, static_cast<UINT>(left), nullptr) != 0;
  return 1;
}

BOOL OnPromptTimer(HWND dlg, WPARAM id) {
  if (id != kRetryTimer) return 0;
  KillTimer(dlg, kRetryTimer);
  fTryWaiting = 0;
  OnPromptOk(dlg);
  return 1;
}

BOOL OnPromptCommand(HWND dlg, WPARAM id) {
  switch (id) {
    case IDOK:
      return OnPromptOk(dlg);
    case IDCANCEL:
      GetSystemMenu(dlg, TRUE);
      EndDialog(dlg, 0);
      return 0;
    default:
      return 0;
  }
}

// The prompt's own window handle serves as the nonzero answer.
BOOL OnPromptSysCommand(HWND dlg, WPARAM cmd) {
  switch (cmd) {
    case SC_NEXTWINDOW:
    case SC_PREVWINDOW:
      return fInvalidBoxOpen ? 0 : static_cast<BOOL>(dlg);
    case SC_CLOSE:
    case SC_TASKLIST:
    case SC_HOTKEY:
      return 1;
    default:
      return 0;
  }
}

BOOL InitInvalidBox(HWND dlg) {
  fInvalidBoxClosing = 0;
  SetDialogIcon(dlg, IDI_HAND);
  ShowWindow(dlg, SW_SHOWNORMAL);
  SetWindowText(dlg, szSaverName);
  return 1;
}

BOOL OnInvalidSysCommand(HWND dlg, WPARAM cmd) {
  switch (cmd) {
    case SC_NEXTWINDOW:
    case SC_PREVWINDOW:
      return static_cast<BOOL>(dlg);
    case SC_TASKLIST:
    case SC_HOTKEY:
      return 1;
    default:
      return 0;  // Close included: it ends the box as a command
  }
}

}  // namespace

BOOL DLGGETPASSWORD(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ACTIVATE:
    case WM_ACTIVATEAPP:
    case WM_NCACTIVATE:
      // Holds on to the screen unless the invalid-password box is up.
      return (wParam == 0 && !fInvalidBoxOpen) ? 1 : 0;
    case WM_INITDIALOG:
      return InitPrompt(dlg);
    case WM_COMMAND:
      return OnPromptCommand(dlg, wParam);
    case WM_SYSCOMMAND:
      return OnPromptSysCommand(dlg, wParam);
    case WM_TIMER:
      return OnPromptTimer(dlg, wParam);
    case WM_ACCOUNTVERDICT:
      return OnAccountVerdict(dlg, wParam);
    default:
      return 0;
  }
}

BOOL DLGINVALIDPASSWORD(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCACTIVATE:
      return (wParam == 0 && !fInvalidBoxClosing) ? 1 : 0;
    case WM_INITDIALOG:
      return InitInvalidBox(dlg);
    case WM_COMMAND:
      fInvalidBoxClosing = 1;
      EndDialog(dlg, 1);
      return 1;
    case WM_SYSCOMMAND:
      return OnInvalidSysCommand(dlg, wParam);
    default:
      return 0;
  }
}
