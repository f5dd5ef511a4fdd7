// Headless input scripts: one command a line, parsed whole before the run
// starts so that a mistake on the last line costs no time.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace app {

struct ScriptCommand {
  enum class Type : uint8_t { Wait, Move, Click, Key, Type, Snapshot };
  Type type = Type::Wait;
  int line = 0;
  uint32_t ms = 0;       // wait
  int16_t x = 0, y = 0;  // move, click
  uint8_t button = 0;    // click: 0 left, 1 right, 2 middle
  uint16_t vk = 0;       // key
  uint16_t ch = 0;
  bool shift = false, ctrl = false, alt = false;
  std::string text;      // type: the characters; snapshot: the file
};

// A key name as scripts write it ("a", "Return", "alt+F4"). False when the
// name or one of its modifiers is unknown.
bool ParseKey(const std::string& name, ScriptCommand* out);

// Parses the whole script. name is what error messages call the file.
// On failure sets *error to "NAME:LINE: what is wrong".
bool ParseScript(std::istream& in, const std::string& name, int16_t screenW,
                 int16_t screenH, std::vector<ScriptCommand>* out,
                 std::string* error);

}  // namespace app
