// Device contexts, GDI objects, rectangles, block transfers and pixels.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "platform/backend/backend.h"
#include "platform/gdi/gdi_private.h"
#include "platform/internal/init.h"
#include "platform/layer.h"

namespace layer::gdi {
namespace {

// Valid stock indices run from 0 to 13. StockHandle answers 0 outside them, and InitGdi's loop
// repeats the number, so the two must change together.
constexpr int kStockCount = 14;
// Colours set through this API are masked to 24 bits, so a value with its top byte set cannot be
// mistaken for one of them.
constexpr COLORREF kInvalidColor = 0xFFFFFFFF;
// Bigger bitmaps than this are refused rather than risking the memory.
constexpr int64_t kMaxBitmapPixels = 64ll << 20;

// Handles only; the objects themselves belong to the handle table. A zero or stale entry is
// replaced when it is next asked for.
struct Stock {
  HGDIOBJ objects[kStockCount] = {};
  HBITMAP defaultBitmap = 0;
};
Stock g_stock;

// Realised fonts are shared between handles with the same description, so
// that dialogs making the same font again reuse its glyph cache.
std::map<std::string, std::weak_ptr<FontFace>>& FaceCache() {
  // The weak pointers keep no face alive: the fonts that use a face do. An expired entry stays in
  // the map until the same key is realised again or ShutdownGdi clears it.
  static std::map<std::string, std::weak_ptr<FontFace>> cache;
  return cache;
}

// The face of lf made scale times as large; the display's font ratio (a
// small preview) shrinks it, and what it measures, further.
std::shared_ptr<FontFace> FaceFor(const LOGFONT& lf, int16_t scale) {
  LOGFONT key = lf;
  // The key is compared byte by byte, so whatever follows the name's NUL is zeroed; otherwise two
  // equal descriptions could miss each other. strnlen also bounds a name that fills the whole
  // array without a NUL.
  size_t n = strnlen(lf.lfFaceName, LF_FACESIZE);
  std::memset(key.lfFaceName, 0, LF_FACESIZE);
  std::memcpy(key.lfFaceName, lf.lfFaceName, n);
  FontSize size;
  size.scale = scale;
  if (Backend* be = CurrentBackend()) be->FontRatio(&size.num, &size.den);
  std::string k(reinterpret_cast<const char*>(&key), sizeof key);
  // The size is part of the key, so one description at scale 1 and at scale 2 makes two separate
  // faces.
  k.append(reinterpret_cast<const char*>(&size), sizeof size);
  auto& cache = FaceCache();
  if (auto it = cache.find(k); it != cache.end()) {
    if (auto f = it->second.lock()) return f;
  }
  auto f = FontFace::Create(lf, size);
  // A failure is not remembered, so the next request for the same font tries again.
  if (f) cache[k] = f;
  return f;
}

// Pens and brushes are one object type under one handle kind; the pen flag alone tells
// SelectObject which slot of the DC they go to. index is the stock number that StockAlive checks,
// and stays -1 for ordinary brushes.
HGDIOBJ MakeBrush(COLORREF c, bool null, bool pen, bool stock, int index = -1) {
  auto b = std::make_unique<BrushObj>();
  b->stockIndex = index;
  b->color = c & 0x00FFFFFF;
  b->null = null;
  b->pen = pen;
  b->stock = stock;
  return NewHandle(pen ? Kind::Brush : Kind::Brush, std::move(b));
}

HFONT MakeFont(const LOGFONT& lf, bool stock, int index = -1) {
  // Stock fonts are realised on first use, so that start-up does not wait
  // for fontconfig before anything is drawn with them.
  std::shared_ptr<FontFace> face;
  // An ordinary font is realised at once, so that CreateFontIndirect can report failure with a 0
  // handle. A stock font leaves here with a null face, which RealisedFace fills in.
  if (!stock) {
    face = FaceFor(lf, 1);
    if (!face) return 0;
  }
  auto f = std::make_unique<FontObj>();
  f->stockIndex = index;
  f->lf = lf;
  f->face = std::move(face);
  f->stock = stock;
  return NewHandle(Kind::Font, std::move(f));
}

LOGFONT StockLogFont(int which) {
  LOGFONT lf{};
  if (which == SYSTEM_FONT) {
    // The classic system font: bold, 16-pixel cell.
    lf.lfHeight = 16;
    lf.lfWeight = FW_BOLD;
    std::strcpy(lf.lfFaceName, "System");
  } else {
    lf.lfHeight = 13;
    lf.lfWeight = FW_NORMAL;
    std::strcpy(lf.lfFaceName, "MS Sans Serif");
  }
  return lf;
}

// Each object carries its own stock number, which StockAlive later compares. An index without an
// object here gives 0, and GetStockObject passes that on.
HGDIOBJ CreateStock(int which) {
  switch (which) {
    case WHITE_BRUSH: return MakeBrush(0xFFFFFF, false, false, true, which);
    case LTGRAY_BRUSH: return MakeBrush(0xC0C0C0, false, false, true, which);
    case GRAY_BRUSH: return MakeBrush(0x808080, false, false, true, which);
    case DKGRAY_BRUSH: return MakeBrush(0x404040, false, false, true, which);
    case BLACK_BRUSH: return MakeBrush(0x000000, false, false, true, which);
    case NULL_BRUSH: return MakeBrush(0, true, false, true, which);
    case WHITE_PEN: return MakeBrush(0xFFFFFF, false, true, true, which);
    case BLACK_PEN: return MakeBrush(0x000000, false, true, true, which);
    case NULL_PEN: return MakeBrush(0, true, true, true, which);
    case SYSTEM_FONT:
    case ANSI_VAR_FONT: return MakeFont(StockLogFont(which), true, which);
    default: return 0;
  }
}

// A stock handle is still ours only while it names that very stock object:
// after the handle table is emptied its value may belong to something else.
bool StockAlive(HGDIOBJ h, int which) {
  Kind k;
  if (h == 0 || !HandleKind(h, &k)) return false;
  if (k == Kind::Brush) {
    auto* b = Lookup<BrushObj>(h, k);
    // The number has to match as well as the flag: a reused handle value may name a different
    // stock brush, such as the black one where the white one is expected.
    return b && b->stock && b->stockIndex == which;
  }
  if (k == Kind::Font) {
    auto* f = Lookup<FontObj>(h, k);
    return f && f->stock && f->stockIndex == which;
  }
  if (k == Kind::Bitmap) {
    auto* b = Lookup<BitmapObj>(h, k);
    // The default bitmap has no stock number; callers ask for it with -1.
    return b && b->stock && which == -1;
  }
  return false;
}

// The 1x1 bitmap that a memory DC holds until another is selected. All memory DCs share it, which
// works because a stock bitmap never records a selectedInto owner and DeleteObject refuses it.
HBITMAP DefaultBitmap() {
  if (!StockAlive(g_stock.defaultBitmap, -1)) {
    auto b = std::make_unique<BitmapObj>();
    b->surface.Allocate(1, 1, 0);
    b->stock = true;
    g_stock.defaultBitmap = NewHandle(Kind::Bitmap, std::move(b));
  }
  return g_stock.defaultBitmap;
}

template <typename T>
void Unselect(HANDLE h, Kind kind) {
  if (T* o = Lookup<T>(h, kind)) {
    if (o->selected > 0) --o->selected;
  }
}
// The count is what makes DeleteObject refuse a font or brush in use, so every Select needs its
// Unselect when the object leaves the DC or the DC goes away.
template <typename T>
void Select(HANDLE h, Kind kind) {
  if (T* o = Lookup<T>(h, kind)) ++o->selected;
}

// Must run before the DC's handle is freed, since it reads the selections out of the DC. Without
// it the objects would count as selected for good and could never be deleted.
void ReleaseSelections(DCObj* d) {
  Unselect<FontObj>(d->font, Kind::Font);
  Unselect<BrushObj>(d->brush, Kind::Brush);
  Unselect<BrushObj>(d->pen, Kind::Brush);
  if (BitmapObj* b = Lookup<BitmapObj>(d->bitmap, Kind::Bitmap)) {
    // Only a bitmap that names this DC as its owner is let go; the shared default bitmap names
    // none.
    if (b->selectedInto == d->self) b->selectedInto = 0;
  }
}

HDC NewDC(const DCSetup& setup, bool memory) {
  auto d = std::make_unique<DCObj>();
  d->memory = memory;
  d->setup = setup;
  d->font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  d->brush = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  d->pen = static_cast<HBRUSH>(GetStockObject(BLACK_PEN));
  DCObj* raw = d.get();
  HDC h = NewHandle(Kind::DC, std::move(d));
  // The selection counts are raised only after the handle exists, so this early return leaves
  // nothing to undo. raw stays valid past the move because only ownership of the object changes
  // hands.
  if (!h) return 0;
  raw->self = h;
  Select<FontObj>(raw->font, Kind::Font);
  Select<BrushObj>(raw->brush, Kind::Brush);
  Select<BrushObj>(raw->pen, Kind::Brush);
  return h;
}

// The DC keeps a plain pointer into the bitmap object, so that bitmap must outlive its selection;
// DeleteObject ensures this through selectedInto. The clip is in logical pixels, and SurfaceClip
// scales it up.
void PointMemoryDC(DCObj* d, BitmapObj* b) {
  d->setup.surface = &b->surface;
  d->setup.originX = d->setup.originY = 0;
  d->setup.clip = RECT{0, 0, b->surface.LogicalWidth(), b->surface.LogicalHeight()};
  d->setup.window = 0;
}

// Does no clipping: r must already lie inside the surface, as the rectangles from ToSurface do.
void Fill(Surface* s, const RECT& r, uint32_t px) {
  for (int y = r.top; y < r.bottom; ++y) {
    uint32_t* row = s->Row(y);
    std::fill(row + r.left, row + r.right, px);
  }
}

// Fills r (surface coordinates) and marks it changed.
void FillAndDamage(DCObj* d, const RECT& r, uint32_t px) {
  Surface* s = d->setup.surface;
  if (px == 0 && s->shownBlack) {
    // Black on black that the display shows already: nothing to write or
    // put, though the bounds still count the fill.
    if (d->boundsOn) AddBounds(d, r);
    return;
  }
  Fill(s, r, px);
  Damage(d, r);
}

}  // namespace

DCObj* LookupDC(HDC dc) { return Lookup<DCObj>(dc, Kind::DC); }
FontObj* LookupFont(HFONT f) { return Lookup<FontObj>(f, Kind::Font); }

namespace {
FontObj* FontOfDC(DCObj* dc) {
  // A DC whose font handle has gone stale falls back to the system font, so text can still be
  // measured and drawn.
  if (FontObj* f = LookupFont(dc->font)) return f;
  return LookupFont(static_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
}

FontFace* RealisedFace(FontObj* f) {
  // If realising a stock font fails, the face stays null and the next call tries again.
  if (!f->face && f->stock) f->face = FaceFor(f->lf, 1);
  return f->face.get();
}
}  // namespace

FontFace* FaceOfDC(DCObj* dc) {
  FontObj* f = FontOfDC(dc);
  return f ? RealisedFace(f) : nullptr;
}

// The face whose glyphs match the surface's pixels, where FaceOfDC gives the one at scale 1. At
// scale 1 both are the same face.
FontFace* DeviceFaceOfDC(DCObj* dc) {
  FontObj* f = FontOfDC(dc);
  const int16_t scale = ScaleOf(dc);
  if (!f || !RealisedFace(f)) return nullptr;
  if (scale == 1) return f->face.get();
  // A font remembers one scaled face at a time. Used on a DC of scale 2 and then on one of scale
  // 3, it looks up a new face and drops its hold on the old one.
  if (!f->shapes || f->shapesScale != scale) {
    f->shapes = FaceFor(f->lf, scale);
    f->shapesScale = scale;
  }
  return f->shapes.get();
}

int16_t DisplayScale() {
  Backend* be = CurrentBackend();
  // The lower bound of 1 matters to AddBounds, which divides by the scale.
  return be ? std::clamp<int16_t>(be->Scale(), 1, kMaxScale) : int16_t{1};
}

// A DC without a surface stands for the screen itself, so it takes the display's scale.
int16_t ScaleOf(const DCObj* d) {
  return d->setup.surface ? d->setup.surface->scale : DisplayScale();
}

// Rectangles are half-open, so 0..10 and 10..20 do not meet. out is written even when the result
// is false and may then be inverted, so the result has to be checked before using it.
bool Intersect(const RECT& a, const RECT& b, RECT* out) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  *out = r;
  return r.left < r.right && r.top < r.bottom;
}

namespace {
// Clamps where a plain cast would wrap: 20000 at scale 2 is 40000, which becomes 32767 and not
// -25536.
int16_t S16(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, -32768, 32767)); }

// The offset is in logical pixels and is added before scaling: left 10 with dx 5 at scale 2 gives
// 30.
RECT Scaled(const RECT& r, int32_t dx, int32_t dy, int32_t scale) {
  return RECT{S16((r.left + dx) * scale), S16((r.top + dy) * scale),
              S16((r.right + dx) * scale), S16((r.bottom + dy) * scale)};
}
}  // namespace

// The DC's clip in surface pixels, cut to the surface's own size. Drawing that goes through it
// cannot leave the pixel buffer, even when the clip is larger than the surface.
RECT SurfaceClip(const DCObj* d) {
  const Surface* s = d->setup.surface;
  if (!s) return RECT{0, 0, 0, 0};
  RECT whole{0, 0, s->width, s->height};
  RECT c;
  if (!Intersect(whole, Scaled(d->setup.clip, 0, 0, s->scale), &c)) return RECT{0, 0, 0, 0};
  return c;
}

// From the DC's logical coordinates to clipped surface pixels; false means nothing of r is visible
// and out must not be used.
bool ToSurface(const DCObj* d, const RECT& r, RECT* out) {
  const RECT s = Scaled(r, d->setup.originX, d->setup.originY, ScaleOf(d));
  return Intersect(s, SurfaceClip(d), out);
}

// r is in the surface's pixels; the bounds are in the DC's logical ones,
// widened to whole logical pixels.
void AddBounds(DCObj* d, const RECT& r) {
  const int32_t k = ScaleOf(d);
  // Division in C++ rounds towards zero, so negative values need their own branch to round down:
  // -3 at scale 2 gives -2. up mirrors it, turning 3 into 2.
  auto down = [k](int32_t v) { return v >= 0 ? v / k : -((-v + k - 1) / k); };
  auto up = [k, &down](int32_t v) { return -down(-v); };
  // At scale 2 and origin 0, device pixels 3..5 widen to logical 1..3. Subtracting the origin
  // brings the box back to the DC's own coordinates.
  const RECT b{S16(down(r.left) - d->setup.originX), S16(down(r.top) - d->setup.originY),
               S16(up(r.right) - d->setup.originX), S16(up(r.bottom) - d->setup.originY)};
  // An empty box must not count, or it would stretch the bounds towards a place where nothing was
  // drawn.
  if (b.left >= b.right || b.top >= b.bottom) return;
  if (!d->boundsSet) {
    d->bounds = b;
    d->boundsSet = true;
    return;
  }
  d->bounds = RECT{std::min(d->bounds.left, b.left), std::min(d->bounds.top, b.top),
                   std::max(d->bounds.right, b.right), std::max(d->bounds.bottom, b.bottom)};
}

// r is in surface pixels and already clipped. The surface is told of every change, while the DC's
// bounds grow only while they are switched on.
void Damage(DCObj* d, const RECT& r) {
  if (d->setup.surface) d->setup.surface->AddDamage(r);
  if (d->boundsOn) AddBounds(d, r);
}

HGDIOBJ StockHandle(int which) {
  if (which < 0 || which >= kStockCount) return 0;
  // Held by reference, so that a remade object replaces the stale handle in the table and later
  // calls find it.
  HGDIOBJ& h = g_stock.objects[which];
  if (!StockAlive(h, which)) h = CreateStock(which);
  return h;
}

// Drops the handles without freeing their objects, which stay in the handle table.
void ForgetStock() { g_stock = Stock{}; }

}  // namespace layer::gdi

// ------------------------------------------------------------- internal API
namespace layer {
using namespace gdi;

HDC NewWindowDC(const DCSetup& setup) {
  return NewDC(setup, false);
}

void FreeWindowDC(HDC dc) {
  DCObj* d = LookupDC(dc);
  // Memory DCs are left alone here, as DeleteDC leaves window DCs alone: each kind has its own way
  // out.
  if (!d || d->memory) return;
  ReleaseSelections(d);
  FreeHandle(dc, Kind::DC);
}

// Gives a window DC a new surface, origin and clip while its selected objects, colours and
// gathered bounds stay as they were.
void RetargetWindowDC(HDC dc, const DCSetup& setup) {
  DCObj* d = LookupDC(dc);
  if (!d || d->memory) return;
  d->setup = setup;
}

Surface* SurfaceOfDC(HDC dc) {
  DCObj* d = LookupDC(dc);
  return d ? d->setup.surface : nullptr;
}

void InitGdi() {
  // Handles left from an earlier run are forgotten first, so that the loop below fills an empty
  // table.
  ForgetStock();
  for (int i = 0; i < 14; ++i) StockHandle(i);
  DefaultBitmap();
}

void ShutdownGdi() {
  // The handle table is emptied after us; the handles just become stale.
  ForgetStock();
  // Only the lookup table goes; a face still held by a font lives until that font lets go of it.
  FaceCache().clear();
}

}  // namespace layer

// ------------------------------------------------------------- public API
using namespace layer;
using namespace layer::gdi;

HGDIOBJ GetStockObject(int16_t which) { return StockHandle(which); }

HDC CreateCompatibleDC(HDC dc) {
  if (ShouldFail(Fault::CreateCompatibleDC)) return 0;
  // The given DC is only checked for being one; nothing is copied from it, and 0 is accepted.
  if (dc != 0 && !LookupDC(dc)) return 0;
  HBITMAP bm = DefaultBitmap();
  HDC h = NewDC(DCSetup{}, true);
  DCObj* d = LookupDC(h);
  if (!d) return 0;
  d->bitmap = bm;
  PointMemoryDC(d, Lookup<BitmapObj>(bm, Kind::Bitmap));
  return h;
}

BOOL DeleteDC(HDC dc) {
  DCObj* d = LookupDC(dc);
  if (!d || !d->memory) return FALSE;
  ReleaseSelections(d);
  return FreeHandle(dc, Kind::DC) ? TRUE : FALSE;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int16_t cx, int16_t cy) {
  if (dc != 0 && !LookupDC(dc)) return 0;
  if (cx < 0 || cy < 0) return 0;
  // A zero size gives the smallest bitmap, as the original does.
  if (cx == 0 || cy == 0) cx = cy = 1;
  // The bitmap holds the device's pixels, so that a copy of the screen
  // keeps the screen's sharpness.
  DCObj* d = dc ? LookupDC(dc) : nullptr;
  const int32_t scale = d ? ScaleOf(d) : DisplayScale();
  // The first product is taken in 64 bits so that it cannot overflow. The side limits apply as
  // well because surface sizes are 16-bit: a width of 20000 at scale 2 would be 40000 and is
  // refused.
  if (static_cast<int64_t>(cx) * cy * scale * scale > kMaxBitmapPixels ||
      cx * scale > 32767 || cy * scale > 32767)
    return 0;
  auto b = std::make_unique<BitmapObj>();
  b->surface.Allocate(static_cast<int16_t>(cx * scale), static_cast<int16_t>(cy * scale), 0);
  b->surface.scale = static_cast<int16_t>(scale);
  return NewHandle(Kind::Bitmap, std::move(b));
}

// Returns the object that was selected before, so the caller can put it back, or 0 when nothing
// changed. Selecting what is already selected returns early and leaves the counts untouched.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj) {
  DCObj* d = LookupDC(dc);
  Kind kind;
  if (!d || !HandleKind(obj, &kind)) return 0;
  switch (kind) {
    case Kind::Font: {
      if (!LookupFont(obj)) return 0;
      HGDIOBJ old = d->font;
      if (old == obj) return old;
      Select<FontObj>(obj, Kind::Font);
      Unselect<FontObj>(old, Kind::Font);
      d->font = obj;
      return old;
    }
    case Kind::Brush: {
      BrushObj* b = Lookup<BrushObj>(obj, Kind::Brush);
      if (!b) return 0;
      HBRUSH& slot = b->pen ? d->pen : d->brush;
      HGDIOBJ old = slot;
      if (old == obj) return old;
      Select<BrushObj>(obj, Kind::Brush);
      Unselect<BrushObj>(old, Kind::Brush);
      slot = obj;
      return old;
    }
    case Kind::Bitmap: {
      BitmapObj* b = Lookup<BitmapObj>(obj, Kind::Bitmap);
      if (!b || !d->memory) return 0;
      if (d->bitmap == obj) return obj;
      // A bitmap can be in one DC at a time. The stock bitmap is exempt, since many memory DCs
      // hold it at once.
      if (!b->stock && b->selectedInto != 0 && b->selectedInto != dc) return 0;
      HBITMAP old = d->bitmap;
      if (BitmapObj* ob = Lookup<BitmapObj>(old, Kind::Bitmap)) {
        if (ob->selectedInto == dc) ob->selectedInto = 0;
      }
      if (!b->stock) b->selectedInto = dc;
      d->bitmap = obj;
      // Until this runs the DC still points at the old bitmap's surface, which may be deleted as
      // soon as the caller has its handle back.
      PointMemoryDC(d, b);
      return old;
    }
    default:
      return 0;
  }
}

// Stock objects and objects still selected into a DC are refused with FALSE, so a caller has to
// select the old object back before deleting its own.
BOOL DeleteObject(HGDIOBJ obj) {
  Kind kind;
  if (!HandleKind(obj, &kind)) return FALSE;
  switch (kind) {
    case Kind::Font: {
      FontObj* f = LookupFont(obj);
      if (!f || f->stock || f->selected > 0) return FALSE;
      return FreeHandle(obj, kind) ? TRUE : FALSE;
    }
    case Kind::Brush: {
      BrushObj* b = Lookup<BrushObj>(obj, kind);
      if (!b || b->stock || b->selected > 0) return FALSE;
      return FreeHandle(obj, kind) ? TRUE : FALSE;
    }
    case Kind::Bitmap: {
      BitmapObj* b = Lookup<BitmapObj>(obj, kind);
      if (!b || b->stock || b->selectedInto != 0) return FALSE;
      return FreeHandle(obj, kind) ? TRUE : FALSE;
    }
    default:
      return FALSE;
  }
}

HBRUSH CreateSolidBrush(COLORREF color) { return MakeBrush(color, false, false, false); }

HFONT CreateFontIndirect(const LOGFONT* lf) {
  if (!lf) return 0;
  if (ShouldFail(Fault::CreateFont)) return 0;
  return MakeFont(*lf, false);
}

HGDIOBJ GetCurrentObjectFont(HDC dc) {
  DCObj* d = LookupDC(dc);
  return d ? d->font : 0;
}

// 0 is returned only for a bad DC, rectangle or brush. A null brush, a DC without a surface or a
// fully clipped rectangle draws nothing and still returns 1.
int16_t FillRect(HDC dc, const RECT* r, HBRUSH brush) {
  DCObj* d = LookupDC(dc);
  BrushObj* b = Lookup<BrushObj>(brush, Kind::Brush);
  if (!d || !r || !b) return 0;
  if (b->null || !d->setup.surface) return 1;
  RECT s;
  if (!ToSurface(d, *r, &s)) return 1;
  FillAndDamage(d, s, ColorToPixel(b->color));
  return 1;
}

int16_t FrameRect(HDC dc, const RECT* r, HBRUSH brush) {
  DCObj* d = LookupDC(dc);
  BrushObj* b = Lookup<BrushObj>(brush, Kind::Brush);
  if (!d || !r || !b) return 0;
  if (b->null || !d->setup.surface || r->left >= r->right || r->top >= r->bottom) return 1;
  uint32_t px = ColorToPixel(b->color);
  // The edges lie inside r, each one logical pixel thick: for top 10 and bottom 15 the lower edge
  // is row 14. At scale 2 ToSurface turns that into device rows 28 and 29.
  const RECT edges[4] = {
      {r->left, r->top, r->right, static_cast<int16_t>(r->top + 1)},
      {r->left, static_cast<int16_t>(r->bottom - 1), r->right, r->bottom},
      {r->left, r->top, static_cast<int16_t>(r->left + 1), r->bottom},
      {static_cast<int16_t>(r->right - 1), r->top, r->right, r->bottom}};
  for (const RECT& e : edges) {
    RECT s;
    if (ToSurface(d, e, &s)) {
      FillAndDamage(d, s, px);
    }
  }
  return 1;
}

namespace {

constexpr int64_t kCompareBlitPixels = 256 * 256;

// Expects areas already clipped on both sides and two different surfaces, because the rows are
// copied with memcpy, which does not allow overlap.
BOOL CopyChanged(const Surface* in, int32_t sx, int32_t sy, Surface* out, int32_t dx,
                 int32_t dy, int32_t w, int32_t h, DCObj* dd) {
  const size_t rowBytes = static_cast<size_t>(w) * sizeof(uint32_t);
  // left and right start inside out, so the first differing row sets both; top at -1 means that no
  // difference has been found yet.
  int32_t top = -1, bottom = -1, left = w, right = 0;
  for (int32_t j = 0; j < h; ++j) {
    const uint32_t* a = in->Row(sy + j) + sx;
    uint32_t* b = out->Row(dy + j) + dx;
    if (std::memcmp(a, b, rowBytes) == 0) continue;
    if (top < 0) top = j;
    bottom = j;
    // Trims equal pixels from both ends of the row. If only pixels 2 and 5 of 8 differ, l ends at
    // 2 and r at 6, and the four pixels between are copied.
    int32_t l = 0, r = w;
    while (l < r && a[l] == b[l]) ++l;
    while (r > l && a[r - 1] == b[r - 1]) --r;
    left = std::min(left, l);
    right = std::max(right, r);
    std::memcpy(b + l, a + l, static_cast<size_t>(r - l) * sizeof(uint32_t));
  }
  if (top < 0) return TRUE;  // nothing differs: nothing to show
  Damage(dd, RECT{static_cast<int16_t>(dx + left), static_cast<int16_t>(dy + top),
                  static_cast<int16_t>(dx + right), static_cast<int16_t>(dy + bottom + 1)});
  return TRUE;
}

}  // namespace

BOOL BitBlt(HDC dst, int16_t x, int16_t y, int16_t cx, int16_t cy, HDC src,
            int16_t sx, int16_t sy, DWORD rop) {
  DCObj* dd = LookupDC(dst);
  DCObj* sd = LookupDC(src);
  if (!dd || !sd || rop != SRCCOPY) return FALSE;
  if (cx <= 0 || cy <= 0 || !dd->setup.surface) return TRUE;
  // Both sides are copied in device pixels. A source of another density (a
  // bitmap made before the display's scale was known) cannot be copied
  // pixel for pixel, and is refused rather than drawn at the wrong size.
  const int32_t k = ScaleOf(dd);
  if (ScaleOf(sd) != k) return FALSE;
  // Work in int32 so that sums of 16-bit coordinates cannot wrap.
  int32_t dx0 = (x + dd->setup.originX) * k, dy0 = (y + dd->setup.originY) * k;
  int32_t sx0 = (sx + sd->setup.originX) * k, sy0 = (sy + sd->setup.originY) * k;
  int32_t w = cx * k, h = cy * k;
  RECT dclip = SurfaceClip(dd);
  // Clip against the destination.
  auto clipAxis = [](int32_t& d0, int32_t& s0, int32_t& len, int32_t lo, int32_t hi) {
    // Moving the near edge moves the other side's start by the same amount. With d0 -5, s0 0, len
    // 20 and limits 0..10, the result is d0 0, s0 5 and len 10.
    if (d0 < lo) { s0 += lo - d0; len -= lo - d0; d0 = lo; }
    if (d0 + len > hi) len = hi - d0;
  };
  clipAxis(dx0, sx0, w, dclip.left, dclip.right);
  clipAxis(dy0, sy0, h, dclip.top, dclip.bottom);
  if (w <= 0 || h <= 0) return TRUE;

  Surface* out = dd->setup.surface;
  if (!sd->setup.surface) {
    // The screen as the user sees it, through the backend.
    Backend* be = CurrentBackend();
    if (!be) return FALSE;
    // Read straight into the destination: a view of its rectangle, so that
    // a full-screen copy needs no full-screen temporary.
    Surface view;
    view.width = static_cast<int16_t>(w);
    view.height = static_cast<int16_t>(h);
    // Keeping the destination's stride makes each row of the view land on the matching row of the
    // destination.
    view.stride = out->stride;
    view.pixels = out->Row(dy0) + dx0;
    be->ReadScreen(static_cast<int16_t>(sx0), static_cast<int16_t>(sy0), &view);
  } else {
    // Clip against the source surface too.
    const Surface* in = sd->setup.surface;
    // The same clipping with the roles swapped: a source start of -3 moves the destination 3
    // pixels right and shortens the copy by 3.
    clipAxis(sx0, dx0, w, 0, in->width);
    clipAxis(sy0, dy0, h, 0, in->height);
    if (w <= 0 || h <= 0) return TRUE;
    if (in != out && static_cast<int64_t>(w) * h >= kCompareBlitPixels) {
      // A large copy that mostly rewrites what is already there (a saved
      // screen put back): copy and mark only the part that differs, so that
      // the present that follows is small too.
      return CopyChanged(in, sx0, sy0, out, dx0, dy0, w, h, dd);
    }
    // When a copy moves down within one surface, the rows go from the bottom up; otherwise row 0
    // would overwrite row 1 before it was read. Overlap within a row is handled by memmove.
    bool up = in == out && sy0 < dy0;
    // This k counts rows and hides the scale of the same name outside the loop.
    for (int32_t k = 0; k < h; ++k) {
      int32_t j = up ? h - 1 - k : k;
      std::memmove(out->Row(dy0 + j) + dx0, in->Row(sy0 + j) + sx0, w * sizeof(uint32_t));
    }
  }
  Damage(dd, RECT{static_cast<int16_t>(dx0), static_cast<int16_t>(dy0),
                  static_cast<int16_t>(dx0 + w), static_cast<int16_t>(dy0 + h)});
  return TRUE;
}

COLORREF SetPixel(HDC dc, int16_t x, int16_t y, COLORREF color) {
  DCObj* d = LookupDC(dc);
  if (!d || !d->setup.surface) return kInvalidColor;
  RECT s;
  const int16_t x1 = static_cast<int16_t>(x + 1), y1 = static_cast<int16_t>(y + 1);
  // At coordinate 32767 the sum wraps to -32768, which the first two tests catch. A pixel outside
  // the clip also gives kInvalidColor, and at scale 2 one logical pixel fills a 2x2 block.
  if (x1 < x || y1 < y || !ToSurface(d, RECT{x, y, x1, y1}, &s)) return kInvalidColor;
  FillAndDamage(d, s, ColorToPixel(color));
  return color & 0x00FFFFFF;
}

COLORREF GetPixel(HDC dc, int16_t x, int16_t y) {
  DCObj* d = LookupDC(dc);
  if (!d) return kInvalidColor;
  // A logical pixel reads as the top-left device pixel of its block.
  const int32_t k = ScaleOf(d);
  int32_t px = x + d->setup.originX, py = y + d->setup.originY;
  if (!d->setup.surface) {
    Backend* be = CurrentBackend();
    // The screen bounds are compared before scaling, in logical pixels; only the read itself uses
    // device pixels.
    if (!be || px < 0 || py < 0 || px >= be->ScreenWidth() || py >= be->ScreenHeight())
      return kInvalidColor;
    Surface one;
    one.Allocate(1, 1, 0);
    be->ReadScreen(static_cast<int16_t>(px * k), static_cast<int16_t>(py * k), &one);
    return PixelToColor(one.pixels[0]);
  }
  RECT c = SurfaceClip(d);
  px *= k, py *= k;
  if (px < c.left || px >= c.right || py < c.top || py >= c.bottom) return kInvalidColor;
  return PixelToColor(d->setup.surface->Row(py)[px]);
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  DCObj* d = LookupDC(dc);
  if (!d) return kInvalidColor;
  COLORREF old = d->textColor;
  d->textColor = color & 0x00FFFFFF;
  return old;
}
COLORREF GetTextColor(HDC dc) {
  DCObj* d = LookupDC(dc);
  return d ? d->textColor : kInvalidColor;
}
COLORREF SetBkColor(HDC dc, COLORREF color) {
  DCObj* d = LookupDC(dc);
  if (!d) return kInvalidColor;
  COLORREF old = d->bkColor;
  d->bkColor = color & 0x00FFFFFF;
  return old;
}
COLORREF GetBkColor(HDC dc) {
  DCObj* d = LookupDC(dc);
  return d ? d->bkColor : kInvalidColor;
}
int16_t SetBkMode(HDC dc, int16_t mode) {
  DCObj* d = LookupDC(dc);
  // An unknown mode changes nothing and returns 0, the same answer as for a bad DC.
  if (!d || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  int16_t old = d->bkMode;
  d->bkMode = mode;
  return old;
}
int16_t GetBkMode(HDC dc) {
  DCObj* d = LookupDC(dc);
  return d ? d->bkMode : 0;
}

namespace {
UINT BoundsState(const DCObj* d) {
  return (d->boundsSet ? DCB_SET : DCB_RESET) | (d->boundsOn ? DCB_ENABLE : DCB_DISABLE);
}
}  // namespace

// Every drawing call reports what it changed through Damage, and that is the
// box gathered here: the ink as it landed, clipped to the DC.
UINT SetBoundsRect(HDC dc, const RECT* r, UINT flags) {
  DCObj* d = LookupDC(dc);
  if (!d) return 0;
  // Taken before the flags act, since the caller gets the state as it was.
  const UINT old = BoundsState(d);
  // The reset comes before the accumulation, so passing both flags with a rectangle replaces the
  // box by that rectangle.
  if (flags & DCB_RESET) d->boundsSet = false;
  // r is logical, but AddBounds expects surface pixels and converts back. The rectangle is not
  // clipped, and it counts even while gathering is switched off.
  if (r && (flags & DCB_ACCUMULATE))
    AddBounds(d, Scaled(*r, d->setup.originX, d->setup.originY, ScaleOf(d)));
  if (flags & DCB_ENABLE) d->boundsOn = true;
  // Tested last, so disabling wins when both flags are given.
  if (flags & DCB_DISABLE) d->boundsOn = false;
  return old;
}

UINT GetBoundsRect(HDC dc, RECT* r, UINT flags) {
  DCObj* d = LookupDC(dc);
  if (!d || !r) return 0;
  const UINT state = d->boundsSet ? DCB_SET : DCB_RESET;
  *r = d->boundsSet ? d->bounds : RECT{0, 0, 0, 0};
  // The box is copied out before the reset, so one call can read it and start afresh. Whether
  // gathering is on does not change.
  if (flags & DCB_RESET) d->boundsSet = false;
  return state;
}

int16_t GetDeviceCaps(HDC dc, int16_t index) {
  if (!LookupDC(dc)) return 0;
  // The same at any display scale, because callers work in logical pixels and the scaling happens
  // below them.
  if (index == LOGPIXELSX || index == LOGPIXELSY) return 96;
  return 0;
}
