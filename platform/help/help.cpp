// WinHelp: a modeless help window that shows one topic of a help file from
// the data directory. One help window serves the whole program; asking for
// another topic reuses it.
#include <algorithm>
#include <string>

#include "platform/help/helpfile.h"
#include "platform/internal/draw.h"
#include "platform/internal/init.h"
#include "platform/internal/look.h"
#include "platform/win.h"

namespace layer {
namespace {

constexpr char kClassName[] = "FmHelpWindow";
constexpr char kFace[] = "MS Sans Serif";
constexpr int16_t kMargin = 10;
constexpr int16_t kParagraphGap = 6;
constexpr int16_t kLineStep = 13;  // one line of the body font, for arrow keys

// State of the single help window; wnd is 0 while there is none. The topic is a copy, because the
// parsed book is gone once WinHelp returns.
struct HelpState {
  bool classRegistered = false;
  HWND wnd = 0;
  help::Topic topic;
  HFONT titleFont = 0;
  HFONT bodyFont = 0;
  int16_t scroll = 0;  // pixels of the page scrolled off the top
};

HelpState& State() {
  static HelpState s;
  return s;
}

// DrawLabel reads & as a mnemonic mark; help text means it literally.
std::string Literal(const std::string& s) {
  std::string out;
  for (char c : s) {
    // Doubling the mark makes "R&D" into "R&&D", which DrawLabel shows as "R&D".
    if (c == '&') out += '&';
    out += c;
  }
  return out;
}

// Lays the page out at the given top, drawing it when paint is set, and
// returns the height of the whole page.
int16_t LayOut(HDC dc, int16_t width, int16_t top) {
  HelpState& s = State();
  int y = top + kMargin;
  // The bottom edge is as low as a RECT allows, so the labels wrap to the width without a limit on
  // height.
  RECT r{kMargin, static_cast<int16_t>(y), static_cast<int16_t>(width - kMargin), 32767};
  if (!s.topic.title.empty()) {
    r.top = static_cast<int16_t>(y);
    y += DrawLabel(dc, r, Literal(s.topic.title).c_str(), s.titleFont,
                   kColorWindowText, true);
    y += kParagraphGap * 2;
  }
  for (const std::string& p : s.topic.paragraphs) {
    // y is an int and may pass the 16-bit range on a long page; the cap keeps the cast from
    // wrapping to a negative position.
    r.top = static_cast<int16_t>(std::min(y, 32000));
    y += DrawLabel(dc, r, Literal(p).c_str(), s.bodyFont, kColorWindowText, true);
    y += kParagraphGap;
  }
  // Subtracting top makes the height independent of scrolling: an empty page gives 20 whether top
  // is 0 or -40.
  return static_cast<int16_t>(std::min(y + kMargin - top, 32000));
}

// Measures by running the same layout into a memory DC, so painting and scrolling agree on where
// lines wrap. Without a DC the height is 0, which makes ScrollTo go to the top.
int16_t PageHeight(int16_t width) {
  HDC dc = CreateCompatibleDC(0);
  if (!dc) return 0;
  int16_t h = LayOut(dc, width, 0);
  DeleteDC(dc);
  return h;
}

// Measures the page afresh on each call, since its height depends on the window's width, and
// repaints only if the clamped position changed. With a page of 500 and a client height of 400, a
// request for 130 stops at 100.
void ScrollTo(HWND wnd, int scroll) {
  HelpState& s = State();
  RECT rc;
  GetClientRect(wnd, &rc);
  int16_t page = PageHeight(rc.right);
  int maxScroll = std::max(0, page - rc.bottom);
  int16_t next = static_cast<int16_t>(std::clamp(scroll, 0, maxScroll));
  if (next != s.scroll) {
    s.scroll = next;
    InvalidateRect(wnd, nullptr, TRUE);
  }
}

// Messages sent during CreateWindow arrive before ShowTopic has stored the handle, so the handlers
// work on the wnd parameter and not on s.wnd.
LRESULT HelpWndProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  HelpState& s = State();
  switch (msg) {
    case WM_CREATE:
      s.titleFont = CreateDialogFont(kFace, 10, true);
      s.bodyFont = CreateDialogFont(kFace, 8, false);
      return 0;
    case WM_ERASEBKGND: {
      RECT rc;
      GetClientRect(wnd, &rc);
      FillSolid(static_cast<HDC>(wParam), rc, kColorWindow);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(wnd, &ps);
      RECT rc;
      GetClientRect(wnd, &rc);
      FillSolid(dc, rc, kColorWindow);
      // A negative top moves the scrolled part above the client area; the whole page is laid out
      // each time.
      LayOut(dc, rc.right, static_cast<int16_t>(-s.scroll));
      EndPaint(wnd, &ps);
      return 0;
    }
    case WM_SIZE:
      // Asking for the current position clamps it again, as a wider or taller window can leave
      // less to scroll.
      ScrollTo(wnd, s.scroll);
      return 0;
    case WM_KEYDOWN: {
      RECT rc;
      GetClientRect(wnd, &rc);
      // A page step keeps one line of the previous view visible, and is at least one line: a
      // client height of 300 gives 287, one of 20 gives 13.
      int pageStep = std::max(kLineStep, static_cast<int16_t>(rc.bottom - kLineStep));
      switch (wParam) {
        case VK_ESCAPE: DestroyWindow(wnd); return 0;
        case VK_UP: ScrollTo(wnd, s.scroll - kLineStep); return 0;
        case VK_DOWN: ScrollTo(wnd, s.scroll + kLineStep); return 0;
        case VK_PRIOR: ScrollTo(wnd, s.scroll - pageStep); return 0;
        case VK_NEXT:
        case VK_SPACE: ScrollTo(wnd, s.scroll + pageStep); return 0;
        case VK_HOME: ScrollTo(wnd, 0); return 0;
        // LayOut caps the height at 32000, so this is past any reachable position and is clamped
        // to the end of the page.
        case VK_END: ScrollTo(wnd, 32000); return 0;
        default: break;
      }
      break;
    }
    // The fonts live as long as the window. Clearing the handle makes the next ShowTopic create a
    // new window.
    case WM_DESTROY:
      if (s.titleFont) DeleteObject(s.titleFont);
      if (s.bodyFont) DeleteObject(s.bodyFont);
      s.titleFont = s.bodyFont = 0;
      if (s.wnd == wnd) s.wnd = 0;
      return 0;
    default:
      break;
  }
  return DefWindowProc(wnd, msg, wParam, lParam);
}

bool EnsureClass() {
  HelpState& s = State();
  if (s.classRegistered) return true;
  WNDCLASS wc{};
  // Text wraps to the width, so a change of size has to repaint the whole client area and not just
  // the uncovered strip.
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = HelpWndProc;
  wc.hInstance = 0;
  wc.hIcon = LoadIcon(0, IDI_QUESTION);
  wc.hCursor = LoadCursor(0, IDC_ARROW);
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  wc.lpszClassName = kClassName;
  s.classRegistered = RegisterClass(&wc) != 0;
  return s.classRegistered;
}

// Without a #book name the caption comes from the file name less its last extension: "control.hlp"
// gives "control - Help". A dot in first place is kept, so the name never becomes empty that way.
std::string CaptionFor(const help::HelpFile& file, const char* name) {
  std::string book = file.book;
  if (book.empty()) {
    book = name;
    size_t dot = book.rfind('.');
    if (dot != std::string::npos && dot > 0) book.erase(dot);
  }
  return book + " - Help";
}

BOOL ShowTopic(const help::HelpFile& file, const help::Topic& topic,
               const char* name) {
  HelpState& s = State();
  // The topic and scroll position are set before any window call, because creating, sizing and
  // painting the window all read them.
  s.topic = topic;
  s.scroll = 0;
  std::string caption = CaptionFor(file, name);
  if (s.wnd && IsWindow(s.wnd)) {
    SetWindowText(s.wnd, caption.c_str());
    InvalidateRect(s.wnd, nullptr, TRUE);
    ShowWindow(s.wnd, SW_SHOWNORMAL);
    SetActiveWindow(s.wnd);
    SetFocus(s.wnd);
    return TRUE;
  }
  if (!EnsureClass()) return FALSE;
  // A page about half the screen wide, on the right, clear of a centred
  // dialog where the screen allows.
  int16_t cxScreen = GetSystemMetrics(SM_CXSCREEN);
  int16_t cyScreen = GetSystemMetrics(SM_CYSCREEN);
  // The lower limit shrinks with the screen so that it cannot exceed the screen's size. On 640 x
  // 480 the window comes out 320 x 320 at 304,40.
  int16_t cx = static_cast<int16_t>(std::clamp(cxScreen / 2, std::min<int>(cxScreen, 320), 560));
  int16_t cy = static_cast<int16_t>(std::clamp(cyScreen * 2 / 3, std::min<int>(cyScreen, 240), 600));
  int16_t x = static_cast<int16_t>(std::max(0, cxScreen - cx - 16));
  int16_t y = static_cast<int16_t>(std::max(0, std::min<int>(40, cyScreen - cy)));
  s.wnd = CreateWindow(kClassName, caption.c_str(),
                       WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME,
                       x, y, cx, cy, 0, 0, 0, nullptr);
  if (!s.wnd) return FALSE;
  ShowWindow(s.wnd, SW_SHOWNORMAL);
  SetActiveWindow(s.wnd);
  UpdateWindow(s.wnd);
  SetFocus(s.wnd);
  return TRUE;
}

// Destroying the window runs WM_DESTROY, which frees the fonts; the handle is then cleared here
// too, in case it was already stale.
void CloseHelpWindow() {
  HelpState& s = State();
  if (s.wnd && IsWindow(s.wnd)) DestroyWindow(s.wnd);
  s.wnd = 0;
}

}  // namespace

void InitHelp() {
  HelpState& s = State();
  s.wnd = 0;
  s.scroll = 0;
  s.topic = {};
}

void ShutdownHelp() {
  // The window goes first, since a class cannot be unregistered while a window of it exists.
  CloseHelpWindow();
  HelpState& s = State();
  if (s.classRegistered) UnregisterClass(kClassName, 0);
  s.classRegistered = false;
  s.topic = {};
}

}  // namespace layer

BOOL WinHelp(HWND wnd, LPCSTR file, UINT command, DWORD data) {
  using namespace layer;
  // Quitting is handled before the file name is looked at, so it needs no valid file.
  if (command == HELP_QUIT) {
    CloseHelpWindow();
    return TRUE;
  }
  if (command != HELP_CONTEXT && command != HELP_INDEX) return FALSE;
  std::optional<help::HelpFile> book = help::LoadHelpFile(file);
  if (!book || book->topics.empty()) return FALSE;
  // The topic points into book, which has to stay alive until ShowTopic has copied it. The index
  // is simply the first topic in the file; only HELP_CONTEXT uses data.
  const help::Topic* topic =
      command == HELP_INDEX ? &book->topics.front() : book->Find(data);
  if (!topic) return FALSE;
  return ShowTopic(*book, *topic, file);
}
