// The About box of the maker's library: the saver's name, the version and a
// line on what the saver does, over the owner window.
#include <string>

#include "about_template.h"
#include "platform/win.h"

namespace {

BOOL AboutDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      // The library cannot reach the saver's own icon, so it shows the
      // system's application icon.
      SendDlgItemMessage(dlg, pwkabout::kIdIcon, STM_SETICON,
                         LoadIcon(0, IDI_APPLICATION), 0);
      const char* name = reinterpret_cast<const char*>(lParam);
      std::string shown = name && *name ? name : "Screen Saver";
      SetDlgItemText(dlg, pwkabout::kIdName, shown.c_str());
      SetWindowText(dlg, ("About " + shown).c_str());
      // Centred over the owner, or the screen when there is none.
      RECT box, over;
      GetWindowRect(dlg, &box);
      HWND owner = GetWindow(dlg, GW_OWNER);
      if (owner) {
        GetWindowRect(owner, &over);
      } else {
        over = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
      }
      int16_t cx = box.right - box.left;
      int16_t cy = box.bottom - box.top;
      int x = over.left + (over.right - over.left - cx) / 2;
      int y = over.top + (over.bottom - over.top - cy) / 2;
      if (x < 0) x = 0;
      if (y < 0) y = 0;
      MoveWindow(dlg, static_cast<int16_t>(x), static_cast<int16_t>(y), cx, cy, FALSE);
      return TRUE;
    }
    case WM_COMMAND:
      if (wParam == IDOK || wParam == IDCANCEL) {
        EndDialog(dlg, IDOK);
        return TRUE;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void AboutPollywink(
    HWND owner, LPCSTR name) {
  static const std::vector<uint8_t> kTemplate = pwkabout::BuildTemplate(
      pwkabout::kAboutDialog, pwkabout::kAboutControls,
      sizeof pwkabout::kAboutControls / sizeof pwkabout::kAboutControls[0]);
  HINSTANCE inst = owner ? GetWindowWord(owner, GWW_HINSTANCE) : 0;
  DialogBoxIndirectParam(inst, kTemplate.data(), owner, AboutDlgProc,
                         reinterpret_cast<LPARAM>(name));
}
