// Whole runs of the password dialogs on the headless screen: scripted keys
// and actions, a fresh "process" between runs, and probes of what is shown.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "password/password.h"
#include "saver_fixture.h"
#include "shell/saver.h"

class PasswordRunFixture : public SaverFixture {
 protected:
  void SetUp() override {
    SaverFixture::SetUp();
    fHelpStarted = 0;
    layer::SetDataDirectory(FRETMOOR_BINARY_DIR "/data");
  }
  void TearDown() override {
    SaverFixture::TearDown();
    fHelpStarted = 0;
  }

  // Each start of the program is a new process: the layer, the module and
  // its load-time state begin afresh; the profile directory stays.
  void NewProcess() {
    layer::Shutdown();
    ResetSaverGlobals();
    fHelpStarted = 0;
    layer::Initialize(backend_.get());
    layer::SetProfileDirectory(dir_);
    instance_ = layer::RegisterModule("FRETMOOR", kFretmoorRes, kFretmoorResSize);
    hSaverInstance = instance_;
    LoadSaverStrings(instance_);
  }

  void Then(std::function<void()> action) {
    backend_->QueueAction(std::move(action));
  }
  void Key(WPARAM vk, char ch = 0, bool alt = false, bool ctrl = false,
           bool shift = false) {
    backend_->QueueKey(vk, static_cast<uint16_t>(static_cast<unsigned char>(ch)),
                       shift, ctrl, alt);
    backend_->QueueWait(20);
  }
  void Type(const char* text) {
    backend_->QueueText(text);
    backend_->QueueWait(20);
  }
  void Enter() { Key(VK_RETURN, '\r'); }
  void Esc() { Key(VK_ESCAPE, 0x1B); }
  void Tab() { Key(VK_TAB, '\t'); }
  void Backspace() { Key(VK_BACK, '\b'); }
  // Queues a click on the centre of a window, as seen when this runs.
  void ClickNow(HWND wnd) {
    RECT r;
    GetWindowRect(wnd, &r);
    backend_->QueueClick(static_cast<int16_t>((r.left + r.right) / 2),
                         static_cast<int16_t>((r.top + r.bottom) / 2));
    backend_->QueueWait(20);
  }

  // The end of a run; -100 when the script ran out with it still going.
  int16_t RunChangeDialog() {
    try {
      return DialogBox(instance_, MAKEINTRESOURCE(IDD_CHANGE_PASSWORD), 0,
                       DLGCHANGEPASSWORD);
    } catch (const layer::EndOfInput&) {
      return -100;
    }
  }
  int16_t RunProgram(const char* cmdLine) {
    try {
      return SaverMain(instance_, 0, cmdLine, SW_SHOWNORMAL);
    } catch (const layer::EndOfInput&) {
      return -100;
    }
  }

  static std::string Scrambled(const char* typed) {
    char buf[kPasswordBufferSize] = {};
    lstrcpy(buf, typed);
    ScramblePassword(buf);
    return buf;
  }
  static std::string PasswordFile(const std::string& scrambled) {
    return "[ScreenSaver]\r\nPassword=" + scrambled + "\r\n";
  }

  static std::string TextOf(HWND wnd) {
    char buf[512] = {};
    GetWindowText(wnd, buf, sizeof buf);
    return buf;
  }
  static std::string ItemText(HWND dlg, int16_t id) {
    char buf[64] = {};
    GetDlgItemText(dlg, id, buf, sizeof buf);
    return buf;
  }
  // Runs of blanks and line breaks as one space: a message box rewraps.
  static std::string Words(const std::string& s) {
    std::string out;
    for (char c : s) {
      const bool blank = c == ' ' || c == '\n' || c == '\r';
      if (!blank)
        out += c;
      else if (!out.empty() && out.back() != ' ')
        out += ' ';
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  }

  static std::vector<HWND> VisibleTopLevels() {
    std::vector<HWND> out;
    HWND any = GetActiveWindow();
    if (!any) return out;
    for (HWND h = GetWindow(any, GW_HWNDFIRST); h; h = GetWindow(h, GW_HWNDNEXT))
      if (IsWindowVisible(h)) out.push_back(h);
    return out;
  }
  // The help engine's window: the one whose caption ends in " - Help".
  static HWND HelpWindow() {
    static const std::string kTail = " - Help";
    for (HWND h : VisibleTopLevels()) {
      const std::string t = TextOf(h);
      if (t.size() > kTail.size() &&
          t.compare(t.size() - kTail.size(), kTail.size(), kTail) == 0)
        return h;
    }
    return 0;
  }

  // What a message box shows: caption, the words of its text, its icon.
  struct BoxSeen {
    std::string caption;
    std::string text;
    HICON icon = 0;
  };
  static BoxSeen SeeMessageBox(HWND box) {
    BoxSeen seen;
    seen.caption = TextOf(box);
    for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      const int16_t id = GetDlgCtrlID(c);
      if (id == IDOK || id == IDCANCEL) continue;
      if ((GetWindowLong(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
        seen.icon = static_cast<HICON>(SendMessage(c, STM_GETICON, 0, 0));
      else
        seen.text += TextOf(c);
    }
    seen.text = Words(seen.text);
    return seen;
  }
};
