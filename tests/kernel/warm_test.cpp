// The prefetch list may outlive what it names: owners register ranges and
// free the memory later without always clearing them.
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/internal/warm.h"

namespace layer {
namespace {

TEST(WarmUp, RangesOfUnmappedMemoryAreHarmless) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* p = mmap(nullptr, 4 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(p, MAP_FAILED);
  SetWarmRange(WarmSlot::Backend, p, 4 * page);
  SetWarmRange(WarmSlot::Connection, static_cast<char*>(p) + page + 3, 100);
  ASSERT_EQ(munmap(p, 4 * page), 0);
  WarmUp();  // would end the test process if a prefetch could fault
  SetWarmRange(WarmSlot::Backend, nullptr, 0);
  SetWarmRange(WarmSlot::Connection, nullptr, 0);
  WarmUp();
}

}  // namespace
}  // namespace layer
