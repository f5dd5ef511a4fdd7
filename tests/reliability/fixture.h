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

  // A run of the unprotected saver that leaves the layer's caches (resource
  // handles, classes) filled, so that a later run can be compared with it.
  void WarmUp() {
    QueueRunThenKey(50);
    ASSERT_EQ(Run(), 0);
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
