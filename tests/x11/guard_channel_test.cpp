// The guardian's setup and records arrive on a stream socket in whatever
// pieces the kernel hands over; the reader gives back whole records only,
// in order.
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/backend/guard_channel.h"

namespace {

using layer::guard::Kind;
using layer::guard::Record;
using layer::guard::RecordReader;
using GuardSetup = layer::guard::Setup;

Record Key(uint32_t keycode) {
  Record r;
  r.kind = Kind::KeyDown;
  r.keycode = keycode;
  r.x = static_cast<int16_t>(keycode);
  return r;
}

TEST(GuardChannel, WholeRecordsHoweverTheBytesArrive) {
  // Sizes of the pieces the bytes of five records are written in.
  const std::vector<std::vector<size_t>> cuts = {
      {100},                       // all at once
      {1, 19, 20, 20, 40},         // a byte, then the rest of each
      {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 2},  // never on a boundary
      {20, 21, 59},                // a record and a byte, then the rest
  };
  for (const auto& cut : cuts) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    std::vector<Record> sent;
    for (uint32_t i = 1; i <= 5; ++i) sent.push_back(Key(i));
    const char* bytes = reinterpret_cast<const char*>(sent.data());
    RecordReader reader;
    std::vector<Record> got;
    size_t at = 0;
    for (size_t n : cut) {
      ASSERT_EQ(write(sv[1], bytes + at, n), static_cast<ssize_t>(n));
      at += n;
      EXPECT_TRUE(reader.Read(sv[0], &got));
      EXPECT_EQ(got.size(), at / sizeof(Record)) << "after " << at << " bytes";
    }
    ASSERT_EQ(got.size(), 5u);
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].kind, Kind::KeyDown);
      EXPECT_EQ(got[i].keycode, i + 1);
      EXPECT_EQ(got[i].x, static_cast<int16_t>(i + 1));
    }
    // The guardian gone: the reader says so, and a torn record is dropped.
    ASSERT_EQ(write(sv[1], bytes, 3), 3);
    close(sv[1]);
    EXPECT_FALSE(reader.Read(sv[0], &got));
    EXPECT_EQ(got.size(), 5u);
    close(sv[0]);
  }
}

TEST(GuardChannel, NothingWaitingIsNoEnd) {
  int sv[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  RecordReader reader;
  std::vector<Record> got;
  EXPECT_TRUE(reader.Read(sv[0], &got));  // returns at once, nothing read
  EXPECT_TRUE(got.empty());
  close(sv[0]);
  close(sv[1]);
}

// The setup comes first, with the first records right behind it in the
// same write: the setup takes its own bytes and leaves theirs to the reader.
TEST(GuardChannel, TheSetupAndThenTheRecords) {
  struct Case {
    const char* name;
    uint32_t magic;
    size_t sent;  // bytes of the setup written before the guardian goes
    bool ok;
  };
  const Case cases[] = {
      {"whole, records behind", layer::guard::kSetupMagic, sizeof(GuardSetup), true},
      {"another magic", 0x12345678, sizeof(GuardSetup), false},
      {"torn, then the guardian gone", layer::guard::kSetupMagic, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    GuardSetup s;
    s.magic = c.magic;
    s.window = 0x400001;
    s.width = 1920;
    std::vector<char> bytes(reinterpret_cast<const char*>(&s),
                            reinterpret_cast<const char*>(&s) + c.sent);
    const Record keys[2] = {Key(7), Key(8)};
    if (c.ok) bytes.insert(bytes.end(), reinterpret_cast<const char*>(keys),
                           reinterpret_cast<const char*>(keys) + sizeof keys);
    ASSERT_EQ(write(sv[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    if (!c.ok) close(sv[1]);
    GuardSetup got;
    EXPECT_EQ(layer::guard::ReadSetup(sv[0], &got), c.ok);
    if (c.ok) {
      EXPECT_EQ(got.window, 0x400001u);
      EXPECT_EQ(got.width, 1920);
      RecordReader reader;
      std::vector<Record> records;
      EXPECT_TRUE(reader.Read(sv[0], &records));
      ASSERT_EQ(records.size(), 2u);
      EXPECT_EQ(records[0].keycode, 7u);
      EXPECT_EQ(records[1].keycode, 8u);
      close(sv[1]);
    }
    close(sv[0]);
  }
}

// A try of the account's password crosses in records and comes out whole,
// or is marked cut: too long, or with a NUL that would shorten what PAM is
// asked about.
TEST(GuardChannel, ATryComesOutWholeOrCut) {
  const struct {
    std::string text;
    bool whole;
  } cases[] = {
      {"", true},
      {"Gr\xC3\xBC\xC3\x9F" "e\xE2\x82\xAC", true},
      {std::string(16, 'a'), true},
      {std::string(17, 'b'), true},
      {std::string(layer::guard::kMaxTryText, 'c'), true},
      {std::string(layer::guard::kMaxTryText + 1, 'd'), false},
      {std::string("ab\0cd", 5), false},
  };
  for (const auto& c : cases) {
    std::vector<Record> records;
    layer::guard::RecordsForTry(c.text.data(), c.text.size(), 7, &records);
    layer::guard::TryText t;
    size_t ends = 0;
    for (const Record& r : records) {
      if (t.Take(r)) {
        ++ends;
        EXPECT_EQ(r.state, 7);
      }
    }
    EXPECT_EQ(ends, 1u);
    EXPECT_EQ(t.Whole(), c.whole) << c.text.size();
    if (c.whole) {
      EXPECT_EQ(std::string(t.data(), t.size()), c.text);
    }
    t.Wipe();
    EXPECT_EQ(t.size(), 0u);
    EXPECT_TRUE(t.Whole());
  }
}

}  // namespace
