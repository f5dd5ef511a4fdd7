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
  std::shared_ptr<FontFace> face;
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
// The font a DC draws with (its selection, or the system font).
FontFace* FaceOfDC(DCObj* dc);

// Clip of a DC in surface coordinates, already intersected with the surface.
RECT SurfaceClip(const DCObj* dc);
// Marks a changed rectangle (surface coordinates) on the DC's surface.
void Damage(DCObj* dc, const RECT& r);

bool Intersect(const RECT& a, const RECT& b, RECT* out);

}  // namespace layer::gdi
