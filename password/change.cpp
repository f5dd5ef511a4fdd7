/*
 * Runs the dialog that sets or changes the password in the profile file. Opening it caches the
 * control handles and loads the stored, scrambled password, whose presence selects change mode or
 * set mode. Typing then decides which controls are enabled, and OK checks the old password, then
 * the new one against its retyped copy, before the scrambled result is written. The handles and
 * the stored value are globals, so the code serves one open dialog at a time.
 */
#include "password/password.h"
#include "shell/globals.h"
#include "shell/strings.h"

HWND hOldEdit = 0, hNewEdit = 0, hRetypeEdit = 0, hOkButton = 0;
HWND hOldLabel = 0, hNewLabel = 0, hRetypeLabel = 0;
char szStoredPassword[21];
BOOL fHelpStarted = 0;

namespace {

// The header declares the array with a literal size, while the profile read passes the constant;
// the two must agree.
static_assert(sizeof szStoredPassword == kPasswordBufferSize);

// A stored password means change mode; none means set mode.
bool InChangeMode() { return szStoredPassword[0] != '\0'; }

void EnableNewAndRetype(BOOL enable) {
  EnableWindow(hNewEdit, enable);
  EnableWindow(hNewLabel, enable);
  EnableWindow(hRetypeEdit, enable);
  EnableWindow(hRetypeLabel, enable);
}

// Copies the text only to see whether there is any, and wipes the copy before returning.
bool EditHasText(HWND dlg, int16_t id) {
  char text[kPasswordBufferSize];
  GetDlgItemText(dlg, id, text, kPasswordBufferSize);
  const bool any = text[0] != '\0';
  WipeBuffer(text, sizeof text);
  return any;
}

BOOL InitChangeDialog(HWND dlg) {
  hOldEdit = GetDlgItem(dlg, IDC_OLD_EDIT);
  hNewEdit = GetDlgItem(dlg, IDC_NEW_EDIT);
  hRetypeEdit = GetDlgItem(dlg, IDC_RETYPE_EDIT);
  hOkButton = GetDlgItem(dlg, IDOK);
  hOldLabel = GetDlgItem(dlg, IDC_OLD_LABEL);
  hNewLabel = GetDlgItem(dlg, IDC_NEW_LABEL);
  hRetypeLabel = GetDlgItem(dlg, IDC_RETYPE_LABEL);
  PostMessage(hOldEdit, EM_LIMITTEXT, kPasswordMaxChars, 0);
  PostMessage(hNewEdit, EM_LIMITTEXT, kPasswordMaxChars, 0);
  PostMessage(hRetypeEdit, EM_LIMITTEXT, kPasswordMaxChars, 0);
  GetPrivateProfileString(szPasswordSection, szPasswordKey, "",
                          szStoredPassword, kPasswordBufferSize, szProfileFile);
  if (InChangeMode()) {
    EnableNewAndRetype(FALSE);
    SetFocus(hOldEdit);
  } else {
    EnableWindow(hOldEdit, FALSE);
    EnableWindow(hOldLabel, FALSE);
    // Enter cancels until a new password has been typed.
    SendMessage(dlg, DM_SETDEFID, IDCANCEL, 0);
    EnableWindow(hOkButton, FALSE);
    SetFocus(hNewEdit);
  }
  return 0;  // the focus stays where it was put
}

// New and Retype open up while Old has text; its value is checked on OK.
void OldPasswordRule(HWND dlg) {
  EnableNewAndRetype(EditHasText(dlg, IDC_OLD_EDIT) ? TRUE : FALSE);
}

// In change mode OK is enabled even with New empty, which lets a password be removed: an empty
// text scrambles to itself, and the next opening then finds set mode. In set mode OK and the
// default button follow the text, so Enter never aims at a disabled OK.
void NewPasswordRule(HWND dlg) {
  const bool any = EditHasText(dlg, IDC_NEW_EDIT);
  if (InChangeMode()) {
    EnableWindow(hOkButton, TRUE);
    return;
  }
  SendMessage(dlg, DM_SETDEFID, any ? IDOK : IDCANCEL, 0);
  EnableWindow(hOkButton, any ? TRUE : FALSE);
}

// The help window outlives the dialog unless told to quit, so both ways of closing call this.
void QuitHelpIfStarted(HWND dlg) {
  if (fHelpStarted) WinHelp(dlg, szHelpFileName, HELP_QUIT, 0);
}

void RequestHelp(HWND dlg) {
  fHelpStarted =
      WinHelp(dlg, szHelpFileName, HELP_CONTEXT, kPasswordHelpContext) ? 1 : 0;
  if (!fHelpStarted) MessageBox(dlg, szNoHelpText, szSaverName, MB_OK);
}

// What the three edits held during one OK. The destructor wipes the copies on every return path of
// OnChangeOk, so a new early return needs no cleanup of its own.
struct PasswordEntries {
  char old[kPasswordBufferSize];
  char fresh[kPasswordBufferSize];
  char retype[kPasswordBufferSize];
  ~PasswordEntries() {
    WipeBuffer(old, sizeof old);
    WipeBuffer(fresh, sizeof fresh);
    WipeBuffer(retype, sizeof retype);
  }
};

BOOL OnChangeOk(HWND dlg) {
  PasswordEntries e;
  GetDlgItemText(dlg, IDC_OLD_EDIT, e.old, kPasswordBufferSize);
  // The scramble is not reversed anywhere here; the typed text goes through it too, and the two
  // scrambled forms are compared.
  ScramblePassword(e.old);
  GetDlgItemText(dlg, IDC_NEW_EDIT, e.fresh, kPasswordBufferSize);
  GetDlgItemText(dlg, IDC_RETYPE_EDIT, e.retype, kPasswordBufferSize);
  if (InChangeMode() && lstrcmpi(e.old, szStoredPassword) != 0) {
    MessageBox(dlg, szWrongOldText, szChangeCaption, MB_OK | MB_ICONHAND);
    SetDlgItemText(dlg, IDC_NEW_EDIT, "");
    SetDlgItemText(dlg, IDC_RETYPE_EDIT, "");
    // Emptying Old also notifies the dialog, and OldPasswordRule then disables New and Retype
    // again.
    SetDlgItemText(dlg, IDC_OLD_EDIT, "");
    SetFocus(hOldEdit);
    return 0;
  }
  // Case is ignored because scrambling upper-cases first: "Abc" and "aBC" would be stored alike.
  if (lstrcmpi(e.fresh, e.retype) != 0) {
    MessageBox(dlg, szMismatchText, szChangeCaption, MB_OK | MB_ICONHAND);
    SetDlgItemText(dlg, IDC_NEW_EDIT, "");
    SetDlgItemText(dlg, IDC_RETYPE_EDIT, "");
    SetFocus(hNewEdit);
    return 0;
  }
  // EndDialog only marks the dialog as finished, so dlg can still be used for the help call below.
  EndDialog(dlg, 1);
  ScramblePassword(e.fresh);
  WritePrivateProfileString(szPasswordSection, szPasswordKey, e.fresh,
                            szProfileFile);
  QuitHelpIfStarted(dlg);
  return 1;
}

// Looks at the control ID alone, not the notification code, so any notification from an edit runs
// its rule. The rules therefore have to give the same result when repeated.
BOOL OnChangeCommand(HWND dlg, WPARAM id) {
  switch (id) {
    case IDOK:
      return OnChangeOk(dlg);
    case IDCANCEL:
      EndDialog(dlg, 0);
      QuitHelpIfStarted(dlg);
      return 0;
    case IDC_OLD_EDIT:
      OldPasswordRule(dlg);
      return 0;
    case IDC_NEW_EDIT:
      NewPasswordRule(dlg);
      return 0;
    case IDC_HELP_BUTTON:
      RequestHelp(dlg);
      return 0;
    default:
      return 0;
  }
}

}  // namespace

BOOL DLGCHANGEPASSWORD(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      return InitChangeDialog(dlg);
    case WM_COMMAND:
      return OnChangeCommand(dlg, wParam);
    case WM_DESTROY:
      // The stored value is only needed while the dialog is open.
      WipeBuffer(szStoredPassword, sizeof szStoredPassword);
      return 0;
    default:
      // F1 arrives as the registered help message. A failed registration
      // leaves it 0, which must not turn WM_NULL into a help request.
      if (uHelpMessage != 0 && msg == uHelpMessage) RequestHelp(dlg);
      return 0;
  }
}
