// The "ListBox" and "ComboBox" classes, as simple as the font dialog needs:
// a sunken white list that keeps its selection in view, with the classic
// scroll bar when its style has WS_VSCROLL, and a combo box that is a field
// above such a list. The wheel scrolls both.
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
};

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
  DrawFieldFrame(dc, r);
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
};

DWORD ComboType(HWND wnd) { return GetWindowLong(wnd, GWL_STYLE) & 0x0003; }

int16_t FieldHeight(HWND wnd, ComboState* c) {
  return static_cast<int16_t>(LineHeight(wnd, c->font) + 6);
}

void LayoutCombo(HWND wnd, ComboState* c) {
  if (!c->list) return;
  RECT r;
  GetClientRect(wnd, &r);
  int16_t fh = FieldHeight(wnd, c);
  if (ComboType(wnd) == CBS_SIMPLE)
    MoveWindow(c->list, 0, static_cast<int16_t>(fh + 1), r.right,
               static_cast<int16_t>(std::max(0, r.bottom - fh - 1)), TRUE);
}

ListState* ListOf(ComboState* c) { return ControlState<ListState>(c->list); }

void SyncFieldFromList(HWND wnd, ComboState* c) {
  ListState* l = ListOf(c);
  if (!l || l->sel < 0) return;
  SetWindowText(wnd, l->items[l->sel].c_str());
  c->replace = true;
  InvalidateRect(wnd, nullptr, TRUE);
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
  if (list) {
    // A drop-down list shows its choice with a button for the arrow keys.
    in.right = static_cast<int16_t>(std::max<int>(in.left, in.right - fh + 2));
  }
  DrawItem(dc, in, text, data, c->font, highlight);
  if (highlight) DrawFocusRect(dc, in);
  DrawFieldFrame(dc, field);
  if (list) {
    RECT b{static_cast<int16_t>(field.right - fh + 2), 2,
           static_cast<int16_t>(field.right - 2), static_cast<int16_t>(field.bottom - 2)};
    FillSolid(dc, b, kColorButtonFace);
    Draw3DFrame(dc, b, false, 1);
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

// Typing into the field selects the first item that starts with the text.
void ComboTyped(HWND wnd, ComboState* c) {
  char text[256] = "";
  GetWindowText(wnd, text, sizeof text);
  ListState* l = ListOf(c);
  if (l && text[0]) {
    int idx = FindString(l, -1, text);
    if (idx >= 0 && idx != l->sel) {
      Select(c->list, l, idx, false);
      NotifyParent(wnd, CBN_SELCHANGE);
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
    if (l) {
      int idx = FindString(l, l->sel, prefix);
      if (idx >= 0) ComboSelect(wnd, c, idx);
    }
    return;
  }
  char text[256] = "";
  GetWindowText(wnd, text, sizeof text);
  std::string t = c->replace ? std::string() : std::string(text);
  c->replace = false;
  if (ch == '\b') {
    if (!t.empty()) t.pop_back();
  } else if (static_cast<unsigned char>(ch) >= 0x20 && t.size() < 255) {
    t += ch;
  } else {
    return;
  }
  SetWindowText(wnd, t.c_str());
  c->replace = false;  // setting the text asked for a fresh start
  ComboTyped(wnd, c);
}

// The wheel over the field scrolls a simple combo box's list, and steps a
// drop-down list's choice a notch an item.
void ComboWheel(HWND wnd, ComboState* c, int16_t delta) {
  ListState* l = ListOf(c);
  if (!l) return;
  if (ComboType(wnd) != CBS_DROPDOWNLIST) {
    WheelList(c->list, l, delta);
    return;
  }
  l->wheel += delta;
  int notches = l->wheel / WHEEL_DELTA;
  l->wheel -= notches * WHEEL_DELTA;
  if (notches && !l->items.empty()) ComboSelect(wnd, c, std::max(0, l->sel - notches));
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
      ClickList(wnd, s, msg, lParam);
      return 0;
    case WM_MOUSEMOVE:
      ScrollBarMove(wnd, BarOf(wnd, s), &s->bar, PointX(lParam), PointY(lParam));
      return 0;
    case WM_LBUTTONUP:
      ScrollBarRelease(wnd, BarOf(wnd, s), &s->bar);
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
    case WM_CREATE: {
      DWORD own = GetWindowLong(wnd, GWL_STYLE);
      DWORD style = WS_CHILD | (ComboType(wnd) == CBS_SIMPLE ? WS_VISIBLE : 0) |
                    (own & kComboSort ? LBS_SORT : 0) | (own & WS_VSCROLL);
      RECT r;
      GetClientRect(wnd, &r);
      c->list = CreateWindow("ListBox", "", style, 0, 0, r.right, r.bottom, wnd,
                             static_cast<HMENU>(kComboListId),
                             static_cast<HINSTANCE>(GetWindowWord(wnd, GWW_HINSTANCE)),
                             nullptr);
      if (!c->list) return -1;
      LayoutCombo(wnd, c);
      return 0;
    }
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
      InvalidateRect(wnd, nullptr, TRUE);
      return r;
    }
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_HASSETSEL;
    case EM_SETSEL:
      c->replace = true;
      InvalidateRect(wnd, nullptr, TRUE);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      c->focused = msg == WM_SETFOCUS;
      c->replace = true;
      if (ListState* l = ListOf(c)) {
        l->focused = false;
      }
      InvalidateRect(wnd, nullptr, TRUE);
      return 0;
    case WM_LBUTTONDOWN: {
      if (GetFocus() != wnd) SetFocus(wnd);
      // A click on a drop-down list steps to the next choice.
      if (ComboType(wnd) == CBS_DROPDOWNLIST) {
        ListState* l = ListOf(c);
        if (l && !l->items.empty())
          ComboSelect(wnd, c, (l->sel + 1) % static_cast<int>(l->items.size()));
      }
      return 0;
    }
    case WM_KEYDOWN: {
      ListState* l = ListOf(c);
      if (!l) return 0;
      int rows = ComboType(wnd) == CBS_SIMPLE ? VisibleRows(c->list, l) : 1;
      int target = KeyTarget(l->sel, static_cast<int>(l->items.size()), rows, wParam);
      if (target != -2) ComboSelect(wnd, c, target);
      return 0;
    }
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
