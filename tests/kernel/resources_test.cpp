/*
 * Checks how resources are found, loaded and turned into text, using a compiled resource file that
 * is read into memory and registered as a module. The tests follow the order of the API: find,
 * load, lock, free. The damage tests register altered copies of the same bytes as further modules
 * and pass them to Exercise, which calls the reading functions and touches each byte they hand
 * out.
 */
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kernel/kernel_fixture.h"
#include "platform/internal/handles.h"
#include "platform/internal/resources.h"
#include "platform/layer.h"
#include "platform/win.h"

namespace {

// A missing file gives an empty vector, which the size check in SetUp reports.
std::vector<uint8_t> ReadRes() {
  std::ifstream f(KERNEL_TEST_RES, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// 10 + 15 + 12 = 37 bytes, the stored size that the padding test relies on.
const char kPhrases[] = "Go away.\r\nAre you sure?\r\nLeave me!!\r\n";

class ResourceTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    res_ = ReadRes();
    // A 32-bit resource file opens with an empty entry of 32 bytes, so a useful one must be
    // longer.
    ASSERT_GT(res_.size(), 32u);
    inst_ = layer::RegisterModule("KTEST", res_.data(), res_.size());
    // In 16-bit Windows, values up to 32 in place of an instance are error codes.
    ASSERT_GT(inst_, 32);
  }
  std::vector<uint8_t> res_;
  HINSTANCE inst_ = 0;
};

TEST_F(ResourceTest, FindsByIdNumberTextAndNameWithoutCase) {
  HRSRC byId = FindResource(inst_, MAKEINTRESOURCE(300), "TEXT");
  ASSERT_NE(byId, 0);
  // '#' and decimal digits stand for the number, so this must give the same handle as the id
  // itself. Without the '#', "300" is a name.
  EXPECT_EQ(FindResource(inst_, "#300", "text"), byId);
  EXPECT_EQ(FindResource(inst_, MAKEINTRESOURCE(300), "Text"), byId);
  HRSRC byName = FindResource(inst_, "phrases", "TEXT");
  ASSERT_NE(byName, 0);
  EXPECT_NE(byName, byId);
  EXPECT_EQ(FindResource(inst_, "PHRASES", "#0"), 0);
  EXPECT_NE(FindResource(inst_, MAKEINTRESOURCE(2001), MAKEINTRESOURCE(RT_DIALOG_ID)), 0);
  EXPECT_NE(FindResource(inst_, "#2001", "#5"), 0);

  // Absent, wrong type, bad module, malformed numbers.
  EXPECT_EQ(FindResource(inst_, MAKEINTRESOURCE(301), "TEXT"), 0);
  EXPECT_EQ(FindResource(inst_, MAKEINTRESOURCE(300), MAKEINTRESOURCE(RT_RCDATA_ID)), 0);
  EXPECT_EQ(FindResource(inst_, "300", "TEXT"), 0);  // a name, not an id
  EXPECT_EQ(FindResource(inst_, "#", "TEXT"), 0);
  EXPECT_EQ(FindResource(inst_, "#3x0", "TEXT"), 0);
  EXPECT_EQ(FindResource(0, MAKEINTRESOURCE(300), "TEXT"), 0);
  // A live handle, but of a resource and not of a module, so it must be refused.
  EXPECT_EQ(FindResource(byId, MAKEINTRESOURCE(300), "TEXT"), 0);
  EXPECT_EQ(FindResource(inst_, nullptr, "TEXT"), 0);
}

TEST_F(ResourceTest, LoadedTextIsPaddedToWholeSixteenByteUnits) {
  HRSRC r = FindResource(inst_, MAKEINTRESOURCE(300), "TEXT");
  // 37 rounded up to a multiple of 16 is 48.
  EXPECT_EQ(SizeofResource(inst_, r), 48u);  // 37 bytes stored
  HGLOBAL g = LoadResource(inst_, r);
  ASSERT_NE(g, 0);
  EXPECT_EQ(GlobalSize(g), 48u);
  auto* p = static_cast<const char*>(LockResource(g));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::string(p, 37), kPhrases);
  for (int i = 37; i < 48; ++i) EXPECT_EQ(p[i], 0) << i;
  // FALSE means that no lock is left. For FreeResource below, FALSE means that the block was
  // freed.
  EXPECT_EQ(GlobalUnlock(g), FALSE);
  EXPECT_EQ(FreeResource(g), FALSE);
  EXPECT_EQ(LockResource(g), nullptr);
  EXPECT_EQ(layer::LiveHandles(layer::Kind::Global), 0);

  size_t size = 0;
  // This way gives the stored bytes without padding, so the size is 37 and not 48.
  const uint8_t* raw = layer::FindResourceBytes(inst_, "Phrases", "TEXT", &size);
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(size, 37u);
  EXPECT_EQ(std::memcmp(raw, kPhrases, 37), 0);
  EXPECT_EQ(layer::FindResourceBytes(inst_, "nothing", "TEXT", &size), nullptr);
  // A failed search also clears the size, which still held 37.
  EXPECT_EQ(size, 0u);

  EXPECT_EQ(SizeofResource(inst_, 0), 0u);
  EXPECT_EQ(LoadResource(inst_, 0), 0);
  EXPECT_EQ(FreeResource(0), TRUE);
}

TEST_F(ResourceTest, LoadFaultFailsOneLoad) {
  HRSRC r = FindResource(inst_, MAKEINTRESOURCE(300), "TEXT");
  layer::FailNth(layer::Fault::ResourceLoad, 1);
  EXPECT_EQ(LoadResource(inst_, r), 0);
  HGLOBAL g = LoadResource(inst_, r);
  EXPECT_NE(g, 0);
  FreeResource(g);
}

TEST_F(ResourceTest, FindingAgainMakesNoNewHandles) {
  int before = layer::LiveHandles(layer::Kind::Resource);
  for (int i = 0; i < 10; ++i) FindResource(inst_, MAKEINTRESOURCE(300), "TEXT");
  // Ten searches add one handle: the first makes it and the others get it again.
  EXPECT_EQ(layer::LiveHandles(layer::Kind::Resource), before + 1);
}

TEST_F(ResourceTest, LoadStringCutsAndConverts) {
  struct Case {
    UINT id;
    int16_t size;
    const char* text;
  };
  // The size includes the NUL, so 3 leaves "on". Strings are stored in blocks of 16: ids 15 and 17
  // lie in neighbouring blocks, and 1000 and 1001 share block 1000 / 16 + 1 = 63. An id without
  // text gives an empty string and 0.
  const Case cases[] = {
      {1, 32, "one"},        {1, 4, "one"},          {1, 3, "on"},
      {1, 1, ""},            {15, 32, "fifteen"},    {17, 32, "seventeen"},
      {1000, 22, "PWProtected"}, {1000, 5, "PWPr"},
      {1001, 32, "Caf\xE9 cr\xE8me"},  // UTF-16 back to code page 1252
      {2, 32, ""},           {16, 32, ""},           {5000, 32, ""},
  };
  for (const Case& c : cases) {
    char buf[64];
    std::memset(buf, '#', sizeof buf);
    int16_t n = LoadString(inst_, c.id, buf, c.size);
    EXPECT_STREQ(buf, c.text) << c.id << "/" << c.size;
    EXPECT_EQ(n, int16_t(std::strlen(c.text))) << c.id << "/" << c.size;
    // The first byte after the stated size; the largest size, 32, is still inside the 64 bytes.
    EXPECT_EQ(buf[c.size], '#') << "wrote past the buffer";
  }
  char buf[4] = "xyz";
  EXPECT_EQ(LoadString(inst_, 1, buf, 0), 0);
  EXPECT_STREQ(buf, "xyz");
  EXPECT_EQ(LoadString(inst_, 1, nullptr, 10), 0);
  EXPECT_EQ(LoadString(0, 1, buf, 4), 0);
}

// Every call that reads a module, on whatever the module holds.
void Exercise(HINSTANCE inst) {
  char buf[300];
  for (UINT id : {1u, 15u, 17u, 1000u, 1001u}) LoadString(inst, id, buf, sizeof buf);
  size_t size;
  const uint8_t* p = layer::FindResourceBytes(
      inst, MAKEINTRESOURCE(2001), MAKEINTRESOURCE(RT_DIALOG_ID), &size);
  // Being volatile, it forces the reads to happen; otherwise the loops could be dropped and a bad
  // range would go unnoticed.
  volatile uint8_t sink = 0;
  if (p) for (size_t i = 0; i < size; ++i) sink = sink + p[i];
  for (LPCSTR name : {MAKEINTRESOURCE(300), "PHRASES"}) {
    HRSRC r = FindResource(inst, name, "TEXT");
    if (!r) continue;
    HGLOBAL g = LoadResource(inst, r);
    auto* q = static_cast<const uint8_t*>(LockResource(g));
    // Reads up to the padded size, so the loaded block must really be that long.
    if (q) for (DWORD i = 0; i < SizeofResource(inst, r); ++i) sink = sink + q[i];
    FreeResource(g);
  }
}

TEST_F(ResourceTest, DamagedFilesNeverCrash) {
  // Every truncation, each one in a tight copy so that reading past its end
  // would be caught by the sanitizers.
  for (size_t n = 0; n < res_.size(); ++n) {
    // A copy of exactly n bytes; a view into the whole file would hide a read past the cut.
    std::vector<uint8_t> cut(res_.begin(), res_.begin() + n);
    Exercise(layer::RegisterModule("CUT", cut.data(), cut.size()));
  }
  // Every byte flipped, and every byte set to 0xFF (huge sizes and counts).
  for (size_t i = 0; i < res_.size(); ++i) {
    for (uint8_t how : {uint8_t(0), uint8_t(1)}) {
      std::vector<uint8_t> bad = res_;
      bad[i] = how ? uint8_t(~bad[i]) : uint8_t(0xFF);
      Exercise(layer::RegisterModule("BAD", bad.data(), bad.size()));
    }
    // Two modules are registered for each byte, so they are dropped before the next. inst_ is not
    // used again in this test.
    layer::ShutdownKernel();
  }
  // An entry whose header size is not DWORD aligned is not read.
  std::vector<uint8_t> skew = res_;
  // Offset 32 is the entry after the empty one, and its header size is 4 bytes in. 0x35 is 53,
  // which is not a multiple of 4.
  skew[32 + 4] = 0x35;
  HINSTANCE inst = layer::RegisterModule("SKEW", skew.data(), skew.size());
  EXPECT_EQ(FindResource(inst, "PHRASES", "TEXT"), 0);
  // A length without data must not be followed.
  Exercise(layer::RegisterModule("NULL", nullptr, 100));
}

TEST_F(ResourceTest, ATruncatedEntryIsAbsentButEarlierOnesStay) {
  // Cut the last entry (string block 63) short: its strings go, the text
  // resources before it stay.
  std::vector<uint8_t> cut(res_.begin(), res_.end() - 4);
  HINSTANCE inst = layer::RegisterModule("CUT", cut.data(), cut.size());
  char buf[40];
  EXPECT_NE(FindResource(inst, "PHRASES", "TEXT"), 0);
  // 1001 is in block 63, the entry that was cut.
  EXPECT_EQ(LoadString(inst, 1001, buf, sizeof buf), 0);
}

}  // namespace
