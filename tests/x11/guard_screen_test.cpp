// The guardian's hold on a private Xvfb, before any saver draws: what the
// cover's first frame shows and whether a desktop copy is made, by what it
// was told of "Clear".
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

// After gtest: Xlib's macros (None, Bool) clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>

#include "lib/need.h"
#include "platform/backend/x11/guard.h"
#include "x11/xvfb.h"

namespace {

constexpr unsigned long kMagenta = 0xFF00FF;

unsigned long PixelAt(Display* dpy, Drawable d, int x, int y) {
  XImage* img = XGetImage(dpy, d, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!img) return ~0ul;
  const unsigned long p = XGetPixel(img, 0, 0) & 0xFFFFFF;
  XDestroyImage(img);
  return p;
}

enum class Told { Nothing, Keep, Drop };

struct Case {
  const char* what;
  Told told;
  unsigned long firstFrame;  // at the screen's middle, right after Cover()
  bool copy;                 // a desktop pixmap in the setup
};

TEST(GuardScreen, FirstFrameAndDesktopCopyFollowClear) {
  const Case cases[] = {
      {"not told", Told::Nothing, 0x000000, true},
      {"\"Clear\" off", Told::Keep, kMagenta, true},
      {"\"Clear\" on", Told::Drop, 0x000000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FM_NEED_TOOL("Xvfb", "xvfb");
    Xvfb x("320x240x24");
    FM_NEED_SERVER(!x.display().empty(), "Xvfb");
    Display* dpy = XOpenDisplay(x.display().c_str());
    ASSERT_NE(dpy, nullptr);
    const ::Window root = DefaultRootWindow(dpy);
    XSetWindowAttributes a{};
    a.background_pixel = kMagenta;
    const ::Window desk = XCreateWindow(dpy, root, 0, 0, 320, 240, 0, CopyFromParent,
                                        InputOutput, CopyFromParent, CWBackPixel, &a);
    XMapWindow(dpy, desk);
    XSync(dpy, False);
    ASSERT_EQ(PixelAt(dpy, root, 160, 120), kMagenta);

    std::string error;
    std::unique_ptr<layer::GuardScreen> g = layer::GuardScreen::Open(x.display(), &error);
    ASSERT_TRUE(g) << error;
    if (c.told != Told::Nothing) g->SetKeepDesktop(c.told == Told::Keep);
    g->Cover();
    EXPECT_EQ(PixelAt(dpy, root, 160, 120), c.firstFrame);
    std::vector<layer::guard::Record> records;
    g->Dispatch(&records);
    EXPECT_TRUE(g->Covered());
    const layer::guard::Setup s = g->SetupFor();
    EXPECT_EQ(s.desktop != 0, c.copy);
    if (s.desktop) {
      EXPECT_EQ(PixelAt(dpy, s.desktop, 160, 120), kMagenta);
    }
    // What shows through later, between two savers, is black in every case.
    XUnmapWindow(dpy, s.window);
    XSync(dpy, False);
    for (int i = 0; i < 50 && PixelAt(dpy, root, 160, 120) != 0; ++i) {
      g->Dispatch(&records);
      usleep(10000);
    }
    EXPECT_EQ(PixelAt(dpy, root, 160, 120), 0x000000ul);
    g.reset();
    XCloseDisplay(dpy);
  }
}

// Both grabs are taken before the cover maps, so that no client can take
// the keyboard or the pointer while the server paints the cover. A client
// with the focus sees the keyboard grab take it (FocusOut in grab mode), and
// one watching the Composite overlay the cover stands in sees the pointer
// grab take the pointer from the overlay (LeaveNotify in grab mode), both
// before it sees the cover map there.
TEST(GuardScreen, BothGrabsComeBeforeTheCoverMaps) {
  FM_NEED_TOOL("Xvfb", "xvfb");
  Xvfb x("320x240x24");
  FM_NEED_SERVER(!x.display().empty(), "Xvfb");
  Display* dpy = XOpenDisplay(x.display().c_str());
  ASSERT_NE(dpy, nullptr);
  const ::Window root = DefaultRootWindow(dpy);
  XSetWindowAttributes a{};
  a.event_mask = FocusChangeMask;
  const ::Window w = XCreateWindow(dpy, root, 0, 0, 320, 240, 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWEventMask, &a);
  XMapWindow(dpy, w);
  XSync(dpy, False);
  XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
  const ::Window overlay = XCompositeGetOverlayWindow(dpy, root);
  ASSERT_NE(overlay, 0u);
  XSelectInput(dpy, overlay, SubstructureNotifyMask | LeaveWindowMask);
  XWarpPointer(dpy, None, root, 0, 0, 0, 0, 160, 120);
  XSync(dpy, True);

  std::string error;
  std::unique_ptr<layer::GuardScreen> g = layer::GuardScreen::Open(x.display(), &error);
  ASSERT_TRUE(g) << error;
  g->SetKeepDesktop(false);
  g->Cover();
  std::vector<layer::guard::Record> records;
  for (int i = 0; i < 100 && !g->Covered(); ++i) {
    usleep(10000);
    g->Dispatch(&records);
  }
  ASSERT_TRUE(g->Covered());
  const ::Window cover = g->SetupFor().window;
  XSync(dpy, False);
  bool keyboard = false, pointer = false, mapped = false;
  while (XPending(dpy) > 0 && !mapped) {
    XEvent e;
    XNextEvent(dpy, &e);
    if (e.type == FocusOut && e.xfocus.mode == NotifyGrab) keyboard = true;
    if (e.type == LeaveNotify && e.xcrossing.mode == NotifyGrab) pointer = true;
    if (e.type == MapNotify && e.xmap.window == cover) mapped = true;
  }
  EXPECT_TRUE(mapped);
  EXPECT_TRUE(keyboard) << "the keyboard was grabbed only after the cover mapped";
  EXPECT_TRUE(pointer) << "the pointer was grabbed only after the cover mapped";
  g.reset();
  XCloseDisplay(dpy);
}

}  // namespace
