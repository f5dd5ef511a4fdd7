/*
 * Copies pixels of the root, a window or a pixmap into a Surface as 0x00RRGGBB. Root, Saved and
 * UnderHack each describe a source; Read applies its offset, clips the request to it and passes
 * what is left to ReadArea. That goes through a small shared strip where it can, and otherwise
 * through one XGetImage of the whole area.
 */
#include "platform/backend/x11/x11_screen.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <algorithm>

#include "platform/backend/x11/x11_pixels.h"
#include "platform/backend/x11/x11_target.h"

namespace layer::x11 {

namespace {

constexpr size_t kStripBytes = 128u << 10;

// Writes from the image's row 0 to dst at dx,dy without clipping; the caller must have made sure
// that the area fits.
void CopyRows(const XImage* img, const PixelFormat& fmt, int dw, int rows, Surface* dst,
              int dx, int dy) {
  const bool same = LayerLayout(img, fmt);
  for (int y = 0; y < rows; ++y) {
    uint32_t* out = dst->Row(dy + y) + dx;
    if (same) {
      const uint32_t* in =
          reinterpret_cast<const uint32_t*>(img->data + static_cast<size_t>(y) * img->bytes_per_line);
      for (int x = 0; x < dw; ++x) out[x] = in[x] & 0xFFFFFF;  // the top byte is padding
    } else {
      for (int x = 0; x < dw; ++x)
        out[x] = fmt.FromPixel(XGetPixel(const_cast<XImage*>(img), x, y));
    }
  }
}

void Clear(Surface* dst) {
  for (int y = 0; y < dst->height; ++y) std::fill(dst->Row(y), dst->Row(y) + dst->width, 0u);
}

// The pixmap that XScreenSaver hung on holder, with its size and depth.
bool SavedScreen(Connection& c, XWindow holder, Pixmap* pm, unsigned* w, unsigned* h,
                 unsigned* depth) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  // Xlib hands back format 32 items as longs, which is why the data can be read as a Pixmap once
  // type, format and count agree.
  if (XGetWindowProperty(c.dpy(), holder, c.atoms().screenshot, 0, 1, False, XA_PIXMAP, &type,
                         &format, &count, &after, &data) != Success || !data)
    return false;
  *pm = (type == XA_PIXMAP && format == 32 && count == 1) ? *reinterpret_cast<Pixmap*>(data) : 0;
  XFree(data);
  XWindow root;
  int x, y;
  unsigned border;
  // The property may name a pixmap that has since been freed; the trap turns that X error into
  // false.
  ErrorTrap trap(c.dpy());
  return *pm && XGetGeometry(c.dpy(), *pm, &root, &x, &y, w, h, &border, depth) &&
         !trap.FailedSoFar();
}

}  // namespace

ScreenSource ScreenReader::Root() const {
  return ScreenSource{c_.root(), c_.visual(), c_.depth(), c_.RootWidth(), c_.RootHeight(), 0, 0};
}

ScreenSource ScreenReader::Saved(Pixmap pm) {
  XWindow root;
  int x, y;
  unsigned w = 0, h = 0, border, depth = 0;
  ErrorTrap trap(c_.dpy());
  // An empty source has width 0, so Read clears dst and stops before it uses the null drawable.
  if (!pm || !XGetGeometry(c_.dpy(), pm, &root, &x, &y, &w, &h, &border, &depth) ||
      trap.FailedSoFar())
    return ScreenSource{};
  return ScreenSource{pm, c_.visual(), static_cast<int>(depth), static_cast<int>(w),
                      static_cast<int>(h), 0, 0};
}

ScreenSource ScreenReader::UnderHack(const Target& t) {
  // A screenshot on the root wins over one on the window itself.
  for (XWindow holder : {c_.root(), t.xid}) {
    Pixmap pm;
    unsigned w, h, depth;
    if (!SavedScreen(c_, holder, &pm, &w, &h, &depth)) continue;
    ScreenSource s{pm, c_.visual(), static_cast<int>(depth), static_cast<int>(w),
                   static_cast<int>(h), 0, 0};
    if (static_cast<int>(w) != t.width || static_cast<int>(h) != t.height) {
      // A screenshot of the whole root: the part under our window.
      XWindow child;
      // For a window at 100,50 on the root, the offset becomes 100,50, and a read at 0,0 starts at
      // that pixel of the pixmap.
      XTranslateCoordinates(c_.dpy(), t.xid, c_.root(), 0, 0, &s.offsetX, &s.offsetY, &child);
    }
    return s;
  }
  return ScreenSource{t.xid, t.visual, t.depth, t.width, t.height, 0, 0};
}

void ScreenReader::Read(const ScreenSource& src, int16_t x, int16_t y, Surface* dst) {
  if (!dst || !dst->pixels) return;
  const int sx = x + src.offsetX, sy = y + src.offsetY;
  // With dst 100 wide, read at x -20 from a source 1920 wide, x1 is 0 and x2 is 80: 80 columns are
  // read and land at dst column 20.
  const int x1 = std::max(0, sx), y1 = std::max(0, sy);
  const int x2 = std::min(src.width, sx + dst->width), y2 = std::min(src.height, sy + dst->height);
  // Off the source reads as black; the part on it is written by the read.
  const bool whole = x1 == sx && y1 == sy && x2 - x1 == dst->width && y2 - y1 == dst->height;
  if (!whole) Clear(dst);
  if (x1 >= x2 || y1 >= y2) return;
  // A read that covers all of dst skipped the clearing above, so a failure has to blacken it here.
  if (!ReadArea(src.drawable, src.visual, src.depth, x1, y1, x2 - x1, y2 - y1, dst, x1 - sx,
                y1 - sy) &&
      whole)
    Clear(dst);
}

bool ScreenReader::ReadArea(Drawable d, Visual* visual, int depth, int sx, int sy, int dw,
                            int dh, Surface* dst, int dx, int dy) {
  if (dw <= 0 || dh <= 0) return false;
  // After a failure partway, XGetImage reads the whole area again, over the rows already copied.
  if (ReadThroughStrip(d, visual, depth, sx, sy, dw, dh, dst, dx, dy)) return true;
  XImage* img = XGetImage(c_.dpy(), d, sx, sy, dw, dh, AllPlanes, ZPixmap);
  if (!img) return false;
  CopyRows(img, PixelFormat(visual), dw, dh, dst, dx, dy);
  XDestroyImage(img);
  return true;
}

bool ScreenReader::ReadThroughStrip(Drawable d, Visual* visual, int depth, int sx, int sy,
                                    int dw, int dh, Surface* dst, int dx, int dy) {
  const size_t rowBytes = static_cast<size_t>(dw) * 4;
  // At least one row must fit: 128 KiB holds 32768 pixels of 4 bytes.
  if (stripFailed_ || !c_.sharedMemory() || rowBytes > kStripBytes) return false;
  if (!strip_.held() && !pool_.Take(kStripBytes, &strip_)) {
    stripFailed_ = true;
    return false;
  }
  const PixelFormat fmt(visual);
  // A width of 1920 takes 7680 bytes a row, so 17 rows fit; 1080 rows then take 63 full strips and
  // a last one of 9.
  const int stripRows = static_cast<int>(kStripBytes / rowBytes);
  XImage* img = nullptr;
  int imgRows = 0;
  bool ok = true;
  for (int y = 0; y < dh && ok; y += stripRows) {
    const int rows = std::min(stripRows, dh - y);
    // The image is made anew only when the row count changes, which after the first pass means a
    // shorter last strip.
    if (rows != imgRows) {
      if (img) {
        // The pixels belong to the segment, and XDestroyImage would try to free them.
        img->data = nullptr;
        XDestroyImage(img);
      }
      img = XShmCreateImage(c_.dpy(), visual, depth, ZPixmap, strip_.addr(), &strip_.info, dw,
                            rows);
      imgRows = rows;
      // The server's row padding can make a row longer than dw * 4, so the real size is checked
      // before anything is written to the strip.
      if (!img || static_cast<size_t>(img->bytes_per_line) * rows > kStripBytes) {
        ok = false;
        break;
      }
    }
    ErrorTrap trap(c_.dpy());
    ok = XShmGetImage(c_.dpy(), d, img, sx, sy + y, AllPlanes) && !trap.FailedSoFar();
    if (ok) CopyRows(img, fmt, dw, rows, dst, dx, dy + y);
  }
  if (img) {
    img->data = nullptr;
    XDestroyImage(img);
  }
  // Reads are rare (the desktop copy at start, a pixel now and then): the
  // strip goes once it is read, so that a saver does not keep it resident.
  pool_.Release(&strip_);
  return ok;
}

}  // namespace layer::x11
