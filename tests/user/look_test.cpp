// Frame metrics and the non-client painter. The window manager is not
// linked here: its two calls that the painter makes are stood in for below.
#include "tests/gdi/gdi_fixture.h"

#include <map>

#include "platform/internal/look.h"
#include "platform/internal/window.h"

namespace {
std::map<HWND, layer::Window*> g_windows;
std::vector<std::pair<HWND, RECT>> g_damage;
}  // namespace

namespace layer {
Window* GetWindowObject(HWND wnd) {
  auto it = g_windows.find(wnd);
  return it == g_windows.end() ? nullptr : it->second;
}
void AddWindowDamage(HWND wnd, const RECT& r) { g_damage.push_back({wnd, r}); }
}  // namespace layer

namespace {

TEST(LookTest, InsetsFollowTheStyle) {
  struct Case {
    DWORD style, ex;
    int16_t left, top;
  };
  const Case cases[] = {
      {WS_POPUP, 0, 0, 0},
      {WS_POPUP | WS_VISIBLE, WS_EX_TOPMOST, 0, 0},
      {WS_CHILD | WS_BORDER, 0, 1, 1},
      {WS_POPUP | WS_BORDER, 0, 1, 1},
      {WS_CHILD | ES_AUTOHSCROLL, 0, 0, 0},  // 0x80 is no modal frame on a child
      {WS_POPUP | WS_CAPTION | DS_MODALFRAME | WS_SYSMENU, 0, 4, 23},
      {WS_POPUP | WS_CAPTION, WS_EX_DLGMODALFRAME, 4, 23},
      {WS_POPUP | WS_DLGFRAME, 0, 4, 4},
  };
  for (const Case& c : cases) {
    layer::NonClientInsets in = layer::InsetsFor(c.style, c.ex);
    EXPECT_EQ(in.left, c.left) << std::hex << c.style;
    EXPECT_EQ(in.right, c.left) << std::hex << c.style;
    EXPECT_EQ(in.bottom, c.left) << std::hex << c.style;
    EXPECT_EQ(in.top, c.top) << std::hex << c.style;
  }
  layer::NonClientInsets dlg = layer::InsetsFor(WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0);
  EXPECT_GE(dlg.top - dlg.left, 18);
  EXPECT_LE(dlg.top - dlg.left, 20);
}

class NonClientTest : public GdiTest {
 protected:
  void TearDown() override {
    g_windows.clear();
    g_damage.clear();
    GdiTest::TearDown();
  }
  layer::Window* Make(HWND h, bool active) {
    auto* w = new layer::Window();
    w->hwnd = h;
    w->style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | WS_SYSMENU;
    w->text = "Fretmoor";
    w->active = active;
    w->surface = std::make_unique<layer::Surface>();
    w->surface->Allocate(200, 100, 0x00FF00);
    owned_.emplace_back(w);
    g_windows[h] = w;
    return w;
  }
  std::vector<std::unique_ptr<layer::Window>> owned_;
};

TEST_F(NonClientTest, PaintsFrameCaptionAndSystemMenuBox) {
  layer::Window* active = Make(40, true);
  layer::Window* inactive = Make(41, false);
  layer::PaintNonClient(40);
  layer::PaintNonClient(41);
  const layer::Surface& a = *active->surface;
  const layer::Surface& i = *inactive->surface;
  layer::NonClientInsets in = layer::InsetsFor(active->style, 0);
  EXPECT_EQ(a.Row(0)[100], 0u);  // black outline
  // Caption bar: dark blue when active, white when inactive, at its left end
  // past the system-menu box.
  int capY = in.left + 2;
  int past = in.left + 22;
  EXPECT_EQ(a.Row(capY)[past], layer::ColorToPixel(layer::kColorActiveCaption));
  EXPECT_EQ(i.Row(capY)[past], layer::ColorToPixel(layer::kColorInactiveCaption));
  // The system-menu box is grey.
  EXPECT_EQ(a.Row(capY)[in.left + 1], layer::ColorToPixel(layer::kColorButtonFace));
  // White title text on the active bar, black on the inactive one.
  bool white = false, black = false;
  for (int y = in.left; y < in.top - 1; ++y)
    for (int x = 60; x < 140; ++x) {
      white |= a.Row(y)[x] == 0xFFFFFF;
      black |= i.Row(y)[x] == 0;
    }
  EXPECT_TRUE(white);
  EXPECT_TRUE(black);
  // The client area is left alone.
  EXPECT_EQ(a.Row(in.top + 5)[in.left + 5], 0x00FF00u);
  EXPECT_EQ(a.Row(99 - in.bottom)[199 - in.right], 0x00FF00u);
  ASSERT_EQ(g_damage.size(), 2u);
  EXPECT_EQ(g_damage[0].first, 40);
  layer::PaintNonClient(999);  // not a window: nothing happens
  EXPECT_EQ(g_damage.size(), 2u);
}

}  // namespace
