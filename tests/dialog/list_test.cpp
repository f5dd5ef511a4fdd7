// List and combo boxes: the scroll bar's messages under the mouse, the
// wheel, and what the bar looks like.
#include <functional>
#include <utility>

#include "dialog_fixture.h"
#include "platform/internal/gdi.h"

namespace dlgtest {
namespace {

constexpr WORD kLists = 400;
constexpr int16_t kBarList = 41, kPlainList = 42, kCombo = 43, kShortList = 44;
constexpr int kItems = 30;
constexpr int16_t kBar = 17;  // the classic bar's width

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kFace = 0xC0C0C0;
constexpr uint32_t kGrey = 0x808080;
constexpr uint32_t kWhite = 0xFFFFFF;

// What a list's procedure saw of WM_VSCROLL: the code, and the position for
// the thumb's codes (-1 for the others).
using Scrolls = std::vector<std::pair<WPARAM, int>>;

class ListTest : public DialogTest {
 public:
  void SetUp() override {
    DialogTest::SetUp();
    current_ = this;
    rec_.onInit = [this](HWND d) {
      char text[16];
      for (int i = 0; i < kItems; ++i) {
        std::snprintf(text, sizeof text, "Item %02d", i);
        for (int16_t id : {kBarList, kPlainList})
          SendDlgItemMessage(d, id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        SendDlgItemMessage(d, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
      }
      for (const char* t : {"One", "Two"})
        SendDlgItemMessage(d, kShortList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
      Watch(GetDlgItem(d, kBarList));
    };
  }
  void TearDown() override {
    current_ = nullptr;
    DialogTest::TearDown();
  }

  // Records the WM_VSCROLL messages that reach a list.
  void Watch(HWND list) {
    layer::Window* w = layer::GetWindowObject(list);
    original_ = w->proc;
    w->proc = [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
      if (m == WM_VSCROLL && current_) {
        bool thumb = wp == SB_THUMBTRACK || wp == SB_THUMBPOSITION;
        current_->scrolls_.push_back({wp, thumb ? LOWORD(static_cast<DWORD>(lp)) : -1});
      }
      return current_->original_(h, m, wp, lp);
    };
  }

  HWND List(int16_t id) { return GetDlgItem(rec_.dlg, id); }
  int Top(int16_t id) {
    HWND h = List(id);
    if (id == kCombo) h = GetWindow(h, GW_CHILD);
    return static_cast<int>(SendMessage(h, LB_GETTOPINDEX, 0, 0));
  }
  int Rows(int16_t id) {
    RECT r;
    GetClientRect(List(id), &r);
    TEXTMETRIC tm{};
    HDC dc = GetDC(List(id));
    HGDIOBJ old = SelectObject(dc, static_cast<HGDIOBJ>(SendMessage(List(id), WM_GETFONT, 0, 0)));
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(List(id), dc);
    return (r.bottom - 4) / tm.tmHeight;
  }
  // A point of a control, in client coordinates, on the screen; negative
  // coordinates count from the right or the bottom.
  POINT At(HWND ctl, int16_t x, int16_t y) {
    RECT r;
    GetClientRect(ctl, &r);
    POINT p{static_cast<int16_t>(x < 0 ? r.right + x : x),
            static_cast<int16_t>(y < 0 ? r.bottom + y : y)};
    ClientToScreen(ctl, &p);
    return p;
  }
  // Points of the bar of the list that has one: the middle of each arrow
  // box, of the thumb at the top, and of the track below it.
  POINT UpArrow() { return At(List(kBarList), -10, 9); }
  POINT DownArrow() { return At(List(kBarList), -10, -10); }
  POINT ThumbAtTop() { return At(List(kBarList), -10, 9 + kBar - 1); }
  POINT TrackBelowThumb() { return At(List(kBarList), -10, 2 * kBar + 6); }

  POINT TrackBelowUpArrow() { return At(List(kBarList), -10, kBar + 3); }
  void Click(POINT p) { backend_.QueueClick(p.x, p.y); }
  void Press(POINT p) { Mouse(layer::InputEvent::Type::ButtonDown, p); }
  void Release(POINT p) { Mouse(layer::InputEvent::Type::ButtonUp, p); }
  void MoveTo(POINT p) { Mouse(layer::InputEvent::Type::MouseMove, p); }
  void Mouse(layer::InputEvent::Type type, POINT p) {
    layer::InputEvent ev;
    ev.type = type;
    ev.x = p.x;
    ev.y = p.y;
    backend_.QueueEvent(ev);
  }

  // Runs the dialog; once it is up, gesture queues its input, and then
  // check looks at the result before the dialog ends.
  void RunGesture(std::function<void()> gesture, std::function<void()> check) {
    Then([this, gesture, check] {
      scrolls_.clear();
      gesture();
      Then(check);
      ThenEnd();
    });
    Run(kLists);
  }

  // The rows the list with the bar shows, from a run of its own.
  int RowsOfTheBarList() {
    int rows = 0;
    RunGesture([] {}, [&] { rows = Rows(kBarList); });
    return rows;
  }

  static inline ListTest* current_ = nullptr;
  WNDPROC original_ = nullptr;
  Scrolls scrolls_;
};

// Each gesture on the bar, the WM_VSCROLL messages it makes and where the
// list ends up. A held arrow repeats, only while the pointer stays on it
// and the list keeps the mouse.
TEST_F(ListTest, TheBarsMessagesUnderTheMouse) {
  const int rows = RowsOfTheBarList(), last = kItems - rows;
  ASSERT_GT(rows, 3);
  const WPARAM kEnd = SB_ENDSCROLL;
  // Repeats after 400 ms, then every 50 ms: at 400, 450, ... 1000.
  Scrolls held(14, {SB_LINEDOWN, -1});
  held.push_back({kEnd, -1});
  struct Case {
    const char* name;
    int startTop;
    std::function<void(ListTest*)> gesture;
    Scrolls want;
    int top;
  };
  const Case cases[] = {
      {"down arrow", 0, [](ListTest* t) { t->Click(t->DownArrow()); },
       {{SB_LINEDOWN, -1}, {kEnd, -1}}, 1},
      {"up arrow at the top", 0, [](ListTest* t) { t->Click(t->UpArrow()); },
       {{SB_LINEUP, -1}, {kEnd, -1}}, 0},
      {"track below the thumb", 0, [](ListTest* t) { t->Click(t->TrackBelowThumb()); },
       {{SB_PAGEDOWN, -1}, {kEnd, -1}}, rows - 1},
      {"track above the thumb", last, [](ListTest* t) { t->Click(t->TrackBelowUpArrow()); },
       {{SB_PAGEUP, -1}, {kEnd, -1}}, last - (rows - 1)},
      {"thumb dragged to the bottom", 0,
       [](ListTest* t) {
         POINT p = t->ThumbAtTop(), far{p.x, static_cast<int16_t>(p.y + 400)};
         t->Press(p);
         t->MoveTo(far);
         t->Release(far);
       },
       {{SB_THUMBTRACK, last}, {SB_THUMBPOSITION, last}, {kEnd, -1}}, last},
      {"thumb taken and let go in place", 0,
       [](ListTest* t) {
         t->Press(t->ThumbAtTop());
         t->Release(t->ThumbAtTop());
       },
       {{SB_THUMBPOSITION, 0}, {kEnd, -1}}, 0},
      {"down arrow held a second", 0,
       [](ListTest* t) {
         t->Press(t->DownArrow());
         t->backend_.QueueWait(1020);
         t->Release(t->DownArrow());
       },
       held, 14},
      {"down arrow held, the pointer gone off it", 0,
       [](ListTest* t) {
         POINT item = t->At(t->List(kBarList), 10, 10);
         t->Press(t->DownArrow());
         t->MoveTo(item);
         t->backend_.QueueWait(1020);
         t->Release(item);
       },
       {{SB_LINEDOWN, -1}, {kEnd, -1}}, 1},
      {"down arrow held, the mouse taken by another window", 0,
       [](ListTest* t) {
         t->Press(t->DownArrow());
         t->backend_.QueueAction([t] { SetCapture(t->rec_.dlg); });
         t->backend_.QueueWait(1020);
         t->backend_.QueueAction([] { ReleaseCapture(); });
         t->Release(t->DownArrow());
       },
       {{SB_LINEDOWN, -1}, {kEnd, -1}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int top = -1, sel = 0;
    RunGesture(
        [&] {
          SendMessage(List(kBarList), WM_VSCROLL, SB_THUMBPOSITION, c.startTop);
          scrolls_.clear();
          c.gesture(this);
        },
        [&] {
          top = Top(kBarList);
          sel = static_cast<int>(SendMessage(List(kBarList), LB_GETCURSEL, 0, 0));
        });
    EXPECT_EQ(scrolls_, c.want);
    EXPECT_EQ(top, c.top);
    EXPECT_EQ(sel, -1);  // scrolling selects nothing
  }
}

// The wheel scrolls three lines a notch, whatever has the focus: a list
// with a bar or without, and a simple combo box's list from its field.
// Half notches add up; the ends hold.
TEST_F(ListTest, TheWheelScrollsTheListUnderThePointer) {
  const int last = kItems - RowsOfTheBarList();
  struct Case {
    const char* name;
    int16_t id;
    std::vector<int16_t> deltas;
    int top;
  };
  const Case cases[] = {
      {"one notch down", kBarList, {-120}, 3},
      {"down and back up", kBarList, {-120, -120, 120}, 3},
      {"half notches", kBarList, {-60, -60, -60}, 3},
      {"up at the top", kBarList, {120}, 0},
      {"far down", kBarList, {-120 * 20}, last},
      {"a list without a bar", kPlainList, {-120}, 3},
      {"the combo box's field", kCombo, {-120, -120}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int top = -1;
    RunGesture(
        [&] {
          POINT p = At(List(c.id), 20, 5);
          for (int16_t d : c.deltas) {
            layer::InputEvent ev;
            ev.type = layer::InputEvent::Type::Wheel;
            ev.x = p.x;
            ev.y = p.y;
            ev.delta = d;
            backend_.QueueEvent(ev);
          }
        },
        [&] { top = Top(c.id); });
    EXPECT_EQ(top, c.top);
  }
}

// The bar in the classic look: a black outline, arrow boxes with black
// arrows, the square thumb under the up arrow (over the down arrow at the
// end), the grey track; a held arrow shows pressed. Lists whose items fit,
// or whose style asks for no bar, have none; items stop at the bar.
TEST_F(ListTest, TheBarAsAPersonSeesIt) {
  struct Look {
    std::vector<uint32_t> px;
    int16_t w = 0, h = 0;
    uint32_t At(int x, int y) const {
      return px[static_cast<size_t>(y < 0 ? h + y : y) * w + (x < 0 ? w + x : x)];
    }
  };
  Look top, end, pressed, plain, shortList;
  auto look = [this](int16_t id) {
    Look l;
    RECT r;
    GetClientRect(List(id), &r);
    l.w = r.right;
    l.h = r.bottom;
    l.px = Pixels(List(id));
    return l;
  };
  RunGesture(
      [&] {
        SendMessage(List(kBarList), LB_SETCURSEL, 0, 0);
        Then([&] {
          Snapshot(rec_.dlg, "lists");
          top = look(kBarList);
          plain = look(kPlainList);
          shortList = look(kShortList);
          SendMessage(List(kBarList), WM_VSCROLL, SB_BOTTOM, 0);
        });
        Then([&] { end = look(kBarList); });
        Press(DownArrow());
        backend_.QueueWait(100);  // before it repeats
        Then([&] {
          Snapshot(rec_.dlg, "lists-pressed");
          pressed = look(kBarList);
        });
        Release(DownArrow());
      },
      [] {});
  ASSERT_FALSE(top.px.empty());
  const int L = top.w - 1 - kBar;  // the bar's left line
  const int mid = L + kBar / 2;
  // Outline, the up arrow box's line, its raised face and its arrow.
  EXPECT_EQ(top.At(L, 40), kBlack);
  EXPECT_EQ(top.At(-2, 40), kBlack);
  EXPECT_EQ(top.At(mid, 1), kBlack);
  EXPECT_EQ(top.At(mid, kBar), kBlack);
  EXPECT_EQ(top.At(L + 1, 2), kWhite);
  EXPECT_EQ(top.At(-3, kBar - 1), kGrey);
  EXPECT_EQ(top.At(mid, 7), kBlack);       // the arrow's point
  EXPECT_EQ(top.At(mid - 3, 10), kBlack);  // its base, seven wide
  EXPECT_EQ(top.At(mid - 4, 10), kFace);
  // The thumb shares the arrow box's line; the grey track below it.
  EXPECT_EQ(top.At(L + 1, kBar + 1), kWhite);
  EXPECT_EQ(top.At(mid, 2 * kBar - 1), kBlack);
  EXPECT_EQ(top.At(mid, 2 * kBar + 4), kFace);
  EXPECT_EQ(top.At(L + 1, 2 * kBar + 4), kFace);
  // The selection stops at the bar.
  EXPECT_EQ(top.At(L - 3, 6), 0x000080u);
  // At the end the thumb lies on the down arrow box's line.
  const int downLine = -1 - kBar;
  EXPECT_EQ(end.At(mid, downLine), kBlack);
  EXPECT_EQ(end.At(L + 1, downLine - kBar + 2), kWhite);
  EXPECT_EQ(end.At(mid, downLine - kBar - 2), kFace);
  EXPECT_EQ(end.At(L + 1, kBar + 1), kFace);
  // Held, the down arrow is flat with a grey edge at the top and left.
  EXPECT_EQ(pressed.At(L + 1, downLine + 1), kGrey);
  EXPECT_EQ(end.At(L + 1, downLine + 1), kWhite);
  for (const Look* l : {&plain, &shortList}) {
    EXPECT_EQ(l->At(-10, 10), kWhite);
    EXPECT_EQ(l->At(-10, 40), kWhite);
  }
}

}  // namespace
}  // namespace dlgtest
