// Turns a pointer frame's vertical scroll into wheel notches. A mouse wheel
// reports discrete steps beside its distance; a touchpad reports distance
// only, which counts a notch for every kScrollPerNotch units, the distance
// compositors give one wheel step.
#pragma once

#include <cstdint>

namespace layer::wl {

class WheelSteps {
 public:
  static constexpr double kScrollPerNotch = 15.0;

  void AddDistance(double value) { distance_ += value; }
  void AddDiscrete(int32_t steps) {
    discrete_ += steps;
    sawDiscrete_ = true;
  }
  // Called at the frame's end: the notches scrolled, positive away from the
  // user (Wayland's positive axis value is towards the user). What a
  // touchpad scrolled short of a notch carries over to the next frame.
  int32_t TakeNotches() {
    int32_t notches;
    if (sawDiscrete_) {
      notches = -discrete_;
      carry_ = 0;
    } else {
      carry_ += distance_;
      notches = static_cast<int32_t>(-carry_ / kScrollPerNotch);
      carry_ += notches * kScrollPerNotch;
    }
    distance_ = 0;
    discrete_ = 0;
    sawDiscrete_ = false;
    return notches;
  }
  // The scroll stopped (a finger lifted): no part-notch carries over.
  void Stop() { carry_ = 0; }

 private:
  double distance_ = 0;
  double carry_ = 0;
  int32_t discrete_ = 0;
  bool sawDiscrete_ = false;
};

}  // namespace layer::wl
