// Presenting: the image each window is shown from, made for its surface,
// and the changed rectangles put on the screen from it.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <map>

#include "platform/backend/x11/x11_connection.h"
#include "platform/backend/x11/x11_pixels.h"
#include "platform/backend/x11/x11_segments.h"
#include "platform/internal/window.h"

namespace layer::x11 {

class ScreenReader;
struct WindowRecord;

// How one window's pixels reach its X window.
struct ShownImage {
  XImage* img = nullptr;
  Segment seg;            // img's pixels, where the server shares them
  bool zeroCopy = false;  // img's pixels are the surface's
  uint32_t* bits = nullptr;  // those pixels
  int16_t w = 0, h = 0;
  PixelFormat fmt;
  GC gc = nullptr;
  bool presented = false;      // something has been shown yet
  bool startAsScreen = false;  // its first pixels are the screen it covers
  int screenX = 0, screenY = 0;  // at this place on the root
  unsigned long mapFrom = 0, mapEnd = 0;  // the requests of its last map
};

class Presenter {
 public:
  Presenter(Connection& c, SegmentPool& pool, ScreenReader& screen)
      : c_(c), pool_(pool), screen_(screen) {}

  // Starts showing r's window from w's surface. startAsScreen: the surface
  // first takes the screen under the window (the saver's, which covers the
  // desktop and draws on it), so that all it shows before its first drawing
  // is the desktop still.
  // screenX, screenY: where on the root the window sits.
  void Attach(WindowRecord* r, Window* w, bool startAsScreen, int screenX, int screenY);
  // Makes r's image match w's surface again (a new size, or new memory);
  // false when the window cannot be shown.
  bool Sync(WindowRecord* r, Window* w);
  // Shows the rectangles (window coordinates) and waits until the server
  // has read them, so that the layer may draw on.
  void Present(WindowRecord* r, Window* w, const RECT* rects, int count);
  // r's window was mapped by the requests numbered from `from` up to `end`.
  void Mapped(WindowRecord* r, unsigned long from, unsigned long end);
  // The server lost a part of the window: shown again once something was.
  void ShowExposed(WindowRecord* r, Window* w, const XExposeEvent& e);
  // Gives the surface memory of its own again and lets the image go.
  void Detach(WindowRecord* r, Window* w);

  // Points s, the surface of window hwnd to be (or its new size), at w x h
  // black pixels in a fresh shared segment, which its image then shows
  // from with no copy; false where the server shares no memory with us or
  // its pixels are of another layout.
  bool Provide(HWND hwnd, Surface* s, int w, int h);

 private:
  void MakeImage(WindowRecord* r, Surface* s);
  // An image of r's visual over seg; null when its layout is not the
  // layer's.
  XImage* ImageOver(WindowRecord* r, int w, int h, Segment* seg);
  // The segment provided for hwnd's surface, taken out of the provided
  // ones when s still draws there; false when there is none.
  bool TakeProvided(HWND hwnd, const Surface* s, Segment* out);
  // Lets seg go; s, where it draws there, gets memory of its own first.
  void GiveBack(Segment* seg, Surface* s);
  void DropImage(ShownImage* im);
  void CopySurfaceOut(ShownImage* im, Surface* s);
  void TakeScreen(ShownImage* im, Surface* s);
  // Puts a rectangle of the image on the window; true when it went from a
  // shared segment, which must not change until the server has read it.
  bool PutRect(WindowRecord* r, Window* w, int x, int y, int cw, int ch);

  Connection& c_;
  SegmentPool& pool_;
  ScreenReader& screen_;
  std::map<HWND, Segment> provided_;  // surfaces' segments no image holds yet
};

}  // namespace layer::x11
