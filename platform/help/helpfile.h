// The help engine's file format: plain text, one book per file.
//
//   ; a comment line
//   #book Control Panel        the name shown in the help window's caption
//   #context 9000              starts the topic for context 9000
//   title: Screen Saver        the topic's heading
//   Lines of text that follow one another form one paragraph;
//   a blank line ends it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace layer::help {

struct Topic {
  uint32_t context = 0;
  std::string title;
  std::vector<std::string> paragraphs;
};

struct HelpFile {
  std::string book;
  std::vector<Topic> topics;
  const Topic* Find(uint32_t context) const;
};

// Parses the text of a help file. Malformed directives are skipped.
HelpFile ParseHelpFile(const std::string& text);

// True for a bare file name: not empty, no directory part, no "..".
bool IsBareFileName(const char* name);

// Reads and parses the file of that name in the data directory.
std::optional<HelpFile> LoadHelpFile(const char* name);

}  // namespace layer::help
