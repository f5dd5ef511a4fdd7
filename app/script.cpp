/*
 * Turns script text into a list of ScriptCommand records and checks it in full before handing any
 * of it over. ParseScript reads line by line: a "type" line is taken raw, while other lines are
 * split by Words and matched on their first word in any letter case. Key names go through
 * ParseKey, which peels off modifiers and fills in both a key code and a character. The first bad
 * line ends the parse with a message that carries the source name and line number.
 */
#include "app/script.h"

#include <cctype>
#include <cstring>
#include <sstream>

#include "platform/win.h"

namespace app {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// ch is the character the key yields, or 0 for a key that yields none, such as the arrows.
struct NamedKey {
  const char* name;
  uint16_t vk;
  uint16_t ch;
};

constexpr NamedKey kNamedKeys[] = {
    {"return", VK_RETURN, '\r'}, {"enter", VK_RETURN, '\r'},
    {"escape", VK_ESCAPE, 0x1B}, {"esc", VK_ESCAPE, 0x1B},
    {"tab", VK_TAB, '\t'},       {"space", VK_SPACE, ' '},
    {"backspace", VK_BACK, 0x08}, {"delete", VK_DELETE, 0},
    {"up", VK_UP, 0},            {"down", VK_DOWN, 0},
    {"left", VK_LEFT, 0},        {"right", VK_RIGHT, 0},
    {"home", VK_HOME, 0},        {"end", VK_END, 0},
};

// What shift turns the digits into on the usual layout.
constexpr char kShiftedDigits[] = ")!@#$%^&*(";

// Takes digits with an optional minus, so "+5" and "5x" fail, and leaves *out alone on failure.
// The limit of ten characters, sign included, keeps the value well inside a 64-bit long, where
// stol cannot overflow and throw.
bool ParseNumber(const std::string& t, long min, long max, long* out) {
  if (t.empty() || t.size() > 10) return false;
  size_t i = 0;
  if (t[0] == '-') {
    if (t.size() == 1) return false;
    i = 1;
  }
  for (size_t k = i; k < t.size(); ++k)
    if (!std::isdigit(static_cast<unsigned char>(t[k]))) return false;
  long v = std::stol(t);
  if (v < min || v > max) return false;
  *out = v;
  return true;
}

// Splits at blanks; '#' outside a word starts a comment.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::string cur;
  for (char c : line) {
    if (c == ' ' || c == '\t') {
      if (!cur.empty()) words.push_back(cur), cur.clear();
    } else if (c == '#' && cur.empty()) {
      break;
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) words.push_back(cur);
  return words;
}

}  // namespace

// Builds the key in a fresh ScriptCommand and replaces *out whole on success, so whatever the
// caller had stored there is lost.
bool ParseKey(const std::string& name, ScriptCommand* out) {
  ScriptCommand k;
  std::string rest = name;
  // Modifiers come first, joined by '+'; a lone "+" is not a key name here.
  for (;;) {
    size_t plus = rest.find('+');
    // "ctrl+shift+a" loses one modifier per turn until "a" is left. A plus at either end stops the
    // loop, and the leftover then matches no key below.
    if (plus == std::string::npos || plus == 0 || plus + 1 == rest.size()) break;
    std::string mod = Lower(rest.substr(0, plus));
    if (mod == "shift") k.shift = true;
    else if (mod == "ctrl" || mod == "control") k.ctrl = true;
    else if (mod == "alt") k.alt = true;
    else return false;
    rest = rest.substr(plus + 1);
  }
  if (rest.empty()) return false;
  std::string low = Lower(rest);
  if (low.size() == 1 && std::isalpha(static_cast<unsigned char>(low[0]))) {
    char c = low[0];
    k.vk = static_cast<uint16_t>(std::toupper(static_cast<unsigned char>(c)));
    k.ch = static_cast<uint16_t>(k.shift ? std::toupper(static_cast<unsigned char>(c)) : c);
    // Ctrl wins over shift here: the low five bits of the capital give the control character, so
    // ctrl+c is 0x43 & 0x1F = 3.
    if (k.ctrl) k.ch = static_cast<uint16_t>(k.vk & 0x1F);
  } else if (low.size() == 1 && std::isdigit(static_cast<unsigned char>(low[0]))) {
    k.vk = static_cast<uint16_t>(low[0]);
    // The key code stays that of the digit and only the character changes: shift+2 gives '@'.
    k.ch = static_cast<uint16_t>(k.shift ? kShiftedDigits[low[0] - '0'] : low[0]);
    if (k.ctrl) k.ch = 0;
  } else if (low.size() >= 2 && low[0] == 'f' &&
             std::isdigit(static_cast<unsigned char>(low[1]))) {
    long n = 0;
    // The test for '0' refuses padded names such as "f01", which ParseNumber alone would accept as
    // 1.
    if (!ParseNumber(low.substr(1), 1, 12, &n) || low[1] == '0') return false;
    k.vk = static_cast<uint16_t>(VK_F1 + n - 1);
    k.ch = 0;
  } else {
    bool found = false;
    for (const NamedKey& nk : kNamedKeys) {
      if (low == nk.name) {
        k.vk = nk.vk;
        // Modifiers leave a named key's character as it is: shift+tab still carries a tab.
        k.ch = nk.ch;
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  k.type = ScriptCommand::Type::Key;
  *out = k;
  return true;
}

// All or nothing: *out is replaced only once the whole input has parsed, and on failure only
// *error is set.
bool ParseScript(std::istream& in, const std::string& name, int16_t screenW,
                 int16_t screenH, std::vector<ScriptCommand>* out,
                 std::string* error) {
  std::vector<ScriptCommand> cmds;
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& what) {
    *error = name + ":" + std::to_string(number) + ": " + what;
    return false;
  };
  auto point = [&](const std::vector<std::string>& w, ScriptCommand* c) {
    long x = 0, y = 0;
    // Needs at least three words, which callers check first. Negatives are let through so that
    // "-5" is reported as off the screen, not as a malformed number.
    if (!ParseNumber(w[1], -32768, 32767, &x) ||
        !ParseNumber(w[2], -32768, 32767, &y))
      return fail("'" + w[0] + "' wants two whole numbers X Y");
    if (x < 0 || y < 0 || x >= screenW || y >= screenH)
      return fail("point " + w[1] + "," + w[2] + " is off the " +
                  std::to_string(screenW) + "x" + std::to_string(screenH) +
                  " screen");
    c->x = static_cast<int16_t>(x);
    c->y = static_cast<int16_t>(y);
    return true;
  };

  while (std::getline(in, line)) {
    ++number;
    // getline strips only the newline, so CRLF text would otherwise leave a carriage return on the
    // last word.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ScriptCommand c;
    c.line = number;

    // "type" keeps the rest of its line as it stands, '#' and blanks too.
    size_t start = line.find_first_not_of(" \t");
    // The length test comes before the index, so a bare "type" does not read past its end; "typed"
    // goes on to the ordinary commands.
    if (start != std::string::npos && Lower(line.substr(start, 4)) == "type" &&
        (line.size() == start + 4 || line[start + 4] == ' ' ||
         line[start + 4] == '\t')) {
      c.type = ScriptCommand::Type::Type;
      // Exactly one blank is dropped after the word: "type  hi" with two blanks types " hi".
      c.text = line.size() > start + 5 ? line.substr(start + 5) : std::string();
      if (c.text.empty()) return fail("'type' wants the text to type");
      // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, are not taken for control
      // characters. A tab is refused.
      for (unsigned char ch : c.text)
        if (ch < 0x20 || ch == 0x7F) return fail("'type' text holds a control character");
      cmds.push_back(c);
      continue;
    }

    std::vector<std::string> w = Words(line);
    if (w.empty()) continue;
    const std::string cmd = Lower(w[0]);
    if (cmd == "wait") {
      long ms = 0;
      if (w.size() != 2) return fail("'wait' wants one number of milliseconds");
      if (!ParseNumber(w[1], 0, 86400000, &ms))
        return fail("bad wait '" + w[1] + "' (want 0 to 86400000 ms)");
      c.type = ScriptCommand::Type::Wait;
      c.ms = static_cast<uint32_t>(ms);
    } else if (cmd == "move") {
      if (w.size() != 3) return fail("'move' wants X Y");
      c.type = ScriptCommand::Type::Move;
      if (!point(w, &c)) return false;
    } else if (cmd == "click") {
      if (w.size() != 3 && w.size() != 4)
        return fail("'click' wants X Y [left|right|middle]");
      c.type = ScriptCommand::Type::Click;
      if (!point(w, &c)) return false;
      if (w.size() == 4) {
        std::string b = Lower(w[3]);
        if (b == "left") c.button = 0;
        else if (b == "right") c.button = 1;
        else if (b == "middle") c.button = 2;
        else return fail("unknown button '" + w[3] + "' (want left, right or middle)");
      }
    } else if (cmd == "key") {
      if (w.size() != 2) return fail("'key' wants one key name");
      if (!ParseKey(w[1], &c)) return fail("unknown key '" + w[1] + "'");
      // ParseKey has overwritten c, line number included, so it is set again.
      c.line = number;
    } else if (cmd == "snapshot") {
      if (w.size() != 2) return fail("'snapshot' wants one file name");
      c.type = ScriptCommand::Type::Snapshot;
      c.text = w[1];
    } else {
      return fail("unknown command '" + w[0] + "'");
    }
    cmds.push_back(c);
  }
  // The loop ends alike at the end of input and on a failed read; only bad() tells a truncated
  // script from a complete one.
  if (in.bad()) return fail("read error");
  *out = std::move(cmds);
  return true;
}

}  // namespace app
