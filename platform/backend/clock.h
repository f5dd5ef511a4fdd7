// The backends' clock: milliseconds of the monotonic clock, wrapping as the
// layer's tick count does.
#pragma once

#include <time.h>

#include <cstdint>

namespace layer {

inline uint32_t MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u +
                               static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

}  // namespace layer
