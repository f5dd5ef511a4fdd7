// Drop-down list combo boxes: how the list drops, is driven and closes, the
// notifications on the way, and what the dropped list looks like.
#include <functional>
#include <string>
#include <vector>

#include "dialog_fixture.h"
#include "platform/internal/controls.h"

namespace dlgtest {
namespace {

constexpr WORD kDrop = 500;
constexpr int16_t kCombo = 51, kCancel = 2;

struct Named {
  const char* name;
  COLORREF color;
};
constexpr Named kItems[] = {{"Red", 0x0000FF},    {"Green", 0x008000}, {"Blue", 0xFF0000},
                            {"Cyan", 0xFFFF00},   {"Magenta", 0xFF00FF}, {"Yellow", 0x00FFFF},
                            {"Black", 0x000000},  {"White", 0xFFFFFF}};
constexpr int kCount = 8;
constexpr int kStart = 1;  // Green

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kHighlight = 0x000080;

class ComboTest : public DialogTest {
 public:
  void SetUp() override {
    DialogTest::SetUp();
    rec_.onInit = [](HWND d) {
      for (int i = 0; i < kCount; ++i) {
        SendDlgItemMessage(d, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kItems[i].name));
        SendDlgItemMessage(d, kCombo, CB_SETITEMDATA, static_cast<WPARAM>(i),
                           layer::kSwatchItem | static_cast<LPARAM>(kItems[i].color));
      }
      SendDlgItemMessage(d, kCombo, CB_SETCURSEL, kStart, 0);
    };
  }

  HWND Combo() { return GetDlgItem(rec_.dlg, kCombo); }
  // The dropping list: the dialog's captionless pop-up.
  HWND List() {
    for (HWND h : layer::TopLevelZOrder())
      if (layer::Window* w = layer::GetWindowObject(h); w && w->owner == rec_.dlg) return h;
    return 0;
  }
  int16_t ItemHeight() {
    TEXTMETRIC tm{};
    HDC dc = GetDC(Combo());
    HGDIOBJ old = SelectObject(dc, static_cast<HGDIOBJ>(SendMessage(Combo(), WM_GETFONT, 0, 0)));
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(Combo(), dc);
    return tm.tmHeight;
  }
  POINT Field() {
    POINT p{10, 5};
    ClientToScreen(Combo(), &p);
    return p;
  }
  // The middle of row i of the dropped list, which opens under the field
  // with the first item at the top.
  POINT Row(int i) {
    RECT r;
    GetWindowRect(Combo(), &r);
    return POINT{static_cast<int16_t>(r.left + 10),
                 static_cast<int16_t>(r.bottom + 2 + i * ItemHeight() + ItemHeight() / 2)};
  }
  POINT CancelButton() {
    POINT p{5, 5};
    ClientToScreen(GetDlgItem(rec_.dlg, kCancel), &p);
    return p;
  }
  void Click(POINT p) { backend_.QueueClick(p.x, p.y); }
  void Mouse(layer::InputEvent::Type type, POINT p) {
    layer::InputEvent ev;
    ev.type = type;
    ev.x = p.x;
    ev.y = p.y;
    backend_.QueueEvent(ev);
  }
  void Dismiss() {
    layer::InputEvent ev;
    ev.type = layer::InputEvent::Type::Dismissed;
    ev.hwnd = List();
    backend_.QueueEvent(ev);
  }

  void RunGesture(std::function<void()> gesture, std::function<void()> check) {
    Then([this, gesture, check] {
      rec_.commands.clear();
      gesture();
      Then(check);
      ThenEnd();
    });
    rec_.ended = false;
    EXPECT_EQ(Run(kDrop), 99);  // no gesture ends the dialog
  }
};

using Type = layer::InputEvent::Type;

// The pixels of a top-level window's surface, as taken.
struct Shot {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  uint32_t At(int x, int y) const { return px[static_cast<size_t>(y) * w + x] & 0xFFFFFF; }
};
Shot Take(HWND top) {
  const layer::Surface& s = *layer::GetWindowObject(top)->surface;
  Shot out{s.width, s.height, {}};
  for (int y = 0; y < s.height; ++y) out.px.insert(out.px.end(), s.Row(y), s.Row(y) + s.width);
  return out;
}

TEST_F(ComboTest, TheListDropsIsDrivenAndCloses) {
  struct Case {
    const char* name;
    std::function<void(ComboTest*)> gesture;
    std::vector<UINT> codes;  // the combo box's notifications, in order
    int sel;
    bool dropped;
    int16_t focus = kCombo;
  };
  const std::vector<Case> cases = {
      {"a click on the field drops it", [](ComboTest* t) { t->Click(t->Field()); },
       {CBN_DROPDOWN}, kStart, true},
      {"a second click on the field closes it",
       [](ComboTest* t) {
         t->Click(t->Field());
         t->Click(t->Field());
       },
       {CBN_DROPDOWN, CBN_CLOSEUP}, kStart, false},
      {"a click on an item picks it",
       [](ComboTest* t) {
         t->Click(t->Field());
         t->Click(t->Row(3));
       },
       {CBN_DROPDOWN, CBN_SELCHANGE, CBN_CLOSEUP}, 3, false},
      {"a click on the choice itself changes nothing",
       [](ComboTest* t) {
         t->Click(t->Field());
         t->Click(t->Row(kStart));
       },
       {CBN_DROPDOWN, CBN_CLOSEUP}, kStart, false},
      {"a press on the field dragged to an item picks it on release",
       [](ComboTest* t) {
         t->Mouse(Type::ButtonDown, t->Field());
         t->Mouse(Type::MouseMove, t->Row(0));
         t->Mouse(Type::MouseMove, t->Row(2));
         t->Mouse(Type::ButtonUp, t->Row(2));
       },
       {CBN_DROPDOWN, CBN_SELCHANGE, CBN_CLOSEUP}, 2, false},
      {"Alt+Down drops it, the arrows move, Return picks without ending the dialog",
       [](ComboTest* t) {
         t->Key(VK_DOWN, 0, false, true);
         t->Key(VK_DOWN);
         t->Key(VK_DOWN);
         t->Key(VK_RETURN, '\r');
       },
       {CBN_DROPDOWN, CBN_SELCHANGE, CBN_CLOSEUP}, 3, false},
      {"F4 drops it and Escape keeps the old choice, the dialog staying",
       [](ComboTest* t) {
         t->Key(VK_F4);
         t->Key(VK_DOWN);
         t->Key(VK_ESCAPE, 27);
       },
       {CBN_DROPDOWN, CBN_CLOSEUP}, kStart, false},
      {"Alt+Up closes it with the highlighted item",
       [](ComboTest* t) {
         t->Key(VK_F4);
         t->Key(VK_UP);
         t->Key(VK_UP, 0, false, true);
       },
       {CBN_DROPDOWN, CBN_SELCHANGE, CBN_CLOSEUP}, 0, false},
      {"a letter moves the highlight, F4 picks",
       [](ComboTest* t) {
         t->Key(VK_F4);
         t->Type("y");
         t->Key(VK_F4);
       },
       {CBN_DROPDOWN, CBN_SELCHANGE, CBN_CLOSEUP}, 5, false},
      {"a click outside closes it with the old choice and presses nothing",
       [](ComboTest* t) {
         t->Click(t->Field());
         t->Key(VK_DOWN);
         t->Click(t->CancelButton());
       },
       {CBN_DROPDOWN, CBN_CLOSEUP}, kStart, false},
      {"Tab closes it with the old choice and moves on",
       [](ComboTest* t) {
         t->Key(VK_F4);
         t->Key(VK_DOWN);
         t->Key(VK_TAB, '\t');
       },
       {CBN_DROPDOWN, CBN_CLOSEUP}, kStart, false, IDOK},
      {"the display's dismissal closes it with the old choice",
       [](ComboTest* t) {
         t->Key(VK_F4);
         t->Key(VK_DOWN);
         t->Dismiss();
       },
       {CBN_DROPDOWN, CBN_CLOSEUP}, kStart, false},
      {"closed, the arrows still step the choice",
       [](ComboTest* t) {
         t->Key(VK_DOWN);
         t->Key(VK_DOWN);
       },
       {CBN_SELCHANGE, CBN_SELCHANGE}, kStart + 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rec_.commands.clear();
    std::vector<Command> seen;
    int sel = -2;
    bool dropped = false, shown = false, holds = false;
    int16_t focus = 0;
    RunGesture([this, &c] { c.gesture(this); },
               [&] {
                 seen = rec_.commands;
                 sel = static_cast<int>(SendMessage(Combo(), CB_GETCURSEL, 0, 0));
                 dropped = SendMessage(Combo(), CB_GETDROPPEDSTATE, 0, 0) != 0;
                 shown = IsWindowVisible(List());
                 holds = GetCapture() == List() && List();
                 focus = FocusId();
               });
    std::vector<Command> want;
    for (UINT code : c.codes) want.push_back({static_cast<WPARAM>(kCombo), static_cast<WORD>(code)});
    EXPECT_EQ(seen, want);
    EXPECT_EQ(sel, c.sel);
    EXPECT_EQ(dropped, c.dropped);
    EXPECT_EQ(shown, c.dropped);
    EXPECT_EQ(holds, c.dropped);
    EXPECT_EQ(focus, c.focus);
  }
}

// The field shows the pick, and the list scrolls with its bar while it
// stays down: the template leaves room for fewer rows than items.
TEST_F(ComboTest, TheFieldShowsThePickAndTheBarScrollsTheDroppedList) {
  std::string field;
  int top = -1;
  bool dropped = false;
  RunGesture(
      [this] {
        Key(VK_F4);
        Key(VK_END);
        Key(VK_RETURN, '\r');
        Key(VK_F4);
        // The bar's up arrow, at the top right of the list under the field.
        RECT r;
        GetWindowRect(Combo(), &r);
        Click(POINT{static_cast<int16_t>(r.right - 8), static_cast<int16_t>(r.bottom + 8)});
      },
      [&] {
        field = Text(kCombo);
        top = static_cast<int>(SendMessage(List(), LB_GETTOPINDEX, 0, 0));
        dropped = SendMessage(Combo(), CB_GETDROPPEDSTATE, 0, 0) != 0;
      });
  EXPECT_EQ(field, "White");
  EXPECT_TRUE(dropped);
  EXPECT_GT(top, 0);
  EXPECT_LT(top, kCount - 1);  // one line up from the end's view
}

// The dropped list: as wide as the combo box, right under it, a black line
// round it, each item's swatch in its colour, the highlight in dark blue
// that moves with the arrows, and the classic bar for the rows that do not
// fit.
TEST_F(ComboTest, TheDroppedListShowsSwatchesAndTheHighlight) {
  Shot first, moved;
  RECT list{}, combo{};
  int rows = 0;
  int16_t ih = 0;
  RunGesture(
      [this, &first, &list, &combo, &rows, &ih] {
        Key(VK_F4);
        Then([this, &first, &list, &combo, &rows, &ih] {
          first = Take(List());
          GetWindowRect(List(), &list);
          GetWindowRect(Combo(), &combo);
          ih = ItemHeight();
          rows = (list.bottom - list.top - 4) / ih;
          Snapshot(rec_.dlg, "combo_dialog");
        });
        Key(VK_DOWN);
      },
      [this, &moved] {
        moved = Take(List());
        Snapshot(List(), "combo_list");
      });
  ASSERT_GT(first.w, 0);
  EXPECT_EQ(list.left, combo.left);
  EXPECT_EQ(list.right, combo.right);
  EXPECT_EQ(list.top, combo.bottom);
  EXPECT_GE(rows, 2);
  EXPECT_LT(rows, kCount);
  auto at = [](const Shot& s, int x, int y) { return s.At(x, y); };
  auto rowY = [ih](int i) { return 2 + i * ih + ih / 2; };
  const int w = first.w, h = first.h;
  // The line round it.
  for (auto [x, y] : {std::pair{0, 0}, {w - 1, h / 2}, {w / 2, h - 1}, {0, h / 2}})
    EXPECT_EQ(at(first, x, y), kBlack) << x << "," << y;
  // Row 0 plain, row 1 (Green, the choice) highlighted; the bar's face at
  // the right. The swatch's inside holds the item's colour.
  const int swatchX = 2 + 2 + ih - 2, textEnd = w - 20;
  EXPECT_EQ(at(first, textEnd, rowY(0)), kWhite);
  EXPECT_EQ(at(first, textEnd, rowY(1)), kHighlight);
  EXPECT_EQ(at(first, swatchX, rowY(0)), 0xFF0000u);  // Red
  EXPECT_EQ(at(first, swatchX, rowY(1)), 0x008000u);  // Green, highlighted too
  EXPECT_EQ(at(first, w - 8, h / 2), 0xC0C0C0u);      // the bar's track
  // Down moved the highlight to Blue.
  EXPECT_EQ(at(moved, textEnd, rowY(1)), kWhite);
  EXPECT_EQ(at(moved, textEnd, rowY(2)), kHighlight);
  EXPECT_EQ(at(moved, swatchX, rowY(2)), 0x0000FFu);
}

}  // namespace
}  // namespace dlgtest
