/*
 * Checks the global memory calls along with fault injection, overlapping copies, proc-instance
 * counts and the tick count. A block is allocated, locked for its address, unlocked and freed, and
 * its lock count decides whether the free takes effect. The fixture resets the kernel around each
 * test, so the live counts checked here start from zero.
 */
#include <cstring>

#include "kernel/kernel_fixture.h"
#include "platform/backend/backend.h"
#include "platform/internal/handles.h"
#include "platform/internal/resources.h"
#include "platform/layer.h"
#include "platform/win.h"

namespace {

using MemoryTest = KernelTest;

TEST_F(MemoryTest, ZeroInitFillsTheWholeBlock) {
  HGLOBAL h = GlobalAlloc(GHND, 4000);
  ASSERT_GT(h, 32);
  EXPECT_EQ(GlobalSize(h), 4000u);
  auto* p = static_cast<uint8_t*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 4000; ++i) ASSERT_EQ(p[i], 0) << i;
  GlobalUnlock(h);
  // GlobalFree returns 0 on success and the handle itself on failure.
  EXPECT_EQ(GlobalFree(h), 0);
  EXPECT_EQ(layer::LiveHandles(layer::Kind::Global), 0);
}

TEST_F(MemoryTest, LockCountsDecideUnlockAndFree) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
  // Two locks give one address and a count of 2, so the block can be freed only after two unlocks.
  void* a = GlobalLock(h);
  void* b = GlobalLock(h);
  EXPECT_EQ(a, b);
  EXPECT_EQ(GlobalFree(h), h);  // locked: refused, the handle comes back
  EXPECT_EQ(GlobalUnlock(h), TRUE);   // still locked once
  EXPECT_EQ(GlobalFree(h), h);
  EXPECT_EQ(GlobalUnlock(h), FALSE);  // now unlocked
  EXPECT_EQ(GlobalUnlock(h), FALSE);  // never below zero
  EXPECT_EQ(GlobalFree(h), 0);
  // Stale afterwards.
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GlobalSize(h), 0u);
  EXPECT_EQ(GlobalFree(h), h);
}

TEST_F(MemoryTest, BadHandlesFailQuietly) {
  EXPECT_EQ(GlobalLock(0), nullptr);
  EXPECT_EQ(GlobalUnlock(0), FALSE);
  EXPECT_EQ(GlobalSize(0), 0u);
  EXPECT_EQ(GlobalFree(0), 0);
  // A live handle of another kind is no memory block.
  HINSTANCE inst = layer::RegisterModule("X", nullptr, 0);
  EXPECT_EQ(GlobalLock(inst), nullptr);
  EXPECT_EQ(GlobalFree(inst), inst);
  // 0x01000000 bytes is 16 MB.
  EXPECT_EQ(GlobalAlloc(GHND, 0x01000000), 0);  // past the classic block limit
}

TEST_F(MemoryTest, GlobalHandleFindsTheBlockOfAnyInnerPointer) {
  HGLOBAL a = GlobalAlloc(GHND, 100);
  HGLOBAL b = GlobalAlloc(GHND, 1);
  auto* pa = static_cast<char*>(GlobalLock(a));
  auto* pb = static_cast<char*>(GlobalLock(b));
  EXPECT_EQ(GlobalHandle(pa), a);
  EXPECT_EQ(GlobalHandle(pa + 50), a);
  EXPECT_EQ(GlobalHandle(pa + 99), a);
  // The block covers offsets 0 to 99. Offset 100 may belong to another block, so the test only
  // rules out a.
  EXPECT_NE(GlobalHandle(pa + 100), a);
  EXPECT_EQ(GlobalHandle(pb), b);
  EXPECT_EQ(GlobalHandle(nullptr), 0);
  int local = 0;
  EXPECT_EQ(GlobalHandle(&local), 0);
  GlobalUnlock(a);
  GlobalFree(a);
  // The old address is only looked up here, not read through.
  EXPECT_EQ(GlobalHandle(pa + 50), 0);
}

TEST_F(MemoryTest, InjectedFaultHitsTheNthAllocationOnly) {
  // The fault fires once: the second allocation fails and the third works again.
  layer::FailNth(layer::Fault::GlobalAlloc, 2);
  EXPECT_NE(GlobalAlloc(GHND, 8), 0);
  EXPECT_EQ(GlobalAlloc(GHND, 8), 0);
  EXPECT_NE(GlobalAlloc(GHND, 8), 0);
  layer::FailNth(layer::Fault::GlobalAlloc, 1);
  // A count of 0 disarms the fault set just before.
  layer::FailNth(layer::Fault::GlobalAlloc, 0);
  EXPECT_NE(GlobalAlloc(GHND, 8), 0);
}

TEST_F(MemoryTest, HmemcpyCopiesOverlappingRanges) {
  char buf[] = "abcdefgh";
  // The target overlaps the source by three bytes. A plain forward byte copy would reread bytes it
  // had already overwritten and give "abababah".
  hmemcpy(buf + 2, buf, 5);
  EXPECT_STREQ(buf, "ababcdeh");
  // A null source or a zero count must leave the buffer alone.
  hmemcpy(buf, nullptr, 4);
  hmemcpy(buf, buf + 1, 0);
  EXPECT_STREQ(buf, "ababcdeh");
}

TEST_F(MemoryTest, ProcInstancesAreCounted) {
  FARPROC f = ProcCast<FARPROC>(&GlobalSize);
  EXPECT_EQ(MakeProcInstance(nullptr, 0), nullptr);
  EXPECT_EQ(layer::LiveProcInstances(), 0);
  FARPROC a = MakeProcInstance(f, 0);
  FARPROC b = MakeProcInstance(f, 0);
  // The instance is the function's own address, so a and b are equal and only the count tells them
  // apart.
  EXPECT_EQ(a, f);
  EXPECT_EQ(layer::LiveProcInstances(), 2);
  FreeProcInstance(a);
  FreeProcInstance(ProcCast<FARPROC>(&GlobalLock));  // never made: ignored
  FreeProcInstance(nullptr);
  EXPECT_EQ(layer::LiveProcInstances(), 1);
  FreeProcInstance(b);
  // The count for f is already zero, so the extra free must not push it lower.
  FreeProcInstance(b);
  EXPECT_EQ(layer::LiveProcInstances(), 0);
}

class ClockOnly : public layer::Backend {
 public:
  uint32_t now = 0;
  int16_t ScreenWidth() override { return 640; }
  int16_t ScreenHeight() override { return 480; }
  uint32_t NowMs() override { return now; }
  bool WaitEvent(uint32_t, layer::InputEvent*) override { return false; }
  bool PollEvent(layer::InputEvent*) override { return false; }
  void ReadScreen(int16_t, int16_t, layer::Surface*) override {}
  void WarpPointer(int16_t, int16_t) override {}
};

TEST_F(MemoryTest, TickCountFollowsTheBackendClock) {
  layer::SetBackend(nullptr);
  EXPECT_EQ(GetTickCount(), 0u);
  ClockOnly clock;
  clock.now = 123456;
  layer::SetBackend(&clock);
  EXPECT_EQ(layer::CurrentBackend(), &clock);
  EXPECT_EQ(GetTickCount(), 123456u);
  // clock is a local variable, so the backend must be unset before it goes out of scope.
  layer::SetBackend(nullptr);
}

}  // namespace
