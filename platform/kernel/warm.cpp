#include "platform/internal/warm.h"

#include <algorithm>

namespace layer {
namespace {

constexpr size_t kLine = 64;

struct Range {
  const char* first = nullptr;  // the line the range starts in
  uint32_t lines = 0;
};

// Read at every wake before anything else, so kept apart on lines of its own.
alignas(kLine) Range g_ranges[static_cast<size_t>(WarmSlot::kCount)];

}  // namespace

void SetWarmRange(WarmSlot slot, const void* p, size_t bytes) {
  Range& r = g_ranges[static_cast<size_t>(slot)];
  if (!p || bytes == 0) {
    r = Range{};
    return;
  }
  const uintptr_t start = reinterpret_cast<uintptr_t>(p) & ~uintptr_t{kLine - 1};
  const uintptr_t end = reinterpret_cast<uintptr_t>(p) + bytes;
  r.first = reinterpret_cast<const char*>(start);
  r.lines = static_cast<uint32_t>(std::min((end - start + kLine - 1) / kLine, kWarmLinesPerSlot));
}

[[gnu::hot]] void WarmUp() {
  for (const Range& r : g_ranges) {
    for (uint32_t i = 0; i < r.lines; ++i) __builtin_prefetch(r.first + i * kLine, 0, 3);
  }
}

}  // namespace layer
