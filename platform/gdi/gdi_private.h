// Objects behind GDI handles, shared by the files of this area only.
#pragma once

#include <memory>

#include "platform/gdi/font.h"
#include "platform/internal/gdi.h"
#include "platform/internal/handles.h"
#include "platform/internal/surface.h"

namespace layer::gdi {

struct BitmapObj : Object {
  Surface surface;
  bool stock = false;
  HDC selectedInto = 0;  // a bitmap lives in at most one memory DC
};

// Brushes and pens share one kind; pens only ever sit in a DC's pen slot.
struct BrushObj : Object {
  COLORREF color = 0;
  bool null = false;
  bool pen = false;
  bool stock = false;
  int stockIndex = -1;  // which GetStockObject entry, for stock ones
  int selected = 0;     // DCs holding it
};

struct FontObj : Object {
  LOGFONT lf{};
  std::shared_ptr<FontFace> face;    // at the logical size: metrics, advances
  std::shared_ptr<FontFace> shapes;  // shapesScale times as large: glyph images
  int16_t shapesScale = 1;
  bool stock = false;
  int stockIndex = -1;
  int selected = 0;
};

struct DCObj : Object {
  HDC self = 0;
  bool memory = false;
  DCSetup setup;          // for memory DCs: the selected bitmap's surface
  HBITMAP bitmap = 0;     // memory DCs only
  HFONT font = 0;
  HBRUSH brush = 0;
  HBRUSH pen = 0;
  COLORREF textColor = 0x000000;
  COLORREF bkColor = 0xFFFFFF;
  int16_t bkMode = OPAQUE;
  // What was drawn since the last reset, in the DC's own coordinates.
  bool boundsOn = false;
  bool boundsSet = false;
  RECT bounds{};
};

DCObj* LookupDC(HDC dc);
FontObj* LookupFont(HFONT f);
// The font a DC draws with (its selection, or the system font), at its
// logical size: what text measures.
FontFace* FaceOfDC(DCObj* dc);
// The same font made ScaleOf(dc) times as large, whose glyph images a
// dense surface shows; null when it cannot be made.
FontFace* DeviceFaceOfDC(DCObj* dc);

// Device pixels to a logical one where the DC draws: its surface's scale,
// or the display's for the screen.
int16_t ScaleOf(const DCObj* dc);
// The display's scale, 1 without a backend.
int16_t DisplayScale();
// Clip of a DC in surface (device) coordinates, already intersected with
// the surface.
RECT SurfaceClip(const DCObj* dc);
// A logical rectangle of the DC in surface coordinates, clipped to the DC;
// false when nothing of it is left.
bool ToSurface(const DCObj* dc, const RECT& r, RECT* out);
// Marks a changed rectangle (surface coordinates) on the DC's surface.
void Damage(DCObj* dc, const RECT& r);
// Adds a drawn rectangle (surface coordinates) to the DC's bounds.
void AddBounds(DCObj* dc, const RECT& r);

bool Intersect(const RECT& a, const RECT& b, RECT* out);

}  // namespace layer::gdi
