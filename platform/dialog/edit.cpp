// The "Edit" class: single-line edit fields, password fields among them.
#include <string.h>

#include <algorithm>
#include <cstring>

#include "platform/dialog/dlg_private.h"
#include "platform/internal/draw.h"
#include "platform/internal/look.h"
#include "platform/internal/window.h"

namespace layer::dlg {
namespace {

// Runs a one-line text field. Messages enter at EditProc, which finds or creates the state in the
// window's pointer slot and passes typing, keys, clicks and text messages to small handlers. Those
// that alter text or selection end in Changed, which scrolls to the caret and invalidates; drawing
// waits for WM_PAINT. Selection, scrolling and hit testing share offsets into the text, so text
// and offsets must change together. WM_DESTROY releases the text, WM_NCDESTROY the state.
constexpr int16_t kMargin = 2;
constexpr size_t kDefaultLimit = 30000;
constexpr char kMask = '*';

// Text storage that never leaves a copy behind: growing moves the text and
// wipes the old block, and every release wipes first. A password field's
// text must not survive in freed memory.
class WipedText {
 public:
  WipedText() = default;
  WipedText(const WipedText&) = delete;
  WipedText& operator=(const WipedText&) = delete;
  ~WipedText() { Release(); }

  size_t size() const { return len_; }
  const char* data() const { return buf_ ? buf_ : ""; }
  char at(size_t i) const { return buf_[i]; }

  // Clearing first keeps the tail of a longer old text from staying behind the new one. Reserve(0)
  // still allocates when there is no block, giving the terminator its place. s must not point into
  // this buffer, which is wiped before the copy.
  void Assign(const char* s, size_t n) {
    Clear();
    Reserve(n);
    if (n) std::memcpy(buf_, s, n);
    len_ = n;
    buf_[len_] = 0;
  }
  void Insert(size_t at, char c) {
    Reserve(len_ + 1);
    std::memmove(buf_ + at + 1, buf_ + at, len_ - at);
    buf_[at] = c;
    buf_[++len_] = 0;
  }
  // Needs at + n <= size(). Closing the gap leaves the last n characters in the block twice, so
  // the vacated end is wiped: erasing 2 at 1 from "abcdef" gives "adef" and zeroes the old "ef".
  void Erase(size_t at, size_t n) {
    std::memmove(buf_ + at, buf_ + at + n, len_ - at - n);
    len_ -= n;
    explicit_bzero(buf_ + len_, n);
    buf_[len_] = 0;
  }
  // Emptying wipes the whole block.
  void Clear() {
    // A compiler may drop a plain memset on memory about to be freed, but not explicit_bzero. The
    // block has cap_ + 1 bytes, the extra one for the terminator.
    if (buf_) explicit_bzero(buf_, cap_ + 1);
    len_ = 0;
  }
  void Release() {
    Clear();
    delete[] buf_;
    buf_ = nullptr;
    cap_ = 0;
  }

 private:
  void Reserve(size_t n) {
    if (buf_ && n <= cap_) return;
    // Doubling keeps typing from reallocating at each character: the first block holds at least
    // 32, and a 33rd character makes it 64.
    size_t cap = std::max<size_t>(n, std::max<size_t>(32, cap_ * 2));
    char* fresh = new char[cap + 1]();
    if (buf_) {
      std::memcpy(fresh, buf_, len_);
      explicit_bzero(buf_, cap_ + 1);
      delete[] buf_;
    }
    buf_ = fresh;
    cap_ = cap;
  }
  char* buf_ = nullptr;
  size_t len_ = 0;
  size_t cap_ = 0;
};

// Offsets run from 0 to text.size(). selStart may lie after selEnd, as EM_SETSEL stores the ends
// in the order given, so code that needs a range takes min and max. Equal ends mean a bare caret.
struct EditState {
  HFONT font = 0;
  WipedText text;
  size_t limit = kDefaultLimit;
  size_t selStart = 0, selEnd = 0;  // the caret sits at selEnd
  size_t scroll = 0;                // first character shown
  bool focused = false;
};

// The creation title becomes the text; the window record keeps no copy.
void TakeTitle(Window* w, EditState* s) {
  s->text.Assign(w->text.data(), w->text.size());
  if (!w->text.empty()) {
    // Wiped before clear(), which drops the length to zero and need not overwrite the characters.
    explicit_bzero(w->text.data(), w->text.size());
    w->text.clear();
  }
}

EditState* Get(HWND wnd) { return ControlState<EditState>(wnd, TakeTitle); }

DWORD StyleOf(HWND wnd) {
  Window* w = GetWindowObject(wnd);
  return w ? w->style : 0;
}

// The characters as shown: a password field shows one mask per character.
std::string Shown(HWND wnd, const EditState* s) {
  // Measuring, painting and hit testing work on this string, so for a password they see the masks
  // and their widths, not the characters.
  if (StyleOf(wnd) & ES_PASSWORD) return std::string(s->text.size(), kMask);
  return std::string(s->text.data(), s->text.size());
}

// Whether the edit draws its own one-pixel border inside its client area
// (a child window's border is not drawn by the non-client painter).
bool OwnBorder(HWND wnd) {
  if (!(StyleOf(wnd) & WS_BORDER)) return false;
  RECT w, c;
  GetWindowRect(wnd, &w);
  GetClientRect(wnd, &c);
  return (w.right - w.left) == (c.right - c.left);
}

// Insets left and right only. With a border drawn inside, a client area 100 wide gives 3 to 97,
// which leaves 94 for text.
RECT TextArea(HWND wnd) {
  RECT r;
  GetClientRect(wnd, &r);
  int16_t inset = static_cast<int16_t>(kMargin + (OwnBorder(wnd) ? 1 : 0));
  r.left = static_cast<int16_t>(r.left + inset);
  r.right = static_cast<int16_t>(r.right - inset);
  return r;
}

int16_t Extent(HWND wnd, const EditState* s, const std::string& shown,
               size_t from, size_t to) {
  if (to <= from) return 0;
  HDC dc = GetDC(wnd);
  HGDIOBJ old = SelectObject(dc, FontOrSystem(s->font));
  DWORD e = GetTextExtent(dc, shown.c_str() + from, static_cast<int16_t>(to - from));
  SelectObject(dc, old);
  ReleaseDC(wnd, dc);
  return static_cast<int16_t>(LOWORD(e));
}

// Keeps the caret inside the shown part when the field scrolls sideways.
void ScrollToCaret(HWND wnd, EditState* s) {
  if (!(StyleOf(wnd) & ES_AUTOHSCROLL)) {
    s->scroll = 0;
    return;
  }
  RECT area = TextArea(wnd);
  int16_t width = static_cast<int16_t>(area.right - area.left);
  std::string shown = Shown(wnd, s);
  // A caret left of the shown part pulls the scroll back to it. Otherwise characters drop off the
  // left one by one until the stretch up to the caret fits; at the latest the loop stops at the
  // caret itself.
  if (s->selEnd < s->scroll) s->scroll = s->selEnd;
  while (s->scroll < s->selEnd && Extent(wnd, s, shown, s->scroll, s->selEnd) > width)
    ++s->scroll;
}

void Changed(HWND wnd, EditState* s) {
  ScrollToCaret(wnd, s);
  InvalidateRect(wnd, nullptr, TRUE);
}

void Paint(HWND wnd, EditState* s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(wnd, &ps);
  RECT r;
  GetClientRect(wnd, &r);
  bool enabled = IsWindowEnabled(wnd) != 0;
  FillSolid(dc, r, kColorWindow);
  if (OwnBorder(wnd)) FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  RECT area = TextArea(wnd);
  HFONT font = FontOrSystem(s->font);
  int16_t h = FontHeight(dc, font);
  int16_t y = static_cast<int16_t>(r.top + (r.bottom - r.top - h) / 2);
  std::string shown = Shown(wnd, s);
  std::string visible = shown.substr(std::min(s->scroll, shown.size()));
  HGDIOBJ oldFont = SelectObject(dc, font);
  COLORREF oldColor = SetTextColor(dc, enabled ? kColorWindowText : kColorGrayText);
  int16_t oldMode = SetBkMode(dc, TRANSPARENT);
  TextOut(dc, area.left, y, visible.c_str(), static_cast<int16_t>(visible.size()));
  size_t a = std::min(s->selStart, s->selEnd), b = std::max(s->selStart, s->selEnd);
  // The visible text is already drawn; the selected part is drawn again over it. A selection that
  // ends at or before the scroll position is out of view, and one that begins before it is cut to
  // start there.
  if (s->focused && a != b && b > s->scroll) {
    // The selection in the classic highlight colours.
    size_t from = std::max(a, s->scroll);
    int16_t x0 = static_cast<int16_t>(area.left + Extent(wnd, s, shown, s->scroll, from));
    int16_t x1 = static_cast<int16_t>(area.left + Extent(wnd, s, shown, s->scroll, b));
    RECT sel{x0, y, std::min(x1, area.right), static_cast<int16_t>(y + h)};
    FillSolid(dc, sel, kColorActiveCaption);
    SetTextColor(dc, kColorWindow);
    TextOut(dc, x0, y, shown.c_str() + from, static_cast<int16_t>(b - from));
  }
  if (s->focused && enabled) {
    // The caret is a line painted with the text, not a system caret, so moving it takes a repaint.
    int16_t cx = static_cast<int16_t>(
        area.left + Extent(wnd, s, shown, s->scroll, std::max(s->selEnd, s->scroll)));
    VLine(dc, cx, y, static_cast<int16_t>(y + h), kColorWindowText);
  }
  SetBkMode(dc, oldMode);
  SetTextColor(dc, oldColor);
  SelectObject(dc, oldFont);
  EndPaint(wnd, &ps);
  if (!OwnBorder(wnd)) PaintChildBorder(wnd);
}

// Removes the selection; true when there was one.
bool DeleteSelection(EditState* s) {
  // Both ends collapse to the lower one, so selEnd is then the place for new text; OnChar inserts
  // there.
  size_t a = std::min(s->selStart, s->selEnd), b = std::max(s->selStart, s->selEnd);
  if (a == b) return false;
  s->text.Erase(a, b - a);
  s->selStart = s->selEnd = a;
  return true;
}

// A field that cannot scroll sideways takes no character that would not fit.
bool WouldFit(HWND wnd, EditState* s, char c) {
  if (StyleOf(wnd) & ES_AUTOHSCROLL) return true;
  RECT area = TextArea(wnd);
  std::string shown = Shown(wnd, s);
  // Tries the change on a copy: the selection goes, the new character takes its place, and the
  // whole line is measured. A password counts the mask's width, not the typed character's.
  size_t a = std::min(s->selStart, s->selEnd), b = std::max(s->selStart, s->selEnd);
  shown.erase(a, b - a);
  shown.insert(shown.begin() + static_cast<ptrdiff_t>(a),
               (StyleOf(wnd) & ES_PASSWORD) ? kMask : c);
  int16_t width = Extent(wnd, s, shown, 0, shown.size());
  return width <= area.right - area.left;
}

LRESULT OnChar(HWND wnd, EditState* s, WPARAM ch) {
  char c = static_cast<char>(ch);
  // Without the cast, a signed char such as 0xE9 would be negative and pass for a control
  // character.
  if (static_cast<uint8_t>(c) < 0x20) return 0;  // keys handled on WM_KEYDOWN
  if (StyleOf(wnd) & ES_READONLY) return 0;
  if (StyleOf(wnd) & ES_UPPERCASE) c = AnsiUpperChar(c);
  if (StyleOf(wnd) & ES_LOWERCASE) c = AnsiLowerChar(c);
  // Selected characters are about to go, so they do not count: 10 characters, a limit of 10 and 3
  // selected leave 7, and the key is accepted. A refusal leaves text and selection as they were.
  size_t selected = std::max(s->selStart, s->selEnd) - std::min(s->selStart, s->selEnd);
  if (s->text.size() - selected >= s->limit || !WouldFit(wnd, s, c)) {
    NotifyParent(wnd, EN_MAXTEXT);
    return 0;
  }
  DeleteSelection(s);
  s->text.Insert(s->selEnd, c);
  s->selStart = ++s->selEnd;
  Changed(wnd, s);
  NotifyParent(wnd, EN_CHANGE);
  return 0;
}

void MoveCaret(EditState* s, size_t to) {
  s->selStart = s->selEnd = to;
}

LRESULT OnKeyDown(HWND wnd, EditState* s, WPARAM vk) {
  size_t len = s->text.size();
  bool edited = false;
  switch (vk) {
    case VK_BACK:
      if (StyleOf(wnd) & ES_READONLY) return 0;
      // When a selection was deleted, the else branch sees the shorter text and reports an edit.
      // At the start of the text with nothing selected the length is unchanged, so no EN_CHANGE
      // goes out.
      if (!DeleteSelection(s) && s->selEnd > 0) {
        s->text.Erase(s->selEnd - 1, 1);
        MoveCaret(s, s->selEnd - 1);
        edited = true;
      } else {
        edited = s->text.size() != len;
      }
      break;
    case VK_DELETE:
      if (StyleOf(wnd) & ES_READONLY) return 0;
      if (!DeleteSelection(s) && s->selEnd < len) s->text.Erase(s->selEnd, 1);
      edited = s->text.size() != len;
      break;
    case VK_LEFT:
      MoveCaret(s, s->selEnd > 0 ? s->selEnd - 1 : 0);
      break;
    case VK_RIGHT:
      MoveCaret(s, std::min(s->selEnd + 1, len));
      break;
    case VK_HOME:
      MoveCaret(s, 0);
      break;
    case VK_END:
      MoveCaret(s, len);
      break;
    default:
      return 0;
  }
  if (s->text.size() == 0) s->text.Clear();
  Changed(wnd, s);
  if (edited) NotifyParent(wnd, EN_CHANGE);
  return 0;
}

LRESULT OnSetText(HWND wnd, EditState* s, LPCSTR text) {
  const char* t = text ? text : "";
  s->text.Assign(t, std::strlen(t));
  // Old offsets could lie past the end of a shorter text, so caret and scroll restart at 0. The
  // limit and ES_READONLY are not applied here, only to keyboard input.
  MoveCaret(s, 0);
  s->scroll = 0;
  Changed(wnd, s);
  NotifyParent(wnd, EN_CHANGE);
  return TRUE;
}

LRESULT OnGetText(EditState* s, WPARAM size, LPSTR buf) {
  if (!buf || size == 0) return 0;
  // size counts the terminator: for a longer text, a buffer of 5 gets 4 characters and a zero, and
  // 4 is returned.
  size_t n = std::min<size_t>(s->text.size(), size - 1);
  std::memcpy(buf, s->text.data(), n);
  buf[n] = 0;
  return static_cast<LRESULT>(n);
}

LRESULT OnSetSel(HWND wnd, EditState* s, LPARAM lParam) {
  size_t len = s->text.size();
  // The low word is the start, the high word the end, and 0xFFFF as the end means the end of the
  // text: 0xFFFF0000 selects everything.
  WORD a = LOWORD(static_cast<DWORD>(lParam)), b = HIWORD(static_cast<DWORD>(lParam));
  s->selStart = std::min<size_t>(a, len);
  s->selEnd = b == 0xFFFF ? len : std::min<size_t>(b, len);
  Changed(wnd, s);
  return 0;
}

LRESULT OnFocus(HWND wnd, EditState* s, bool gained) {
  s->focused = gained;
  InvalidateRect(wnd, nullptr, TRUE);
  if (gained) NoteFocus(wnd);
  NotifyParent(wnd, gained ? EN_SETFOCUS : EN_KILLFOCUS);
  return 0;
}

// The character under the pointer, counted in the whole text.
size_t HitChar(HWND wnd, EditState* s, LPARAM lParam) {
  int16_t x = static_cast<int16_t>(LOWORD(static_cast<DWORD>(lParam)));
  return CharAt(wnd, s->font, Shown(wnd, s), s->scroll, x - TextArea(wnd).left);
}

LRESULT OnLButtonDown(HWND wnd, EditState* s, LPARAM lParam) {
  // SetFocus delivers WM_SETFOCUS before it returns, so a selection made in answer to it gives way
  // to the caret set below.
  if (GetFocus() != wnd) SetFocus(wnd);
  MoveCaret(s, HitChar(wnd, s, lParam));
  Changed(wnd, s);
  return 0;
}

// A double click selects the word under the pointer, so that what is typed
// next replaces it; a password's masks make one word.
LRESULT OnLButtonDblClk(HWND wnd, EditState* s, LPARAM lParam) {
  if (GetFocus() != wnd) SetFocus(wnd);
  // The caret lands behind the word: a double click on the w of "one two" sets selStart to 4 and
  // selEnd to 7.
  WordAround(Shown(wnd, s), HitChar(wnd, s, lParam), &s->selStart, &s->selEnd);
  Changed(wnd, s);
  return 0;
}

}  // namespace

LRESULT EditProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  EditState* s = Get(wnd);
  if (!s) return DefWindowProc(wnd, msg, wParam, lParam);
  bool enabled = IsWindowEnabled(wnd) != 0;
  switch (msg) {
    case WM_PAINT:
      Paint(wnd, s);
      return 0;
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers the whole field
    case WM_SETFONT:
      s->font = static_cast<HFONT>(wParam);
      if (lParam) InvalidateRect(wnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return s->font;
    case WM_SETTEXT:
      return OnSetText(wnd, s, reinterpret_cast<LPCSTR>(lParam));
    case WM_GETTEXT:
      return OnGetText(s, wParam, reinterpret_cast<LPSTR>(lParam));
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(s->text.size());
    case WM_CHAR:
      return enabled ? OnChar(wnd, s, wParam) : 0;
    case WM_KEYDOWN:
      return enabled ? OnKeyDown(wnd, s, wParam) : 0;
    case WM_LBUTTONDOWN:
      return enabled ? OnLButtonDown(wnd, s, lParam) : 0;
    case WM_LBUTTONDBLCLK:
      return enabled ? OnLButtonDblClk(wnd, s, lParam) : 0;
    case WM_SETFOCUS:
      return OnFocus(wnd, s, true);
    case WM_KILLFOCUS:
      return OnFocus(wnd, s, false);
    case WM_ENABLE:
      InvalidateRect(wnd, nullptr, TRUE);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case EM_LIMITTEXT:
      // Zero restores the default. Text already longer than the new limit stays; only further
      // typing is refused.
      s->limit = wParam ? wParam : kDefaultLimit;
      return 0;
    case EM_GETSEL:
      return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(std::min(s->selStart, s->selEnd)),
                                           static_cast<WORD>(std::max(s->selStart, s->selEnd))));
    case EM_SETSEL:
      return OnSetSel(wnd, s, lParam);
    case WM_DESTROY:
      // The text goes first, while the state stays for messages that still arrive before
      // WM_NCDESTROY.
      s->text.Release();
      return DefWindowProc(wnd, msg, wParam, lParam);
    case WM_NCDESTROY:
      // s is deleted here, so nothing after this line may use it.
      FreeControlState(wnd, s);
      return DefWindowProc(wnd, msg, wParam, lParam);
    default:
      return DefWindowProc(wnd, msg, wParam, lParam);
  }
}

}  // namespace layer::dlg
