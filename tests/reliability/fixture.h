// Whole saver runs on a fresh headless layer, with counts of every kind of
// live handle so that a run can be checked for leaks.
#pragma once

#include <array>
#include <string>

#include "platform/internal/handles.h"
#include "platform/internal/resources.h"
#include "platform/internal/surface.h"
#include "saver/saver_fixture.h"
#include "shell/saver.h"

class ReliabilityFixture : public SaverFixture {
 protected:
  static constexpr int kKinds = static_cast<int>(layer::Kind::Cursor) + 1;
  using Counts = std::array<int, kKinds>;

  static Counts Live() {
    Counts c{};
    for (int k = 0; k < kKinds; ++k)
      c[k] = layer::LiveHandles(static_cast<layer::Kind>(k));
    return c;
  }

  // A new layer on a new screen, keeping the profile directory.
  void Restart() {
    layer::Shutdown();
    ResetSaverGlobals();
    backend_ = std::make_unique<layer::HeadlessBackend>(kScreenW, kScreenH);
    layer::Initialize(backend_.get());
    layer::SetProfileDirectory(dir_);
    instance_ = layer::RegisterModule("FRETMOOR", kFretmoorRes, kFretmoorResSize);
  }

  // Runs the whole program in a mode; -100 when the input ran out first.
  int16_t Run(const char* cmdLine = "/s") {
    try {
      return SaverMain(instance_, 0, cmdLine, SW_SHOWNORMAL);
    } catch (const layer::EndOfInput&) {
      return -100;
    }
  }

  // Some phrases' worth of ticks, then a key that wakes the saver.
  void QueueRunThenKey(uint32_t ms = 2500) {
    backend_->QueueWait(ms);
    backend_->QueueKey('A', 'a');
    backend_->QueueWait(50);
  }

  // What a clean run leaves live for good: the class icon of the saver
  // window (its class stays registered) and the module's cached resource
  // handles. Nothing else may outlive a run.
  static bool Owned(int kind) {
    return kind == static_cast<int>(layer::Kind::Icon) ||
           kind == static_cast<int>(layer::Kind::Resource);
  }
  static constexpr int kMaxOwnedGrowth = 2;

  // Checks that a run that started at before leaked nothing.
  static void ExpectNoLeaks(const Counts& before) {
    const Counts after = Live();
    for (int k = 0; k < kKinds; ++k) {
      const int grew = after[k] - before[k];
      if (Owned(k)) {
        EXPECT_GE(grew, 0) << "kind " << k;
        EXPECT_LE(grew, kMaxOwnedGrowth) << "kind " << k;
      } else {
        EXPECT_EQ(grew, 0) << "kind " << k << " leaked";
      }
    }
    EXPECT_EQ(layer::LiveProcInstances(), 0);
  }

  // Pixels of the screen as a person sees it that are not black.
  int LitPixels() {
    layer::Surface s;
    backend_->ComposeScreen(&s);
    int lit = 0;
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) lit += (s.Row(y)[x] & 0xFFFFFF) != 0;
    return lit;
  }
};
