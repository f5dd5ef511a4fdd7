// Text measuring and output.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/gdi/gdi_private.h"

namespace layer::gdi {
namespace {

// Each channel becomes (fg * a + bg * (255 - a) + 127) / 255, rounded to
// nearest. Red and blue go together in one word, a channel per 16-bit lane,
// and (t + (t >> 8)) >> 8 with t = x + 1 is x / 255 exactly for every x the
// blend can make.
inline uint32_t Blend(uint32_t bg, uint32_t fgRB, uint32_t fgG, uint32_t a) {
  const uint32_t ia = 255 - a;
  uint32_t rb = fgRB * a + (bg & 0xFF00FF) * ia + 0x00800080;
  rb = ((rb + ((rb >> 8) & 0xFF00FF)) >> 8) & 0xFF00FF;
  uint32_t g = fgG * a + ((bg >> 8) & 0xFF) * ia + 128;
  g = (g + (g >> 8)) >> 8;
  return rb | (g << 8);
}

// Blends fg into n pixels by n coverage values; a pixel of no coverage is
// left as it is.
void BlendSpan(uint32_t* dst, const uint8_t* cov, int32_t n, uint32_t fg) {
  const uint32_t fgRB = fg & 0xFF00FF, fgG = (fg >> 8) & 0xFF;
  for (int32_t i = 0; i < n; ++i) {
    if (const uint32_t a = cov[i]) dst[i] = a == 255 ? fg : Blend(dst[i], fgRB, fgG, a);
  }
}

struct Box {
  int32_t l = INT32_MAX, t = INT32_MAX, r = INT32_MIN, b = INT32_MIN;
  void Add(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    l = std::min(l, x0), t = std::min(t, y0), r = std::max(r, x1), b = std::max(b, y1);
  }
};

// Fills the band u in [u0,u1), v in [v0,v1) of a frame whose origin is ox,oy
// (surface coordinates), u along the text direction and v downwards from it.
void FillBand(Surface* s, const RECT& clip, double ox, double oy, double c, double sn,
              double u0, double u1, double v0, double v1, uint32_t px, Box* box) {
  if (u1 <= u0 || v1 <= v0) return;
  // Screen y runs down, so the text direction is (c, -sn) and "down" is (sn, c).
  if (sn == 0 && (c == 1 || c == -1)) {
    double xa = ox + c * u0, xb = ox + c * u1, ya = oy + c * v0, yb = oy + c * v1;
    int32_t x0 = static_cast<int32_t>(std::lround(std::min(xa, xb)));
    int32_t x1 = static_cast<int32_t>(std::lround(std::max(xa, xb)));
    int32_t y0 = static_cast<int32_t>(std::lround(std::min(ya, yb)));
    int32_t y1 = static_cast<int32_t>(std::lround(std::max(ya, yb)));
    x0 = std::max<int32_t>(x0, clip.left), y0 = std::max<int32_t>(y0, clip.top);
    x1 = std::min<int32_t>(x1, clip.right), y1 = std::min<int32_t>(y1, clip.bottom);
    if (x0 >= x1 || y0 >= y1) return;
    for (int32_t y = y0; y < y1; ++y) std::fill(s->Row(y) + x0, s->Row(y) + x1, px);
    box->Add(x0, y0, x1, y1);
    return;
  }
  double xs[4], ys[4];
  const double us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
  for (int i = 0; i < 4; ++i) {
    xs[i] = ox + us[i] * c + vs[i] * sn;
    ys[i] = oy - us[i] * sn + vs[i] * c;
  }
  int32_t x0 = std::max<int32_t>(clip.left, static_cast<int32_t>(std::floor(*std::min_element(xs, xs + 4))));
  int32_t x1 = std::min<int32_t>(clip.right, static_cast<int32_t>(std::ceil(*std::max_element(xs, xs + 4))));
  int32_t y0 = std::max<int32_t>(clip.top, static_cast<int32_t>(std::floor(*std::min_element(ys, ys + 4))));
  int32_t y1 = std::min<int32_t>(clip.bottom, static_cast<int32_t>(std::ceil(*std::max_element(ys, ys + 4))));
  if (x0 >= x1 || y0 >= y1) return;
  for (int32_t y = y0; y < y1; ++y) {
    uint32_t* row = s->Row(y);
    for (int32_t x = x0; x < x1; ++x) {
      double dx = x + 0.5 - ox, dy = y + 0.5 - oy;
      double u = dx * c - dy * sn, v = dx * sn + dy * c;
      if (u >= u0 && u < u1 && v >= v0 && v < v1) row[x] = px;
    }
  }
  box->Add(x0, y0, x1, y1);
}

void DrawGlyph(Surface* s, const RECT& clip, const Glyph& g, int32_t penX, int32_t penY,
               uint32_t px, Box* box) {
  if (g.width == 0 || g.height == 0) return;
  int32_t gx = penX + g.left, gy = penY - g.top;
  int32_t x0 = std::max<int32_t>(gx, clip.left), x1 = std::min<int32_t>(gx + g.width, clip.right);
  int32_t y0 = std::max<int32_t>(gy, clip.top), y1 = std::min<int32_t>(gy + g.height, clip.bottom);
  if (x0 >= x1 || y0 >= y1) return;
  for (int32_t y = y0; y < y1; ++y) {
    const uint8_t* cov = g.coverage.data() + static_cast<size_t>(y - gy) * g.width + (x0 - gx);
    BlendSpan(s->Row(y) + x0, cov, x1 - x0, px);
  }
  box->Add(x0, y0, x1, y1);
}

}  // namespace
}  // namespace layer::gdi

using namespace layer;
using namespace layer::gdi;

DWORD GetTextExtent(HDC dc, LPCSTR text, int16_t count) {
  DCObj* d = LookupDC(dc);
  if (!d) return 0;
  FontFace* f = FaceOfDC(d);
  if (!f) return 0;
  int32_t w = (text && count > 0) ? f->RunWidth(text, count) : 0;
  // Both halves are 16 bits wide, as on the original; a huge run wraps.
  return MAKELONG(static_cast<WORD>(w), static_cast<WORD>(f->height));
}

BOOL GetTextMetrics(HDC dc, TEXTMETRIC* tm) {
  DCObj* d = LookupDC(dc);
  if (!d || !tm) return FALSE;
  FontFace* f = FaceOfDC(d);
  if (!f) return FALSE;
  tm->tmHeight = f->height;
  tm->tmAscent = f->ascent;
  tm->tmDescent = f->descent;
  tm->tmInternalLeading = f->internalLeading;
  tm->tmExternalLeading = 0;
  tm->tmAveCharWidth = f->aveWidth;
  tm->tmMaxCharWidth = f->maxWidth;
  tm->tmWeight = f->weight;
  tm->tmItalic = f->italic ? 1 : 0;
  tm->tmUnderlined = f->underline ? 1 : 0;
  tm->tmStruckOut = f->strikeOut ? 1 : 0;
  return TRUE;
}

BOOL TextOut(HDC dc, int16_t x, int16_t y, LPCSTR text, int16_t count) {
  DCObj* d = LookupDC(dc);
  if (!d) return FALSE;
  if (!text || count <= 0) return TRUE;
  FontFace* f = FaceOfDC(d);
  if (!f) return FALSE;
  Surface* s = d->setup.surface;
  if (!s) return TRUE;  // the screen DC draws nowhere
  RECT clip = SurfaceClip(d);
  if (clip.left >= clip.right) return TRUE;
  // On a dense surface the run keeps its logical layout, every place and
  // advance k times as far, and each glyph is the image of the font made k
  // times as large: sharp, and just where the measured text says.
  const int32_t k = ScaleOf(d);
  FontFace* shapes = k == 1 ? f : DeviceFaceOfDC(d);
  if (!shapes) shapes = f;

  const double c = f->cosA, sn = f->sinA;
  // x,y is the top-left corner of the cell; the baseline lies ascent below
  // it, perpendicular to the text direction.
  double ox = (x + d->setup.originX) * k, oy = (y + d->setup.originY) * k;
  const int32_t ascent = f->ascent * k, descent = f->descent * k;
  double bx = ox + ascent * sn, by = oy + ascent * c;
  int32_t width = f->RunWidth(text, count) * k;
  uint32_t fg = ColorToPixel(d->textColor);
  Box box;

  if (d->bkMode == OPAQUE)
    FillBand(s, clip, bx, by, c, sn, 0, width, -ascent, descent, ColorToPixel(d->bkColor), &box);

  // Glyphs are blended a row at a time across the whole run: the surface
  // is far larger than the caches, and walking each row once, left to
  // right, costs one stream of misses instead of one per glyph and row.
  // Each pixel still takes the glyphs in order, so overlaps come out alike.
  // Where the pen stands after `pen` pixels of advance along the run.
  auto PenPoint = [&](int32_t pen, int32_t* px, int32_t* py) {
    if (!f->rotated) {
      *px = static_cast<int32_t>(bx) + pen;
      *py = static_cast<int32_t>(by);
    } else {
      *px = static_cast<int32_t>(std::lround(bx + pen * c));
      *py = static_cast<int32_t>(std::lround(by - pen * sn));
    }
  };
  struct Placed {
    const Glyph* g;
    int32_t gx, gy, x0, x1;
  };
  Placed stackRun[64];
  std::vector<Placed> heapRun;
  Placed* run = stackRun;
  if (count > 64) {
    heapRun.resize(static_cast<size_t>(count));
    run = heapRun.data();
  }
  int n = 0;
  int32_t top = INT32_MAX, bottom = INT32_MIN;
  int32_t pen = 0;
  for (int i = 0; i < count; ++i) {
    const uint8_t ch = static_cast<uint8_t>(text[i]);
    const int32_t advance = f->Advance(ch) * k;
    const Glyph& g = shapes->GetGlyph(ch);
    int32_t px, py;
    PenPoint(pen, &px, &py);
    pen += advance;
    if (g.width == 0 || g.height == 0) continue;
    const int32_t gx = px + g.left, gy = py - g.top;
    const int32_t x0 = std::max<int32_t>(gx, clip.left);
    const int32_t x1 = std::min<int32_t>(gx + g.width, clip.right);
    const int32_t y0 = std::max<int32_t>(gy, clip.top);
    const int32_t y1 = std::min<int32_t>(gy + g.height, clip.bottom);
    if (x0 >= x1 || y0 >= y1) continue;
    run[n++] = Placed{&g, gx, gy, x0, x1};
    top = std::min(top, y0), bottom = std::max(bottom, y1);
    box.Add(x0, y0, x1, y1);
  }
  // Rendering a glyph may evict others from the cache; then draw each as
  // it comes, as before.
  bool intact = true;
  for (int i = 0; i < n && intact; ++i) intact = run[i].g->ready;
  if (!intact) {
    pen = 0;
    for (int i = 0; i < count; ++i) {
      const uint8_t ch = static_cast<uint8_t>(text[i]);
      const int32_t advance = f->Advance(ch) * k;
      const Glyph& g = shapes->GetGlyph(ch);
      int32_t px, py;
      PenPoint(pen, &px, &py);
      DrawGlyph(s, clip, g, px, py, fg, &box);
      pen += advance;
    }
    n = 0;
  }
  for (int32_t y = top; n > 0 && y < bottom; ++y) {
    uint32_t* row = s->Row(y);
    for (int i = 0; i < n; ++i) {
      const Placed& p = run[i];
      const int32_t gy = y - p.gy;
      if (gy < 0 || gy >= p.g->height || y < clip.top || y >= clip.bottom) continue;
      const uint8_t* cov =
          p.g->coverage.data() + static_cast<size_t>(gy) * p.g->width + (p.x0 - p.gx);
      BlendSpan(row + p.x0, cov, p.x1 - p.x0, fg);
    }
  }
  if (f->underline)
    FillBand(s, clip, bx, by, c, sn, 0, width, f->underlineTop * k,
             (f->underlineTop + f->underlineThick) * k, fg, &box);
  if (f->strikeOut)
    FillBand(s, clip, bx, by, c, sn, 0, width, -f->strikeTop * k,
             (-f->strikeTop + f->strikeThick) * k, fg, &box);
  if (box.l < box.r && box.t < box.b)
    Damage(d, RECT{static_cast<int16_t>(box.l), static_cast<int16_t>(box.t),
                   static_cast<int16_t>(box.r), static_cast<int16_t>(box.b)});
  return TRUE;
}
