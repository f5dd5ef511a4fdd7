/*
 * Checks the handle table: which values it gives out, which it rejects, when a freed value returns
 * and what happens when it is full. Each stored object is a Probe that counts itself in and out of
 * an int in the fixture, which shows when the table destroys it. The usable values are 33 to
 * 0xFFFF, 65503 in all, and the last two tests depend on that number.
 */
#include <set>

#include "kernel/kernel_fixture.h"
#include "platform/internal/handles.h"

namespace {

using layer::Kind;

struct Probe : layer::Object {
  explicit Probe(int* alive) : alive(alive) { ++*alive; }
  ~Probe() override { --*alive; }
  int* alive;
};

// The probes outlive each test body: the fixture's reset destroys them.
class HandleTest : public KernelTest {
 protected:
  int alive = 0;
};

TEST_F(HandleTest, ValuesAreNeverZeroOrAFailureCode) {
  for (int i = 0; i < 100; ++i) {
    HANDLE h = layer::NewHandle(Kind::Global, std::make_unique<Probe>(&alive));
    // Values up to 32 stay free because calls such as LoadLibrary return them as error codes.
    EXPECT_GT(h, 32);
  }
  EXPECT_EQ(layer::LiveHandles(Kind::Global), 100);
}

TEST_F(HandleTest, NullStaleAndWrongKindAreRejected) {
  HANDLE h = layer::NewHandle(Kind::Bitmap, std::make_unique<Probe>(&alive));
  Kind k;
  ASSERT_TRUE(layer::HandleKind(h, &k));
  EXPECT_EQ(k, Kind::Bitmap);
  EXPECT_NE(layer::LookupHandle(h, Kind::Bitmap), nullptr);
  EXPECT_EQ(layer::LookupHandle(h, Kind::Brush), nullptr);
  EXPECT_FALSE(layer::FreeHandle(h, Kind::Brush));
  // Neither the lookup nor the free with the wrong kind may touch the object.
  EXPECT_EQ(alive, 1);

  for (HANDLE bad : {HANDLE(0), HANDLE(1), HANDLE(32), HANDLE(0xFFFF)}) {
    EXPECT_EQ(layer::LookupHandle(bad, Kind::Bitmap), nullptr) << bad;
    EXPECT_FALSE(layer::HandleKind(bad, &k)) << bad;
    EXPECT_FALSE(layer::FreeHandle(bad, Kind::Bitmap)) << bad;
  }

  EXPECT_TRUE(layer::FreeHandle(h, Kind::Bitmap));
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(layer::LookupHandle(h, Kind::Bitmap), nullptr);
  EXPECT_FALSE(layer::HandleKind(h, &k));
  EXPECT_FALSE(layer::FreeHandle(h, Kind::Bitmap));
  EXPECT_EQ(layer::LiveHandles(Kind::Bitmap), 0);
}

TEST_F(HandleTest, FreedValuesComeBackOnlyAfterTheWholeSpace) {
  // One long-lived handle, then churn: no value may repeat before every
  // other one has been handed out.
  HANDLE keep = layer::NewHandle(Kind::Window, std::make_unique<Probe>(&alive));
  std::set<HANDLE> seen;
  // 65536 - 33 - 1 = 65502 values for the loop to go through.
  const int usable = 0x10000 - 33 - 1;  // minus the one still live
  for (int i = 0; i < usable; ++i) {
    HANDLE h = layer::NewHandle(Kind::DC, std::make_unique<Probe>(&alive));
    ASSERT_NE(h, 0);
    ASSERT_NE(h, keep);
    ASSERT_TRUE(seen.insert(h).second) << "value " << h << " reused early";
    // Freed at once, so the table stays almost empty and only the order of reuse is tested.
    layer::FreeHandle(h, Kind::DC);
  }
  // The space has wrapped: the next value is an old one, never the live one.
  HANDLE again = layer::NewHandle(Kind::DC, std::make_unique<Probe>(&alive));
  EXPECT_TRUE(seen.count(again));
  EXPECT_NE(again, keep);
  EXPECT_EQ(alive, 2);
}

TEST_F(HandleTest, FullTableGivesZeroAndDestroysTheObject) {
  int made = 0;
  while (layer::NewHandle(Kind::Menu, std::make_unique<Probe>(&alive)) != 0) ++made;
  EXPECT_EQ(made, 0x10000 - 33);
  // The object passed to the failing call must be gone too, or alive would be made + 1.
  EXPECT_EQ(alive, made);
  EXPECT_EQ(layer::LiveHandles(Kind::Menu), made);
  // TearDown calls this again, so a second shutdown has to be harmless.
  layer::ShutdownKernel();
  EXPECT_EQ(alive, 0);
  EXPECT_EQ(layer::LiveHandles(Kind::Menu), 0);
}

}  // namespace
