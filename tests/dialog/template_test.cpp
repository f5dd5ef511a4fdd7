// Templates: parsing, damaged bytes, and where the dialog lands on screen.
#include "dialog_fixture.h"
#include "platform/dialog/dlg_private.h"
#include "platform/internal/resources.h"

namespace dlgtest {
namespace {

using layer::dlg::DialogTemplate;
using layer::dlg::ParseDialogTemplate;

class TemplateTest : public DialogTest {
 protected:
  // Copies a dialog resource out of the module so that a test can cut it short. A missing resource
  // gives an empty vector, which the callers rule out before they parse.
  std::vector<uint8_t> Bytes(WORD id) {
    size_t size = 0;
    const uint8_t* p = layer::FindResourceBytes(
        inst_, MAKEINTRESOURCE(id), MAKEINTRESOURCE(RT_DIALOG_ID), &size);
    return p ? std::vector<uint8_t>(p, p + size) : std::vector<uint8_t>{};
  }
};

TEST_F(TemplateTest, ParsesHeaderFontAndItemsInOrder) {
  std::vector<uint8_t> b = Bytes(kPrompt);
  ASSERT_FALSE(b.empty());
  DialogTemplate t;
  ASSERT_TRUE(ParseDialogTemplate(b.data(), b.size(), &t));
  // The parser leaves numbers in dialog units. This 250 becomes 375 pixels only when the dialog is
  // made, as the size test below shows.
  EXPECT_EQ(t.x, 250);
  EXPECT_EQ(t.y, 175);
  EXPECT_EQ(t.cx, 170);
  EXPECT_EQ(t.cy, 96);
  EXPECT_EQ(t.title, "Prompt");
  EXPECT_EQ(t.pointSize, 8);
  EXPECT_EQ(t.face, "MS Sans Serif");
  EXPECT_TRUE(t.style & DS_SETFONT);
  // Must stop the test on failure, since the loop below indexes items 0 to 5.
  ASSERT_EQ(t.items.size(), 6u);
  struct Want {
    WORD id;
    const char* cls;
    int16_t x, y, cx, cy;
  };
  // The id 0xFFFF is -1 in a WORD, the usual id for a static control that nobody addresses.
  const Want want[] = {{0xFFFF, "Static", 31, 3, 140, 40}, {103, "Static", 31, 45, 40, 14},
                       {107, "Edit", 71, 45, 80, 14},      {1, "Button", 31, 66, 40, 14},
                       {2, "Button", 111, 66, 40, 14},     {108, "Static", 3, 3, 32, 32}};
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const auto& it = t.items[i];
    EXPECT_EQ(it.id, want[i].id);
    // Compared without regard to case, as window class names are.
    EXPECT_EQ(lstrcmpi(it.className.c_str(), want[i].cls), 0) << it.className;
    EXPECT_EQ(it.x, want[i].x);
    EXPECT_EQ(it.y, want[i].y);
    EXPECT_EQ(it.cx, want[i].cx);
    EXPECT_EQ(it.cy, want[i].cy);
  }
  // The low four bits hold the button's kind as a number, so they are masked out and compared
  // whole.
  EXPECT_EQ(t.items[3].style & 0x0F, BS_DEFPUSHBUTTON);
  EXPECT_EQ(t.items[2].style & ES_PASSWORD, ES_PASSWORD);
}

TEST_F(TemplateTest, EveryTruncationIsRejected) {
  std::vector<uint8_t> b = Bytes(kNav);
  // Makes sure that the fixed cuts, up to 30, really are shorter than the template.
  ASSERT_GT(b.size(), 40u);
  DialogTemplate t;
  // Cut inside the header, the font, the first item, and before the last
  // item's extra-data count.
  for (size_t cut : {size_t{0}, size_t{3}, size_t{17}, size_t{30}, b.size() / 2,
                     b.size() - 2}) {
    SCOPED_TRACE(cut);
    EXPECT_FALSE(ParseDialogTemplate(b.data(), cut, &t));
  }
  // The full length parses into the same object, so the refusals above came from the cuts alone,
  // and a failed parse does not spoil the object for the next.
  EXPECT_TRUE(ParseDialogTemplate(b.data(), b.size(), &t));
}

TEST_F(TemplateTest, UnknownClassOrdinalIsDamage) {
  // The predefined classes have ordinals 0x80 to 0x85, so 0x99 names none of them.
  dlgtemplate::Writer w(WS_POPUP, 0, 0, 50, 50, "x", 8, "MS Sans Serif");
  w.Add({0x99, nullptr, 5, WS_CHILD, 0, 0, 10, 10, "bad"});
  DialogTemplate t;
  EXPECT_FALSE(ParseDialogTemplate(w.Bytes().data(), w.Bytes().size(), &t));
  // The same bytes must also fail on the way to a real dialog, with -1 as the result.
  EXPECT_EQ(DialogBoxIndirectParam(inst_, w.Bytes().data(), 0, RecordingProc, 0), -1);
}

TEST_F(TemplateTest, MissingTemplateReturnsMinusOneAndCreatesNothing) {
  int before = layer::LiveHandles(layer::Kind::Window);
  EXPECT_EQ(Run(999), -1);
  // The template exists this time, but instance 0 is not the module that holds it.
  EXPECT_EQ(DialogBox(0, MAKEINTRESOURCE(kNav), 0, RecordingProc), -1);
  EXPECT_EQ(layer::LiveHandles(layer::Kind::Window), before);
  EXPECT_EQ(rec_.dlg, 0);
}

// 8 point MS Sans Serif has base units of 6 x 13; the template size is the
// whole window.
TEST_F(TemplateTest, SizeAndPositionFollowBaseUnits) {
  RECT r{};
  RECT client{};
  RECT mapped{};
  rec_.onInit = [&](HWND dlg) {
    GetWindowRect(dlg, &r);
    GetClientRect(dlg, &client);
    // One base unit is 4 by 8 dialog units, so 4,8 maps to 6,13. The far corner 170,96 gives 170 *
    // 6 / 4 = 255 and 96 * 13 / 8 = 156, the client size expected above.
    mapped = RECT{4, 8, 170, 96};
    MapDialogRect(dlg, &mapped);
  };
  ThenEnd();
  Run(kPrompt);
  // The template gives the client area; the frame and caption go round it,
  // so a control at the template's bottom edge is still inside.
  EXPECT_EQ(client.right, 255);
  EXPECT_EQ(client.bottom, 156);
  EXPECT_GT(r.right - r.left, 255);
  EXPECT_GT(r.bottom - r.top, 156 + 15);
  EXPECT_EQ(r.left, 375);  // 250 * 6 / 4, counted from the screen
  // The exact value is 284.375, and the fraction is dropped.
  EXPECT_EQ(r.top, 284);   // 175 * 13 / 8
  EXPECT_EQ(mapped.left, 6);
  EXPECT_EQ(mapped.top, 13);
  EXPECT_EQ(mapped.right, 255);
  EXPECT_EQ(mapped.bottom, 156);
}

LRESULT PlainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); }

TEST_F(TemplateTest, PositionCountsFromOwnersClientArea) {
  WNDCLASS wc{};
  wc.lpfnWndProc = PlainProc;
  wc.hInstance = inst_;
  wc.lpszClassName = "OwnerClass";
  RegisterClass(&wc);
  HWND owner = CreateWindow("OwnerClass", "Owner", WS_POPUP | WS_VISIBLE | WS_CAPTION,
                            40, 30, 400, 300, 0, 0, inst_, nullptr);
  ASSERT_TRUE(owner);
  POINT origin{0, 0};
  // The caption pushes the client area away from the window's corner at 40,30, so the origin is
  // asked for, not assumed.
  ClientToScreen(owner, &origin);
  RECT r{};
  BOOL ownerEnabledInside = TRUE;
  rec_.onInit = [&](HWND dlg) { GetWindowRect(dlg, &r); };
  Then([&] { ownerEnabledInside = IsWindowEnabled(owner); });
  ThenEnd();
  Run(kInner, owner);
  // The template's 8,16 comes to 12,26 pixels from that origin.
  EXPECT_EQ(r.left, origin.x + 8 * 6 / 4);
  EXPECT_EQ(r.top, origin.y + 16 * 13 / 8);
  EXPECT_FALSE(ownerEnabledInside);
  // The owner, disabled while the dialog ran, must be enabled again after it.
  EXPECT_TRUE(IsWindowEnabled(owner));
}

}  // namespace
}  // namespace dlgtest
