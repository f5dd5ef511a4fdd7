// The phrase list, the generator and the random choice.
#include <string>
#include <vector>

#include "display/display.h"
#include "saver_fixture.h"

namespace {

// Covers the path from raw text to a chosen phrase: BuildPhraseList splits the text into one
// global block of NUL-ended strings, and PickPhrase takes one of them by a random number. Split
// wraps the first step and reads the block back as a vector. The random tests pin the generator's
// sequence, which lets SeedSoNextIs arrange the exact number a choice will use. The block hangs on
// state_, so whoever replaces state_ must free the block first.
class PhrasesTest : public SaverFixture {
 protected:
  void TearDown() override {
    if (state_.lpPhrases) {
      // The state keeps only the pointer, so the handle is looked up from it. This has to come
      // before the base TearDown, which shuts the layer down.
      const HGLOBAL h = GlobalHandle(state_.lpPhrases);
      GlobalUnlock(h);
      GlobalFree(h);
    }
    SaverFixture::TearDown();
  }

  // Splits a copy of text and returns the phrases in block order.
  std::vector<std::string> Split(const std::string& text) {
    // The list is built from a writable copy, which leaves the caller's text untouched.
    std::string copy = text;
    BuildPhraseList(&state_, copy.data());
    std::vector<std::string> out;
    // Each step skips a phrase and its NUL; "Go away." has 8 characters, so the next phrase starts
    // at offset 9. An empty string marks the end.
    for (LPCSTR p = state_.lpPhrases; p && *p; p += lstrlen(p) + 1)
      out.emplace_back(p);
    return out;
  }

  DisplayState state_{};
};

using Phrases = std::vector<std::string>;

TEST_F(PhrasesTest, SplitsOnAnyRunOfLineEnds) {
  struct Case {
    std::string text;
    Phrases phrases;
  } cases[] = {
      {"Go away.\r\nLeave me alone.\r\n", {"Go away.", "Leave me alone."}},
      {"One\r\n\r\n\r\nTwo\r\n", {"One", "Two"}},
      {"One\nTwo\rThree", {"One", "Two", "Three"}},
      {" padded words ", {" padded words "}},
      {"\r\n\n\rLead\r\n", {"Lead"}},
      {"\r\n\r\n", {}},
      {"", {}},
  };
  for (Case& c : cases) {
    state_ = DisplayState{};
    EXPECT_EQ(Split(c.text), c.phrases) << c.text;
    EXPECT_EQ(state_.cPhrases, c.phrases.size());
    ASSERT_NE(state_.lpPhrases, nullptr);
    const HGLOBAL h = GlobalHandle(state_.lpPhrases);
    GlobalUnlock(h);
    GlobalFree(h);
    // Without this, TearDown would free the last row's block a second time.
    state_.lpPhrases = nullptr;
  }
}

TEST_F(PhrasesTest, BlockOfTheDocumentedExample) {
  Split("Go away.\r\nLeave me alone.\r\n");
  const char expected[] = "Go away.\0Leave me alone.\0";  // and the final NUL
  // Compares by size, because a plain string comparison would stop at the first NUL. The size is
  // 26: 8 + 1 for the first phrase, 15 + 1 for the second, and the final NUL.
  EXPECT_EQ(std::string(state_.lpPhrases, sizeof expected),
            std::string(expected, sizeof expected));
}

TEST_F(PhrasesTest, TheModuleTextGivesOnePhrasePerLine) {
  const HRSRC res = FindResource(instance_, MAKEINTRESOURCE(IDR_PHRASES), "TEXT");
  ASSERT_NE(res, 0);
  const HGLOBAL h = LoadResource(instance_, res);
  const char* bytes = static_cast<const char*>(LockResource(h));
  std::string text(bytes, SizeofResource(instance_, res));
  // Cuts the text at its first NUL, in case the resource's size counts bytes beyond the text.
  text = text.c_str();
  GlobalUnlock(h);
  FreeResource(h);
  EXPECT_EQ(Split(text).size(), 101u);
}

TEST(RandomTest, KnownSequences) {
  SeedRandom(1);
  for (int16_t v : {41, 18467, 6334, 26500, 19169}) EXPECT_EQ(NextRandom(), v);
  SeedRandom(0);
  for (int16_t v : {38, 7719, 21238}) EXPECT_EQ(NextRandom(), v);
}

// Seeds the generator so that the next result is r, searching seeds and a
// few steps after each.
bool SeedSoNextIs(int16_t r) {
  // The counter is wider than the seed, since a 16-bit one would wrap to 0 and never pass 0xFFFF.
  for (uint32_t seed = 0; seed <= 0xFFFF; ++seed) {
    SeedRandom(static_cast<uint16_t>(seed));
    for (int skip = 0; skip < 16; ++skip) {
      if (NextRandom() == r) {
        // The search has already drawn r, so the sequence is started again and stopped just short
        // of it. With seed 1 and skip 2, 41 and 18467 are thrown away and 6334 comes next.
        SeedRandom(static_cast<uint16_t>(seed));
        for (int i = 0; i < skip; ++i) NextRandom();
        return true;
      }
    }
  }
  return false;
}

TEST_F(PhrasesTest, ModuloChoosesTheIndex) {
  std::string text;
  for (int i = 0; i < 101; ++i) text += "Phrase " + std::to_string(i) + "\r\n";
  Split(text);
  ASSERT_EQ(state_.cPhrases, 101);
  // The index is r modulo 101: 32767 - 324 * 101 = 43, and 205 - 2 * 101 = 3.
  struct Case {
    int16_t r;
    const char* phrase;
  } cases[] = {
      {32767, "Phrase 43"}, {101, "Phrase 0"}, {0, "Phrase 0"},
      {100, "Phrase 100"},  {205, "Phrase 3"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(SeedSoNextIs(c.r));
    EXPECT_STREQ(PickPhrase(&state_), c.phrase) << "r = " << c.r;
  }
}

TEST_F(PhrasesTest, OnePhraseIsAlwaysTheBlockStart) {
  Split("Only one\r\n");
  SeedRandom(7);
  // Any number modulo 1 is 0, so the very same pointer is expected, not just equal text.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(PickPhrase(&state_), state_.lpPhrases);
}

TEST_F(PhrasesTest, EmptyListGivesNoPhrase) {
  EXPECT_EQ(PickPhrase(&state_), nullptr);  // no block at all
  Split("\r\n");
  EXPECT_EQ(PickPhrase(&state_), nullptr);  // a block with no phrase
}

}  // namespace
