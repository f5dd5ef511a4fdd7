// The "ListBox" and "ComboBox" classes, as simple as the font dialog needs:
// a sunken white list that keeps its selection in view, with the classic
// scroll bar when its style has WS_VSCROLL, and a combo box that is a field
// above such a list, or whose list drops below the field as a pop-up. The
// wheel scrolls both.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/dialog/dlg_private.h"
#include "platform/dialog/scrollbar.h"
#include "platform/internal/controls.h"
#include "platform/internal/draw.h"
#include "platform/internal/look.h"
#include "platform/internal/window.h"

namespace layer::dlg {
namespace {

constexpr COLORREF kSelectionColor = 0x00800000;  // dark blue, as captions
// Lines a notch of the wheel scrolls, as the platform's later versions did.
constexpr int kWheelLines = 3;

struct ListState {
  std::vector<std::string> items;
  std::vector<LPARAM> data;
  int sel = -1;
  int top = 0;
  HFONT font = 0;
  int16_t itemHeight = 0;
  bool focused = false;
  BarTrack bar;
  int wheel = 0;  // a turn of less than a notch, kept for the next
  HWND combo = 0;  // a dropping list: the combo box it drops from
};

// A dropping list tells its combo box to close: with the highlighted item
// as the new choice (pick), or with the old one kept.
void CloseDropped(HWND combo, bool pick);

// The height of one line in the control's font.
int16_t LineHeight(HWND wnd, HFONT font) {
  HDC dc = GetDC(wnd);
  int16_t h = FontHeight(dc, font);
  ReleaseDC(wnd, dc);
  return h;
}

bool StartsWithNoCase(const std::string& s, const char* prefix) {
  size_t n = std::char_traits<char>::length(prefix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (AnsiLowerChar(s[i]) != AnsiLowerChar(prefix[i])) return false;
  return true;
}

// Draws one line of a list or the combo field: an optional swatch, the text.
void DrawItem(HDC dc, const RECT& r, const std::string& text, LPARAM data,
              HFONT font, bool selected) {
  FillSolid(dc, r, selected ? kSelectionColor : kColorWindow);
  int16_t x = static_cast<int16_t>(r.left + 2);
  if (data & kSwatchItem) {
    int16_t h = static_cast<int16_t>(r.bottom - r.top);
    RECT sw{x, static_cast<int16_t>(r.top + 2),
            static_cast<int16_t>(x + 2 * h - 4),
            static_cast<int16_t>(r.bottom - 2)};
    FillSolid(dc, sw, kColorWindowText);
    RECT in{static_cast<int16_t>(sw.left + 1), static_cast<int16_t>(sw.top + 1),
            static_cast<int16_t>(sw.right - 1), static_cast<int16_t>(sw.bottom - 1)};
    FillSolid(dc, in, static_cast<COLORREF>(data & 0x00FFFFFF));
    x = static_cast<int16_t>(sw.right + 4);
  }
  HGDIOBJ old = SelectObject(dc, FontOrSystem(font));
  int16_t oldMode = SetBkMode(dc, TRANSPARENT);
  COLORREF oldColor = SetTextColor(dc, selected ? kColorCaptionText : kColorWindowText);
  TextOut(dc, x, r.top, text.c_str(), static_cast<int16_t>(text.size()));
  SetTextColor(dc, oldColor);
  SetBkMode(dc, oldMode);
  SelectObject(dc, old);
}

// A dropped list has the plain black line round it, not the sunken field.
void DrawLineFrame(HDC dc, const RECT& r) {
  int16_t right = static_cast<int16_t>(r.right - 1), bottom = static_cast<int16_t>(r.bottom - 1);
  FillSolid(dc, RECT{r.left, r.top, r.right, static_cast<int16_t>(r.top + 1)}, kColorWindowText);
  FillSolid(dc, RECT{r.left, bottom, r.right, r.bottom}, kColorWindowText);
  FillSolid(dc, RECT{r.left, r.top, static_cast<int16_t>(r.left + 1), r.bottom}, kColorWindowText);
  FillSolid(dc, RECT{right, r.top, r.right, r.bottom}, kColorWindowText);
}

// ----------------------------------------------------------------- list

int VisibleRows(HWND wnd, ListState* s) {
  RECT r;
  GetClientRect(wnd, &r);
  if (!s->itemHeight) s->itemHeight = LineHeight(wnd, s->font);
  return std::max(1, (r.bottom - r.top - 4) / s->itemHeight);
}

void ScrollToSelection(HWND wnd, ListState* s) {
  int rows = VisibleRows(wnd, s);
  int count = static_cast<int>(s->items.size());
  if (s->sel >= 0) {
    if (s->sel < s->top) s->top = s->sel;
    if (s->sel >= s->top + rows) s->top = s->sel - rows + 1;
  }
  s->top = std::max(0, std::min(s->top, count - rows));
}

int MaxTop(HWND wnd, ListState* s) {
  return std::max(0, static_cast<int>(s->items.size()) - VisibleRows(wnd, s));
}

// The bar shows only while there is something to scroll to.
BarView BarOf(HWND wnd, ListState* s) {
  BarView v;
  RECT r;
  GetClientRect(wnd, &r);
  // Its outline lies on the frame's inner line.
  v.rect = RECT{static_cast<int16_t>(r.right - 1 - kScrollBarWidth), 1,
                static_cast<int16_t>(r.right - 1), static_cast<int16_t>(r.bottom - 1)};
  v.range = MaxTop(wnd, s);
  v.pos = std::min(s->top, v.range);
  v.shown = (GetWindowLong(wnd, GWL_STYLE) & WS_VSCROLL) && v.range > 0 &&
            v.rect.left > r.left + 2;
  return v;
}

void ScrollTo(HWND wnd, ListState* s, int top) {
  top = std::clamp(top, 0, MaxTop(wnd, s));
  if (top == s->top) return;
  s->top = top;
  InvalidateRect(wnd, nullptr, TRUE);
}

void ScrollList(HWND wnd, ListState* s, WPARAM code, int thumbPos) {
  int page = std::max(1, VisibleRows(wnd, s) - 1);
  int to = ScrollTarget(code, thumbPos, s->top, MaxTop(wnd, s), page);
  if (to >= 0) ScrollTo(wnd, s, to);
}

void WheelList(HWND wnd, ListState* s, int16_t delta) {
  s->wheel += delta;
  int notches = s->wheel / WHEEL_DELTA;
  s->wheel -= notches * WHEEL_DELTA;
  ScrollTo(wnd, s, s->top - notches * kWheelLines);
}

void PaintList(HWND wnd, ListState* s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(wnd, &ps);
  RECT r;
  GetClientRect(wnd, &r);
  FillSolid(dc, r, kColorWindow);
  if (!s->itemHeight) s->itemHeight = LineHeight(wnd, s->font);
  int rows = VisibleRows(wnd, s);
  const BarView bar = BarOf(wnd, s);
  int16_t right = bar.shown ? bar.rect.left : static_cast<int16_t>(r.right - 2);
  for (int i = 0; i < rows && s->top + i < static_cast<int>(s->items.size()); ++i) {
    int idx = s->top + i;
    RECT ir{static_cast<int16_t>(r.left + 2),
            static_cast<int16_t>(r.top + 2 + i * s->itemHeight),
            right,
            static_cast<int16_t>(r.top + 2 + (i + 1) * s->itemHeight)};
    DrawItem(dc, ir, s->items[idx], s->data[idx], s->font, idx == s->sel);
    if (idx == s->sel && s->focused) DrawFocusRect(dc, ir);
  }
  if (s->combo) DrawLineFrame(dc, r);
  else DrawFieldFrame(dc, r);
  DrawScrollBar(dc, bar, s->bar);
  EndPaint(wnd, &ps);
}

int AddString(ListState* s, HWND wnd, const char* text, int at) {
  if (!text) text = "";
  int count = static_cast<int>(s->items.size());
  if (at < 0 || at > count) {
    at = count;
    if (GetWindowLong(wnd, GWL_STYLE) & LBS_SORT) {
      at = 0;
      while (at < count && lstrcmpi(s->items[at].c_str(), text) <= 0) ++at;
    }
  }
  s->items.insert(s->items.begin() + at, text);
  s->data.insert(s->data.begin() + at, 0);
  if (s->sel >= at) ++s->sel;
  InvalidateRect(wnd, nullptr, TRUE);
  return at;
}

int FindString(const ListState* s, int start, const char* prefix) {
  int count = static_cast<int>(s->items.size());
  if (!prefix || count == 0) return LB_ERR;
  if (start < -1 || start >= count) start = -1;
  for (int k = 1; k <= count; ++k) {
    int i = (start + k) % count;
    if (StartsWithNoCase(s->items[i], prefix)) return i;
  }
  return LB_ERR;
}

void Select(HWND wnd, ListState* s, int idx, bool notify) {
  int count = static_cast<int>(s->items.size());
  if (count == 0) return;
  idx = std::max(0, std::min(idx, count - 1));
  if (idx == s->sel) return;
  s->sel = idx;
  ScrollToSelection(wnd, s);
  InvalidateRect(wnd, nullptr, TRUE);
  if (notify) NotifyParent(wnd, LBN_SELCHANGE);
}

bool InCombo(HWND wnd) {
  Window* parent = GetWindowObject(GetParent(wnd));
  return parent && parent->cls && lstrcmpi(parent->cls->name.c_str(), "ComboBox") == 0;
}

int16_t PointX(LPARAM lParam) { return static_cast<int16_t>(LOWORD(static_cast<DWORD>(lParam))); }
int16_t PointY(LPARAM lParam) { return static_cast<int16_t>(HIWORD(static_cast<DWORD>(lParam))); }

// A press on the bar scrolls; one on an item selects it, and a second one
// soon after is a double click.
void ClickList(HWND wnd, ListState* s, UINT msg, LPARAM lParam) {
  // Inside a combo box the focus stays on the combo box itself.
  HWND focusTo = InCombo(wnd) ? GetParent(wnd) : wnd;
  if (GetFocus() != focusTo) SetFocus(focusTo);
  int16_t y = PointY(lParam);
  if (ScrollBarPress(wnd, BarOf(wnd, s), &s->bar, PointX(lParam), y)) return;
  if (!s->itemHeight) s->itemHeight = LineHeight(wnd, s->font);
  int idx = s->top + (y - 2) / s->itemHeight;
  if (y < 2 || idx >= static_cast<int>(s->items.size())) return;
  Select(wnd, s, idx, true);
  if (msg == WM_LBUTTONDBLCLK) NotifyParent(wnd, LBN_DBLCLK);
}

// The item under a point of the list's client area, or -1 off the items.
int ItemAt(HWND wnd, ListState* s, int16_t x, int16_t y) {
  RECT r;
  GetClientRect(wnd, &r);
  const BarView bar = BarOf(wnd, s);
  int16_t right = bar.shown ? bar.rect.left : static_cast<int16_t>(r.right - 2);
  if (x < 2 || x >= right || y < 2 || y >= r.bottom - 2) return -1;
  if (!s->itemHeight) s->itemHeight = LineHeight(wnd, s->font);
  int idx = s->top + (y - 2) / s->itemHeight;
  return idx < static_cast<int>(s->items.size()) ? idx : -1;
}

// A dropped list holds the mouse. A press outside it closes it with the
// old choice kept, as a click elsewhere did on the original; one inside
// highlights the item under it, or works the bar.
void PressDropped(HWND wnd, ListState* s, LPARAM lParam) {
  int16_t x = PointX(lParam), y = PointY(lParam);
  RECT r;
  GetClientRect(wnd, &r);
  if (x < 0 || y < 0 || x >= r.right || y >= r.bottom) {
    CloseDropped(s->combo, false);
    return;
  }
  if (ScrollBarPress(wnd, BarOf(wnd, s), &s->bar, x, y)) return;
  int idx = ItemAt(wnd, s, x, y);
  if (idx >= 0) Select(wnd, s, idx, false);
}

// The highlight follows the pointer while the button is down, whether it
// went down in the list or on the field that dropped it.
void TrackDropped(HWND wnd, ListState* s, WPARAM keys, LPARAM lParam) {
  int16_t x = PointX(lParam), y = PointY(lParam);
  if (ScrollBarMove(wnd, BarOf(wnd, s), &s->bar, x, y) || !(keys & MK_LBUTTON)) return;
  int idx = ItemAt(wnd, s, x, y);
  if (idx >= 0) Select(wnd, s, idx, false);
}

// A release on an item picks it. The bar's end of a scroll gives the mouse
// back, which the list takes again: it stays down.
void ReleaseDropped(HWND wnd, ListState* s, LPARAM lParam) {
  if (ScrollBarRelease(wnd, BarOf(wnd, s), &s->bar)) {
    SetCapture(wnd);
    return;
  }
  int idx = ItemAt(wnd, s, PointX(lParam), PointY(lParam));
  if (idx < 0) return;
  Select(wnd, s, idx, false);
  CloseDropped(s->combo, true);
}

// Keys shared by the list and the combo box: the new selection, or -2 when
// the key moves nothing.
int KeyTarget(int sel, int count, int rows, WPARAM vk) {
  switch (vk) {
    case VK_UP: return sel < 0 ? 0 : sel - 1;
    case VK_DOWN: return sel + 1;
    case VK_HOME: return 0;
    case VK_END: return count - 1;
    case VK_PRIOR: return sel - (rows - 1);
    case VK_NEXT: return sel < 0 ? rows - 1 : sel + (rows - 1);
    default: return -2;
  }
}

// ----------------------------------------------------------------- combo

constexpr WORD kComboListId = 1000;
constexpr DWORD kComboSort = 0x0100;  // the combo box's own sort style

struct ComboState {
  HWND list = 0;
  HFONT font = 0;
  bool focused = false;
  bool replace = true;  // the next character replaces the whole field
  // A word a double click selected, [wordFrom, wordTo), which the next
  // character replaces; then the caret, where typing goes on (npos: the end).
  size_t wordFrom = 0, wordTo = 0;
  size_t caret = std::string::npos;
  bool dropped = false;
  int oldSel = -1;         // the choice when the list dropped
  int16_t fullHeight = 0;  // the template's height, the dropped list's room
};

DWORD ComboType(HWND wnd) { return GetWindowLong(wnd, GWL_STYLE) & 0x0003; }

bool DropsDown(HWND wnd) {
  DWORD type = ComboType(wnd);
  return type == CBS_DROPDOWN || type == CBS_DROPDOWNLIST;
}

int16_t FieldHeight(HWND wnd, ComboState* c) {
  return static_cast<int16_t>(LineHeight(wnd, c->font) + 6);
}

// A drop-down combo box is only as tall as its field, so that the controls
// under it take their own clicks; the rest of its template's height is
// where its list drops.
void FitToField(HWND wnd, int16_t fh) {
  RECT w;
  GetWindowRect(wnd, &w);
  POINT p{w.left, w.top};
  ScreenToClient(GetParent(wnd), &p);
  MoveWindow(wnd, p.x, p.y, static_cast<int16_t>(w.right - w.left), fh, TRUE);
}

void LayoutCombo(HWND wnd, ComboState* c) {
  if (!c->list) return;
  RECT r;
  GetClientRect(wnd, &r);
  int16_t fh = FieldHeight(wnd, c);
  if (ComboType(wnd) == CBS_SIMPLE)
    MoveWindow(c->list, 0, static_cast<int16_t>(fh + 1), r.right,
               static_cast<int16_t>(std::max(0, r.bottom - fh - 1)), TRUE);
  else if (DropsDown(wnd) && r.bottom != fh)
    FitToField(wnd, fh);
}

// The list of a drop-down combo box is a captionless pop-up owned by the
// dialog, so that it may reach past the dialog's edge; a simple one's is a
// child under the field.
bool CreateComboList(HWND wnd, ComboState* c) {
  DWORD own = GetWindowLong(wnd, GWL_STYLE);
  DWORD sort = own & kComboSort ? LBS_SORT : 0;
  RECT r;
  GetClientRect(wnd, &r);
  HINSTANCE inst = static_cast<HINSTANCE>(GetWindowWord(wnd, GWW_HINSTANCE));
  if (DropsDown(wnd)) {
    c->fullHeight = r.bottom;
    c->list = CreateWindow("ListBox", "", WS_POPUP | WS_VSCROLL | sort, 0, 0, r.right, r.bottom,
                           wnd, 0, inst, nullptr);
    if (ListState* l = c->list ? ControlState<ListState>(c->list) : nullptr) l->combo = wnd;
  } else {
    DWORD style = WS_CHILD | (ComboType(wnd) == CBS_SIMPLE ? WS_VISIBLE : 0) | sort |
                  (own & WS_VSCROLL);
    c->list = CreateWindow("ListBox", "", style, 0, 0, r.right, r.bottom, wnd,
                           static_cast<HMENU>(kComboListId), inst, nullptr);
  }
  LayoutCombo(wnd, c);
  return c->list != 0;
}

ListState* ListOf(ComboState* c) { return ControlState<ListState>(c->list); }

void SyncFieldFromList(HWND wnd, ComboState* c) {
  ListState* l = ListOf(c);
  if (!l || l->sel < 0) return;
  SetWindowText(wnd, l->items[l->sel].c_str());
  c->replace = true;
  InvalidateRect(wnd, nullptr, TRUE);
}

int16_t ButtonLeft(HWND wnd, ComboState* c) {
  RECT r;
  GetClientRect(wnd, &r);
  return static_cast<int16_t>(r.right - FieldHeight(wnd, c) + 2);
}

// The selected word, highlighted where it stands in the field; the text
// starts two pixels into the field's inside, as DrawItem puts it.
void PaintWord(HDC dc, const RECT& in, const std::string& text, const ComboState* c) {
  const size_t to = std::min(c->wordTo, text.size());
  if (c->wordFrom >= to) return;
  HGDIOBJ old = SelectObject(dc, FontOrSystem(c->font));
  auto x = [&](size_t n) {
    return static_cast<int16_t>(in.left + LOWORD(GetTextExtent(dc, text.c_str(),
                                                               static_cast<int16_t>(n))));
  };
  const int16_t x0 = x(c->wordFrom), x1 = x(to);
  SelectObject(dc, old);
  const RECT r{x0, in.top, std::min<int16_t>(static_cast<int16_t>(x1 + 2), in.right), in.bottom};
  if (r.left < r.right) DrawItem(dc, r, text.substr(c->wordFrom, to - c->wordFrom), 0, c->font, true);
}

void PaintCombo(HWND wnd, ComboState* c) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(wnd, &ps);
  RECT r;
  GetClientRect(wnd, &r);
  int16_t fh = FieldHeight(wnd, c);
  RECT field{0, 0, r.right, std::min(fh, r.bottom)};
  FillSolid(dc, r, kColorButtonFace);
  FillSolid(dc, field, kColorWindow);
  char text[256] = "";
  GetWindowText(wnd, text, sizeof text);
  bool list = ComboType(wnd) == CBS_DROPDOWNLIST;
  LPARAM data = 0;
  if (list) {
    ListState* l = ListOf(c);
    if (l && l->sel >= 0) data = l->data[l->sel];
  }
  RECT in{2, 2, static_cast<int16_t>(field.right - 2),
          static_cast<int16_t>(field.bottom - 2)};
  bool highlight = c->focused && (list || c->replace) && text[0];
  bool button = DropsDown(wnd);
  // A drop-down combo box has the arrow button that drops its list.
  if (button) in.right = static_cast<int16_t>(std::max<int>(in.left, ButtonLeft(wnd, c) - 1));
  DrawItem(dc, in, text, data, c->font, highlight);
  if (highlight) DrawFocusRect(dc, in);
  if (c->focused && !list && !c->replace && c->wordFrom < c->wordTo)
    PaintWord(dc, in, text, c);
  DrawFieldFrame(dc, field);
  if (button) {
    RECT b{ButtonLeft(wnd, c), 2, static_cast<int16_t>(field.right - 2),
           static_cast<int16_t>(field.bottom - 2)};
    FillSolid(dc, b, kColorButtonFace);
    // Pushed in while the list is down.
    Draw3DFrame(dc, b, c->dropped, 1);
    int16_t cx = static_cast<int16_t>((b.left + b.right) / 2);
    int16_t cy = static_cast<int16_t>((b.top + b.bottom) / 2 - 1);
    for (int16_t i = 0; i < 4; ++i)
      HLine(dc, static_cast<int16_t>(cx - 3 + i), static_cast<int16_t>(cx + 4 - i),
            static_cast<int16_t>(cy + i), kColorWindowText);
  }
  EndPaint(wnd, &ps);
}

void ComboSelect(HWND wnd, ComboState* c, int idx) {
  ListState* l = ListOf(c);
  if (!l || l->items.empty()) return;
  idx = std::max(0, std::min(idx, static_cast<int>(l->items.size()) - 1));
  bool changed = idx != l->sel;
  Select(c->list, l, idx, false);
  SyncFieldFromList(wnd, c);
  if (changed) NotifyParent(wnd, CBN_SELCHANGE);
}

// The list drops below the field, as wide as the combo box and as tall as
// the template's height allows, in whole rows (fewer when fewer items), or
// above the field where the screen ends first. It holds the mouse until it
// closes; the keys stay with the combo box, which keeps the focus.
void DropList(HWND wnd, ComboState* c) {
  ListState* l = ListOf(c);
  if (c->dropped || !l) return;
  NotifyParent(wnd, CBN_DROPDOWN);
  if (!IsWindow(c->list)) return;
  RECT r;
  GetWindowRect(wnd, &r);
  if (!l->itemHeight) l->itemHeight = LineHeight(c->list, l->font);
  int room = c->fullHeight - (r.bottom - r.top) - 4;
  int rows = std::max(1, std::min(room / l->itemHeight, static_cast<int>(l->items.size())));
  int16_t h = static_cast<int16_t>(rows * l->itemHeight + 4);
  int16_t y = r.bottom;
  if (y + h > GetSystemMetrics(SM_CYSCREEN) && r.top - h >= 0) y = static_cast<int16_t>(r.top - h);
  MoveWindow(c->list, r.left, y, static_cast<int16_t>(r.right - r.left), h, FALSE);
  c->oldSel = l->sel;
  ScrollToSelection(c->list, l);
  c->dropped = true;
  ShowWindow(c->list, SW_SHOWNA);
  SetCapture(c->list);
  InvalidateRect(wnd, nullptr, TRUE);
}

// Return, F4 and a click on an item pick the highlighted item; Escape, a
// click elsewhere and the focus leaving keep the choice from before.
void CloseList(HWND wnd, ComboState* c, bool pick) {
  ListState* l = ListOf(c);
  if (!c->dropped || !l) return;
  c->dropped = false;
  if (GetCapture() == c->list) ReleaseCapture();
  ShowWindow(c->list, SW_HIDE);
  int chosen = l->sel;
  l->sel = c->oldSel;
  if (pick && chosen >= 0) ComboSelect(wnd, c, chosen);
  InvalidateRect(wnd, nullptr, TRUE);
  NotifyParent(wnd, CBN_CLOSEUP);
}

void ToggleList(HWND wnd, ComboState* c) {
  if (c->dropped) CloseList(wnd, c, true);
  else DropList(wnd, c);
}

// A drop-down list drops on a click anywhere on it; an editable one on its
// arrow button, the field being for the caret.
void ClickCombo(HWND wnd, ComboState* c, LPARAM lParam) {
  if (GetFocus() != wnd) SetFocus(wnd);
  if (ComboType(wnd) == CBS_DROPDOWNLIST ||
      (ComboType(wnd) == CBS_DROPDOWN && PointX(lParam) >= ButtonLeft(wnd, c)))
    DropList(wnd, c);
}

// While the list is down the keys move its highlight, and the choice waits
// for the pick; closed, they step the choice itself.
void ComboKey(HWND wnd, ComboState* c, WPARAM vk) {
  ListState* l = ListOf(c);
  if (!l) return;
  int count = static_cast<int>(l->items.size());
  if (c->dropped) {
    if (vk == VK_RETURN || vk == VK_F4) CloseList(wnd, c, true);
    else if (vk == VK_ESCAPE) CloseList(wnd, c, false);
    int target = KeyTarget(l->sel, count, VisibleRows(c->list, l), vk);
    if (c->dropped && target != -2 && count > 0) Select(c->list, l, target, false);
    return;
  }
  if (vk == VK_F4 && DropsDown(wnd)) {
    DropList(wnd, c);
    return;
  }
  int rows = ComboType(wnd) == CBS_SIMPLE ? VisibleRows(c->list, l) : 1;
  int target = KeyTarget(l->sel, count, rows, vk);
  if (target != -2) ComboSelect(wnd, c, target);
}

// Alt+Down and Alt+Up drop the list and close it again.
bool ComboSysKey(HWND wnd, ComboState* c, WPARAM vk) {
  if (!DropsDown(wnd) || (vk != VK_DOWN && vk != VK_UP)) return false;
  ToggleList(wnd, c);
  return true;
}

// While the list is down, Return and Escape are the list's, not the
// dialog's default and cancel buttons.
UINT ComboDlgCode(ComboState* c, const MSG* m) {
  UINT code = DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_HASSETSEL;
  if (c->dropped && m && m->message == WM_KEYDOWN &&
      (m->wParam == VK_RETURN || m->wParam == VK_ESCAPE))
    code |= DLGC_WANTALLKEYS;
  return code;
}

// Typing into the field selects the first item that starts with the text
// and scrolls it into view; when none does, the list shows no selection,
// so that it never claims an item the field does not hold.
void ComboTyped(HWND wnd, ComboState* c) {
  char text[256] = "";
  GetWindowText(wnd, text, sizeof text);
  ListState* l = ListOf(c);
  if (l) {
    int idx = text[0] ? FindString(l, -1, text) : LB_ERR;
    if (idx >= 0 && idx != l->sel) {
      Select(c->list, l, idx, false);
      NotifyParent(wnd, CBN_SELCHANGE);
    } else if (idx < 0 && l->sel >= 0) {
      l->sel = -1;
      InvalidateRect(c->list, nullptr, TRUE);
    }
  }
  InvalidateRect(wnd, nullptr, TRUE);
  NotifyParent(wnd, CBN_EDITCHANGE);
}

void ComboChar(HWND wnd, ComboState* c, char ch) {
  if (ComboType(wnd) == CBS_DROPDOWNLIST) {
    // A letter picks the next item that starts with it.
    ListState* l = ListOf(c);
    char prefix[2] = {ch, 0};
    int idx = l ? FindString(l, l->sel, prefix) : -1;
    if (idx >= 0 && c->dropped) Select(c->list, l, idx, false);
    else if (idx >= 0) ComboSelect(wnd, c, idx);
    return;
  }
  char text[256] = "";
  GetWindowText(wnd, text, sizeof text);
  std::string t = c->replace ? std::string() : std::string(text);
  size_t at = std::min(c->caret, t.size());
  // A selected word goes, and the character takes its place.
  const bool word = !c->replace && c->wordFrom < c->wordTo && c->wordTo <= t.size();
  if (word) {
    t.erase(c->wordFrom, c->wordTo - c->wordFrom);
    at = c->wordFrom;
  }
  if (ch == '\b') {
    if (!word && !c->replace && at > 0) t.erase(--at, 1);
  } else if (static_cast<unsigned char>(ch) >= 0x20 && t.size() < 255) {
    t.insert(at++, 1, ch);
  } else {
    return;
  }
  SetWindowText(wnd, t.c_str());
  c->replace = false;  // setting the text asked for a fresh start
  c->caret = at;
  ComboTyped(wnd, c);
}

// A double click in an editable field selects the word under the pointer,
// as the platform's edit fields do; the whole text is the usual case.
void SelectWord(HWND wnd, ComboState* c, LPARAM lParam) {
  char text[256] = "";
  GetWindowText(wnd, text, sizeof text);
  const std::string t = text;
  const size_t i = CharAt(wnd, c->font, t, 0, PointX(lParam) - 4);
  size_t a, b;
  WordAround(t, i, &a, &b);
  c->replace = a == 0 && b == t.size();
  c->wordFrom = c->replace ? 0 : a;
  c->wordTo = c->replace ? 0 : b;
  InvalidateRect(wnd, nullptr, TRUE);
}

void DoubleClickCombo(HWND wnd, ComboState* c, LPARAM lParam) {
  const bool field = ComboType(wnd) != CBS_DROPDOWNLIST &&
                     PointY(lParam) < FieldHeight(wnd, c) &&
                     (!DropsDown(wnd) || PointX(lParam) < ButtonLeft(wnd, c));
  if (field && GetFocus() == wnd) SelectWord(wnd, c, lParam);
  else ClickCombo(wnd, c, lParam);
}

// The wheel over the field scrolls a simple combo box's list, and steps a
// drop-down list's choice a notch an item.
void ComboWheel(HWND wnd, ComboState* c, int16_t delta) {
  ListState* l = ListOf(c);
  if (!l) return;
  if (ComboType(wnd) != CBS_DROPDOWNLIST || c->dropped) {
    WheelList(c->list, l, delta);
    return;
  }
  l->wheel += delta;
  int notches = l->wheel / WHEEL_DELTA;
  l->wheel -= notches * WHEEL_DELTA;
  if (notches && !l->items.empty()) ComboSelect(wnd, c, std::max(0, l->sel - notches));
}

ComboState* ComboOf(HWND combo) {
  Window* w = GetWindowObject(combo);
  if (!w || !w->cls || lstrcmpi(w->cls->name.c_str(), "ComboBox") != 0) return nullptr;
  return ControlState<ComboState>(combo);
}

void CloseDropped(HWND combo, bool pick) {
  if (ComboState* c = ComboOf(combo)) CloseList(combo, c, pick);
}

}  // namespace

LRESULT ListBoxProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ListState* s = ControlState<ListState>(wnd);
  if (!s) return DefWindowProc(wnd, msg, wParam, lParam);
  int count = static_cast<int>(s->items.size());
  switch (msg) {
    case WM_PAINT:
      PaintList(wnd, s);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SETFONT:
      s->font = static_cast<HFONT>(wParam);
      s->itemHeight = 0;
      if (lParam) InvalidateRect(wnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return s->font;
    case WM_SIZE:
      ScrollToSelection(wnd, s);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      s->focused = msg == WM_SETFOCUS;
      InvalidateRect(wnd, nullptr, FALSE);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (s->combo) PressDropped(wnd, s, lParam);
      else ClickList(wnd, s, msg, lParam);
      return 0;
    case WM_MOUSEMOVE:
      if (s->combo) TrackDropped(wnd, s, wParam, lParam);
      else ScrollBarMove(wnd, BarOf(wnd, s), &s->bar, PointX(lParam), PointY(lParam));
      return 0;
    case WM_LBUTTONUP:
      if (s->combo) ReleaseDropped(wnd, s, lParam);
      else ScrollBarRelease(wnd, BarOf(wnd, s), &s->bar);
      return 0;
    case WM_CANCELMODE:
      // The display took the dropped list away (a click outside it).
      if (s->combo) CloseDropped(s->combo, false);
      return 0;
    case WM_TIMER:
      if (wParam == kScrollBarTimer) ScrollBarRepeat(wnd, BarOf(wnd, s), &s->bar);
      return 0;
    case WM_VSCROLL:
      ScrollList(wnd, s, wParam, LOWORD(static_cast<DWORD>(lParam)));
      return 0;
    case WM_MOUSEWHEEL:
      WheelList(wnd, s, static_cast<int16_t>(wParam));
      return 0;
    case WM_KEYDOWN: {
      int target = KeyTarget(s->sel, count, VisibleRows(wnd, s), wParam);
      if (target != -2 && count > 0) Select(wnd, s, target, true);
      return 0;
    }
    case WM_CHAR: {
      char prefix[2] = {static_cast<char>(wParam), 0};
      if (static_cast<unsigned char>(prefix[0]) > 0x20) {
        int idx = FindString(s, s->sel, prefix);
        if (idx >= 0) Select(wnd, s, idx, true);
      }
      return 0;
    }
    case LB_ADDSTRING:
      return AddString(s, wnd, reinterpret_cast<const char*>(lParam), -1);
    case LB_INSERTSTRING:
      return AddString(s, wnd, reinterpret_cast<const char*>(lParam),
                       static_cast<int16_t>(wParam) < 0 ? count
                                                        : static_cast<int16_t>(wParam));
    case LB_DELETESTRING: {
      int idx = static_cast<int16_t>(wParam);
      if (idx < 0 || idx >= count) return LB_ERR;
      s->items.erase(s->items.begin() + idx);
      s->data.erase(s->data.begin() + idx);
      if (s->sel == idx) s->sel = -1;
      else if (s->sel > idx) --s->sel;
      ScrollToSelection(wnd, s);
      InvalidateRect(wnd, nullptr, TRUE);
      return count - 1;
    }
    case LB_RESETCONTENT:
      s->items.clear();
      s->data.clear();
      s->sel = -1;
      s->top = 0;
      InvalidateRect(wnd, nullptr, TRUE);
      return 0;
    case LB_SETCURSEL: {
      int idx = static_cast<int16_t>(wParam);
      if (idx < 0 || idx >= count) {
        s->sel = -1;
        InvalidateRect(wnd, nullptr, TRUE);
        return idx == -1 ? 0 : LB_ERR;
      }
      s->sel = idx;
      ScrollToSelection(wnd, s);
      InvalidateRect(wnd, nullptr, TRUE);
      return idx;
    }
    case LB_GETCURSEL:
      return s->sel;
    case LB_GETTOPINDEX:
      return s->top;
    case LB_GETTEXT: {
      int idx = static_cast<int16_t>(wParam);
      if (idx < 0 || idx >= count || !lParam) return LB_ERR;
      lstrcpy(reinterpret_cast<char*>(lParam), s->items[idx].c_str());
      return static_cast<LRESULT>(s->items[idx].size());
    }
    case LB_GETTEXTLEN: {
      int idx = static_cast<int16_t>(wParam);
      if (idx < 0 || idx >= count) return LB_ERR;
      return static_cast<LRESULT>(s->items[idx].size());
    }
    case LB_GETCOUNT:
      return count;
    case LB_FINDSTRING:
      return FindString(s, static_cast<int16_t>(wParam),
                        reinterpret_cast<const char*>(lParam));
    case LB_SELECTSTRING: {
      int idx = FindString(s, static_cast<int16_t>(wParam),
                           reinterpret_cast<const char*>(lParam));
      if (idx >= 0) Select(wnd, s, idx, false);
      return idx;
    }
    case LB_GETITEMDATA: {
      int idx = static_cast<int16_t>(wParam);
      if (idx < 0 || idx >= count) return LB_ERR;
      return s->data[idx];
    }
    case LB_SETITEMDATA: {
      int idx = static_cast<int16_t>(wParam);
      if (idx < 0 || idx >= count) return LB_ERR;
      s->data[idx] = lParam;
      InvalidateRect(wnd, nullptr, TRUE);
      return 0;
    }
    case WM_NCDESTROY:
      FreeControlState(wnd, s);
      return DefWindowProc(wnd, msg, wParam, lParam);
    default:
      return DefWindowProc(wnd, msg, wParam, lParam);
  }
}

LRESULT ComboBoxProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  ComboState* c = ControlState<ComboState>(wnd);
  if (!c) return DefWindowProc(wnd, msg, wParam, lParam);
  switch (msg) {
    case WM_CREATE:
      return CreateComboList(wnd, c) ? 0 : -1;
    case WM_DESTROY:
      if (DropsDown(wnd) && IsWindow(c->list)) DestroyWindow(c->list);
      return 0;
    case WM_PAINT:
      PaintCombo(wnd, c);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_SIZE:
      LayoutCombo(wnd, c);
      return 0;
    case WM_SETFONT:
      c->font = static_cast<HFONT>(wParam);
      if (c->list) SendMessage(c->list, WM_SETFONT, wParam, lParam);
      LayoutCombo(wnd, c);
      if (lParam) InvalidateRect(wnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return c->font;
    case WM_SETTEXT: {
      LRESULT r = DefWindowProc(wnd, msg, wParam, lParam);
      c->replace = true;
      c->wordFrom = c->wordTo = 0;
      c->caret = std::string::npos;
      InvalidateRect(wnd, nullptr, TRUE);
      return r;
    }
    case WM_GETDLGCODE:
      return ComboDlgCode(c, reinterpret_cast<const MSG*>(lParam));
    case EM_SETSEL:
      c->replace = true;
      InvalidateRect(wnd, nullptr, TRUE);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      if (msg == WM_KILLFOCUS) CloseList(wnd, c, false);
      c->focused = msg == WM_SETFOCUS;
      c->replace = true;
      if (ListState* l = ListOf(c)) {
        l->focused = false;
      }
      InvalidateRect(wnd, nullptr, TRUE);
      return 0;
    case WM_LBUTTONDOWN:
      ClickCombo(wnd, c, lParam);
      return 0;
    case WM_LBUTTONDBLCLK:
      DoubleClickCombo(wnd, c, lParam);
      return 0;
    case WM_KEYDOWN:
      ComboKey(wnd, c, wParam);
      return 0;
    case WM_SYSKEYDOWN:
      if (ComboSysKey(wnd, c, wParam)) return 0;
      return DefWindowProc(wnd, msg, wParam, lParam);
    case WM_CHAR:
      ComboChar(wnd, c, static_cast<char>(wParam));
      return 0;
    case WM_MOUSEWHEEL:
      ComboWheel(wnd, c, static_cast<int16_t>(wParam));
      return 0;
    case WM_COMMAND:
      if (wParam == kComboListId &&
          HIWORD(static_cast<DWORD>(lParam)) == LBN_SELCHANGE) {
        SyncFieldFromList(wnd, c);
        NotifyParent(wnd, CBN_SELCHANGE);
      }
      return 0;
    case CB_SHOWDROPDOWN:
      if (wParam) DropList(wnd, c);
      else CloseList(wnd, c, true);
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return c->dropped ? TRUE : FALSE;
    case CB_ADDSTRING:
      return SendMessage(c->list, LB_ADDSTRING, wParam, lParam);
    case CB_INSERTSTRING:
      return SendMessage(c->list, LB_INSERTSTRING, wParam, lParam);
    case CB_DELETESTRING:
      return SendMessage(c->list, LB_DELETESTRING, wParam, lParam);
    case CB_GETCOUNT:
      return SendMessage(c->list, LB_GETCOUNT, wParam, lParam);
    case CB_GETCURSEL:
      return SendMessage(c->list, LB_GETCURSEL, wParam, lParam);
    case CB_GETLBTEXT:
      return SendMessage(c->list, LB_GETTEXT, wParam, lParam);
    case CB_GETLBTEXTLEN:
      return SendMessage(c->list, LB_GETTEXTLEN, wParam, lParam);
    case CB_FINDSTRING:
      return SendMessage(c->list, LB_FINDSTRING, wParam, lParam);
    case CB_GETITEMDATA:
      return SendMessage(c->list, LB_GETITEMDATA, wParam, lParam);
    case CB_SETITEMDATA: {
      LRESULT r = SendMessage(c->list, LB_SETITEMDATA, wParam, lParam);
      InvalidateRect(wnd, nullptr, TRUE);
      return r;
    }
    case CB_RESETCONTENT:
      SendMessage(c->list, LB_RESETCONTENT, 0, 0);
      SetWindowText(wnd, "");
      return 0;
    case CB_SETCURSEL: {
      LRESULT r = SendMessage(c->list, LB_SETCURSEL, wParam, 0);
      if (r >= 0) SyncFieldFromList(wnd, c);
      else if (static_cast<int16_t>(wParam) == -1) SetWindowText(wnd, "");
      return r;
    }
    case CB_SELECTSTRING: {
      LRESULT r = SendMessage(c->list, LB_SELECTSTRING, wParam, lParam);
      if (r >= 0) SyncFieldFromList(wnd, c);
      return r;
    }
    case WM_NCDESTROY:
      FreeControlState(wnd, c);
      return DefWindowProc(wnd, msg, wParam, lParam);
    default:
      return DefWindowProc(wnd, msg, wParam, lParam);
  }
}

}  // namespace layer::dlg
