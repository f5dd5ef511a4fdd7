// Reads a dialog template in the .res DIALOG layout, for checking what the
// resource compiler and the About library produce.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace restest {

// One control as ParseDialog read it. Its position and size are signed, though the template stores
// them as plain 16-bit words.
struct ParsedControl {
  uint32_t style = 0;
  uint32_t exStyle = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  uint16_t id = 0;
  uint16_t cls = 0;  // ordinal; 0 when given by name
  std::string text;
};

struct ParsedDialog {
  // Set last, and true only when no read ran past the end. The other fields may be partly filled
  // when it is false.
  bool ok = false;
  uint32_t style = 0;
  uint32_t exStyle = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  bool menuNone = false;
  bool classStandard = false;
  std::string caption;
  uint16_t pointSize = 0;
  std::string face;
  std::vector<ParsedControl> controls;
};

// A cursor over little-endian words. A read past the end sets fail_ for good, yields 0 and leaves
// pos_ where it was, so a caller can read a whole structure and ask failed() once at the end.
class Reader {
 public:
  Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  bool Word(uint16_t* v) {
    if (pos_ + 2 > n_) return fail_ = true, false;
    *v = static_cast<uint16_t>(p_[pos_] | (p_[pos_ + 1] << 8));
    pos_ += 2;
    return true;
  }
  uint16_t W() {
    uint16_t v = 0;
    Word(&v);
    return v;
  }
  uint32_t D() {
    // The low word is read in a statement of its own because the order in which the operands of |
    // are evaluated is not fixed.
    uint32_t lo = W();
    return lo | (static_cast<uint32_t>(W()) << 16);
  }
  std::string Text() {
    std::string s;
    // A failed read also gives 0, so text without a terminator ends the loop. Each 16-bit
    // character is cut to its low byte, which suits plain ASCII text.
    for (uint16_t c = W(); c && !fail_; c = W()) s += static_cast<char>(c);
    return s;
  }
  // A name-or-ordinal field: 0 for none, 0xFFFF then the ordinal, or text.
  uint16_t NameOrOrdinal(std::string* text) {
    uint16_t first = W();
    if (first == 0) return 0;
    if (first == 0xFFFF) return W();
    std::string s(1, static_cast<char>(first));
    s += Text();
    if (text) *text = s;
    return 0;
  }
  // Rounds up to a multiple of 4 counted from the start of the template: 18 becomes 20, and 20
  // stays. It never fails itself; the next read does if this went past the end.
  void AlignDword() { pos_ = (pos_ + 3) & ~size_t{3}; }
  bool failed() const { return fail_; }

 private:
  const uint8_t* p_;
  size_t n_;
  size_t pos_ = 0;
  bool fail_ = false;
};

inline ParsedDialog ParseDialog(const uint8_t* p, size_t n) {
  ParsedDialog d;
  Reader r(p, n);
  d.style = r.D();
  d.exStyle = r.D();
  uint16_t count = r.W();
  d.x = static_cast<int16_t>(r.W());
  d.y = static_cast<int16_t>(r.W());
  d.cx = static_cast<int16_t>(r.W());
  d.cy = static_cast<int16_t>(r.W());
  d.menuNone = r.W() == 0;
  d.classStandard = r.W() == 0;
  d.caption = r.Text();
  if (d.style & 0x40) {  // DS_SETFONT
    d.pointSize = r.W();
    d.face = r.Text();
  }
  // Testing failed() stops a cut-off template from adding up to 65535 empty controls on the
  // strength of its count.
  for (uint16_t i = 0; i < count && !r.failed(); ++i) {
    ParsedControl c;
    r.AlignDword();
    c.style = r.D();
    c.exStyle = r.D();
    c.x = static_cast<int16_t>(r.W());
    c.y = static_cast<int16_t>(r.W());
    c.cx = static_cast<int16_t>(r.W());
    c.cy = static_cast<int16_t>(r.W());
    c.id = r.W();
    c.cls = r.NameOrOrdinal(nullptr);
    // A text given as an ordinal, as an icon's may be, is read past and leaves c.text empty.
    r.NameOrOrdinal(&c.text);
    uint16_t extra = r.W();
    // The extra data is counted in bytes but skipped in words, rounded up: 3 bytes take 2 reads.
    for (uint16_t k = 0; k < (extra + 1) / 2; ++k) r.W();
    d.controls.push_back(c);
  }
  d.ok = !r.failed();
  return d;
}

}  // namespace restest
