// A dialog on a dense screen: the same logical layout as at 96 dpi, each
// line and fill a block of device pixels, and its text drawn at the
// device's resolution rather than its pixels doubled.
#include <string>
#include <tuple>
#include <vector>

#include "dialog_fixture.h"
#include "platform/internal/look.h"

namespace dlgtest {
namespace {

// What one showing of the prompt gave.
struct Shown {
  int16_t cxScreen = 0, cyScreen = 0;
  RECT window{};
  layer::Surface pixels;
  std::vector<RECT> text;  // window-relative logical boxes that hold text
};

// The prompt on a 640 x 480 logical screen of the given scale.
Shown ShowPrompt(int16_t scale) {
  Shown out;
  layer::HeadlessBackend backend(640, 480, scale);
  layer::Initialize(&backend);
  const std::vector<uint8_t>& res = TestResources();
  HINSTANCE inst = layer::RegisterModule("DLGTEST", res.data(), res.size());
  Recorder rec;
  g_rec = &rec;
  backend.QueueWait(1);
  backend.QueueAction([&] {
    HWND dlg = rec.dlg;
    out.cxScreen = GetSystemMetrics(SM_CXSCREEN);
    out.cyScreen = GetSystemMetrics(SM_CYSCREEN);
    GetWindowRect(dlg, &out.window);
    const layer::Surface& s = *layer::GetWindowObject(dlg)->surface;
    out.pixels.Allocate(s.width, s.height);
    out.pixels.scale = s.scale;
    for (int y = 0; y < s.height; ++y)
      std::copy(s.Row(y), s.Row(y) + s.width, out.pixels.Row(y));
    // The caption's text, right of the system-menu box, and each control
    // with text inside its outline.
    const layer::NonClientInsets in = layer::InsetsFor(
        static_cast<DWORD>(GetWindowLong(dlg, GWL_STYLE)),
        static_cast<DWORD>(GetWindowLong(dlg, GWL_EXSTYLE)));
    const int16_t w = static_cast<int16_t>(out.window.right - out.window.left);
    out.text.push_back(RECT{static_cast<int16_t>(in.left + 19), 0,
                            static_cast<int16_t>(w - in.right), in.top});
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      char buf[128];
      if (GetWindowText(c, buf, sizeof buf) == 0) continue;
      RECT r;
      GetWindowRect(c, &r);
      const int16_t inset = GetDlgCtrlID(c) == IDOK || GetDlgCtrlID(c) == IDCANCEL ? 3 : 0;
      out.text.push_back(RECT{static_cast<int16_t>(r.left - out.window.left + inset),
                              static_cast<int16_t>(r.top - out.window.top + inset),
                              static_cast<int16_t>(r.right - out.window.left - inset),
                              static_cast<int16_t>(r.bottom - out.window.top - inset)});
    }
    rec.ended = true;
    EndDialog(dlg, IDCANCEL);
  });
  layer::InputEvent nudge;
  nudge.type = layer::InputEvent::Type::KeyUp;
  nudge.vk = VK_F12;
  backend.QueueEvent(nudge);
  DialogBox(inst, MAKEINTRESOURCE(kPrompt), 0, RecordingProc);
  g_rec = nullptr;
  layer::Shutdown();
  return out;
}

bool InAny(const std::vector<RECT>& rs, int x, int y) {
  for (const RECT& r : rs)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}

TEST(HiDpiDialogTest, SameLayoutLinesAsBlocksAndTextAtTheDevicesResolution) {
  const Shown plain = ShowPrompt(1), dense = ShowPrompt(2);
  // The screen, the dialog's place and its size are logical.
  EXPECT_EQ(dense.cxScreen, 640);
  EXPECT_EQ(dense.cyScreen, 480);
  auto box = [](const RECT& r) { return std::tuple(r.left, r.top, r.right, r.bottom); };
  EXPECT_EQ(box(dense.window), box(plain.window));
  ASSERT_EQ(dense.pixels.width, plain.pixels.width * 2);
  ASSERT_EQ(dense.pixels.height, plain.pixels.height * 2);
  ASSERT_EQ(dense.text.size(), plain.text.size());
  ASSERT_GE(plain.text.size(), 5u);  // caption, two labels, two buttons

  int wrong = 0, checked = 0, fine = 0, fineOutsideText = 0;
  for (int y = 0; y < plain.pixels.height; ++y)
    for (int x = 0; x < plain.pixels.width; ++x) {
      const uint32_t a = dense.pixels.Row(2 * y)[2 * x], b = dense.pixels.Row(2 * y)[2 * x + 1],
                     c = dense.pixels.Row(2 * y + 1)[2 * x], d = dense.pixels.Row(2 * y + 1)[2 * x + 1];
      const bool block = a == b && a == c && a == d;
      if (InAny(plain.text, x, y)) {
        fine += !block;
        continue;
      }
      ++checked;
      fineOutsideText += !block;
      wrong += !block || a != plain.pixels.Row(y)[x];
    }
  // Frames, fills, the icon and the field are the plain dialog's, made
  // twice as large.
  EXPECT_GT(checked, plain.pixels.width * plain.pixels.height / 2);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(fineOutsideText, 0);
  // Text has detail finer than a logical pixel: rasterised, not stretched.
  EXPECT_GT(fine, 100);
}

}  // namespace
}  // namespace dlgtest
