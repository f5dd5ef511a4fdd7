// The classic frame and caption of top-level windows.
#include <algorithm>
#include <cstring>

#include "platform/internal/draw.h"
#include "platform/internal/gdi.h"
#include "platform/internal/look.h"
#include "platform/internal/window.h"

namespace layer {
namespace {

// Works out from a window's style bits how much room its frame and caption take, and draws both
// onto the window's surface. PaintNonClient takes its frame width from InsetsFor, so the painted
// frame and the computed insets agree. It draws from the outside in: outline, frame rows, inner
// line, then the caption bar, the system-menu box and the title. The drawing goes through one
// temporary window DC, and the whole window is then marked as damaged so that it gets shown.
constexpr int16_t kBorder = 1;
constexpr int16_t kDlgFrame = 4;   // outline, two rows of frame colour, inner line
constexpr int16_t kCaption = 18;   // the bar itself, above its dividing line

bool HasDialogFrame(DWORD style, DWORD exStyle) {
  if (style & WS_CHILD) return false;  // low style bits mean other things there
  if ((style & DS_MODALFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) return true;
  // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so this holds for WS_DLGFRAME without
  // WS_BORDER; a full caption does not bring a dialog frame by itself.
  return (style & WS_CAPTION) == WS_DLGFRAME;
}

}  // namespace

NonClientInsets InsetsFor(DWORD style, DWORD exStyle) {
  NonClientInsets in{0, 0, 0, 0};
  int16_t frame = 0;
  if (HasDialogFrame(style, exStyle) || (style & WS_THICKFRAME))
    frame = kDlgFrame;
  else if (style & WS_BORDER)
    frame = kBorder;
  in.left = in.right = in.top = in.bottom = frame;
  // The extra 1 is the dividing line under the bar. WS_CAPTION contains WS_BORDER, so a plain
  // captioned window has a top inset of 1 + 18 + 1 = 20; with a dialog frame it is 4 + 18 + 1 =
  // 23.
  if ((style & WS_CAPTION) == WS_CAPTION) in.top += kCaption + 1;
  return in;
}

void PaintNonClient(HWND wnd) {
  Window* w = GetWindowObject(wnd);
  if (!w || !w->surface || (w->style & WS_CHILD)) return;
  NonClientInsets in = InsetsFor(w->style, w->exStyle);
  if (in.left == 0 && in.top == 0 && in.right == 0 && in.bottom == 0) return;
  Surface* s = w->surface.get();
  int16_t W = s->LogicalWidth(), H = s->LogicalHeight();
  DCSetup setup;
  setup.surface = s;
  setup.clip = RECT{0, 0, W, H};
  HDC dc = NewWindowDC(setup);
  if (!dc) return;

  bool active = w->active;
  COLORREF bar = active ? kColorActiveCaption : kColorInactiveCaption;
  // The left inset is the bare frame width, while the top one may include the caption.
  int16_t frame = in.left;
  // Outline.
  RECT all{0, 0, W, H};
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  FrameRect(dc, &all, black);
  if (frame > 1) {
    // The thick dialog frame takes the caption colour, so an inactive dialog
    // shows a pale frame as the original does.
    for (int16_t i = 1; i < frame - 1; ++i) {
      // With a frame of 4, i takes the values 1 and 2, and the inner black line follows at 3.
      RECT r{i, i, static_cast<int16_t>(W - i), static_cast<int16_t>(H - i)};
      HBRUSH b = CreateSolidBrush(active ? kColorActiveCaption : kColorButtonFace);
      FrameRect(dc, &r, b);
      DeleteObject(b);
    }
    RECT inner{static_cast<int16_t>(frame - 1), static_cast<int16_t>(frame - 1),
               static_cast<int16_t>(W - frame + 1), static_cast<int16_t>(H - frame + 1)};
    FrameRect(dc, &inner, black);
  }

  if ((w->style & WS_CAPTION) == WS_CAPTION) {
    int16_t top = frame, left = frame, right = static_cast<int16_t>(W - frame);
    RECT cap{left, top, right, static_cast<int16_t>(top + kCaption)};
    FillSolid(dc, cap, bar);
    HLine(dc, left, right, static_cast<int16_t>(top + kCaption), kColorWindowText);
    int16_t textLeft = left;
    if (w->style & WS_SYSMENU) {
      // The system-menu box: a grey square with the bar of the menu's
      // "accelerator" symbol, divided from the caption by a black line.
      RECT box{left, top, static_cast<int16_t>(left + kCaption), static_cast<int16_t>(top + kCaption)};
      FillSolid(dc, box, kColorButtonFace);
      VLine(dc, static_cast<int16_t>(left + kCaption), top, static_cast<int16_t>(top + kCaption),
            kColorWindowText);
      // The shadow is drawn first, one unit right and down, so the black bar then hides all of it
      // but the right and bottom edges.
      int16_t bx = static_cast<int16_t>(left + 3), by = static_cast<int16_t>(top + kCaption / 2 - 2);
      RECT shadow{static_cast<int16_t>(bx + 1), static_cast<int16_t>(by + 1),
                  static_cast<int16_t>(bx + 13), static_cast<int16_t>(by + 4)};
      FillSolid(dc, shadow, kColorButtonShadow);
      RECT barOut{bx, by, static_cast<int16_t>(bx + 12), static_cast<int16_t>(by + 3)};
      FillSolid(dc, barOut, kColorWindowText);
      RECT barIn{static_cast<int16_t>(bx + 1), static_cast<int16_t>(by + 1),
                 static_cast<int16_t>(bx + 11), static_cast<int16_t>(by + 2)};
      FillSolid(dc, barIn, kColorButtonHighlight);
      textLeft = static_cast<int16_t>(left + kCaption + 1);
    }
    if (!w->text.empty()) {
      HFONT font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
      HGDIOBJ oldFont = SelectObject(dc, font);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, active ? kColorCaptionText : kColorInactiveCaptionText);
      int16_t len = static_cast<int16_t>(std::min<size_t>(w->text.size(), 255));
      DWORD ext = GetTextExtent(dc, w->text.c_str(), len);
      int16_t tw = static_cast<int16_t>(LOWORD(ext)), th = static_cast<int16_t>(HIWORD(ext));
      int16_t room = static_cast<int16_t>(right - textLeft);
      // A title that fits is centred in what the box leaves free: with textLeft 20, right 199 and
      // a width of 79, room is 179 and tx is 20 + 50 = 70. A longer one starts one unit in, so its
      // beginning stays readable.
      int16_t tx = static_cast<int16_t>(textLeft + (room > tw ? (room - tw) / 2 : 1));
      int16_t ty = static_cast<int16_t>(top + (kCaption - th) / 2);
      // The narrower clip keeps a long title off the system-menu box and the frame. It is set on a
      // copy, so that setup can restore the full clip afterwards.
      DCSetup clipped = setup;
      clipped.clip = RECT{textLeft, top, right, static_cast<int16_t>(top + kCaption)};
      RetargetWindowDC(dc, clipped);
      TextOut(dc, tx, ty, w->text.c_str(), len);
      RetargetWindowDC(dc, setup);
      SelectObject(dc, oldFont);
    }
  }
  FreeWindowDC(dc);
  AddWindowDamage(wnd, RECT{0, 0, W, H});
}

}  // namespace layer
