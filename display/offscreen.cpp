/*
 * Keeps an off-screen bitmap, selected into its own memory DC, in a movable global block that
 * callers know only by handle. Creation records the bitmap size and the DC's former bitmap,
 * copying fills the bitmap from a DC, drawing paints it back, and destruction undoes it all. Each
 * function locks the block just for its own run, and the last three do nothing when the lock
 * fails.
 */
#include "display/display.h"

namespace {

OffscreenBuffer* LockBuffer(HGLOBAL h) {
  return h ? static_cast<OffscreenBuffer*>(GlobalLock(h)) : nullptr;
}

}  // namespace

HGLOBAL CreateOffscreen(HDC dc, int16_t cx, int16_t cy) {
  const HGLOBAL h = GlobalAlloc(GHND, sizeof(OffscreenBuffer));
  if (!h) return 0;
  OffscreenBuffer* buf = LockBuffer(h);
  if (!buf) {
    GlobalFree(h);
    return 0;
  }
  buf->hdcMem = CreateCompatibleDC(dc);
  // Compatible with dc, not the memory DC, to keep the device's colours.
  const HBITMAP bm = buf->hdcMem ? CreateCompatibleBitmap(dc, cx, cy) : 0;
  if (!bm) {
    // No buffer at all: with "Clear" off the display then erases nothing.
    if (buf->hdcMem) DeleteDC(buf->hdcMem);
    GlobalUnlock(h);
    GlobalFree(h);
    return 0;
  }
  buf->hbmOld = static_cast<HBITMAP>(SelectObject(buf->hdcMem, bm));
  buf->cxBuffer = cx;
  buf->cyBuffer = cy;
  GlobalUnlock(h);
  return h;
}

void DestroyOffscreen(HGLOBAL h) {
  OffscreenBuffer* buf = LockBuffer(h);
  if (!buf) return;
  // SelectObject puts the former bitmap back and returns ours, which can be deleted only once no
  // DC holds it.
  DeleteObject(SelectObject(buf->hdcMem, buf->hbmOld));
  DeleteDC(buf->hdcMem);
  GlobalUnlock(h);
  GlobalFree(h);
}

void CopyToOffscreen(HDC src, HGLOBAL h, int16_t x, int16_t y) {
  OffscreenBuffer* buf = LockBuffer(h);
  if (!buf) return;
  BitBlt(buf->hdcMem, 0, 0, buf->cxBuffer, buf->cyBuffer, src, x, y, SRCCOPY);
  GlobalUnlock(h);
}

void DrawOffscreen(HDC dst, HGLOBAL h, int16_t x, int16_t y) {
  OffscreenBuffer* buf = LockBuffer(h);
  if (!buf) return;
  BitBlt(dst, x, y, buf->cxBuffer, buf->cyBuffer, buf->hdcMem, 0, 0, SRCCOPY);
  GlobalUnlock(h);
}
