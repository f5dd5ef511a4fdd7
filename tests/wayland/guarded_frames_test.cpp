// The guardian's child and its two shared frames, with the test as the
// guardian: a frame is drawn only once it has been handed back, and every
// frame sent shows the whole screen, including what went out in the other
// frame meanwhile; a window that is the whole screen draws in the frames
// themselves until another window shows.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "platform/backend/wayland/guard_channel.h"
#include "platform/backend/wayland/guarded_backend.h"
#include "platform/internal/window.h"
#include "platform/layer.h"
#include "platform/win.h"

namespace {

using layer::wl::GuardRecord;
using layer::wl::GuardShared;

constexpr int kW = 64, kH = 32;

class GuardedFramesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fd_), 0);
    mem_.reset(static_cast<char*>(std::aligned_alloc(64, GuardShared::Bytes(kW, kH, kW, kH))));
    shared_ = new (mem_.get()) GuardShared;
    shared_->width = shared_->desktopW = kW;
    shared_->height = shared_->desktopH = kH;
    backend_ = std::make_unique<layer::wl::GuardedBackend>(fd_[1], shared_, -1);
    layer::Initialize(backend_.get());
    WNDCLASS wc{};
    wc.lpfnWndProc = &DefWindowProc;
    wc.lpszClassName = "Plain";
    RegisterClass(&wc);
  }
  // The screen's window; it finds the frames handed back or not.
  void MakeWindow() {
    wnd_ = CreateWindow("Plain", "", WS_POPUP | WS_VISIBLE, 0, 0, kW, kH, 0, 0, 0, nullptr);
    Paint(MakeRect(0, 0, kW, kH), 0x101010);
  }
  void TearDown() override {
    layer::Shutdown();
    backend_.reset();
    close(fd_[0]);
    close(fd_[1]);
  }

  layer::Surface* Screen() { return Surf(wnd_); }
  static layer::Surface* Surf(HWND w) { return layer::GetWindowObject(w)->surface.get(); }
  static RECT MakeRect(int l, int t, int r, int b) {
    return RECT{static_cast<int16_t>(l), static_cast<int16_t>(t), static_cast<int16_t>(r),
                static_cast<int16_t>(b)};
  }
  void Paint(const RECT& r, uint32_t px, HWND w = 0) {
    layer::Surface* s = Surf(w ? w : wnd_);
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) s->Row(y)[x] = px;
    s->AddDamage(r);
    layer::FlushDamage();
  }
  void HandBack(int i) {
    GuardRecord r;
    r.kind = GuardRecord::Kind::Released;
    r.a = static_cast<int16_t>(i);
    ASSERT_TRUE(layer::wl::SendRecord(fd_[0], r));
  }
  // Lets the child look at its socket and send what it has: the frame it
  // sent (-1: none) and the rectangles it said changed.
  int Pump(std::vector<RECT>* changed = nullptr) {
    layer::InputEvent ev;
    backend_->WaitEvent(backend_->NowMs() + 2, &ev);
    GuardRecord r;
    while (layer::wl::ReadRecord(fd_[0], &r) == 1) {
      if (changed) changed->push_back(RECT{r.a, r.b, r.c, r.d});
      if (r.kind == GuardRecord::Kind::Frame) return static_cast<int>(r.length);
    }
    return -1;
  }
  uint32_t* F(int i) { return GuardShared::Frame(shared_, kW, kH, kW, kH, i); }
  bool FrameIsTheScreen(int i) {
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        if (F(i)[y * kW + x] != Screen()->Row(y)[x]) return false;
    return true;
  }

  int fd_[2] = {-1, -1};
  std::unique_ptr<char, decltype(&std::free)> mem_{nullptr, &std::free};
  GuardShared* shared_ = nullptr;
  std::unique_ptr<layer::wl::GuardedBackend> backend_;
  HWND wnd_ = 0;
};

TEST_F(GuardedFramesTest, OnlyFramesHandedBackAreDrawnAndEachShowsTheWholeScreen) {
  // Nothing handed back yet: the window has memory of its own, and nothing
  // is drawn or sent.
  MakeWindow();
  EXPECT_EQ(Pump(), -1);
  HandBack(0);
  HandBack(1);
  const int a = Pump();
  ASSERT_GE(a, 0);
  EXPECT_TRUE(FrameIsTheScreen(a));

  // The compositor shows a; the next change goes into the other one.
  const RECT first = MakeRect(2, 2, 10, 10);
  Paint(first, 0xFF0000);
  std::vector<RECT> changed;
  const int b = Pump(&changed);
  ASSERT_EQ(b, 1 - a);
  EXPECT_TRUE(FrameIsTheScreen(b));
  bool covered = false;
  for (const RECT& r : changed)
    covered = covered || (r.left <= first.left && r.top <= first.top &&
                          r.right >= first.right && r.bottom >= first.bottom);
  EXPECT_TRUE(covered) << "the changed rectangle was not told";

  // Both held: a change waits, and neither frame is written meanwhile.
  const std::vector<uint32_t> held(F(0), F(2));
  Paint(MakeRect(40, 20, 50, 30), 0x00FF00);
  EXPECT_EQ(Pump(), -1);
  EXPECT_EQ(std::vector<uint32_t>(F(0), F(2)), held);

  // a comes back: it gets the waiting change and the one that went out in b.
  HandBack(a);
  EXPECT_EQ(Pump(), a);
  EXPECT_TRUE(FrameIsTheScreen(a));
  HandBack(b);
  Paint(MakeRect(0, 28, 64, 32), 0x0000FF);
  EXPECT_EQ(Pump(), b);
  EXPECT_TRUE(FrameIsTheScreen(b));
}

TEST_F(GuardedFramesTest, TheScreensWindowDrawsInTheFrameTheCompositorDoesNotHold) {
  HandBack(0);
  HandBack(1);
  MakeWindow();
  const int a = Pump();
  ASSERT_GE(a, 0);
  // What went out in a is the window's new frame too, where it draws on.
  EXPECT_EQ(Screen()->pixels, F(1 - a));
  EXPECT_TRUE(FrameIsTheScreen(a));
  EXPECT_TRUE(FrameIsTheScreen(1 - a));

  // a comes back once the compositor has the next one.
  const std::vector<uint32_t> shown(F(a), F(a + 1));
  Paint(MakeRect(2, 2, 10, 10), 0xFF0000);
  EXPECT_EQ(std::vector<uint32_t>(F(a), F(a + 1)), shown);
  HandBack(a);
  EXPECT_EQ(Pump(), 1 - a);
  EXPECT_EQ(Screen()->pixels, F(a));
  EXPECT_TRUE(FrameIsTheScreen(a));
  EXPECT_TRUE(FrameIsTheScreen(1 - a));

  // Another window over it: the window's pixels go to memory of its own and
  // each frame is drawn whole, the two windows in it.
  HandBack(1 - a);
  Paint(MakeRect(20, 0, 30, 5), 0x00FF00);
  HWND box = CreateWindow("Plain", "", WS_POPUP | WS_VISIBLE, 40, 10, 8, 8, 0, 0, 0, nullptr);
  Paint(MakeRect(0, 0, 8, 8), 0x0000FF, box);
  const int c = Pump();
  ASSERT_GE(c, 0);
  EXPECT_NE(Screen()->pixels, F(0));
  EXPECT_NE(Screen()->pixels, F(1));
  EXPECT_EQ(F(c)[12 * kW + 42], 0x0000FFu);
  EXPECT_EQ(F(c)[2 * kW + 25], 0x00FF00u);
  EXPECT_EQ(F(c)[5 * kW + 5], 0xFF0000u);
  EXPECT_EQ(F(c)[20 * kW + 20], 0x101010u);
}

}  // namespace
