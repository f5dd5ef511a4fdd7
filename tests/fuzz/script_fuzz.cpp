// The headless input script reader on any bytes: it never crashes, and it
// either gives commands in line order or one error that names the line.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::istringstream in(text);
  std::vector<app::ScriptCommand> cmds;
  std::string error;
  const bool ok = app::ParseScript(in, "fuzz.txt", 640, 480, &cmds, &error);
  if (ok) {
    int last = 0;
    for (const auto& c : cmds) {
      if (c.line < last || c.line < 1) abort();
      last = c.line;
    }
  } else if (error.rfind("fuzz.txt:", 0) != 0) {
    abort();
  }
  // Every line on its own as a key name, as the key command takes it.
  std::istringstream lines(text);
  std::string line;
  for (int i = 0; i < 64 && std::getline(lines, line); ++i) {
    app::ScriptCommand key;
    app::ParseKey(line, &key);
  }
  return 0;
}
