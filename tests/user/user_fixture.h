// A headless layer, a window class that logs what it receives, and the one
// helper that checks logged message sequences against a table.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/backend/headless/headless.h"
#include "platform/layer.h"
#include "platform/win.h"

namespace usertest {

constexpr int32_t kAny = -1;  // wParam not checked

// One row of an expected sequence. A row written without wParam accepts any value, and lParam is
// not compared at all.
struct Step {
  HWND hwnd;
  UINT msg;
  int32_t wParam = kAny;
};

struct Logged {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// Used only in failure text. A message that is not in the map prints as "?" but is still compared
// by number.
inline const char* MsgName(UINT m) {
  static const std::map<UINT, const char*> names = {
      {WM_CREATE, "CREATE"}, {WM_DESTROY, "DESTROY"}, {WM_NCDESTROY, "NCDESTROY"},
      {WM_SHOWWINDOW, "SHOWWINDOW"}, {WM_ACTIVATEAPP, "ACTIVATEAPP"},
      {WM_NCACTIVATE, "NCACTIVATE"}, {WM_ACTIVATE, "ACTIVATE"},
      {WM_SETFOCUS, "SETFOCUS"}, {WM_KILLFOCUS, "KILLFOCUS"},
      {WM_ERASEBKGND, "ERASEBKGND"}, {WM_PAINT, "PAINT"}, {WM_TIMER, "TIMER"},
      {WM_CLOSE, "CLOSE"}, {WM_SYSCOMMAND, "SYSCOMMAND"}, {WM_KEYDOWN, "KEYDOWN"},
      {WM_KEYUP, "KEYUP"}, {WM_CHAR, "CHAR"}, {WM_SYSKEYDOWN, "SYSKEYDOWN"},
      {WM_SYSKEYUP, "SYSKEYUP"}, {WM_SYSCHAR, "SYSCHAR"}, {WM_SETCURSOR, "SETCURSOR"},
      {WM_MOUSEMOVE, "MOUSEMOVE"}, {WM_LBUTTONDOWN, "LBUTTONDOWN"},
      {WM_LBUTTONUP, "LBUTTONUP"}, {WM_LBUTTONDBLCLK, "LBUTTONDBLCLK"},
      {WM_MOUSEWHEEL, "MOUSEWHEEL"},
      {WM_ENABLE, "ENABLE"}, {WM_NULL, "NULL"}, {WM_USER, "USER"},
      {WM_USER + 1, "USER+1"}};
  auto it = names.find(m);
  return it == names.end() ? "?" : it->second;
}

// Messages that carry no behaviour the tests look at.
inline bool Quiet(UINT m) {
  return m == WM_NCPAINT || m == WM_MOVE || m == WM_SIZE || m == WM_GETTEXT ||
         m == WM_GETTEXTLENGTH || m == WM_SETTEXT || m == WM_NCCREATE;
}

class UserTest : public ::testing::Test {
 public:
  static constexpr int16_t kW = 640;
  static constexpr int16_t kH = 480;
  // What a test makes one window do with one message; unset: the default.
  using Handler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

  // A window procedure gets no fixture pointer, so CALLBACK_Log finds the running test here. It
  // must be set before the first window is created.
  static UserTest* current;

  static LRESULT CALLBACK_Log(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    UserTest* t = current;
    // Logged before it is handled, so messages sent while handling this one come after it in the
    // log.
    if (!Quiet(m)) t->log_.push_back(Logged{w, m, wp, lp});
    auto it = t->handlers_.find(w);
    if (it != t->handlers_.end()) {
      // The test is on the optional, not on its value, so a handler can answer 0 and still keep
      // the message from DefWindowProc.
      if (auto r = it->second(w, m, wp, lp)) return *r;
    }
    return DefWindowProc(w, m, wp, lp);
  }

 protected:
  void SetUp() override {
    current = this;
    // The fixture owns the backend and the layer gets a bare pointer, so the backend has to live
    // until Shutdown has run.
    backend_ = MakeBackend();
    layer::Initialize(backend_.get());
    WNDCLASS wc{};
    wc.lpfnWndProc = &CALLBACK_Log;
    wc.lpszClassName = "LogWindow";
    ASSERT_NE(RegisterClass(&wc), 0);
  }

  void TearDown() override {
    // Shutdown comes before current is cleared, so that a message sent to a window during it still
    // finds the test.
    layer::Shutdown();
    current = nullptr;
  }

  // A derived fixture can override this to supply another backend. It is called from SetUp and not
  // from a constructor, where the override would not be reached.
  virtual std::unique_ptr<layer::HeadlessBackend> MakeBackend() {
    return std::make_unique<layer::HeadlessBackend>(kW, kH);
  }

  // The style argument replaces WS_VISIBLE and does not add to it: 0 makes a hidden window, and a
  // visible one with a caption must name WS_VISIBLE again.
  HWND Popup(int16_t x, int16_t y, int16_t cx, int16_t cy, HWND owner = 0,
             DWORD style = WS_VISIBLE, DWORD ex = 0) {
    return CreateWindowEx(ex, "LogWindow", "", WS_POPUP | style, x, y, cx, cy,
                          owner, 0, 0, nullptr);
  }
  // For a child window the menu argument carries the id, which GetWindowWord gives back under
  // GWW_ID.
  HWND Child(HWND parent, WORD id, int16_t x, int16_t y, int16_t cx, int16_t cy,
             DWORD style = WS_VISIBLE) {
    return CreateWindowEx(0, "LogWindow", "", WS_CHILD | style, x, y, cx, cy,
                          parent, static_cast<HMENU>(id), 0, nullptr);
  }

  // Dispatches whatever is ready now, without waiting.
  void Pump() {
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE)) {
      // The quit message has been removed by now, so it ends the pump and no later call will see
      // it.
      if (m.message == WM_QUIT) break;
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }

  // Runs the message loop until the scripted input runs out.
  void RunUntilEnd() {
    MSG m;
    // GetMessage throws EndOfInput when the script is used up, which is the usual end here;
    // WM_QUIT ends the loop too.
    try {
      while (GetMessage(&m, 0, 0, 0)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
      }
    } catch (const layer::EndOfInput&) {
    }
  }

  void ClearLog() { log_.clear(); }

  // The one sequence check: the log (optionally only the messages in `only`)
  // must equal the table.
  void ExpectLog(const std::vector<Step>& want, std::set<UINT> only = {}) {
    std::vector<Logged> got;
    for (const Logged& l : log_) {
      // An empty set means that every logged message is compared.
      if (only.empty() || only.count(l.msg)) got.push_back(l);
    }
    // Sizes are compared first, so the loop never reads past the end of the table; it stops at the
    // first difference.
    bool same = got.size() == want.size();
    for (size_t i = 0; same && i < got.size(); ++i) {
      same = got[i].hwnd == want[i].hwnd && got[i].msg == want[i].msg &&
             (want[i].wParam == kAny || got[i].wParam == static_cast<WPARAM>(want[i].wParam));
    }
    if (same) return;
    std::ostringstream os;
    os << "expected:\n";
    for (const Step& s : want) {
      os << "  " << Name(s.hwnd) << " " << MsgName(s.msg) << " "
         << (s.wParam == kAny ? std::string("*") : std::to_string(s.wParam)) << "\n";
    }
    os << "got:\n";
    for (const Logged& l : got) {
      os << "  " << Name(l.hwnd) << " " << MsgName(l.msg) << " " << l.wParam << "\n";
    }
    // A non-fatal failure: the test goes on with its later checks.
    ADD_FAILURE() << os.str();
  }

  void Name(HWND h, const char* name) { names_[h] = name; }
  // A window without a name prints as its handle number.
  std::string Name(HWND h) const {
    auto it = names_.find(h);
    return it == names_.end() ? std::to_string(h) : it->second;
  }

  std::unique_ptr<layer::HeadlessBackend> backend_;
  std::vector<Logged> log_;
  // Keyed by handle, so a handler can be set only once creation has returned; the messages sent
  // during creation get the default handling.
  std::map<HWND, Handler> handlers_;
  std::map<HWND, std::string> names_;
};

// Inline, so that several test files can include this header without defining the variable twice.
inline UserTest* UserTest::current = nullptr;

}  // namespace usertest
