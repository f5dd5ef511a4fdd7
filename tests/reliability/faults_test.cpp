// Each call of a kind that can fail is made to fail in turn, the 1st, the
// 2nd, ... until a run makes no such call any more. The saver must show
// what that failure leaves behind, still close on input, and leak nothing.
#include <set>

#include "display/display.h"
#include "fixture.h"

// fontconfig keeps a few bytes of its set-up until the process ends.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\n";
}

namespace {

using layer::Fault;

// What a run showed once its display was built.
enum class Outcome { NoDisplay, NoPhrases, NoBackdrop, Full };

const char* Name(Outcome o) {
  switch (o) {
    case Outcome::NoDisplay: return "no display";
    case Outcome::NoPhrases: return "no phrases";
    case Outcome::NoBackdrop: return "no backdrop";
    case Outcome::Full: return "full";
  }
  return "?";
}

struct FaultCase {
  Fault fault;
  const char* name;
  // Outcomes some call of the kind must give, and the only ones allowed.
  std::set<Outcome> required;
  std::set<Outcome> allowed;
  // "Clear": only with it off is there a desktop copy to fail.
  bool clear = true;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class FaultsTest : public ReliabilityFixture,
                   public ::testing::WithParamInterface<FaultCase> {
 protected:
  void TearDown() override {
    for (int k = 0; k < static_cast<int>(Fault::kCount); ++k)
      layer::FailNth(static_cast<Fault>(k), 0);
    ReliabilityFixture::TearDown();
  }
  // True when the armed fault is still waiting, that is the run made fewer
  // than n such calls. Disarms it either way.
  static bool StillArmed(Fault f, int n) {
    bool armed = false;
    for (int i = 0; i < n && !armed; ++i) armed = layer::ShouldFail(f);
    layer::FailNth(f, 0);
    return armed;
  }
};

TEST_P(FaultsTest, EveryCallFailsInTurn) {
  const FaultCase& c = GetParam();
  std::set<Outcome> seen;
  if (!c.clear) WriteProfile("[Screen Saver.Fretmoor]\r\nClear=0\r\n");
  constexpr int kMaxCalls = 300;
  int n = 1;
  for (; n <= kMaxCalls; ++n) {
    SCOPED_TRACE(testing::Message() << c.name << " call " << n);
    Restart();
    const Counts before = Live();
    Outcome outcome = Outcome::Full;
    int lit = -1;
    backend_->QueueWait(2500);
    backend_->QueueAction([&] {
      const DisplayState* s = GetDisplayState();
      outcome = !s                           ? Outcome::NoDisplay
                : s->cPhrases == 0            ? Outcome::NoPhrases
                : !c.clear && !s->hBackdrop   ? Outcome::NoBackdrop
                                              : Outcome::Full;
      lit = LitPixels();
    });
    backend_->QueueKey('A', 'a');
    backend_->QueueWait(50);
    layer::FailNth(c.fault, n);
    const int16_t code = Run();
    if (StillArmed(c.fault, n)) break;

    EXPECT_EQ(code, 0);
    EXPECT_FALSE(IsWindow(hSaverWindow));
    ExpectNoLeaks(before);
    EXPECT_TRUE(c.allowed.count(outcome)) << Name(outcome);
    seen.insert(outcome);
    // With "Clear" on, only a built display with phrases lights a pixel
    // (with it off the desktop shows whatever failed).
    if (c.clear) {
      if (outcome == Outcome::NoDisplay || outcome == Outcome::NoPhrases)
        EXPECT_EQ(lit, 0) << Name(outcome);
      else
        EXPECT_GT(lit, 0) << Name(outcome);
    }
  }
  RecordProperty("calls", n - 1);
  EXPECT_LE(n, kMaxCalls) << "the run never stopped making such calls";
  EXPECT_GT(n, 1) << "a run made no such call";
  for (Outcome o : c.required) EXPECT_TRUE(seen.count(o)) << Name(o);
}

const std::set<Outcome> kAny = {Outcome::NoDisplay, Outcome::NoPhrases,
                                Outcome::NoBackdrop, Outcome::Full};

INSTANTIATE_TEST_SUITE_P(
    Kinds, FaultsTest,
    ::testing::Values(
        FaultCase{Fault::GlobalAlloc, "GlobalAlloc", {Outcome::NoDisplay, Outcome::NoPhrases},
                  {Outcome::NoDisplay, Outcome::NoPhrases, Outcome::Full}},
        FaultCase{Fault::GlobalAlloc, "GlobalAllocClearOff",
                  {Outcome::NoDisplay, Outcome::NoPhrases, Outcome::NoBackdrop}, kAny, false},
        FaultCase{Fault::CreateFont, "CreateFontIndirect", {Outcome::NoDisplay},
                  {Outcome::NoDisplay, Outcome::Full}},
        FaultCase{Fault::CreateCompatibleDC, "CreateCompatibleDCClearOff",
                  {Outcome::NoBackdrop}, {Outcome::NoBackdrop, Outcome::Full}, false},
        FaultCase{Fault::ResourceLoad, "LoadResource", {Outcome::NoDisplay},
                  {Outcome::NoDisplay, Outcome::Full}}),
    [](const auto& info) { return std::string(info.param.name); });

// Configure mode is the only writer. A failed write among the keys that OK
// writes is silent: no box appears, the other keys still reach the file, and
// the failed one keeps what the file held.
class ProfileWriteFaultTest : public ReliabilityFixture {
 protected:
  void TearDown() override {
    layer::FailNth(Fault::ProfileWrite, 0);
    ReliabilityFixture::TearDown();
  }
};

TEST_F(ProfileWriteFaultTest, EachFailedWriteOfOkIsSilentAndKeepsTheOldValue) {
  static const char* kKeys[] = {
      "PWProtected", "Clear",      "Red",          "Green",         "Blue",
      "Height",      "Width",      "Escapement",   "Orientation",   "Weight",
      "Italic",      "Underline",  "StrikeOut",    "CharSet",       "OutPrecision",
      "ClipPrecision", "Quality",  "PitchAndFamily", "FaceName"};
  const std::string old = "[Screen Saver.Fretmoor]\r\nRed=7\r\nFaceName=Old\r\n";
  for (int n = 1; n <= 19; ++n) {
    SCOPED_TRACE(testing::Message() << "write " << n << " " << kKeys[n - 1]);
    Restart();
    WriteProfile(old);
    const Counts before = Live();
    int topLevel = 0;
    backend_->QueueWait(50);
    backend_->QueueKey(VK_RETURN, '\r');
    backend_->QueueWait(50);
    backend_->QueueAction([&] { topLevel = GetActiveWindow() ? 1 : 0; });
    layer::FailNth(Fault::ProfileWrite, n);
    EXPECT_NE(Run("/c"), -100) << "the dialog did not end";
    EXPECT_EQ(topLevel, 0) << "a box is still up after OK";
    ExpectNoLeaks(before);
    char buf[64];
    for (int k = 0; k < 19; ++k) {
      GetPrivateProfileString("Screen Saver.Fretmoor", kKeys[k], "<none>", buf,
                              sizeof buf, "control.ini");
      std::string v = buf;
      if (k == n - 1) {
        std::string want = k == 2 ? "7" : k == 18 ? "Old" : "<none>";
        EXPECT_EQ(v, want) << kKeys[k];
      } else {
        EXPECT_NE(v, "<none>") << kKeys[k];
      }
    }
  }
}

}  // namespace
