// What the dialogs look like: pixels of the top-level window's surface.
#include "dialog_fixture.h"
#include "platform/internal/gdi.h"
#include "platform/internal/look.h"

namespace dlgtest {
namespace {

// Callbacks queued before the dialog or message box opens copy pixels from its surface while it is
// up and painted, and the checks run on those copies after it has closed. Most checks look for a
// colour at a computed point or count its pixels, so no reference pictures are needed. Snapshot
// only saves a picture on request and has no effect on the results.
class DrawingTest : public DialogTest {
 public:
  // Compares whole 32-bit values, so a pixel with a nonzero top byte would match none of the
  // colours below.
  static int Count(const std::vector<uint32_t>& px, uint32_t value) {
    return static_cast<int>(std::count(px.begin(), px.end(), value));
  }
};

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kFace = 0xC0C0C0;
constexpr uint32_t kGrey = 0x808080;
constexpr uint32_t kCaption = 0x000080;  // dark blue as a 0x00RRGGBB pixel

// Caption bar, face, and the heavier frame of the default button.
TEST_F(DrawingTest, PromptAsAPersonSeesIt) {
  uint32_t caption = 0, face = 0, okOuter = 0, okInner = 0, cancelOuter = 0,
           cancelInner = 0;
  Then([&] {
    HWND dlg = rec_.dlg;
    Snapshot(dlg, "prompt");
    layer::Surface* s = layer::GetWindowObject(dlg)->surface.get();
    ASSERT_NE(s, nullptr);
    DWORD style = static_cast<DWORD>(GetWindowLong(dlg, GWL_STYLE));
    DWORD ex = static_cast<DWORD>(GetWindowLong(dlg, GWL_EXSTYLE));
    layer::NonClientInsets in = layer::InsetsFor(style, ex);
    // The client area starts at in.top, so half a caption height above it is the middle of the
    // caption bar.
    caption = s->Row(in.top - GetSystemMetrics(SM_CYCAPTION) / 2)[s->width - in.right - 6];
    face = s->Row(in.top + 100)[in.left + 2];
    // Both rectangles are in screen coordinates; subtracting the dialog's origin gives surface
    // coordinates. It reads the button's middle row, dx columns in from its left edge.
    auto at = [&](int16_t id, int dx) {
      RECT r, w;
      GetWindowRect(GetDlgItem(dlg, id), &r);
      GetWindowRect(dlg, &w);
      return s->Row((r.top + r.bottom) / 2 - w.top)[r.left - w.left + dx];
    };
    // Two columns tell the frames apart: the default button is black at 0 and 1, Cancel only at 0.
    okOuter = at(IDOK, 0);
    okInner = at(IDOK, 1);
    cancelOuter = at(IDCANCEL, 0);
    cancelInner = at(IDCANCEL, 1);
  });
  ThenEnd();
  Run(kPrompt);
  EXPECT_EQ(caption, kCaption);
  EXPECT_EQ(face, kFace);
  EXPECT_EQ(okOuter, kBlack);
  EXPECT_EQ(okInner, kBlack);
  EXPECT_EQ(cancelOuter, kBlack);
  EXPECT_NE(cancelInner, kBlack);
}

// A password field shows one mask for each character typed.
TEST_F(DrawingTest, PasswordFieldShowsMasks) {
  Type("abc");
  Key(VK_TAB, '\t');
  // Typed asterisks in the plain field serve as the expected picture: three masks for "abc" must
  // give identical pixels.
  Type("***");
  Key(VK_TAB, '\t');  // the focus leaves both fields
  std::vector<uint32_t> masked, plain;
  Then([&] {
    Snapshot(rec_.dlg, "fields");
    masked = Pixels(GetDlgItem(rec_.dlg, 21));
    plain = Pixels(GetDlgItem(rec_.dlg, 22));
  });
  ThenEnd();
  Run(kFields);
  ASSERT_FALSE(masked.empty());
  // Without this, two fields that drew nothing would also compare equal.
  EXPECT_GT(Count(masked, kBlack), 0);
  EXPECT_EQ(masked, plain);
}

TEST_F(DrawingTest, DisabledLabelIsGreyAndACheckedBoxShowsItsCross) {
  std::vector<uint32_t> enabledLabel, disabledLabel, before, after;
  Then([&] {
    enabledLabel = Pixels(GetDlgItem(rec_.dlg, 10));
    disabledLabel = Pixels(GetDlgItem(rec_.dlg, 12));
    before = Pixels(GetDlgItem(rec_.dlg, 17));
    Snapshot(rec_.dlg, "nav-before");
  });
  // Alt+A is the automatic box's mnemonic: it checks box 17 and moves the focus there.
  Key('A', 'a', false, true);
  Key(VK_TAB, '\t');  // no focus rectangle on the box
  Then([&] {
    after = Pixels(GetDlgItem(rec_.dlg, 17));
    Snapshot(rec_.dlg, "nav-after");
  });
  ThenEnd();
  Run(kNav);
  EXPECT_GT(Count(enabledLabel, kBlack), 0);
  EXPECT_EQ(Count(disabledLabel, kBlack), 0);
  EXPECT_GT(Count(disabledLabel, kGrey), 0);
  // The cross must add at least five black pixels, so a stray one or two is not enough.
  EXPECT_GT(Count(after, kBlack), Count(before, kBlack) + 4);
}

// A message box shows its icon, its text broken at the line feed, and OK.
TEST_F(DrawingTest, MessageBoxShowsIconTextAndButton) {
  std::vector<uint32_t> icon, text, ok;
  int16_t textHeight = 0;
  Then([&] {
    // A message box does not use the recording procedure, so rec_.dlg is not set and the active
    // window is taken instead.
    HWND box = GetActiveWindow();
    Snapshot(box, "msgbox");
    HWND iconCtl = 0, textCtl = 0;
    for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
      DWORD style = static_cast<DWORD>(GetWindowLong(c, GWL_STYLE));
      if (GetDlgCtrlID(c) == IDOK) continue;
      // The low four bits of a static's style hold its kind, which separates the icon from the
      // text.
      if ((style & 0x0F) == SS_ICON) iconCtl = c; else textCtl = c;
    }
    // A failure here leaves only this callback; the Enter queued below still closes the box.
    ASSERT_TRUE(iconCtl && textCtl);
    icon = Pixels(iconCtl);
    text = Pixels(textCtl);
    ok = Pixels(GetDlgItem(box, IDOK));
    RECT r;
    GetClientRect(textCtl, &r);
    textHeight = r.bottom;
  });
  Key(VK_RETURN, '\r');
  EXPECT_EQ(MessageBox(0, "First line\nSecond line", "Box", MB_OK | MB_ICONHAND), IDOK);
  EXPECT_LT(Count(icon, kFace), static_cast<int>(icon.size()));
  EXPECT_GT(static_cast<int>(text.size()) - Count(text, kFace), 40);
  EXPECT_GE(textHeight, 20);  // two lines
  EXPECT_GT(Count(ok, kBlack), 20);
}

}  // namespace
}  // namespace dlgtest
