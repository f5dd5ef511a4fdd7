// The help engine's file format and the help file that ships with the saver.
#include <gtest/gtest.h>

#include "platform/help/helpfile.h"
#include "platform/layer.h"

namespace {

using layer::help::HelpFile;
using layer::help::ParseHelpFile;

// The sample mixes the cases that shape a topic. Neighbouring lines are trimmed and joined with
// one space, a run of blank lines makes a single paragraph break, and both CR LF and bare LF end a
// line. A "title:" line counts only ahead of the topic's text; after text it is one more line of
// the paragraph.
TEST(HelpFile, ParsesTopicsTitlesAndParagraphs) {
  HelpFile f = ParseHelpFile(
      "; comment\r\n"
      "#book Sample Book\r\n"
      "#context 5\r\n"
      "title: First\r\n"
      "one\r\n"
      "  two  \r\n"
      "\r\n"
      "\r\n"
      "three\r\n"
      "#context 7\n"
      "no title here\n"
      "title: kept as text\n");
  EXPECT_EQ(f.book, "Sample Book");
  ASSERT_EQ(f.topics.size(), 2u);
  EXPECT_EQ(f.topics[0].context, 5u);
  EXPECT_EQ(f.topics[0].title, "First");
  EXPECT_EQ(f.topics[0].paragraphs,
            (std::vector<std::string>{"one two", "three"}));
  EXPECT_EQ(f.topics[1].title, "");
  EXPECT_EQ(f.topics[1].paragraphs,
            (std::vector<std::string>{"no title here title: kept as text"}));
  // Find points into f.topics rather than at a copy, so the addresses are compared, and f must
  // outlive the result.
  EXPECT_EQ(f.Find(7), &f.topics[1]);
  EXPECT_EQ(f.Find(6), nullptr);
}

// A context that is not a number opens no topic, and the lines under it are dropped until the next
// valid "#context". The title "lost" must not end up in topic 9.
TEST(HelpFile, SkipsTextOutsideTopicsAndBadContexts) {
  HelpFile f = ParseHelpFile("stray\n#context x9\ntitle: lost\nlost\n#context 9\nkept\n");
  ASSERT_EQ(f.topics.size(), 1u);
  EXPECT_EQ(f.topics[0].context, 9u);
  EXPECT_EQ(f.topics[0].paragraphs, (std::vector<std::string>{"kept"}));
}

TEST(HelpFile, AcceptsOnlyBareNames) {
  const struct {
    const char* name;
    bool bare;
  } cases[] = {
      {"control.hlp", true}, {"CONTROL.HLP", true}, {"", false},
      {nullptr, false},      {"../control.hlp", false}, {"data/control.hlp", false},
      {"/etc/passwd", false}, {"c:control.hlp", false}, {"sub\\x.hlp", false},
      {"..", false},
  };
  // A null name is replaced in the failure message, since streaming a null character pointer is
  // undefined.
  for (const auto& c : cases)
    EXPECT_EQ(layer::help::IsBareFileName(c.name), c.bare) << (c.name ? c.name : "null");
}

TEST(HelpFile, ShippedFileHasThePasswordTopic) {
  // The help file is read from the source tree, so the test does not depend on the directory it is
  // started in.
  layer::SetDataDirectory(std::string(FRETMOOR_SOURCE_DIR) + "/resources");
  auto f = layer::help::LoadHelpFile("control.hlp");
  ASSERT_TRUE(f.has_value());
  const layer::help::Topic* t = f->Find(9000);
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(t->title.empty());
  std::string all;
  // The newline between paragraphs means that each phrase below must stand whole within one
  // paragraph.
  for (const std::string& p : t->paragraphs) all += p + "\n";
  for (const char* words : {"Set Password", "Old Password", "Retype New Password",
                            "New Password", "CONTROL.INI", "not encryption"})
    EXPECT_NE(all.find(words), std::string::npos) << words;
  EXPECT_FALSE(layer::help::LoadHelpFile("missing.hlp").has_value());
  // This path leads to the file loaded above, so the refusal must come from the form of the name
  // and not from a missing file.
  EXPECT_FALSE(layer::help::LoadHelpFile("../resources/control.hlp").has_value());
}

}  // namespace
