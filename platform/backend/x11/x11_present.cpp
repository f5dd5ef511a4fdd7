#include "platform/backend/x11/x11_present.h"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/backend/x11/x11_screen.h"
#include "platform/backend/x11/x11_windows.h"

namespace layer::x11 {

void Presenter::Attach(WindowRecord* r, Window* w, bool startAsScreen, int screenX,
                       int screenY) {
  ShownImage& im = r->image;
  im.fmt = PixelFormat(r->visual);
  im.gc = XCreateGC(c_.dpy(), r->xid, 0, nullptr);
  XSetGraphicsExposures(c_.dpy(), im.gc, False);
  im.startAsScreen = startAsScreen;
  im.screenX = screenX;
  im.screenY = screenY;
  Sync(r, w);
}

bool Presenter::Sync(WindowRecord* r, Window* w) {
  ShownImage& im = r->image;
  Surface* s = w->surface.get();
  if (!r->xid || !s || s->width <= 0 || s->height <= 0 || !s->pixels) return false;
  const bool current = im.img && im.w == s->width && im.h == s->height &&
                       (!im.zeroCopy || (s->pixels == im.bits && s->stride == im.w));
  if (!current) {
    s->shownBlack = false;  // a new size shows what the old one left
    CopySurfaceOut(&im, s);
    DropImage(&im);
    MakeImage(r, s);
    if (im.img && im.startAsScreen) TakeScreen(&im, s);
    im.startAsScreen = false;
  }
  return im.img != nullptr;
}

bool Presenter::Provide(HWND hwnd, Surface* s, int w, int h) {
  if (w <= 0 || h <= 0 || !c_.sharedMemory() || c_.depth() != 24 ||
      !PixelFormat(c_.visual()).Native())
    return false;
  Segment seg;
  if (!pool_.Take(static_cast<size_t>(w) * h * 4, &seg)) return false;
  // One for an earlier size that was never shown from goes.
  if (auto it = provided_.find(hwnd); it != provided_.end()) {
    GiveBack(&it->second, nullptr);
    provided_.erase(it);
  }
  provided_[hwnd] = seg;
  // A fresh segment reads as zeros: black, as the layer's own would be.
  PixelVector().swap(s->own);
  s->shownBlack = false;
  s->width = static_cast<int16_t>(w);
  s->height = static_cast<int16_t>(h);
  s->stride = w;
  s->pixels = reinterpret_cast<uint32_t*>(seg.addr());
  return true;
}

bool Presenter::TakeProvided(HWND hwnd, const Surface* s, Segment* out) {
  auto it = provided_.find(hwnd);
  if (it == provided_.end()) return false;
  Segment seg = it->second;
  provided_.erase(it);
  if (reinterpret_cast<char*>(s->pixels) != seg.addr() || s->stride != s->width ||
      seg.bytes != static_cast<size_t>(s->width) * s->height * 4) {
    GiveBack(&seg, nullptr);  // the surface has moved on
    return false;
  }
  *out = seg;
  return true;
}

void Presenter::GiveBack(Segment* seg, Surface* s) {
  if (s && reinterpret_cast<char*>(s->pixels) == seg->addr()) {
    const uint32_t* bits = reinterpret_cast<const uint32_t*>(seg->addr());
    PixelVector copy(bits, bits + static_cast<size_t>(s->stride) * s->height);
    s->own.swap(copy);
    s->pixels = s->own.data();
  }
  pool_.Release(seg);
}

XImage* Presenter::ImageOver(WindowRecord* r, int w, int h, Segment* seg) {
  XImage* img = XShmCreateImage(c_.dpy(), r->visual, r->depth, ZPixmap, nullptr, &seg->info,
                                w, h);
  if (LayerLayout(img, r->image.fmt) && img->bytes_per_line == w * 4) {
    img->data = seg->addr();
    return img;
  }
  if (img) {
    img->data = nullptr;
    XDestroyImage(img);
  }
  return nullptr;
}

// The image that shows surface s: over a shared segment, which then holds
// the surface's pixels (the one they were provided in, else a fresh one
// they are copied into); else over the surface's own memory; else, for a
// visual of another layout, in a buffer of its own that each present
// converts into.
void Presenter::MakeImage(WindowRecord* r, Surface* s) {
  ShownImage& im = r->image;
  const int w = s->width, h = s->height;
  const bool layerLayout = im.fmt.Native() && r->depth == 24;
  XImage* img = nullptr;
  // The image keeps a pointer to its segment's record: im.seg, which
  // lives as long as the image.
  if (TakeProvided(r->hwnd, s, &im.seg)) {
    img = layerLayout ? ImageOver(r, w, h, &im.seg) : nullptr;
    if (!img) GiveBack(&im.seg, s);
  } else if (layerLayout && c_.sharedMemory() &&
             pool_.Take(static_cast<size_t>(w) * h * 4, &im.seg)) {
    img = ImageOver(r, w, h, &im.seg);
    if (img) {
      // What the surface held comes along, unless the screen is to replace it.
      uint32_t* bits = reinterpret_cast<uint32_t*>(img->data);
      for (int y = 0; y < h && !im.startAsScreen; ++y)
        memcpy(bits + static_cast<size_t>(y) * w, s->Row(y), static_cast<size_t>(w) * 4);
      PixelVector().swap(s->own);
      s->pixels = bits;
      s->stride = w;
    } else {
      pool_.Release(&im.seg);
    }
  }
  if (!img && layerLayout && s->stride == w) {
    img = XCreateImage(c_.dpy(), r->visual, r->depth, ZPixmap, 0,
                       reinterpret_cast<char*>(s->pixels), w, h, 32, w * 4);
    if (img && !LayerLayout(img, im.fmt)) {
      img->data = nullptr;
      XDestroyImage(img);
      img = nullptr;
    }
  }
  im.zeroCopy = img != nullptr;
  if (!img) {
    img = XCreateImage(c_.dpy(), r->visual, r->depth, ZPixmap, 0, nullptr, w, h, 32, 0);
    if (img) img->data = static_cast<char*>(calloc(static_cast<size_t>(img->bytes_per_line), h));
    if (img && !img->data) {
      XDestroyImage(img);
      img = nullptr;
    }
  }
  im.img = img;
  im.bits = im.zeroCopy ? s->pixels : nullptr;
  im.w = img ? static_cast<int16_t>(w) : 0;
  im.h = img ? static_cast<int16_t>(h) : 0;
}

void Presenter::DropImage(ShownImage* im) {
  if (!im->img) return;
  if (im->zeroCopy) im->img->data = nullptr;  // the surface's memory, or the segment's
  XDestroyImage(im->img);                     // frees a converted buffer
  pool_.Release(&im->seg);
  im->img = nullptr;
  im->zeroCopy = false;
  im->bits = nullptr;
  im->w = im->h = 0;
}

// Before the segment goes, the surface gets its pixels back in memory of
// its own.
void Presenter::CopySurfaceOut(ShownImage* im, Surface* s) {
  if (!im->seg.held() || !s || s->pixels != im->bits) return;
  PixelVector copy(im->bits, im->bits + static_cast<size_t>(im->w) * im->h);
  s->own.swap(copy);
  s->pixels = s->own.data();
  s->stride = im->w;
}

// One read of the root straight into the segment where there is one.
void Presenter::TakeScreen(ShownImage* im, Surface* s) {
  ErrorTrap trap(c_.dpy());
  if (im->seg.held() &&
      XShmGetImage(c_.dpy(), c_.root(), im->img, im->screenX, im->screenY, AllPlanes) &&
      !trap.FailedSoFar()) {
    // The byte above the colour is padding the server may fill as it likes.
    for (size_t i = 0, n = static_cast<size_t>(im->w) * im->h; i < n; ++i) im->bits[i] &= 0xFFFFFF;
  } else {
    screen_.Read(screen_.Root(), static_cast<int16_t>(im->screenX),
                 static_cast<int16_t>(im->screenY), s);
  }
}

bool Presenter::PutRect(WindowRecord* r, Window* w, int x, int y, int cw, int ch) {
  if (!Sync(r, w)) return false;
  ShownImage& im = r->image;
  const int x1 = std::max(0, x), y1 = std::max(0, y);
  const int x2 = std::min<int>(im.w, x + cw), y2 = std::min<int>(im.h, y + ch);
  if (x1 >= x2 || y1 >= y2) return false;
  if (!im.zeroCopy) {
    const Surface* s = w->surface.get();
    for (int yy = y1; yy < y2; ++yy) {
      const uint32_t* row = s->Row(yy);
      for (int xx = x1; xx < x2; ++xx) XPutPixel(im.img, xx, yy, im.fmt.ToPixel(row[xx]));
    }
  }
  if (im.seg.held()) {
    XShmPutImage(c_.dpy(), r->xid, im.gc, im.img, x1, y1, x1, y1, x2 - x1, y2 - y1, False);
    return true;
  }
  XPutImage(c_.dpy(), r->xid, im.gc, im.img, x1, y1, x1, y1, x2 - x1, y2 - y1);
  return false;
}

void Presenter::Present(WindowRecord* r, Window* w, const RECT* rects, int count) {
  r->image.presented = true;
  // The server shows these pixels already.
  if (w->surface && w->surface->shownBlack) return;
  bool shared = false;
  for (int i = 0; i < count; ++i) {
    const RECT& d = rects[i];
    shared = PutRect(r, w, d.left, d.top, d.right - d.left, d.bottom - d.top) || shared;
  }
  // One wait for all of them: a segment may be drawn into again only once
  // the server has read it.
  if (shared)
    XSync(c_.dpy(), False);
  else
    XFlush(c_.dpy());
}

void Presenter::Mapped(WindowRecord* r, unsigned long from, unsigned long end) {
  r->image.mapFrom = from;
  r->image.mapEnd = end;
}

void Presenter::ShowExposed(WindowRecord* r, Window* w, const XExposeEvent& e) {
  ShownImage& im = r->image;
  if (!im.presented) return;  // the desktop shows until the first drawing
  if (w->surface && w->surface->shownBlack) {
    // A window with no background shows what was under it. Mapped onto
    // black, that is its black already; anything else the server lost is
    // filled black there, with no pixels to read.
    if (e.serial >= im.mapFrom && e.serial < im.mapEnd) return;
    XFillRectangle(c_.dpy(), r->xid, im.gc, e.x, e.y, static_cast<unsigned>(e.width),
                   static_cast<unsigned>(e.height));
    XFlush(c_.dpy());
    return;
  }
  if (PutRect(r, w, e.x, e.y, e.width, e.height)) XSync(c_.dpy(), False);
}

void Presenter::Detach(WindowRecord* r, Window* w) {
  ShownImage& im = r->image;
  Segment seg;
  if (w && w->surface && TakeProvided(r->hwnd, w->surface.get(), &seg))
    GiveBack(&seg, w->surface.get());
  CopySurfaceOut(&im, w ? w->surface.get() : nullptr);
  DropImage(&im);
  if (im.gc) XFreeGC(c_.dpy(), im.gc);
  im.gc = nullptr;
}

}  // namespace layer::x11
