// The classic vertical scroll bar of the list controls: two arrow boxes, a
// square thumb and the grey track between them, at the right edge of a list
// whose style has WS_VSCROLL. The bar draws itself and follows the mouse;
// what it asks for reaches its window as WM_VSCROLL, and the window keeps
// the position.
#pragma once

#include <cstdint>

#include "platform/win.h"

namespace layer::dlg {

// The bar's width and the height of each arrow box and of the thumb, black
// outlines included.
constexpr int16_t kScrollBarWidth = 17;

enum class BarPart : uint8_t { None, LineUp, PageUp, Thumb, PageDown, LineDown };

// Where the bar lies in its window's client area and what it shows: the
// first row in view (pos) out of 0..range.
struct BarView {
  RECT rect{0, 0, 0, 0};
  int pos = 0;
  int range = 0;
  bool shown = false;
};

// A press held on the bar.
struct BarTrack {
  BarPart held = BarPart::None;
  bool over = false;     // the pointer is on the held part
  int16_t grab = 0;      // thumb: the pointer's offset from the thumb's top
  int16_t thumbTop = 0;  // thumb: where the dragged thumb is drawn
  int16_t x = 0, y = 0;  // the pointer, for the repeats
  int dragPos = 0;       // thumb: the position the drag points at
};

void DrawScrollBar(HDC dc, const BarView& view, const BarTrack& track);
BarPart HitScrollBar(const BarView& view, int16_t x, int16_t y);

// The mouse on the window. Each returns false when the event is not the
// bar's (a press elsewhere, a move with no press held on the bar); the
// window then handles it as its own.
bool ScrollBarPress(HWND wnd, const BarView& view, BarTrack* track, int16_t x, int16_t y);
bool ScrollBarMove(HWND wnd, const BarView& view, BarTrack* track, int16_t x, int16_t y);
bool ScrollBarRelease(HWND wnd, const BarView& view, BarTrack* track);
// The window's WM_TIMER with this id: a held arrow or track repeats.
constexpr UINT kScrollBarTimer = 0x5342;
void ScrollBarRepeat(HWND wnd, const BarView& view, BarTrack* track);

// The position a WM_VSCROLL asks for, from the current one: lines move by
// one, pages by page, the thumb to its own position; -1 for codes that
// move nothing (SB_ENDSCROLL).
int ScrollTarget(WPARAM code, int thumbPos, int pos, int range, int page);

}  // namespace layer::dlg
