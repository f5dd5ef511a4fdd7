/*
 * Turns a named text file from the data directory into a book of topics that can be looked up by
 * context number. Loading checks the name, reads the file whole and passes its text to the parser,
 * which goes line by line and remembers the open topic and whether a paragraph is being continued.
 * A file that cannot be loaded gives an empty optional.
 */
#include "platform/help/helpfile.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/layer.h"

namespace layer::help {
namespace {

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

bool StartsWith(const std::string& s, const char* prefix) {
  return s.rfind(prefix, 0) == 0;
}

}  // namespace

const Topic* HelpFile::Find(uint32_t context) const {
  // Where a context number occurs twice, the earlier topic wins.
  for (const Topic& t : topics)
    if (t.context == context) return &t;
  return nullptr;
}

HelpFile ParseHelpFile(const std::string& text) {
  HelpFile file;
  Topic* topic = nullptr;
  bool inParagraph = false;
  std::istringstream in(text);
  std::string raw;
  while (std::getline(in, raw)) {
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    // Tested before trimming, so an indented semicolon is ordinary text. A comment line does not
    // end the paragraph around it.
    if (StartsWith(raw, ";")) continue;
    std::string line = Trim(raw);
    if (StartsWith(line, "#book ")) {
      file.book = Trim(line.substr(6));
      inParagraph = false;
      continue;
    }
    if (StartsWith(line, "#context ")) {
      std::string num = Trim(line.substr(9));
      char* end = nullptr;
      // The whole word has to be a number: "12a" stops at the "a" and is refused.
      unsigned long v = std::strtoul(num.c_str(), &end, 10);
      inParagraph = false;
      // A context that is not a number opens no topic; its text is dropped.
      if (num.empty() || *end != '\0' || v > 0xFFFFFFFFul) {
        topic = nullptr;
        continue;
      }
      file.topics.push_back(Topic{static_cast<uint32_t>(v), "", {}});
      // push_back may move the topics, so the pointer is taken anew after each one.
      topic = &file.topics.back();
      continue;
    }
    if (!topic) continue;
    // A title counts only ahead of the topic's text; later, such a line is part of a paragraph.
    if (topic->title.empty() && topic->paragraphs.empty() &&
        StartsWith(line, "title:")) {
      topic->title = Trim(line.substr(6));
      continue;
    }
    if (line.empty()) {
      inParagraph = false;
      continue;
    }
    if (inParagraph) {
      topic->paragraphs.back() += ' ';
      topic->paragraphs.back() += line;
    } else {
      topic->paragraphs.push_back(line);
      inParagraph = true;
    }
  }
  return file;
}

bool IsBareFileName(const char* name) {
  if (!name || !*name) return false;
  std::string n = name;
  return n.find('/') == std::string::npos && n.find('\\') == std::string::npos &&
         n.find(':') == std::string::npos && n != "." && n != "..";
}

std::optional<HelpFile> LoadHelpFile(const char* name) {
  if (!IsBareFileName(name)) return std::nullopt;
  const std::string& dir = DataDirectory();
  // Also guards dir.back() below, which needs a non-empty string.
  if (dir.empty()) return std::nullopt;
  std::ifstream f(dir + (dir.back() == '/' ? "" : "/") + name, std::ios::binary);
  if (!f) return std::nullopt;
  std::ostringstream text;
  text << f.rdbuf();
  return ParseHelpFile(text.str());
}

}  // namespace layer::help
