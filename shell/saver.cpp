#include "shell/saver.h"

#include "config/config.h"
#include "shell/globals.h"
#include "shell/strings.h"
#include "shell/window.h"

namespace {

// The pen extension's registration entry.
using RegisterPenAppFn = void (*)(UINT flags, BOOL doRegister);
constexpr UINT RPA_DEFAULT = 1;

RegisterPenAppFn FindPenEntry() {
  // The module is not tested first: GetProcAddress of module 0 gives null.
  const HMODULE pen = static_cast<HMODULE>(GetSystemMetrics(SM_PENWINDOWS));
  return ProcCast<RegisterPenAppFn>(GetProcAddress(pen, "RegisterPenApp"));
}

void InstallHelpHook() {
  uHelpMessage = RegisterWindowMessage(szSaverSection);
  if (!uHelpMessage) return;
  lpfnHelpHook = ProcCast<HOOKPROC>(MakeProcInstance(
      ProcCast<FARPROC>(HELPMESSAGEFILTERHOOKFUNCTION), hSaverInstance));
  hPrevHelpHook = SetWindowsHook(WH_MSGFILTER, lpfnHelpHook);
}

void RemoveHelpHook() {
  if (!uHelpMessage) return;
  UnhookWindowsHook(WH_MSGFILTER, lpfnHelpHook);
  FreeProcInstance(ProcCast<FARPROC>(lpfnHelpHook));
}

int16_t RunSaver(HINSTANCE instance, HINSTANCE prevInstance, LPCSTR cmdLine, int16_t show) {
  if (!CreateSaverWindow(instance, prevInstance, show, cmdLine)) return 0;
  MSG msg;
  while (GetMessage(&msg, 0, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return static_cast<int16_t>(msg.wParam);
}

// The first ancestor without WS_CHILD; a child without a parent ends the walk.
HWND TopLevelOf(HWND wnd) {
  while (GetWindowLong(wnd, GWL_STYLE) & static_cast<LONG>(WS_CHILD)) {
    const HWND parent = static_cast<HWND>(GetWindowWord(wnd, GWW_HWNDPARENT));
    if (!parent) break;
    wnd = parent;
  }
  return wnd;
}

}  // namespace

SaverMode ChooseMode(LPCSTR cmdLine) {
  // The whole text is compared, nothing trimmed or split.
  static const char* const kSaverSwitches[] = {"/s", "-s", "s"};
  static const char* const kConfigSwitches[] = {"/c", "-c", "c"};
  for (const char* sw : kSaverSwitches)
    if (lstrcmpi(cmdLine, sw) == 0) return SaverMode::Saver;
  for (const char* sw : kConfigSwitches)
    if (lstrcmpi(cmdLine, sw) == 0) return SaverMode::ConfigureOwned;
  return SaverMode::Configure;
}

int16_t SaverMain(HINSTANCE instance, HINSTANCE prevInstance, LPCSTR cmdLine,
                  int16_t show) {
  hSaverInstance = instance;
  const RegisterPenAppFn penEntry = FindPenEntry();
  if (penEntry) penEntry(RPA_DEFAULT, 1);
  LoadString(instance, IDS_SAVER_SECTION, szSaverSection, kSaverSectionSize);
  InstallHelpHook();

  int16_t exitCode = 0;
  switch (ChooseMode(cmdLine ? cmdLine : "")) {
    case SaverMode::Saver:
      exitCode = RunSaver(instance, prevInstance, cmdLine, show);
      break;
    case SaverMode::ConfigureOwned:
      exitCode = RunConfigureDialog(instance, 1);
      break;
    case SaverMode::Configure:
      exitCode = RunConfigureDialog(instance, 0);
      break;
  }

  if (penEntry) penEntry(RPA_DEFAULT, 0);
  RemoveHelpHook();
  return exitCode;
}

BOOL RunConfigureDialog(HINSTANCE instance, BOOL wantOwner) {
  FARPROC proc = MakeProcInstance(
      ProcCast<FARPROC>(SCREENSAVERCONFIGUREDIALOG), instance);
  if (!proc) return 0;
  const HWND owner = wantOwner ? GetActiveWindow() : 0;
  if (RegisterConfigClasses(instance)) {
    hSaverWindow = 0;
    DialogBox(instance, MAKEINTRESOURCE(IDD_CONFIGURE), owner,
              ProcCast<DLGPROC>(proc));
  }
  FreeProcInstance(proc);
  return 1;
}

BOOL RegisterConfigClasses(HINSTANCE instance) {
  // The configuration dialog needs no classes of its own.
  return 1;
}

LRESULT HELPMESSAGEFILTERHOOKFUNCTION(int16_t code, WPARAM wParam,
                                      LPARAM lParam) {
  if (code < 0) return DefHookProc(code, wParam, lParam, &hPrevHelpHook);
  // Message boxes and menus keep F1, and later hooks do not see it.
  if (code > 0) return 0;
  const MSG* msg = reinterpret_cast<const MSG*>(lParam);
  // A record without a window has nobody to notify: pass it on.
  if (!msg || msg->message != WM_KEYDOWN || msg->wParam != VK_F1 ||
      msg->hwnd == 0)
    return DefHookProc(code, wParam, lParam, &hPrevHelpHook);
  PostMessage(TopLevelOf(msg->hwnd), uHelpMessage, 0, 0);
  return 1;
}
