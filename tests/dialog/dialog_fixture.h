// What the dialog manager's tests share: a headless layer with the test
// module, a recording dialog procedure, and scripted input.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/backend/headless/headless.h"
#include "platform/internal/gdi.h"
#include "platform/internal/handles.h"
#include "platform/internal/window.h"
#include "platform/layer.h"
#include "platform/win.h"

namespace dlgtest {

// Template ids of the test module.
constexpr WORD kNav = 100, kPrompt = 2001, kFields = 200, kOuter = 300,
               kInner = 301;

// One WM_COMMAND as the dialog procedure saw it.
struct Command {
  WPARAM id;
  WORD code;
  bool operator==(const Command&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Command& c) {
  return os << "{" << c.id << ", 0x" << std::hex << c.code << std::dec << "}";
}

// What the recording procedure does and saw. Tests set the hooks they need.
struct Recorder {
  HWND dlg = 0;
  BOOL initResult = TRUE;
  bool endOnOkCancel = true;  // IDOK and IDCANCEL end with their id
  bool recordEdits = false;  // the EN_* notifications too
  bool ended = false;        // what the dialog's end sends is not recorded
  std::vector<Command> commands;
  std::function<void(HWND)> onInit;
  std::function<BOOL(HWND, UINT, WPARAM, LPARAM)> onMessage;  // first say
};
inline Recorder* g_rec = nullptr;

inline BOOL RecordingProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  Recorder& r = *g_rec;
  if (r.onMessage) {
    if (BOOL handled = r.onMessage(dlg, msg, wParam, lParam)) return handled;
  }
  switch (msg) {
    case WM_INITDIALOG:
      r.dlg = dlg;
      if (r.onInit) r.onInit(dlg);
      return r.initResult;
    case WM_COMMAND:
      if (r.ended) return TRUE;
      if (r.recordEdits || HIWORD(static_cast<DWORD>(lParam)) < EN_SETFOCUS)
        r.commands.push_back({wParam, HIWORD(static_cast<DWORD>(lParam))});
      if (r.endOnOkCancel && (wParam == IDOK || wParam == IDCANCEL)) {
        r.ended = true;
        EndDialog(dlg, static_cast<int16_t>(wParam));
      }
      return TRUE;
    default:
      return FALSE;
  }
}

// The test module's compiled resources.
inline const std::vector<uint8_t>& TestResources() {
  static const std::vector<uint8_t> res = [] {
    std::ifstream f(DIALOG_TEST_RES, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
  }();
  return res;
}

class DialogTest : public ::testing::Test {
 public:
  void SetUp() override {
    layer::Initialize(&backend_);
    const std::vector<uint8_t>& res = TestResources();
    ASSERT_FALSE(res.empty());
    inst_ = layer::RegisterModule("DLGTEST", res.data(), res.size());
    g_rec = &rec_;
  }
  void TearDown() override {
    g_rec = nullptr;
    layer::Shutdown();
  }

  int16_t Run(WORD templ, HWND owner = 0) {
    int16_t r = DialogBox(inst_, MAKEINTRESOURCE(templ), owner, RecordingProc);
    ++runs_;
    return r;
  }
  // Runs fn once the dialog has nothing left to do, painting included. A
  // key release of a key nobody uses follows, so that the loop wakes to look
  // at what fn posted.
  void Then(std::function<void()> fn) {
    backend_.QueueWait(1);
    backend_.QueueAction(std::move(fn));
    layer::InputEvent nudge;
    nudge.type = layer::InputEvent::Type::KeyUp;
    nudge.vk = VK_F12;
    backend_.QueueEvent(nudge);
  }
  void Key(WPARAM vk, char ch = 0, bool shift = false, bool alt = false) {
    backend_.QueueKey(vk, static_cast<uint8_t>(ch), shift, false, alt);
  }
  void Type(const char* text) { backend_.QueueText(text); }
  // Ends the dialog from outside, for scripts that do not end it themselves.
  // A run that ended by itself leaves this behind; it then does nothing.
  void ThenEnd(int16_t result = 99) {
    Then([this, result, run = runs_] {
      if (run != runs_) return;
      rec_.ended = true;
      EndDialog(rec_.dlg, result);
    });
  }
  int16_t FocusId() { return GetDlgCtrlID(GetFocus()); }
  std::string Text(int16_t id) {
    char buf[256];
    GetDlgItemText(rec_.dlg, id, buf, sizeof buf);
    return buf;
  }
  void ExpectCommands(const std::vector<Command>& expected) {
    EXPECT_EQ(rec_.commands, expected);
  }
  // The pixels of a control, read from its dialog's surface.
  std::vector<uint32_t> Pixels(HWND ctl) {
    HWND top = layer::TopLevelOf(ctl);
    layer::Surface* s = layer::GetWindowObject(top)->surface.get();
    RECT w, c;
    GetWindowRect(top, &w);
    GetWindowRect(ctl, &c);
    std::vector<uint32_t> out;
    for (int y = c.top - w.top; y < c.bottom - w.top; ++y)
      for (int x = c.left - w.left; x < c.right - w.left; ++x) out.push_back(s->Row(y)[x]);
    return out;
  }
  // With FM_DIALOG_SNAPSHOTS set, keeps a picture of the dialog there.
  void Snapshot(HWND dlg, const char* name) {
    const char* dir = std::getenv("FM_DIALOG_SNAPSHOTS");
    if (!dir) return;
    std::string error;
    layer::WritePng(*layer::GetWindowObject(dlg)->surface, std::string(dir) + "/" + name + ".png",
                    &error);
  }

  layer::HeadlessBackend backend_{640, 480};
  HINSTANCE inst_ = 0;
  Recorder rec_;
  int runs_ = 0;
};

}  // namespace dlgtest
