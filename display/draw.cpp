#include <algorithm>

#include "display/display.h"
#include "shell/globals.h"

namespace {

// r mod range in 16-bit signed arithmetic; a zero range places at 0.
int16_t RandomIn(int16_t range) {
  const int16_t r = NextRandom();
  if (range == 0) return 0;
  return static_cast<int16_t>(r % range);
}

// The measured box and the box of the ink together: a face that leans or a
// rotated line reaches past the measured box, and the erase must leave the
// screen black wherever the phrase was. An upright phrase's ink lies inside
// its measured box, whose erase is then the original's.
RECT EraseBox(const DisplayState* s) {
  RECT r = {s->xLast, s->yLast, static_cast<int16_t>(s->xLast + s->cxLast),
            static_cast<int16_t>(s->yLast + s->cyLast)};
  const RECT& d = s->rcDrawn;
  if (d.left >= d.right || d.top >= d.bottom) return r;
  if (r.left >= r.right || r.top >= r.bottom) return d;
  return RECT{std::min(r.left, d.left), std::min(r.top, d.top), std::max(r.right, d.right),
              std::max(r.bottom, d.bottom)};
}

void ErasePhrase(HDC dc, DisplayState* s) {
  if (fClearScreen) {
    const RECT r = EraseBox(s);
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  } else {
    DrawOffscreen(dc, s->hBackdrop, 0, 0);
  }
}

void DrawPhrase(HDC dc, DisplayState* s, LPCSTR text) {
  const int16_t len = lstrlen(text);
  const DWORD extent = GetTextExtent(dc, text, len);
  s->cxLast = static_cast<int16_t>(LOWORD(extent));
  s->cyLast = static_cast<int16_t>(HIWORD(extent));
  if (s->cxScreen < s->cxLast) {
    DrawWrappedPhrase(dc, s, text);
    // The next erase covers the whole screen.
    s->xLast = 0;
    s->yLast = 0;
    s->cxLast = s->cxScreen;
    s->cyLast = s->cyScreen;
    return;
  }
  // x is drawn before y.
  s->xLast = RandomIn(static_cast<int16_t>(s->cxScreen - s->cxLast));
  s->yLast = RandomIn(static_cast<int16_t>(s->cyScreen - s->cyLast));
  TextOut(dc, s->xLast, s->yLast, text, len);
}

}  // namespace

void DrawNextPhrase() {
  DisplayState* s = GetDisplayState();
  if (!s) return;
  s->nTicks = static_cast<int16_t>(s->nTicks + 1);
  if (s->nTicks < kTicksPerPhrase) return;
  s->nTicks = 0;

  const HDC dc = GetDC(hSaverWindow);
  const int16_t oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColor = SetTextColor(dc, s->rgbTextColor);
  const HGDIOBJ oldFont = SelectObject(dc, s->hFont);
  ErasePhrase(dc, s);
  if (LPCSTR text = PickPhrase(s)) {
    SetBoundsRect(dc, nullptr, DCB_ENABLE | DCB_RESET);
    DrawPhrase(dc, s, text);
    GetBoundsRect(dc, &s->rcDrawn, DCB_RESET);
    SetBoundsRect(dc, nullptr, DCB_DISABLE);
  } else {
    // Nothing drawn: nothing left to erase next time.
    s->cxLast = 0;
    s->cyLast = 0;
    s->rcDrawn = RECT{0, 0, 0, 0};
  }
  SetBkMode(dc, oldMode);
  SetTextColor(dc, oldColor);
  SelectObject(dc, oldFont);
  ReleaseDC(hSaverWindow, dc);
}

void DrawWrappedPhrase(HDC dc, DisplayState* s, LPCSTR text) {
  // cxLast exceeds cxScreen here, so a screen of width 0 is the only zero.
  const int16_t lines =
      s->cxScreen != 0 ? static_cast<int16_t>(s->cxLast / s->cxScreen) : 0;
  const int16_t cyRoom = static_cast<int16_t>((lines + 2) * s->cyLast);
  const int16_t cxRoom = static_cast<int16_t>(10 * s->cxSpace);
  s->xLast = RandomIn(static_cast<int16_t>(s->cxScreen - cxRoom));
  s->yLast = RandomIn(static_cast<int16_t>(s->cyScreen - cyRoom));
  for (LPCSTR p = text; *p != '\0'; ++p) {
    const int16_t cw = static_cast<int16_t>(LOWORD(GetTextExtent(dc, p, 1)));
    // A character that ends exactly at the edge stays on its line.
    if (static_cast<int16_t>(s->xLast + cw) > s->cxScreen) {
      s->xLast = 0;
      s->yLast = static_cast<int16_t>(s->yLast + s->cyLast);
    }
    TextOut(dc, s->xLast, s->yLast, p, 1);
    s->xLast = static_cast<int16_t>(s->xLast + cw);
  }
}
