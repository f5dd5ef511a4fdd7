// Reading and writing DIALOG resources in the 32-bit .res layout.
#include <cstring>

#include "platform/dialog/dlg_private.h"

namespace layer::dlg {
namespace {

// A forward cursor over little-endian bytes it does not own. Failure is sticky: Fail moves pos_ to
// size_, so each later Word gives 0 and each Text comes back empty. A caller can therefore read a
// run of fields and test ok() once at the end.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : p_(data), size_(size) {}
  bool ok() const { return ok_; }
  size_t pos() const { return pos_; }

  WORD Word() {
    if (pos_ + 2 > size_) return Fail();
    WORD w = static_cast<WORD>(p_[pos_] | (p_[pos_ + 1] << 8));
    pos_ += 2;
    return w;
  }
  DWORD Dword() {
    // Two statements, because the low word is stored first and the operands of a single | could be
    // evaluated in either order.
    DWORD lo = Word();
    DWORD hi = Word();
    return lo | (hi << 16);
  }
  int16_t Short() { return static_cast<int16_t>(Word()); }
  // Items start on a DWORD boundary counted from the template's start.
  void Align() {
    // Rounds up to a multiple of 4: 5 becomes 8, while 8 stays 8.
    size_t a = (pos_ + 3) & ~static_cast<size_t>(3);
    if (a > size_) {
      Fail();
      return;
    }
    pos_ = a;
  }
  // A NUL-ended UTF-16 text, kept as ANSI: code points above 0xFF cannot be
  // shown by the 8-bit platform and become '?'.
  std::string Text() {
    std::string s;
    while (ok_) {
      WORD c = Word();
      if (!ok_ || c == 0) break;
      s.push_back(c < 0x100 ? static_cast<char>(c) : '?');
    }
    return s;
  }
  // Either 0xFFFF and an ordinal, or a text.
  std::string TextOrOrdinal(bool* isOrdinal, WORD* ordinal) {
    *isOrdinal = false;
    if (pos_ + 2 > size_) {
      Fail();
      return {};
    }
    // Only peeks: if this is not 0xFFFF, the word is already the first character, or the
    // terminator, that Text has to read.
    if (p_[pos_] == 0xFF && p_[pos_ + 1] == 0xFF) {
      pos_ += 2;
      *isOrdinal = true;
      *ordinal = Word();
      return {};
    }
    return Text();
  }
  void Skip(size_t n) {
    if (pos_ + n > size_) {
      Fail();
      return;
    }
    pos_ += n;
  }
  const uint8_t* Here() const { return p_ + pos_; }

 private:
  WORD Fail() {
    ok_ = false;
    pos_ = size_;
    return 0;
  }
  const uint8_t* p_;
  size_t size_;
  size_t pos_ = 0;
  bool ok_ = true;
};

const char* PredefinedClass(WORD ordinal) {
  switch (ordinal) {
    case 0x80: return "Button";
    case 0x81: return "Edit";
    case 0x82: return "Static";
    case 0x83: return "ListBox";
    case 0x84: return "ScrollBar";
    case 0x85: return "ComboBox";
    default: return nullptr;
  }
}

}  // namespace

// Parses into a local and moves it to *out at the end, so a false return leaves *out untouched.
// The reads follow the stored field order and cannot be rearranged.
bool ParseDialogTemplate(const uint8_t* data, size_t size, DialogTemplate* out) {
  if (!data) return false;
  Reader r(data, size);
  DialogTemplate t;
  t.style = r.Dword();
  t.exStyle = r.Dword();
  WORD count = r.Word();
  t.x = r.Short();
  t.y = r.Short();
  t.cx = r.Short();
  t.cy = r.Short();
  bool ord = false;
  WORD ordinal = 0;
  t.menu = r.TextOrOrdinal(&ord, &ordinal);
  // Ordinal 5 becomes "#5", so one string field holds either form.
  if (ord) t.menu = "#" + std::to_string(ordinal);
  t.className = r.TextOrOrdinal(&ord, &ordinal);
  if (ord) {
    // An ordinal dialog class can only be the standard one.
    t.className.clear();
  }
  t.title = r.Text();
  // These two fields exist only with DS_SETFONT; read without it, they would swallow the start of
  // the first item.
  if (t.style & DS_SETFONT) {
    t.pointSize = r.Short();
    t.face = r.Text();
  }
  if (!r.ok() || t.cx < 0 || t.cy < 0) return false;
  for (WORD i = 0; i < count; ++i) {
    r.Align();
    ItemTemplate it;
    it.style = r.Dword();
    it.exStyle = r.Dword();
    it.x = r.Short();
    it.y = r.Short();
    it.cx = r.Short();
    it.cy = r.Short();
    it.id = r.Word();
    it.className = r.TextOrOrdinal(&ord, &ordinal);
    if (ord) {
      const char* name = PredefinedClass(ordinal);
      if (!name) return false;
      it.className = name;
    }
    it.title = r.TextOrOrdinal(&it.titleIsOrdinal, &it.titleOrdinal);
    WORD extra = r.Word();
    if (!r.ok()) return false;
    // Taken before Skip moves on; the copy waits until Skip has proved that all the extra bytes
    // lie inside the data.
    const uint8_t* extraAt = r.Here();
    r.Skip(extra);
    if (!r.ok()) return false;
    it.extra.assign(extraAt, extraAt + extra);
    if (it.className.empty()) return false;
    t.items.push_back(std::move(it));
  }
  *out = std::move(t);
  return true;
}

}  // namespace layer::dlg
