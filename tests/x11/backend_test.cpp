// The X11 backend on a private Xvfb, with window records of the test's own in
// place of the window manager's, checked from a second X connection.
#include <gtest/gtest.h>
// After gtest, whose own names X11's macros would clobber.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/x11/x11.h"
#include "platform/internal/window.h"
#include "x11/xvfb.h"
#include "lib/need.h"

namespace layer {
namespace {
// The pointers do not own the records: each belongs to the unique_ptr that MakeWindow returned, so
// an entry is good only while the test keeps that pointer.
std::map<HWND, Window*> g_windows;
// Handles in order of creation, since MakeWindow appends. In the saver test the owner 100
// therefore comes before its prompt 101.
std::vector<HWND> g_z;
}  // namespace
// Defined in namespace layer with external linkage, so code linked into this test that calls it
// gets the records above. An unknown handle gives null.
Window* GetWindowObject(HWND h) {
  auto it = g_windows.find(h);
  return it == g_windows.end() ? nullptr : it->second;
}
// This is the live vector, not a copy, so MakeWindow and Forget show through it at once.
const std::vector<HWND>& TopLevelZOrder() { return g_z; }
}  // namespace layer

namespace {

using layer::Backend;
using layer::InputEvent;
using layer::X11Options;

// Colours are 0xRRGGBB, the form PixelAt returns after its mask.
constexpr uint32_t kRed = 0xFF0000;
// Its three bytes all differ, so a swap of red and blue would show up as 0x996633.
constexpr uint32_t kDesk = 0x336699;

// Builds a record with a zeroed surface and enters it in both lists, but tells the backend
// nothing: the test must still call WindowCreated and then WindowShown. The caller has to keep the
// returned pointer, because the lists hold only the handle and a raw pointer.
std::unique_ptr<layer::Window> MakeWindow(HWND h, DWORD style, DWORD ex, RECT r,
                                          HWND owner = 0) {
  auto w = std::make_unique<layer::Window>();
  w->hwnd = h;
  w->style = style;
  w->exStyle = ex;
  w->rect = r;
  w->owner = owner;
  w->surface = std::make_unique<layer::Surface>();
  auto& s = *w->surface;
  // The size comes from the rectangle, right and bottom excluded: {300, 300, 500, 400} gives 200
  // by 100. The cast limits a side to 32767.
  s.width = static_cast<int16_t>(r.right - r.left);
  s.height = static_cast<int16_t>(r.bottom - r.top);
  s.stride = s.width;
  s.own.assign(static_cast<size_t>(s.width) * s.height, 0);
  // Points into own's buffer, so resizing own afterwards would leave pixels dangling.
  s.pixels = s.own.data();
  layer::g_windows[h] = w.get();
  layer::g_z.push_back(h);
  return w;
}

// Takes the handle out of both lists but leaves the record to its owner. A test that uses the same
// handle again needs this first, as MakeWindow appends to g_z without looking for a duplicate.
// Tests outside the fixture need it too, having no TearDown to clear the lists.
void Forget(HWND h) {
  layer::g_windows.erase(h);
  std::erase(layer::g_z, h);
}

// The rectangle is in the surface's own coordinates, right and bottom excluded, and is not
// clipped, so it must lie within the surface. Only memory changes here; the server sees it after a
// Present.
void Fill(layer::Surface* s, RECT r, uint32_t px) {
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) s->Row(y)[x] = px;
}

// All its tests share one server and one peer connection, so a test has to leave no window mapped
// and no key held for the next.
class X11BackendTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    xvfb_ = new Xvfb();
    // An empty name means that no server came up. peer_ then stays null, and that is what SetUp
    // tests.
    if (!xvfb_->display().empty()) {
      // The tests that leave X11Options::display alone rely on this, and so does xdotool, which
      // inherits the environment through system().
      setenv("DISPLAY", xvfb_->display().c_str(), 1);
      peer_ = XOpenDisplay(xvfb_->display().c_str());
    }
  }
  static void TearDownTestSuite() {
    // The connection closes before its server goes: Xlib ends the whole process when it finds a
    // connection broken.
    if (peer_) XCloseDisplay(peer_);
    peer_ = nullptr;
    delete xvfb_;
    xvfb_ = nullptr;
  }
  void SetUp() override {
    FM_NEED_SERVER(peer_ != nullptr, "Xvfb");
    // A desktop of one known colour.
    ::Window root = DefaultRootWindow(peer_);
    // Setting the background repaints nothing by itself; the clear does that. The sync makes sure
    // it is done before the backend, on another connection, reads the screen.
    XSetWindowBackground(peer_, root, kDesk);
    XClearWindow(peer_, root);
    XSync(peer_, False);
  }
  void TearDown() override {
    // Catches the records of tests that do not call Forget, and of those a failed ASSERT left
    // early.
    layer::g_windows.clear();
    layer::g_z.clear();
  }

  // Reads one pixel as the server holds it. An image of the root includes the windows visible on
  // it, so this sees what a user would. The sync covers the peer's requests only, not those the
  // backend still has under way.
  static uint32_t PixelAt(::Window w, int x, int y) {
    XSync(peer_, False);
    XImage* img = XGetImage(peer_, w, x, y, 1, 1, AllPlanes, ZPixmap);
    // No real pixel can equal this value, since the mask below keeps 24 bits.
    if (!img) return 0xFFFFFFFF;
    uint32_t p = static_cast<uint32_t>(XGetPixel(img, 0, 0)) & 0xFFFFFF;
    XDestroyImage(img);
    return p;
  }
  // The pixel once the backend's requests have reached the server.
  static uint32_t PixelSoon(::Window w, int x, int y, uint32_t want) {
    // Tries again every 10 ms, for about a second. The last value read is returned even when it is
    // not the wanted one, so a failing EXPECT_EQ prints what was really there.
    uint32_t p = PixelAt(w, x, y);
    for (int i = 0; i < 100 && p != want; ++i) {
      usleep(10000);
      p = PixelAt(w, x, y);
    }
    return p;
  }
  // Our mapped top-level windows, as another client sees them.
  static std::vector<XWindowAttributes> Mapped() {
    std::vector<XWindowAttributes> out;
    ::Window r, p, *kids = nullptr;
    unsigned n = 0;
    XSync(peer_, False);
    // XQueryTree lists the children from bottom to top, and the loop keeps that order, so back()
    // of the result is the topmost window. It lists any viewable child of the root, whichever
    // client made it.
    XQueryTree(peer_, DefaultRootWindow(peer_), &r, &p, &kids, &n);
    for (unsigned i = 0; i < n; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(peer_, kids[i], &a) && a.map_state == IsViewable) out.push_back(a);
    }
    if (kids) XFree(kids);
    return out;
  }
  // The backend's requests travel on its own connection: wait for them.
  static std::vector<XWindowAttributes> MappedWhenCount(size_t n) {
    // After about a second it returns whatever is there, so the caller must check the size itself.
    auto m = Mapped();
    for (int i = 0; i < 100 && m.size() != n; ++i) {
      usleep(10000);
      m = Mapped();
    }
    return m;
  }
  // WaitEvent takes a point in time on the backend's own clock, not a span, hence the sum. ev
  // means something only when this returns true.
  static bool NextEvent(Backend* b, InputEvent* ev, uint32_t ms = 2000) {
    return b->WaitEvent(b->NowMs() + ms, ev);
  }

  static Xvfb* xvfb_;
  static Display* peer_;
};
Xvfb* X11BackendTest::xvfb_ = nullptr;
Display* X11BackendTest::peer_ = nullptr;

// Takes a saver window and the prompt it owns through their whole life: grab, create, show,
// present, destroy. The peer checks from outside what the backend claims.
TEST_F(X11BackendTest, SaverWindowCoversTheRootAndShowsWhatIsPresented) {
  std::string err;
  X11Options o;
  o.mode = X11Options::Mode::Saver;
  auto b = layer::CreateX11Backend(o, &err);
  ASSERT_TRUE(b) << err;
  EXPECT_TRUE(layer::X11KeyboardGrabbed(b.get()));
  EXPECT_TRUE(layer::X11PointerGrabbed(b.get()));
  EXPECT_EQ(1024, b->ScreenWidth());
  EXPECT_EQ(768, b->ScreenHeight());

  auto w = MakeWindow(100, WS_POPUP | WS_VISIBLE, WS_EX_TOPMOST, {0, 0, 1024, 768});
  b->WindowCreated(100);
  // Until the saver draws, its window holds the desktop it covers.
  EXPECT_EQ(kDesk, w->surface->Row(500)[500]);
  // The last pixel of the last row, so the copy must reach the far corner. MakeWindow filled the
  // surface with 0, so this colour can only have come in through WindowCreated.
  EXPECT_EQ(kDesk, w->surface->Row(767)[1023]);
  layer::Surface shot;
  shot.width = shot.height = shot.stride = 8;
  shot.own.assign(64, 0);
  shot.pixels = shot.own.data();
  b->ReadScreen(500, 500, &shot);
  EXPECT_EQ(kDesk, shot.Row(3)[3]);
  b->WindowShown(100, true);

  auto mapped = MappedWhenCount(1);
  ASSERT_EQ(1u, mapped.size());
  // Override-redirect keeps a window manager from moving, framing or covering the saver.
  EXPECT_TRUE(mapped[0].override_redirect);
  EXPECT_EQ(0, mapped[0].x);
  EXPECT_EQ(0, mapped[0].y);
  EXPECT_EQ(1024, mapped[0].width);
  EXPECT_EQ(768, mapped[0].height);

  Fill(w->surface.get(), {10, 10, 60, 40}, kRed);
  b->Present(100, {10, 10, 60, 40});
  EXPECT_EQ(kRed, PixelSoon(DefaultRootWindow(peer_), 20, 20, kRed));
  // Outside the presented rectangle, so still the desktop. One read is enough, as the red pixel
  // above proves that the present has arrived.
  EXPECT_EQ(kDesk, PixelAt(DefaultRootWindow(peer_), 100, 100));

  // The prompt, owned by the saver window, sits above it.
  auto p = MakeWindow(101, WS_POPUP, 0, {300, 300, 500, 400}, 100);
  b->WindowCreated(101);
  // Window coordinates again: with the prompt at 300,300, the pixel checked at 350,350 of the root
  // is its 50,50.
  Fill(p->surface.get(), {0, 0, 200, 100}, 0x00FF00);
  b->WindowShown(101, true);
  b->ZOrderChanged();
  b->Present(101, {0, 0, 200, 100});
  mapped = MappedWhenCount(2);
  EXPECT_EQ(0x00FF00u, PixelSoon(DefaultRootWindow(peer_), 350, 350, 0x00FF00u));
  ASSERT_EQ(2u, mapped.size());
  EXPECT_EQ(200, mapped.back().width);  // the last child is the top one

  b->WindowDestroyed(101);
  Forget(101);
  b->WindowDestroyed(100);
  EXPECT_EQ(kRed, w->surface->Row(20)[20]);  // the surface keeps its pixels
  Forget(100);
  EXPECT_TRUE(MappedWhenCount(0).empty());
}

// The same way to the screen with noSharedMemory set, so the pixels have to arrive without the
// shared segment.
TEST_F(X11BackendTest, PlainImagesWithoutSharedMemory) {
  std::string err;
  X11Options o;
  o.mode = X11Options::Mode::Saver;
  o.noSharedMemory = true;
  auto b = layer::CreateX11Backend(o, &err);
  ASSERT_TRUE(b) << err;
  auto w = MakeWindow(100, WS_POPUP | WS_VISIBLE, WS_EX_TOPMOST, {0, 0, 1024, 768});
  b->WindowCreated(100);
  b->WindowShown(100, true);
  Fill(w->surface.get(), {0, 0, 30, 30}, kRed);
  b->Present(100, {0, 0, 30, 30});
  EXPECT_EQ(kRed, PixelSoon(DefaultRootWindow(peer_), 5, 5, kRed));
  b->WindowDestroyed(100);
}

TEST_F(X11BackendTest, ReadScreenCopiesTheRoot) {
  std::string err;
  X11Options o;
  o.mode = X11Options::Mode::Configure;
  auto b = layer::CreateX11Backend(o, &err);
  ASSERT_TRUE(b) << err;
  layer::Surface s;
  s.width = s.height = 40;
  s.stride = 40;
  s.own.assign(1600, 0);
  s.pixels = s.own.data();
  b->ReadScreen(1000, 10, &s);  // partly off the screen
  // The screen is 1024 wide and the read starts at 1000, so columns 0 to 23 are on it. Column 5 is
  // x 1005, the desktop; column 30 would be x 1030 and must read 0.
  EXPECT_EQ(kDesk, s.Row(5)[5]);
  EXPECT_EQ(0u, s.Row(5)[30]);
}

// Real input made by xdotool, so that it passes through the server as a user's would. The steps
// build on each other: the wheel events are expected at the place where the last move left the
// pointer.
TEST_F(X11BackendTest, KeysButtonsWheelAndMovesWithWarpEchoDropped) {
  FM_NEED_TOOL("xdotool", "xdotool");
  std::string err;
  X11Options o;
  o.mode = X11Options::Mode::Saver;
  auto b = layer::CreateX11Backend(o, &err);
  ASSERT_TRUE(b) << err;
  auto w = MakeWindow(100, WS_POPUP | WS_VISIBLE, WS_EX_TOPMOST, {0, 0, 1024, 768});
  b->WindowCreated(100);
  b->WindowShown(100, true);
  InputEvent ev;
  // Empties what creating and showing the window brought, so that the first events checked below
  // are xdotool's.
  while (b->PollEvent(&ev)) {
  }

  ASSERT_EQ(0, system("xdotool key a key shift+b key Return"));
  std::vector<InputEvent> keys;
  // Four presses are expected: a, Shift, b and Return. Releases are read and passed over.
  while (keys.size() < 4 && NextEvent(b.get(), &ev))
    if (ev.type == InputEvent::Type::KeyDown) keys.push_back(ev);
  ASSERT_GE(keys.size(), 4u);
  // vk names the key and is the capital letter with or without Shift; ch is the character typed,
  // so 'a' here and 'B' for the shifted key.
  EXPECT_EQ('A', keys[0].vk);
  EXPECT_EQ('a', keys[0].ch);
  EXPECT_EQ(VK_SHIFT, keys[1].vk);
  EXPECT_EQ('B', keys[2].vk);
  EXPECT_EQ('B', keys[2].ch);
  EXPECT_EQ(VK_RETURN, keys[3].vk);
  EXPECT_EQ(0x0D, keys[3].ch);

  ASSERT_EQ(0, system("xdotool mousemove 300 200"));
  ASSERT_TRUE(NextEvent(b.get(), &ev));
  // The loop above stopped at the press of Return, so its release may still be waiting; skip to
  // the move.
  while (ev.type != InputEvent::Type::MouseMove && NextEvent(b.get(), &ev)) {
  }
  EXPECT_EQ(300, ev.x);
  EXPECT_EQ(200, ev.y);

  // The server reports motion to 400,300 for this warp as well. The backend must swallow that
  // report, or the next event would have x 400 instead of 410.
  b->WarpPointer(400, 300);
  ASSERT_EQ(0, system("xdotool mousemove 410 300 click 3"));
  ASSERT_TRUE(NextEvent(b.get(), &ev));
  EXPECT_EQ(InputEvent::Type::MouseMove, ev.type);
  EXPECT_EQ(410, ev.x);  // not the echo of the warp
  ASSERT_TRUE(NextEvent(b.get(), &ev));
  EXPECT_EQ(InputEvent::Type::ButtonDown, ev.type);
  // X numbers the right button 3; the layer's events call it 1.
  EXPECT_EQ(1, ev.button);  // right
  ASSERT_TRUE(NextEvent(b.get(), &ev));
  EXPECT_EQ(InputEvent::Type::ButtonUp, ev.type);

  // The wheel's buttons are one notch each, their releases nothing.
  ASSERT_EQ(0, system("xdotool click 4 click 5 click 5"));
  // X reports the wheel as buttons, 4 for up and 5 for down. Three clicks are three presses and
  // three releases, and must give exactly these three events.
  for (int delta : {120, -120, -120}) {
    ASSERT_TRUE(NextEvent(b.get(), &ev));
    EXPECT_EQ(InputEvent::Type::Wheel, ev.type);
    EXPECT_EQ(delta, ev.delta);
    EXPECT_EQ(410, ev.x);
    EXPECT_EQ(300, ev.y);
  }

  // Nothing else arrives: the wait gives up at its deadline.
  uint32_t t0 = b->NowMs();
  EXPECT_FALSE(b->WaitEvent(t0 + 50, &ev));
  // The difference is unsigned, so it holds even if the clock wraps in between.
  EXPECT_GE(b->NowMs() - t0, 50u);
  b->WindowDestroyed(100);
}

// The peer plays the screen saver that owns the window. The layer's screen is then that window,
// 320 by 240, and not the 1024 by 768 root.
TEST_F(X11BackendTest, HackModeDrawsIntoTheGivenWindowAndFollowsItsSize) {
  ::Window target = XCreateSimpleWindow(peer_, DefaultRootWindow(peer_), 50, 50, 320, 240,
                                        0, 0, 0);
  XMapWindow(peer_, target);
  // The window must exist on the server before the backend, on its own connection, asks for it by
  // id.
  XSync(peer_, False);
  std::string err;
  X11Options o;
  o.mode = X11Options::Mode::HackRoot;
  o.windowId = target;  // XScreenSaver's window, as the options read it
  auto b = layer::CreateX11Backend(o, &err);
  ASSERT_TRUE(b) << err;
  EXPECT_FALSE(layer::X11KeyboardGrabbed(b.get()));
  EXPECT_EQ(320, b->ScreenWidth());
  EXPECT_EQ(240, b->ScreenHeight());
  auto w = MakeWindow(100, WS_POPUP | WS_VISIBLE, WS_EX_TOPMOST, {0, 0, 320, 240});
  b->WindowCreated(100);
  b->WindowShown(100, true);
  Fill(w->surface.get(), {0, 0, 320, 240}, kRed);
  b->Present(100, {0, 0, 320, 240});
  // Read from the target itself, so 300,200 counts from its corner and not from the root's.
  EXPECT_EQ(kRed, PixelSoon(target, 300, 200, kRed));

  XResizeWindow(peer_, target, 400, 300);
  XSync(peer_, False);
  InputEvent ev;
  ASSERT_TRUE(NextEvent(b.get(), &ev));
  // For this event x and y carry the new width and height, not a position.
  EXPECT_EQ(InputEvent::Type::ScreenResized, ev.type);
  EXPECT_EQ(400, ev.x);
  EXPECT_EQ(300, ev.y);
  EXPECT_EQ(400, b->ScreenWidth());
  b->WindowDestroyed(100);
  XDestroyWindow(peer_, target);
  XSync(peer_, False);
}

TEST_F(X11BackendTest, ConfigureWindowsAreManagedAndCloseOnRequest) {
  std::string err;
  X11Options o;
  o.mode = X11Options::Mode::Configure;
  auto b = layer::CreateX11Backend(o, &err);
  ASSERT_TRUE(b) << err;
  auto w = MakeWindow(100, WS_POPUP | WS_VISIBLE, 0, {100, 100, 400, 300});
  // Set before WindowCreated; the search below finds the window by this caption.
  w->text = "Fretmoor Setup";
  b->WindowCreated(100);
  b->WindowShown(100, true);
  auto mapped = MappedWhenCount(1);
  ASSERT_EQ(1u, mapped.size());
  EXPECT_FALSE(mapped[0].override_redirect);

  ::Window r, p, *kids = nullptr, ours = 0;
  unsigned n = 0;
  XQueryTree(peer_, DefaultRootWindow(peer_), &r, &p, &kids, &n);
  for (unsigned i = 0; i < n; ++i) {
    char* name = nullptr;
    // XFetchName allocates the string, so each one found has to be freed, matching or not.
    if (XFetchName(peer_, kids[i], &name) && name) {
      if (std::string(name) == "Fretmoor Setup") ours = kids[i];
      XFree(name);
    }
  }
  if (kids) XFree(kids);
  ASSERT_NE(0u, ours) << "no window named after the caption";

  // This is the message a window manager sends when the user closes a window: type WM_PROTOCOLS,
  // format 32, with WM_DELETE_WINDOW as its first item.
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = ours;
  e.xclient.message_type = XInternAtom(peer_, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(peer_, "WM_DELETE_WINDOW", False));
  // With an empty event mask the server hands the event to the client that created the window,
  // here the backend, whatever events it has selected.
  XSendEvent(peer_, ours, False, NoEventMask, &e);
  XSync(peer_, False);
  InputEvent ev;
  ASSERT_TRUE(NextEvent(b.get(), &ev));
  EXPECT_EQ(InputEvent::Type::Close, ev.type);
  EXPECT_EQ(100, ev.hwnd);
  b->WindowDestroyed(100);
}

// The topmost of our mapped windows, as another client sees it.
::Window TopMapped(Display* peer) {
  ::Window r, p, *kids = nullptr, top = 0;
  unsigned n = 0;
  XSync(peer, False);
  XQueryTree(peer, DefaultRootWindow(peer), &r, &p, &kids, &n);
  // The children come bottom to top, so the last viewable one wins. With none the result stays 0,
  // which is no window.
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(peer, kids[i], &a) && a.map_state == IsViewable) top = kids[i];
  }
  if (kids) XFree(kids);
  return top;
}

// A key held when the focus left (Alt, in Alt+Tab) and let go in another
// window is released for the layer once the focus comes back.
TEST_F(X11BackendTest, KeysReleasedElsewhereAreReleasedOnFocusIn) {
  FM_NEED_TOOL("xdotool", "xdotool");
  std::string err;
  X11Options o;
  o.mode = X11Options::Mode::Configure;
  auto b = layer::CreateX11Backend(o, &err);
  ASSERT_TRUE(b) << err;
  auto w = MakeWindow(100, WS_POPUP | WS_VISIBLE, 0, {100, 100, 400, 300});
  b->WindowCreated(100);
  b->WindowShown(100, true);
  // The window must be viewable before it gets the focus, or XSetInputFocus fails with BadMatch.
  // The other window is mapped below for the same reason.
  ASSERT_EQ(1u, MappedWhenCount(1).size());
  const ::Window ours = TopMapped(peer_);
  ::Window other = XCreateSimpleWindow(peer_, DefaultRootWindow(peer_), 500, 500, 50, 50, 0, 0, 0);
  XMapWindow(peer_, other);
  XSync(peer_, False);
  InputEvent ev;
  // Moves the focus, then reads events until 100 ms pass without one, so that what the change
  // itself causes is not counted later.
  auto focusAndDrain = [&](::Window to) {
    XSetInputFocus(peer_, to, RevertToParent, CurrentTime);
    XSync(peer_, False);
    while (NextEvent(b.get(), &ev, 100)) {
    }
  };
  focusAndDrain(ours);

  // Both keys stay down after xdotool has ended, until a keyup lets them go.
  ASSERT_EQ(0, system("xdotool keydown alt keydown shift"));
  std::vector<uint16_t> downs;
  while (downs.size() < 2 && NextEvent(b.get(), &ev))
    if (ev.type == InputEvent::Type::KeyDown) downs.push_back(ev.vk);
  ASSERT_EQ((std::vector<uint16_t>{VK_MENU, VK_SHIFT}), downs);
  focusAndDrain(other);
  ASSERT_EQ(0, system("xdotool keyup alt"));  // Shift stays down
  // Not focusAndDrain: that would swallow the very releases collected below.
  XSetInputFocus(peer_, ours, RevertToParent, CurrentTime);
  XSync(peer_, False);
  std::vector<uint16_t> ups;
  while (NextEvent(b.get(), &ev, 300))
    if (ev.type == InputEvent::Type::KeyUp) ups.push_back(ev.vk);
  // Exactly Alt. Shift is still held at this point, so releasing it as well would be wrong.
  EXPECT_EQ((std::vector<uint16_t>{VK_MENU}), ups);
  // The server is shared, so a Shift left down would change the keys of later tests.
  ASSERT_EQ(0, system("xdotool keyup shift"));
  XDestroyWindow(peer_, other);
  b->WindowDestroyed(100);
}


// Several events that arrive together, in one flush from another client, are
// each handled with no further input: none is left in Xlib's queue while the
// backend waits on the socket, also when one of the backend's own round trips
// (a present's sync) has read them in along with its reply.
TEST_F(X11BackendTest, EventsThatArriveTogetherAreEachHandledWithoutFurtherInput) {
  // Both modes are run with and without a round trip between the sending and the first wait. Each
  // pass makes its own backend and window.
  struct Case {
    X11Options::Mode mode;
    bool roundTripFirst;
  };
  const Case cases[] = {{X11Options::Mode::Configure, false},
                        {X11Options::Mode::Configure, true},
                        {X11Options::Mode::Saver, false},
                        {X11Options::Mode::Saver, true}};
  for (const Case& c : cases) {
    const bool saver = c.mode == X11Options::Mode::Saver;
    SCOPED_TRACE(std::string(saver ? "saver" : "configure") +
                 (c.roundTripFirst ? ", round trip first" : ""));
    std::string err;
    X11Options o;
    o.mode = c.mode;
    auto b = layer::CreateX11Backend(o, &err);
    ASSERT_TRUE(b) << err;
    auto w = MakeWindow(100, WS_POPUP | WS_VISIBLE, saver ? WS_EX_TOPMOST : 0,
                        saver ? RECT{0, 0, 1024, 768} : RECT{100, 100, 400, 300});
    b->WindowCreated(100);
    b->WindowShown(100, true);
    ASSERT_EQ(1u, MappedWhenCount(1).size());
    ::Window ours = TopMapped(peer_);
    InputEvent ev;
    // Reads until 100 ms pass without an event, so that only the four sent below remain to be
    // counted.
    while (b->WaitEvent(b->NowMs() + 100, &ev)) {
    }

    XEvent key{};
    key.xkey.type = KeyPress;
    key.xkey.window = ours;
    key.xkey.root = DefaultRootWindow(peer_);
    key.xkey.x = key.xkey.y = 5;
    // The code comes from the server's own keyboard map, as the event carries a key code and not a
    // character.
    key.xkey.keycode = XKeysymToKeycode(peer_, XK_a);
    key.xkey.same_screen = True;
    XEvent release = key;
    release.xkey.type = KeyRelease;
    XEvent click{};
    click.xbutton.type = ButtonPress;
    click.xbutton.window = ours;
    click.xbutton.root = DefaultRootWindow(peer_);
    click.xbutton.x = click.xbutton.y = 7;
    click.xbutton.button = Button1;
    click.xbutton.same_screen = True;
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = ours;
    close.xclient.message_type = XInternAtom(peer_, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(peer_, "WM_DELETE_WINDOW", False));
    for (XEvent* e : {&key, &release, &click, &close})
      XSendEvent(peer_, ours, False, NoEventMask, e);
    XSync(peer_, False);  // one flush; back once the server has passed them on
    // The sync above has returned, so the four events were already passed on when this present
    // asks the server for its reply.
    if (c.roundTripFirst) {
      Fill(w->surface.get(), {0, 0, 10, 10}, kRed);
      b->Present(100, {0, 0, 10, 10});
    }

    const InputEvent::Type want[] = {InputEvent::Type::KeyDown, InputEvent::Type::KeyUp,
                                     InputEvent::Type::ButtonDown, InputEvent::Type::Close};
    for (InputEvent::Type t : want) {
      // An event stuck in the queue would make this wait run out, and the message then names the
      // type that did not come.
      ASSERT_TRUE(NextEvent(b.get(), &ev, 3000)) << "event " << static_cast<int>(t) << " waits";
      EXPECT_EQ(t, ev.type);
    }
    // ev still holds the last event, the close, which must carry the layer's handle and not the X
    // window's id.
    EXPECT_EQ(100, ev.hwnd);
    b->WindowDestroyed(100);
    Forget(100);
  }
}

// Runs body in a child process with stderr captured; returns its wait status.
template <typename Parent>
int InChild(void (*body)(int readyFd), Parent parent, std::string* err) {
  // Two pipes: on the first the child sends one byte when it is set up, on the second goes all it
  // writes to stderr. If a pipe cannot be made the result is -1.
  int ready[2], errp[2];
  if (pipe(ready) != 0 || pipe(errp) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    close(errp[0]);
    dup2(errp[1], 2);
    body(ready[1]);
    // Reached only if body returns, and 99 tells the test so. _exit skips the exit handlers and
    // static destructors that the child copied from the test program.
    _exit(99);
  }
  // The parent must drop its write ends. With its own copy open, the read loop below would never
  // see the end of the child's stderr.
  close(ready[1]);
  close(errp[1]);
  char c;
  // Blocks until the child is ready. If the child dies first, read returns 0 and parent is not
  // called.
  if (read(ready[0], &c, 1) == 1) parent(pid);
  close(ready[0]);
  // The output is read to its end before waitpid, so a child with much to say cannot block on a
  // full pipe.
  char buf[256];
  ssize_t n;
  while ((n = read(errp[0], buf, sizeof buf)) > 0) err->append(buf, static_cast<size_t>(n));
  close(errp[0]);
  int st = 0;
  waitpid(pid, &st, 0);
  return st;
}

TEST_F(X11BackendTest, HackModeDiesOfSigterm) {
  std::string err;
  int st = InChild(
      [](int ready) {
        std::string e;
        X11Options o;
        o.mode = X11Options::Mode::HackWindow;
        auto b = layer::CreateX11Backend(o, &e);
        // 98 stands for a backend that could not be created, apart from the 99 for a body that
        // returned.
        if (!b) _exit(98);
        // Sent only once the backend exists, so the signal finds it fully set up.
        ssize_t n = write(ready, "r", 1);
        (void)n;
        InputEvent ev;
        b->WaitEvent(layer::kNoDeadline, &ev);
      },
      [](pid_t pid) { kill(pid, SIGTERM); }, &err);
  // XScreenSaver logs a hack that exits, even with 0, as ended abnormally:
  // it dies of the signal, as other hacks do.
  ASSERT_TRUE(WIFSIGNALED(st)) << st << " " << err;
  EXPECT_EQ(SIGTERM, WTERMSIG(st)) << err;
}

// One wide root shown by two monitors, the right one primary. The layer's
// screen is the primary monitor with its top-left at 0,0: windows, pointer
// reports, warps and reads of the screen are moved by that much; the other
// monitor lies at negative coordinates and is black under the saver; and a
// change of monitors moves it all again.
TEST(X11Monitors, ThePrimaryMonitorIsTheScreen) {
  FM_NEED_TOOL("xrandr", "x11-xserver-utils");
  FM_NEED_TOOL("xdotool", "xdotool");
  Xvfb x("2048x768x24");
  FM_NEED_SERVER(!x.display().empty(), "Xvfb");
  const std::string d = x.display();
  // DISPLAY is set for the one command only; the test's own environment, with the fixture's
  // server, stays as it is.
  auto run = [&](const std::string& cmd) {
    return system(("DISPLAY=" + d + " " + cmd + " >/dev/null 2>&1").c_str());
  };
  // The numbers are pixels/millimetres for width and height, then the position: L takes x 0 to
  // 1023 of the root.
  ASSERT_EQ(0, run("xrandr --setmonitor L 1024/270x768/203+0+0 screen"));
  // The star makes R the primary and is quoted against the shell. R starts at x 1024, so that is
  // the offset in all the sums below.
  ASSERT_EQ(0, run("xrandr --setmonitor '*R' 1024/270x768/203+1024+0 none"));
  Display* peer = XOpenDisplay(d.c_str());
  ASSERT_TRUE(peer);
  const ::Window root = DefaultRootWindow(peer);
  XSetWindowBackground(peer, root, kDesk);
  XClearWindow(peer, root);
  // Something of the desktop on the primary monitor only.
  ::Window mark = XCreateSimpleWindow(peer, root, 1024, 0, 1024, 768, 0, 0, kRed);
  XMapWindow(peer, mark);
  XSync(peer, False);
  // Like PixelSoon, for this test's own server: it waits up to about a second for the wanted
  // colour.
  auto pixel = [&](int px, int py, uint32_t want) {
    uint32_t p = 0xFFFFFFFF;
    for (int i = 0; i < 100 && p != want; ++i) {
      if (i) usleep(10000);
      XSync(peer, False);
      XImage* img = XGetImage(peer, root, px, py, 1, 1, AllPlanes, ZPixmap);
      if (!img) continue;
      p = static_cast<uint32_t>(XGetPixel(img, 0, 0)) & 0xFFFFFF;
      XDestroyImage(img);
    }
    return p;
  };

  std::string err;
  X11Options o;
  o.display = d;
  o.mode = X11Options::Mode::Saver;
  auto b = layer::CreateX11Backend(o, &err);
  ASSERT_TRUE(b) << err;
  EXPECT_EQ(1024, b->ScreenWidth());
  EXPECT_EQ(768, b->ScreenHeight());
  layer::Surface shot;
  shot.width = shot.height = shot.stride = 4;
  shot.own.assign(16, 0);
  shot.pixels = shot.own.data();
  // The layer's 0,0 is 1024,0 of the root, where the red window begins.
  b->ReadScreen(0, 0, &shot);
  EXPECT_EQ(kRed, shot.Row(0)[0]);
  // -1000 + 1024 is x 24 of the root, which lies on L and shows the bare desktop.
  b->ReadScreen(-1000, 0, &shot);  // the other monitor
  EXPECT_EQ(kDesk, shot.Row(0)[0]);

  auto w = MakeWindow(100, WS_POPUP | WS_VISIBLE, WS_EX_TOPMOST, {0, 0, 1024, 768});
  b->WindowCreated(100);
  EXPECT_EQ(kRed, w->surface->Row(700)[1000]);  // the primary's desktop
  b->WindowShown(100, true);
  Fill(w->surface.get(), {0, 0, 20, 20}, 0x00FF00);
  b->Present(100, {0, 0, 20, 20});
  // 1030 - 1024 is column 6 of the window, inside the green 20 by 20.
  EXPECT_EQ(0x00FF00u, pixel(1030, 10, 0x00FF00));
  EXPECT_EQ(kRed, pixel(1500, 500, kRed));  // the desktop, until the saver draws
  EXPECT_EQ(0u, pixel(500, 500, 0));        // the other monitor is covered

  InputEvent ev;
  while (b->WaitEvent(b->NowMs() + 100, &ev)) {
  }
  // Passes over events of other kinds. Each wait gets a fresh two seconds, so it fails only once
  // nothing comes for that long.
  auto nextMove = [&](InputEvent* out) {
    while (b->WaitEvent(b->NowMs() + 2000, out))
      if (out->type == InputEvent::Type::MouseMove) return true;
    return false;
  };
  ASSERT_EQ(0, run("xdotool mousemove 1100 50"));
  ASSERT_TRUE(nextMove(&ev));
  // 1100 - 1024 = 76.
  EXPECT_EQ(76, ev.x);
  EXPECT_EQ(50, ev.y);
  ASSERT_EQ(0, run("xdotool mousemove 10 20"));
  ASSERT_TRUE(nextMove(&ev));
  // 10 - 1024 = -1014: a pointer on the left monitor is reported to the left of the screen, not
  // clamped to 0.
  EXPECT_EQ(-1014, ev.x);
  EXPECT_EQ(20, ev.y);
  b->WarpPointer(5, 6);
  ::Window r, c;
  int rx = 0, ry = 0, wx, wy;
  unsigned mask;
  // The warp is the backend's request on its own connection: the server
  // may answer this one's query before it has taken it.
  for (int i = 0; i < 100 && !(rx == 1029 && ry == 6); ++i) {
    if (i > 0) usleep(20000);
    XQueryPointer(peer, root, &r, &c, &rx, &ry, &wx, &wy, &mask);
  }
  // The other way round for a warp: 5 + 1024 = 1029.
  EXPECT_EQ(1029, rx);
  EXPECT_EQ(6, ry);

  // The primary shrinks: the layer hears of its new size.
  // Xvfb reports no change of monitors by itself; a plugged-in monitor comes
  // with a change of outputs, which naming the primary output makes here.
  ASSERT_EQ(0, run("xrandr --delmonitor R"));
  ASSERT_EQ(0, run("xrandr --setmonitor '*R' 800/211x600/158+1024+0 none"));
  ASSERT_EQ(0, run("xrandr --output screen --primary"));
  bool resized = false;
  // The commands run one after another, so sizes in between may be reported, such as L's while R
  // is gone. Only a width of 800 ends the loop.
  while (!resized && b->WaitEvent(b->NowMs() + 2000, &ev))
    resized = ev.type == InputEvent::Type::ScreenResized && ev.x == 800;
  ASSERT_TRUE(resized);
  EXPECT_EQ(800, ev.x);
  EXPECT_EQ(600, ev.y);
  EXPECT_EQ(800, b->ScreenWidth());
  // The left one is left, and the primary: the saver's window moves onto it.
  ASSERT_EQ(0, run("xrandr --delmonitor R"));
  ASSERT_EQ(0, run("xrandr --output screen --primary"));
  // The events are not looked at; this gives the backend time to take in the change.
  while (b->WaitEvent(b->NowMs() + 300, &ev)) {
  }
  // The layer's 0,0 is now 0,0 of the root. The test has presented nothing since the green square,
  // so the window must bring its picture along.
  EXPECT_EQ(0x00FF00u, pixel(10, 10, 0x00FF00));

  b->WindowDestroyed(100);
  Forget(100);
  XCloseDisplay(peer);
}

// Xephyr joining two screens with Xinerama tells RandR of the first alone:
// the first is the layer's screen and the second lies black beside it.
TEST(X11Monitors, XineramaScreensWhereRandrSeesOne) {
  FM_NEED_TOOL("Xephyr", "xserver-xephyr");
  Xvfb host("1280x800x24");
  FM_NEED_SERVER(!host.display().empty(), "Xvfb");
  // Xephyr picks a free display number itself and writes it, with a newline, to the descriptor
  // named by -displayfd.
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    setenv("DISPLAY", host.display().c_str(), 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    const std::string fd = std::to_string(fds[1]);
    // The write end of the pipe stays open across the exec, as it is not close-on-exec. -noreset
    // keeps the server from starting afresh when its last client leaves.
    execlp("Xephyr", "Xephyr", "-displayfd", fd.c_str(), "+xinerama", "-screen", "640x480",
           "-screen", "400x300", "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  // Without this the read below would wait for ever if Xephyr failed to start; with it the read
  // ends and num stays empty.
  close(fds[1]);
  std::string num;
  char ch;
  while (read(fds[0], &ch, 1) == 1 && ch != '\n') num += ch;
  close(fds[0]);
  // Stops and reaps Xephyr on every way out, a failed ASSERT included. Locals go in reverse order,
  // so the backend, made later, goes before Xephyr, and the host server after it.
  struct Stop {
    pid_t pid;
    ~Stop() {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  } stop{pid};
  FM_NEED_SERVER(!num.empty(), "Xephyr");

  std::string err;
  X11Options o;
  o.display = ":" + num;
  o.mode = X11Options::Mode::Saver;
  auto b = layer::CreateX11Backend(o, &err);
  ASSERT_TRUE(b) << err;
  EXPECT_EQ(640, b->ScreenWidth());
  EXPECT_EQ(480, b->ScreenHeight());
  auto w = MakeWindow(100, WS_POPUP | WS_VISIBLE, WS_EX_TOPMOST, {0, 0, 640, 480});
  b->WindowCreated(100);
  b->WindowShown(100, true);
  Fill(w->surface.get(), {0, 0, 640, 480}, kRed);
  b->Present(100, {0, 0, 640, 480});
  Display* peer = XOpenDisplay(o.display.c_str());
  ASSERT_TRUE(peer);
  auto pixel = [&](int px, int py) {
    XSync(peer, False);
    XImage* img = XGetImage(peer, DefaultRootWindow(peer), px, py, 1, 1, AllPlanes, ZPixmap);
    uint32_t p = img ? static_cast<uint32_t>(XGetPixel(img, 0, 0)) & 0xFFFFFF : 0xFFFFFFFF;
    if (img) XDestroyImage(img);
    return p;
  };
  // Starts at a value that is not black, so the loop reads the second screen at least once.
  uint32_t beside = 1;
  for (int i = 0; i < 100 && (pixel(100, 100) != kRed || beside != 0); ++i) {
    usleep(10000);
    // The second screen spans x 640 to 1039 and y 0 to 299, so 800,100 is on it.
    beside = pixel(800, 100);
  }
  EXPECT_EQ(kRed, pixel(100, 100));
  EXPECT_EQ(0u, beside);
  b->WindowDestroyed(100);
  Forget(100);
  XCloseDisplay(peer);
}

// With a layout of dead keys and a UTF-8 locale, dead acute then e types
// one e acute through the input method; a character the code page lacks
// (c acute) types nothing.
TEST(X11InputMethod, DeadKeysTypeTheirCharacter) {
  FM_NEED_TOOL("setxkbmap", "x11-xkb-utils");
  FM_NEED_TOOL("xdotool", "xdotool");
  // A server of its own, since the layout set below holds for the whole server.
  Xvfb x;
  FM_NEED_SERVER(!x.display().empty(), "Xvfb");
  const std::string d = x.display();
  auto run = [&](const std::string& cmd) {
    return system(("DISPLAY=" + d + " " + cmd + " >/dev/null 2>&1").c_str());
  };
  ASSERT_EQ(0, run("setxkbmap us -variant intl"));
  // Set just for the creation of the backend, so the locale has to be taken up there.
  setenv("LC_ALL", "C.UTF-8", 1);
  std::string err;
  X11Options o;
  o.display = d;
  o.mode = X11Options::Mode::Configure;
  auto b = layer::CreateX11Backend(o, &err);
  unsetenv("LC_ALL");
  ASSERT_TRUE(b) << err;
  auto w = MakeWindow(100, WS_POPUP | WS_VISIBLE, 0, {100, 100, 400, 300});
  b->WindowCreated(100);
  b->WindowShown(100, true);
  Display* peer = XOpenDisplay(d.c_str());
  ASSERT_TRUE(peer);
  ::Window ours = 0;
  for (int i = 0; i < 100 && !ours; ++i) {
    if (i) usleep(10000);
    ours = TopMapped(peer);
  }
  ASSERT_NE(0u, ours);
  // No window manager runs here to give the focus, and xdotool's keys go to the window that has
  // it.
  XSetInputFocus(peer, ours, RevertToParent, CurrentTime);
  XSync(peer, False);
  InputEvent ev;
  while (b->WaitEvent(b->NowMs() + 100, &ev)) {
  }

  ASSERT_EQ(0, run("xdotool key dead_acute e dead_acute c x"));
  std::string typed;
  // Keeps only presses that carry a character and ends after half a second without an event.
  while (b->WaitEvent(b->NowMs() + 500, &ev))
    if (ev.type == InputEvent::Type::KeyDown && ev.ch) typed += static_cast<char>(ev.ch);
  // The escape ends after E9, as x is no hex digit: e acute is one byte, then a plain x. The x
  // also shows that typing goes on after the c acute that gave nothing.
  EXPECT_EQ("\xE9x", typed);
  b->WindowDestroyed(100);
  Forget(100);
  XCloseDisplay(peer);
}

// The child waits on a server that the parent then shuts down, so the loss meets the backend in
// the middle of a wait.
TEST(X11Connection, LostDisplayEndsTheRunWithAMessage) {
  auto x = std::make_unique<Xvfb>();
  FM_NEED_SERVER(!x->display().empty(), "Xvfb");
  // Static, because InChild takes a plain function pointer: a lambda that captured the name could
  // not become one.
  static std::string name;
  name = x->display();
  std::string err;
  int st = InChild(
      [](int ready) {
        std::string e;
        X11Options o;
        o.display = name;
        auto b = layer::CreateX11Backend(o, &e);
        if (!b) _exit(98);
        ssize_t n = write(ready, "r", 1);
        (void)n;
        InputEvent ev;
        b->WaitEvent(layer::kNoDeadline, &ev);
      },
      [&](pid_t) { x.reset(); }, &err);
  // It must end by exit and not by a signal, and with 1: 98 would mean that no backend was
  // created, 99 that the wait returned.
  ASSERT_TRUE(WIFEXITED(st)) << st;
  EXPECT_EQ(1, WEXITSTATUS(st));
  EXPECT_NE(std::string::npos, err.find("lost the connection to the X display")) << err;
}

}  // namespace
