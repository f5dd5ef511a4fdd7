// MessageBox: a small dialog built from a template made on the spot, sized to
// its text and centred on the screen.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/dialog/dlg_private.h"
#include "platform/internal/draw.h"
#include "platform/internal/look.h"

namespace layer::dlg {
namespace {

constexpr const char* kFace = "MS Sans Serif";
constexpr int16_t kPoints = 8;
constexpr WORD kIconId = 20;
constexpr WORD kTextId = 21;
// Horizontal dialog units are a quarter of the base width bx and vertical ones an eighth of the
// base height by, so pixel sizes must go through Ceil before they are added to these constants.
constexpr int16_t kMargin = 8;  // dialog units
constexpr int16_t kButtonCx = 40, kButtonCy = 14, kButtonGap = 8;
constexpr DWORD kBoxStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME |
                            DS_ABSALIGN;

// Travels by address: MessageBox keeps it on its stack, RunModal takes the pointer as an LPARAM,
// and BoxProc reads it back while the dialog runs.
struct BoxParams {
  UINT flags;
};

// Only bits 4 to 7 pick the icon. A null result also tells MessageBox to reserve no icon space.
LPCSTR IconFor(UINT flags) {
  switch (flags & 0xF0) {
    case MB_ICONHAND: return IDI_HAND;
    case MB_ICONQUESTION: return IDI_QUESTION;
    case MB_ICONEXCLAMATION: return IDI_EXCLAMATION;
    case MB_ICONASTERISK: return IDI_ASTERISK;
    default: return nullptr;
  }
}

// Rounds up so a converted size never cuts off a pixel: 33 pixels at bx = 6 gives (33 * 4 + 5) / 6
// = 22 units, where 21 would be too narrow. Expects a non-negative value and a positive den.
int16_t Ceil(int value, int num, int den) {
  return static_cast<int16_t>((value * num + den - 1) / den);
}

// Breaks the text at line feeds and wraps each paragraph at word boundaries
// so that no line is wider than maxWidth pixels.
std::vector<std::string> WrapText(HDC dc, const char* text, int16_t maxWidth,
                                  int16_t* widest) {
  std::vector<std::string> lines;
  *widest = 0;
  auto width = [&](const std::string& s) {
    return static_cast<int16_t>(
        LOWORD(GetTextExtent(dc, s.c_str(), static_cast<int16_t>(s.size()))));
  };
  auto emit = [&](std::string s) {
    *widest = std::max(*widest, width(s));
    lines.push_back(std::move(s));
  };
  // Null text is treated as empty and still yields one empty line, so the box keeps a line of
  // height.
  std::string all = text ? text : "";
  size_t start = 0;
  while (true) {
    size_t end = all.find('\n', start);
    std::string para = all.substr(start, end == std::string::npos ? end : end - start);
    // Drops the carriage return of a CR LF pair, which would otherwise be measured and drawn as
    // part of the line.
    if (!para.empty() && para.back() == '\r') para.pop_back();
    std::string line;
    size_t i = 0;
    while (i < para.size()) {
      size_t j = para.find(' ', i);
      std::string word = para.substr(i, j == std::string::npos ? j : j - i);
      std::string trial = line.empty() ? word : line + " " + word;
      // A single word wider than maxWidth is not split but gets a line to itself, so widest can
      // exceed maxWidth.
      if (!line.empty() && width(trial) > maxWidth) {
        emit(line);
        line = word;
      } else {
        // Leading spaces give empty words while line is still empty, so they vanish; repeated
        // spaces between words on the same line are kept.
        line = trial;
      }
      if (j == std::string::npos) break;
      i = j + 1;
    }
    // Runs for empty paragraphs too, so blank lines keep their height: "a\n\nb" gives three lines.
    emit(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

BOOL BoxProc(HWND box, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      auto* p = reinterpret_cast<const BoxParams*>(lParam);
      // WM_COMMAND does not carry the BoxParams pointer, so it is kept in the dialog state for the
      // button handling.
      if (DialogState* st = StateOf(box)) st->userData = lParam;
      if (LPCSTR icon = IconFor(p->flags))
        SendDlgItemMessage(box, kIconId, STM_SETICON, LoadIcon(0, icon), 0);
      RECT r;
      // The template holds only the client size, so centring uses the real window rectangle, frame
      // included.
      GetWindowRect(box, &r);
      int16_t cx = static_cast<int16_t>(r.right - r.left);
      int16_t cy = static_cast<int16_t>(r.bottom - r.top);
      MoveWindow(box, static_cast<int16_t>((GetSystemMetrics(SM_CXSCREEN) - cx) / 2),
                 static_cast<int16_t>((GetSystemMetrics(SM_CYSCREEN) - cy) / 2),
                 cx, cy, FALSE);
      return TRUE;
    }
    case WM_COMMAND: {
      if (wParam != static_cast<WPARAM>(IDOK) && wParam != static_cast<WPARAM>(IDCANCEL))
        return FALSE;
      DialogState* st = StateOf(box);
      auto* p = st ? reinterpret_cast<const BoxParams*>(st->userData) : nullptr;
      bool hasCancel = p && (p->flags & 0x0F) == MB_OKCANCEL;
      // A box with only OK answers Esc with OK.
      EndDialog(box, hasCancel ? static_cast<int16_t>(wParam) : IDOK);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

}  // namespace
}  // namespace layer::dlg

using namespace layer;
using namespace layer::dlg;

int16_t MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT flags) {
  int16_t bx = 6, by = 13;
  DialogBaseUnits(kFace, kPoints, &bx, &by);
  // Both values are divisors in the Ceil calls below, so zero must not get through.
  if (bx <= 0 || by <= 0) bx = 6, by = 13;

  // Measure the text with the font the box will draw it in.
  HFONT font = CreateDialogFont(kFace, kPoints, false);
  HDC dc = CreateCompatibleDC(0);
  HGDIOBJ old = SelectObject(dc, FontOrSystem(font));
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  int16_t lineHeight = tm.tmHeight > 0 ? tm.tmHeight : by;
  // Lines wrap at five eighths of the screen width, for example 400 pixels on a 640-pixel screen.
  int16_t maxWidth = static_cast<int16_t>(GetSystemMetrics(SM_CXSCREEN) * 5 / 8);
  int16_t widest = 0;
  std::vector<std::string> lines = WrapText(dc, text, maxWidth, &widest);
  // The old font goes back first, because a font should not be deleted while it is selected into a
  // DC.
  SelectObject(dc, old);
  DeleteDC(dc);
  if (font) DeleteObject(font);

  std::string wrapped;
  for (size_t i = 0; i < lines.size(); ++i) wrapped += (i ? "\n" : "") + lines[i];

  bool icon = IconFor(flags) != nullptr;
  bool okCancel = (flags & 0x0F) == MB_OKCANCEL;
  int16_t iconCx = Ceil(GetSystemMetrics(SM_CXICON), 4, bx);
  int16_t iconCy = Ceil(GetSystemMetrics(SM_CYICON), 8, by);
  // The two extra units give the static control slack, since SS_LEFT wraps by itself and could
  // break a line that just fits.
  int16_t textCx = static_cast<int16_t>(Ceil(widest, 4, bx) + 2);
  int16_t textCy = Ceil(static_cast<int>(lines.size()) * lineHeight, 8, by);
  int16_t textX = static_cast<int16_t>(kMargin + (icon ? iconCx + kMargin : 0));
  int16_t contentCy = std::max<int16_t>(textCy, icon ? iconCy : 0);
  int16_t buttons = okCancel ? 2 : 1;
  int16_t buttonsCx = static_cast<int16_t>(buttons * kButtonCx + (buttons - 1) * kButtonGap);
  // The wider of text row and button row wins. With OK and Cancel, buttonsCx is 88, so the client
  // is at least 104 units wide.
  int16_t clientCx = std::max<int16_t>(static_cast<int16_t>(textX + textCx + kMargin),
                                       static_cast<int16_t>(buttonsCx + 2 * kMargin));
  int16_t buttonY = static_cast<int16_t>(kMargin + contentCy + kMargin);
  int16_t clientCy = static_cast<int16_t>(buttonY + kButtonCy + kMargin);

  // The template size is the client area; the dialog manager adds the frame.
  int16_t cx = clientCx;
  int16_t cy = clientCy;

  using dlgtemplate::kButton;
  using dlgtemplate::kStatic;
  dlgtemplate::Writer w(kBoxStyle, 0, 0, cx, cy, caption ? caption : "Error", kPoints, kFace);
  constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
  // Zero width and height are enough because an SS_ICON control takes its size from its icon.
  if (icon) w.Add({kStatic, nullptr, kIconId, kChild | SS_ICON, kMargin, kMargin, 0, 0, ""});
  // Centres short text beside a taller icon: heights of 8 and 20 units put the text at 8 + 6 = 14.
  // When the text is the taller one, the offset is 0.
  int16_t textY = static_cast<int16_t>(kMargin + (contentCy - textCy) / 2);
  // SS_NOPREFIX makes an ampersand in the message show as itself instead of underlining the next
  // letter.
  w.Add({kStatic, nullptr, kTextId, kChild | SS_LEFT | SS_NOPREFIX, textX, textY, textCx,
         textCy, wrapped.c_str()});
  int16_t bxPos = static_cast<int16_t>((clientCx - buttonsCx) / 2);
  w.Add({kButton, nullptr, IDOK, kChild | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, bxPos,
         buttonY, kButtonCx, kButtonCy, "OK"});
  if (okCancel)
    w.Add({kButton, nullptr, IDCANCEL, kChild | WS_TABSTOP | BS_PUSHBUTTON,
           static_cast<int16_t>(bxPos + kButtonCx + kButtonGap), buttonY, kButtonCx,
           kButtonCy, "Cancel"});

  DialogTemplate t;
  if (!ParseDialogTemplate(w.Bytes().data(), w.Bytes().size(), &t)) return 0;
  BoxParams params{flags};
  HINSTANCE inst = owner ? GetWindowWord(owner, GWW_HINSTANCE) : 0;
  int16_t r = RunModal(inst, t, owner, BoxProc, reinterpret_cast<LPARAM>(&params),
                       MSGF_MESSAGEBOX);
  // A negative result from RunModal is reported as 0, the same value as a template that does not
  // parse, so callers see either a button id or 0.
  return r < 0 ? 0 : r;
}
