// Scroll frames to wheel notches: a mouse's discrete steps win over its
// distance, a touchpad's distance adds up across frames until it makes a
// notch, and a stop drops what is left.
#include <gtest/gtest.h>

#include <vector>

#include "platform/backend/wayland/wl_wheel.h"

namespace {

using layer::wl::WheelSteps;

struct Frame {
  double distance;
  int discrete;  // 0: none reported
  bool stop;     // an axis stop before the frame ends
};

struct Case {
  const char* name;
  std::vector<Frame> frames;
  std::vector<int> notches;  // after each frame
};

TEST(WaylandWheelTest, FramesGiveNotches) {
  const Case cases[] = {
      {"a mouse step towards the user", {{15, 1, false}}, {-1}},
      {"a mouse step away", {{-15, -1, false}}, {1}},
      {"discrete steps win over an odd distance", {{10, 2, false}}, {-2}},
      {"a touchpad adds up to a notch", {{-6, 0, false}, {-6, 0, false}, {-6, 0, false}}, {0, 0, 1}},
      {"a touchpad's long swipe", {{-47, 0, false}}, {3}},
      {"a stop drops the part-notch", {{-12, 0, false}, {0, 0, true}, {-12, 0, false}}, {0, 0, 0}},
      {"a frame without scroll", {{0, 0, false}}, {0}},
  };
  for (const Case& c : cases) {
    WheelSteps w;
    std::vector<int> got;
    for (const Frame& f : c.frames) {
      w.AddDistance(f.distance);
      if (f.discrete) w.AddDiscrete(f.discrete);
      if (f.stop) w.Stop();
      got.push_back(w.TakeNotches());
    }
    EXPECT_EQ(got, c.notches) << c.name;
  }
}

}  // namespace
