// The headless backend: the scripted queue on the virtual clock, typing, and
// the composed screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/backend/headless/headless.h"
#include "platform/internal/window.h"
#include "platform/layer.h"
#include "platform/win.h"

namespace {

using layer::HeadlessBackend;
using layer::InputEvent;

// Meant for key events, since any type but KeyDown comes out as "up". The character is left out
// when it is 0: a typed "a" gives "down 65 'a'" and then "up 65".
std::string Describe(const InputEvent& e) {
  const char* kind = e.type == InputEvent::Type::KeyDown ? "down" : "up";
  std::string s = std::string(kind) + " " + std::to_string(e.vk);
  if (e.ch) s += " '" + std::string(1, static_cast<char>(e.ch)) + "'";
  return s;
}

// Polling does not move the clock, so a queued wait would end the list early; the tests using this
// queue none.
std::vector<std::string> Drain(HeadlessBackend& b) {
  std::vector<std::string> out;
  InputEvent e;
  while (b.PollEvent(&e)) out.push_back(Describe(e));
  return out;
}

TEST(HeadlessTest, WaitRunsActionsReturnsEventsAndStopsAtDeadlines) {
  HeadlessBackend b(640, 480);
  EXPECT_EQ(b.PointerX(), 320);
  EXPECT_EQ(b.PointerY(), 240);
  int ran = 0;
  // The action runs inside the WaitEvent that reaches it and is not returned; the call goes on to
  // the move behind it.
  b.QueueAction([&] { ++ran; });
  b.QueueMove(5, 6);
  b.QueueWait(30);
  b.QueueMove(7, 8);
  InputEvent e;
  ASSERT_TRUE(b.WaitEvent(10, &e));
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(e.x, 5);
  EXPECT_EQ(b.PointerX(), 5);
  // The clock now stands at 10 with 20 of the 30 ms left, which the later wait without a deadline
  // uses up.
  EXPECT_FALSE(b.WaitEvent(10, &e));  // the wait stops at the deadline
  EXPECT_EQ(b.NowMs(), 10u);
  EXPECT_FALSE(b.PollEvent(&e));  // the rest of the wait is still ahead
  ASSERT_TRUE(b.WaitEvent(layer::kNoDeadline, &e));
  EXPECT_EQ(b.NowMs(), 30u);
  EXPECT_EQ(e.y, 8);
  EXPECT_TRUE(b.Idle());
  EXPECT_THROW(b.WaitEvent(layer::kNoDeadline, &e), layer::EndOfInput);
  int ends = 0;
  b.SetEndHandler([&] {
    ++ends;
    throw std::runtime_error("custom");
  });
  // The handler's exception takes the place of EndOfInput and passes out through WaitEvent, here
  // even though a deadline was given.
  EXPECT_THROW(b.WaitEvent(100, &e), std::runtime_error);
  EXPECT_EQ(ends, 1);
}

TEST(HeadlessTest, KeysArePressedInsideTheirModifiers) {
  HeadlessBackend b(640, 480);
  b.QueueKey(VK_F4, 0, true, true, true);
  EXPECT_EQ(Drain(b), (std::vector<std::string>{"down 16", "down 17", "down 18", "down 115",
                                                "up 115", "up 18", "up 17", "up 16"}));
}

TEST(HeadlessTest, TextIsTypedWithShiftForCapitalsAndShiftedSymbols) {
  HeadlessBackend b(640, 480);
  b.QueueText("aB!;");
  EXPECT_EQ(Drain(b), (std::vector<std::string>{"down 65 'a'", "up 65",
                                                "down 16", "down 66 'B'", "up 66", "up 16",
                                                "down 16", "down 49 '!'", "up 49", "up 16",
                                                "down 186 ';'", "up 186"}));
}

class ComposeTest : public ::testing::Test {
 protected:
  void SetUp() override { layer::Initialize(&b_); }
  void TearDown() override { layer::Shutdown(); }
  HeadlessBackend b_{64, 48};
};

TEST_F(ComposeTest, TheScreenIsTheDesktopUnderEachVisibleWindowInZOrder) {
  WNDCLASS wc{};
  wc.lpfnWndProc = &DefWindowProc;
  wc.lpszClassName = "Plain";
  ASSERT_NE(RegisterClass(&wc), 0);
  HWND low = CreateWindow("Plain", "", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20, 0, 0, 0, nullptr);
  HWND high = CreateWindow("Plain", "", WS_POPUP | WS_VISIBLE, 10, 10, 20, 20, 0, 0, 0, nullptr);
  HWND hidden = CreateWindow("Plain", "", WS_POPUP, 40, 40, 10, 10, 0, 0, 0, nullptr);
  // Writes straight into the window's own surface, so no painting is needed and the hidden window
  // gets a colour too, which must not show up.
  auto fill = [](HWND w, uint32_t px) {
    layer::Surface* s = layer::GetWindowObject(w)->surface.get();
    for (int y = 0; y < s->height; ++y) {
      for (int x = 0; x < s->width; ++x) s->Row(y)[x] = px;
    }
  };
  fill(low, 0x111111);
  fill(high, 0x222222);
  fill(hidden, 0x333333);
  layer::Surface screen;
  b_.ComposeScreen(&screen);
  ASSERT_EQ(screen.width, 64);
  EXPECT_EQ(screen.Row(5)[5], 0x111111u);
  EXPECT_EQ(screen.Row(15)[15], 0x222222u);  // the later window lies on top
  EXPECT_EQ(screen.Row(45)[45], 0x008080u);  // teal desktop, the window is hidden
  layer::Surface part;
  part.Allocate(4, 4, 0);
  b_.ReadScreen(62, 8, &part);  // hangs off the right edge
  // Columns 0 and 1 of the part come from screen columns 62 and 63; 2 and 3 lie past the edge and
  // read 0.
  EXPECT_EQ(part.Row(3)[0], 0x008080u);
  EXPECT_EQ(part.Row(3)[3], 0u);
}

TEST_F(ComposeTest, ADesktopPictureIsScaledOrCroppedToTheScreen) {
  layer::Surface small;
  small.Allocate(2, 2, 0);
  small.Row(0)[0] = 0xFF0000;
  small.Row(1)[1] = 0x0000FF;
  b_.SetDesktop(small);
  layer::Surface screen;
  b_.ComposeScreen(&screen);
  EXPECT_EQ(screen.Row(0)[0], 0xFF0000u);
  // The far corner of the screen takes its colour from pixel 1, 1 of the 2 by 2 picture, so the
  // picture is stretched over the whole screen.
  EXPECT_EQ(screen.Row(47)[63], 0x0000FFu);
  layer::Surface big;
  // One colour throughout, so the check shows that the corner is covered, not which part is
  // cropped.
  big.Allocate(100, 100, 0x00FF00);
  b_.SetDesktop(big);
  b_.ComposeScreen(&screen);
  EXPECT_EQ(screen.Row(47)[63], 0x00FF00u);
}

}  // namespace
