#include "config/config.h"

#include "display/display.h"
#include "password/password.h"
#include "shell/globals.h"
#include "shell/strings.h"

namespace {

// A library handle of 32 or less is the loader's failure code.
constexpr HINSTANCE kLoadLibraryFailureMax = 32;

void InitConfigDialog(HWND dlg) {
  hSaverWindow = dlg;
  fConfigMode = 1;
  InitSaver();
  SendDlgItemMessage(dlg, IDC_PROTECTED, BM_SETCHECK,
                     static_cast<WPARAM>(fPasswordProtected), 0);
  SendDlgItemMessage(dlg, IDC_CLEAR_SCREEN, BM_SETCHECK,
                     static_cast<WPARAM>(fClearScreen), 0);
  EnableWindow(GetDlgItem(dlg, IDC_SET_PASSWORD), fPasswordProtected ? 1 : 0);
}

// Box 103 is not automatic: only this call changes it.
void ToggleClearScreen(HWND dlg) {
  fClearScreen = static_cast<BOOL>(fClearScreen ^ 1);
  CheckDlgButton(dlg, IDC_CLEAR_SCREEN, static_cast<UINT>(fClearScreen));
}

// Box 100 flips itself; setting it again keeps box and flag in step.
void ToggleProtected(HWND dlg) {
  fPasswordProtected = static_cast<BOOL>(fPasswordProtected ^ 1);
  CheckDlgButton(dlg, IDC_PROTECTED, static_cast<UINT>(fPasswordProtected));
  EnableWindow(GetDlgItem(dlg, IDC_SET_PASSWORD), fPasswordProtected ? 1 : 0);
}

BOOL RunChangePassword(HWND dlg) {
  FARPROC proc =
      MakeProcInstance(ProcCast<FARPROC>(DLGCHANGEPASSWORD), hSaverInstance);
  if (!proc) return 0;
  DialogBox(hSaverInstance, MAKEINTRESOURCE(IDD_CHANGE_PASSWORD), dlg,
            ProcCast<DLGPROC>(proc));
  FreeProcInstance(proc);
  SendMessage(dlg, WM_NEXTDLGCTL, GetDlgItem(dlg, IDOK), 1);
  return 1;
}

// OK's first half: the two flags, as the boxes show them.
void SaveFlags(HWND dlg) {
  fPasswordProtected = static_cast<BOOL>(IsDlgButtonChecked(dlg, IDC_PROTECTED));
  fClearScreen = static_cast<BOOL>(IsDlgButtonChecked(dlg, IDC_CLEAR_SCREEN));
  WriteProfileNumber(szSaverSection, szProtectedKey,
                     static_cast<uint16_t>(fPasswordProtected), szProfileFile);
  WriteProfileNumber(szSaverSection, kKeyClear,
                     static_cast<uint16_t>(fClearScreen), szProfileFile);
}

// OK's second half: every colour and font key, then close.
void SaveSettingsAndClose(HWND dlg) {
  SaveSettings(GetDisplayState());
  EndDialog(dlg, 0);
}

// The font dialog edits the record's LOGFONT in place.
void ChoosePhraseFont(HWND dlg) {
  DisplayState* state = GetDisplayState();
  // Without a record there is nothing to edit; the dialog stays usable.
  if (!state) return;
  CHOOSEFONT cf = {};
  cf.lStructSize = CHOOSEFONT_SIZE16;
  cf.hwndOwner = dlg;
  cf.lpLogFont = &state->lfFont;
  cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS;
  cf.rgbColors = state->rgbTextColor;
  cf.nFontType = SCREEN_FONTTYPE;
  ChooseFont(&cf);
  // A cancelled dialog leaves rgbColors as it was given.
  state->rgbTextColor = cf.rgbColors;
}

void ShowAbout(HWND dlg) {
  const HINSTANCE lib = LoadLibrary(kAboutLibrary);
  if (lib <= kLoadLibraryFailureMax) {
    // Stays disabled for the rest of the dialog's life, without a message.
    EnableWindow(GetDlgItem(dlg, IDC_ABOUT), FALSE);
    return;
  }
  const AboutPollywinkFn about =
      ProcCast<AboutPollywinkFn>(GetProcAddress(lib, kAboutEntry));
  if (about) about(dlg, szSaverName);
  FreeLibrary(lib);
}

}  // namespace

BOOL SCREENSAVERCONFIGUREDIALOG(HWND dlg, UINT msg, WPARAM wParam,
                                LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      InitConfigDialog(dlg);
      break;
    case WM_DESTROY:
      ShutdownSaver();
      break;
    case WM_COMMAND:
      switch (wParam) {
        case IDC_CLEAR_SCREEN:
          ToggleClearScreen(dlg);
          return 1;
        case IDC_PROTECTED:
          ToggleProtected(dlg);
          return 1;
        case IDC_SET_PASSWORD:
          return RunChangePassword(dlg);
        case IDOK:
          SaveFlags(dlg);
          break;
      }
      break;
  }
  return ConfigCommand(dlg, msg, wParam, lParam);
}

BOOL ConfigCommand(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_COMMAND) return 0;
  switch (wParam) {
    case IDOK:
      SaveSettingsAndClose(dlg);
      return 1;
    case IDCANCEL:
      EndDialog(dlg, 0);
      return 1;
    case IDC_SET_FONT:
      ChoosePhraseFont(dlg);
      return 0;
    case IDC_ABOUT:
      ShowAbout(dlg);
      return 0;
    default:
      return 0;
  }
}
