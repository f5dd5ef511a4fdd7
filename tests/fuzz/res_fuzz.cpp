// The resource reader on any .res: finding, loading and sizing resources,
// strings, icons, dialogs and a short saver run on a module made of the
// bytes must never crash the layer.
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/backend/headless/headless.h"
#include "platform/layer.h"
#include "platform/win.h"
#include "shell/globals.h"
#include "shell/saver.h"

// fontconfig keeps a few bytes of its set-up until the process ends.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\n";
}

namespace {

// Closing during WM_INITDIALOG lets any dialog that gets this far end without input. Only that
// message returns TRUE; the others return FALSE and are left to the dialog's default handling.
BOOL EndAtOnce(HWND dlg, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_INITDIALOG) EndDialog(dlg, 7);
  return msg == WM_INITDIALOG;
}

// These globals outlive one fuzz call. Without the reset, a window, hook or timer id left by one
// input would steer the next, and a crash could not be repeated from its own input.
void ResetSaverGlobals() {
  hSaverInstance = 0;
  hSaverWindow = 0;
  fConfigMode = fClearScreen = fPasswordProtected = 0;
  fMouseAnchored = fAskingPassword = 0;
  ptMouseAnchor = POINT{0, 0};
  uHelpMessage = 0;
  lpfnHelpHook = hPrevHelpHook = nullptr;
  idTickTimer = 0;
  pDisplayState = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> res(data, data + size);  // kept while registered
  // The static initialiser runs once per process, so all inputs share one temporary profile
  // folder.
  static const bool dirSet = [] {
    char tmpl[] = "/tmp/fm-fuzz-res-XXXXXX";
    layer::SetProfileDirectory(mkdtemp(tmpl));
    return true;
  }();
  (void)dirSet;
  ResetSaverGlobals();
  layer::HeadlessBackend backend(160, 120);
  layer::Initialize(&backend);
  const HINSTANCE inst = layer::RegisterModule("FRETMOOR", res.data(), res.size());

  static const WORD kIds[] = {1, 100, 300, 1000, 1007, 2000, 2001, 2002, 2003};
  static const WORD kTypes[] = {RT_ICON_ID, RT_DIALOG_ID, RT_STRING_ID,
                                RT_RCDATA_ID, RT_GROUP_ICON_ID};
  // The volatile sink keeps the byte reads from being optimised away, so a size larger than the
  // resource's memory shows up as a bad read.
  volatile uint8_t sink = 0;
  for (WORD id : kIds) {
    for (WORD type : kTypes) {
      const HRSRC r = FindResource(inst, MAKEINTRESOURCE(id), MAKEINTRESOURCE(type));
      if (!r) continue;
      const HGLOBAL h = LoadResource(inst, r);
      const DWORD n = SizeofResource(inst, r);
      const uint8_t* p = static_cast<const uint8_t*>(LockResource(h));
      if (p)
        for (DWORD i = 0; i < n; ++i) sink = sink ^ p[i];
      if (h) {
        GlobalUnlock(h);
        FreeResource(h);
      }
    }
    FindResource(inst, MAKEINTRESOURCE(id), "TEXT");
    char buf[64];
    LoadString(inst, id, buf, sizeof buf);
    // A size of 1 leaves room for the terminating NUL alone.
    LoadString(inst, id, buf, 1);
    LoadIcon(inst, MAKEINTRESOURCE(id));
  }
  for (WORD id : {2000, 2001, 2002, 2003}) {
    // The key is there for a dialog that does not end itself; running out of input is also an
    // accepted end.
    backend.QueueKey(VK_ESCAPE, 0x1B);
    try {
      DialogBox(inst, MAKEINTRESOURCE(id), 0, EndAtOnce);
    } catch (const layer::EndOfInput&) {
    }
  }
  backend.QueueWait(30);
  backend.QueueKey('A', 'a');
  backend.QueueKey(VK_RETURN, '\r');
  backend.QueueWait(20);
  try {
    SaverMain(inst, 0, "/s", SW_SHOWNORMAL);
  } catch (const layer::EndOfInput&) {
  }
  // Shut down while res and backend, both locals used by the layer, still exist.
  layer::Shutdown();
  return 0;
}
