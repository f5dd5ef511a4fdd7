// Memory that every wake of the message loop reads, fetched together when a
// sleep ends. After a sleep of some milliseconds those lines have left the
// caches and their pages the address-translation caches, and read in program
// order each miss waits for the one before, since most of the loads follow a
// pointer that the previous one brought in. Prefetching every line at the
// start of the wake lets the misses overlap instead.
#pragma once

#include <cstddef>
#include <cstdint>

namespace layer {

// One range per owner; setting a slot again replaces its range.
enum class WarmSlot : uint8_t {
  UserState,   // the window manager's queues and flags
  Timers,      // the timer table
  Backend,     // the backend object
  BackendVtable,
  Connection,  // the display connection's buffers and counts
  kCount,
};

// Registers what the owner reads on every wake; null or 0 bytes clears the
// slot. Only the first kWarmLinesPerSlot lines of a range are fetched. A
// range left behind by memory that was freed costs a wasted prefetch and
// never a fault: a prefetch of an unmapped address does nothing.
constexpr size_t kWarmLinesPerSlot = 16;
void SetWarmRange(WarmSlot slot, const void* p, size_t bytes);

// Prefetches every registered line. Called by a backend when its sleep ends.
void WarmUp();

}  // namespace layer
