#include "platform/dialog/scrollbar.h"

#include <algorithm>

#include "platform/internal/draw.h"
#include "platform/internal/look.h"

namespace layer::dlg {
namespace {

constexpr int16_t kBox = kScrollBarWidth;
constexpr COLORREF kColorTrack = 0x00C0C0C0;  // the classic scroll bar colour
// The part of the track being paged shows inverted while the press holds.
constexpr COLORREF kColorTrackPressed = 0x00FFFFFF ^ kColorTrack;
// A held arrow or track repeats after a pause, as a held key does.
constexpr UINT kRepeatDelayMs = 400, kRepeatMs = 50;

int16_t S16(int v) { return static_cast<int16_t>(v); }

// The boxes of the bar. Neighbours share their black lines: the arrow
// boxes' inner lines are the track's ends, and a thumb at either end lies
// on an arrow box's line.
struct Layout {
  RECT up, down;
  int16_t thumbMin = 0, thumbMax = 0;  // the thumb's top, at pos 0 and at range
  bool thumb = false;
};

Layout LayOut(const BarView& v) {
  const RECT& b = v.rect;
  int16_t arrow = S16(std::min<int>(kBox, (b.bottom - b.top + 1) / 2));
  Layout l;
  l.up = RECT{b.left, b.top, b.right, S16(b.top + arrow)};
  l.down = RECT{b.left, S16(b.bottom - arrow), b.right, b.bottom};
  l.thumbMin = S16(l.up.bottom - 1);
  l.thumbMax = S16(l.down.top + 1 - kBox);
  l.thumb = v.range > 0 && l.thumbMax >= l.thumbMin;
  return l;
}

int16_t ThumbTopAt(const Layout& l, int pos, int range) {
  if (range <= 0) return l.thumbMin;
  return S16(l.thumbMin + ((l.thumbMax - l.thumbMin) * pos + range / 2) / range);
}

int PosAt(const Layout& l, int16_t thumbTop, int range) {
  int span = l.thumbMax - l.thumbMin;
  if (span <= 0) return 0;
  return ((thumbTop - l.thumbMin) * range + span / 2) / span;
}

int16_t ThumbTop(const Layout& l, const BarView& v, const BarTrack& t) {
  return t.held == BarPart::Thumb ? t.thumbTop : ThumbTopAt(l, v.pos, v.range);
}

// A raised grey face with a white edge at the top and left and a grey one,
// twice as deep, at the bottom and right; pressed, it is flat with a grey
// edge at the top and left.
void DrawFace(HDC dc, const RECT& f, bool pressed) {
  FillSolid(dc, f, kColorButtonFace);
  if (f.right - f.left < 2 || f.bottom - f.top < 2) return;
  if (pressed) {
    HLine(dc, f.left, f.right, f.top, kColorButtonShadow);
    VLine(dc, f.left, f.top, f.bottom, kColorButtonShadow);
    return;
  }
  Draw3DFrame(dc, f, false, 1);
  HLine(dc, S16(f.left + 1), S16(f.right - 1), S16(f.bottom - 2), kColorButtonShadow);
  VLine(dc, S16(f.right - 2), S16(f.top + 1), S16(f.bottom - 1), kColorButtonShadow);
}

// A solid black triangle, its base half the face's width.
void DrawArrow(HDC dc, const RECT& f, bool up, int16_t shift) {
  int w = f.right - f.left, h = f.bottom - f.top;
  int rows = std::min((w / 2 + 1) / 2, h - 2);
  if (rows < 1) return;
  int16_t cx = S16(f.left + (w - 1) / 2 + shift);
  int16_t top = S16(f.top + (h - rows) / 2 + shift);
  for (int i = 0; i < rows; ++i) {
    int half = up ? i : rows - 1 - i;
    HLine(dc, S16(cx - half), S16(cx + half + 1), S16(top + i), kColorWindowText);
  }
}

void DrawArrowBox(HDC dc, const RECT& box, bool up, bool pressed) {
  // The box's own black line is the one that faces the track.
  int16_t line = up ? S16(box.bottom - 1) : box.top;
  HLine(dc, box.left, box.right, line, kColorWindowText);
  RECT f{S16(box.left + 1), S16(box.top + 1), S16(box.right - 1), S16(box.bottom - 1)};
  DrawFace(dc, f, pressed);
  DrawArrow(dc, f, up, pressed ? 1 : 0);
}

void Outline(HDC dc, const RECT& r) {
  HLine(dc, r.left, r.right, r.top, kColorWindowText);
  HLine(dc, r.left, r.right, S16(r.bottom - 1), kColorWindowText);
  VLine(dc, r.left, r.top, r.bottom, kColorWindowText);
  VLine(dc, S16(r.right - 1), r.top, r.bottom, kColorWindowText);
}

void Send(HWND wnd, WPARAM code, int pos = 0) {
  SendMessage(wnd, WM_VSCROLL, code, static_cast<LPARAM>(MAKELONG(static_cast<WORD>(pos), 0)));
}

WPARAM CodeOf(BarPart part) {
  switch (part) {
    case BarPart::LineUp: return SB_LINEUP;
    case BarPart::PageUp: return SB_PAGEUP;
    case BarPart::PageDown: return SB_PAGEDOWN;
    case BarPart::LineDown: return SB_LINEDOWN;
    default: return SB_ENDSCROLL;
  }
}

void Redraw(HWND wnd, const BarView& v) { InvalidateRect(wnd, &v.rect, FALSE); }

}  // namespace

void DrawScrollBar(HDC dc, const BarView& v, const BarTrack& t) {
  if (!v.shown) return;
  const Layout l = LayOut(v);
  const RECT& b = v.rect;
  Outline(dc, b);
  DrawArrowBox(dc, l.up, true, t.held == BarPart::LineUp && t.over);
  DrawArrowBox(dc, l.down, false, t.held == BarPart::LineDown && t.over);
  RECT track{S16(b.left + 1), l.up.bottom, S16(b.right - 1), l.down.top};
  if (track.top >= track.bottom) return;
  FillSolid(dc, track, kColorTrack);
  if (!l.thumb) return;
  int16_t top = ThumbTop(l, v, t);
  if (t.over && t.held == BarPart::PageUp)
    FillSolid(dc, RECT{track.left, track.top, track.right, top}, kColorTrackPressed);
  if (t.over && t.held == BarPart::PageDown)
    FillSolid(dc, RECT{track.left, S16(top + kBox), track.right, track.bottom},
              kColorTrackPressed);
  RECT thumb{b.left, top, b.right, S16(top + kBox)};
  Outline(dc, thumb);
  DrawFace(dc, RECT{S16(b.left + 1), S16(top + 1), S16(b.right - 1), S16(top + kBox - 1)},
           false);
}

BarPart HitScrollBar(const BarView& v, int16_t x, int16_t y) {
  const RECT& b = v.rect;
  if (!v.shown || x < b.left || x >= b.right || y < b.top || y >= b.bottom)
    return BarPart::None;
  const Layout l = LayOut(v);
  if (y < l.up.bottom) return BarPart::LineUp;
  if (y >= l.down.top) return BarPart::LineDown;
  if (!l.thumb) return BarPart::None;
  int16_t top = ThumbTopAt(l, v.pos, v.range);
  if (y < top) return BarPart::PageUp;
  if (y >= top + kBox) return BarPart::PageDown;
  return BarPart::Thumb;
}

bool ScrollBarPress(HWND wnd, const BarView& v, BarTrack* t, int16_t x, int16_t y) {
  BarPart part = HitScrollBar(v, x, y);
  if (part == BarPart::None) return v.shown && x >= v.rect.left && x < v.rect.right;
  *t = BarTrack{};
  t->held = part;
  t->over = true;
  t->x = x;
  t->y = y;
  SetCapture(wnd);
  if (part == BarPart::Thumb) {
    const Layout l = LayOut(v);
    t->thumbTop = ThumbTopAt(l, v.pos, v.range);
    t->grab = S16(y - t->thumbTop);
    t->dragPos = v.pos;
  } else {
    Send(wnd, CodeOf(part));
    SetTimer(wnd, kScrollBarTimer, kRepeatDelayMs, nullptr);
  }
  Redraw(wnd, v);
  return true;
}

bool ScrollBarMove(HWND wnd, const BarView& v, BarTrack* t, int16_t x, int16_t y) {
  if (t->held == BarPart::None) return false;
  t->x = x;
  t->y = y;
  if (t->held != BarPart::Thumb) {
    bool over = HitScrollBar(v, x, y) == t->held;
    if (over != t->over) {
      t->over = over;
      Redraw(wnd, v);
    }
    return true;
  }
  const Layout l = LayOut(v);
  t->thumbTop = std::clamp<int16_t>(S16(y - t->grab), l.thumbMin, l.thumbMax);
  Redraw(wnd, v);
  int pos = PosAt(l, t->thumbTop, v.range);
  if (pos != t->dragPos) {
    t->dragPos = pos;
    Send(wnd, SB_THUMBTRACK, pos);
  }
  return true;
}

bool ScrollBarRelease(HWND wnd, const BarView& v, BarTrack* t) {
  if (t->held == BarPart::None) return false;
  BarPart held = t->held;
  int pos = t->dragPos;
  *t = BarTrack{};
  KillTimer(wnd, kScrollBarTimer);
  if (GetCapture() == wnd) ReleaseCapture();
  if (held == BarPart::Thumb) Send(wnd, SB_THUMBPOSITION, pos);
  Send(wnd, SB_ENDSCROLL);
  Redraw(wnd, v);
  return true;
}

void ScrollBarRepeat(HWND wnd, const BarView& v, BarTrack* t) {
  if (t->held == BarPart::None || t->held == BarPart::Thumb) {
    KillTimer(wnd, kScrollBarTimer);
    return;
  }
  // Someone else took the mouse: the release will never come here.
  if (GetCapture() != wnd) {
    ScrollBarRelease(wnd, v, t);
    return;
  }
  // After the pause, the repeats; SetTimer on the same id restarts it.
  SetTimer(wnd, kScrollBarTimer, kRepeatMs, nullptr);
  // Paging stops once the thumb has reached the pointer.
  t->over = HitScrollBar(v, t->x, t->y) == t->held;
  if (t->over) Send(wnd, CodeOf(t->held));
  Redraw(wnd, v);
}

int ScrollTarget(WPARAM code, int thumbPos, int pos, int range, int page) {
  int to;
  switch (code) {
    case SB_LINEUP: to = pos - 1; break;
    case SB_LINEDOWN: to = pos + 1; break;
    case SB_PAGEUP: to = pos - page; break;
    case SB_PAGEDOWN: to = pos + page; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: to = thumbPos; break;
    case SB_TOP: to = 0; break;
    case SB_BOTTOM: to = range; break;
    default: return -1;
  }
  return std::clamp(to, 0, std::max(range, 0));
}

}  // namespace layer::dlg
