// Reads of what the screen shows: the desktop under the saver, and for a
// hack the screenshot XScreenSaver kept of the desktop it blanked.
#pragma once

#include <X11/Xlib.h>

#include "platform/backend/x11/x11_connection.h"
#include "platform/backend/x11/x11_segments.h"
#include "platform/internal/surface.h"

namespace layer::x11 {

struct Target;

// Something to read from, and where the layer's screen sits in it.
struct ScreenSource {
  Drawable drawable = 0;
  Visual* visual = nullptr;
  int depth = 24;
  int width = 0, height = 0;
  int offsetX = 0, offsetY = 0;
};

class ScreenReader {
 public:
  ScreenReader(Connection& c, SegmentPool& pool) : c_(c), pool_(pool) {}
  ScreenReader(const ScreenReader&) = delete;
  ScreenReader& operator=(const ScreenReader&) = delete;
  ~ScreenReader() { pool_.Release(&strip_); }

  ScreenSource Root() const;
  // What a hack's window stands for: the desktop that XScreenSaver saved
  // when it blanked (of the whole root, or of the window), else the
  // window's own contents.
  ScreenSource UnderHack(const Target& t);
  // A pixmap of the screen taken earlier (a guardian's desktop copy); none
  // (width 0, read as black) when it is gone.
  ScreenSource Saved(Pixmap pm);

  // Fills dst, at its size, from src at x,y (the layer's coordinates); what
  // lies off src reads black.
  void Read(const ScreenSource& src, int16_t x, int16_t y, Surface* dst);
  // Copies dw x dh of d at sx,sy into dst at dx,dy; false when the server
  // refused (d gone, or the area off it).
  bool ReadArea(Drawable d, Visual* visual, int depth, int sx, int sy, int dw, int dh,
                Surface* dst, int dx, int dy);

 private:
  bool ReadThroughStrip(Drawable d, Visual* visual, int depth, int sx, int sy, int dw, int dh,
                        Surface* dst, int dx, int dy);

  Connection& c_;
  SegmentPool& pool_;
  // A small segment that a read goes through, a strip of rows at a time:
  // far cheaper than XGetImage, and no second full-screen buffer. Held for
  // one read only.
  Segment strip_;
  bool stripFailed_ = false;
};

}  // namespace layer::x11
