// Dialog templates written in memory, in the .res DIALOG layout that the
// dialog manager reads, for the boxes that the layer and the About library
// build from tables of control records in dialog units. Header-only, so the
// About library uses it without linking the layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/win.h"

namespace dlgtemplate {

// Standard control classes by ordinal.
constexpr WORD kButton = 0x0080;
constexpr WORD kEdit = 0x0081;
constexpr WORD kStatic = 0x0082;
constexpr WORD kListBox = 0x0083;
constexpr WORD kComboBox = 0x0085;

// One control: a class by ordinal, or by name when className is set.
struct ControlRecord {
  WORD classOrdinal;
  const char* className;
  WORD id;
  DWORD style;
  int16_t x, y, cx, cy;
  const char* text;
};

class Writer {
 public:
  // A face turns DS_SETFONT on.
  Writer(DWORD style, int16_t x, int16_t y, int16_t cx, int16_t cy,
         const char* caption, WORD pointSize, const char* face) {
    Dword(style | (face ? DS_SETFONT : 0));
    Dword(0);
    countAt_ = bytes_.size();
    Word(0);
    Word(static_cast<WORD>(x));
    Word(static_cast<WORD>(y));
    Word(static_cast<WORD>(cx));
    Word(static_cast<WORD>(cy));
    Word(0);  // no menu
    Word(0);  // the standard dialog class
    Text(caption);
    if (face) {
      Word(pointSize);
      Text(face);
    }
  }

  void Add(const ControlRecord& c) {
    Align();
    Dword(c.style);
    Dword(0);
    Word(static_cast<WORD>(c.x));
    Word(static_cast<WORD>(c.y));
    Word(static_cast<WORD>(c.cx));
    Word(static_cast<WORD>(c.cy));
    Word(c.id);
    if (c.className) {
      Text(c.className);
    } else {
      Word(0xFFFF);
      Word(c.classOrdinal);
    }
    Text(c.text);
    Word(0);  // no creation data
    WORD n = static_cast<WORD>(bytes_[countAt_] | (bytes_[countAt_ + 1] << 8));
    ++n;
    bytes_[countAt_] = static_cast<uint8_t>(n);
    bytes_[countAt_ + 1] = static_cast<uint8_t>(n >> 8);
  }
  void Add(const ControlRecord* controls, size_t count) {
    for (size_t i = 0; i < count; ++i) Add(controls[i]);
  }

  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  void Word(WORD w) {
    bytes_.push_back(static_cast<uint8_t>(w));
    bytes_.push_back(static_cast<uint8_t>(w >> 8));
  }
  void Dword(DWORD d) {
    Word(static_cast<WORD>(d));
    Word(static_cast<WORD>(d >> 16));
  }
  // Texts are stored as NUL-ended 16-bit characters; ours are ANSI.
  void Text(const char* s) {
    for (; s && *s; ++s) Word(static_cast<uint8_t>(*s));
    Word(0);
  }
  void Align() {
    while (bytes_.size() % 4) bytes_.push_back(0);
  }

  std::vector<uint8_t> bytes_;
  size_t countAt_ = 0;
};

}  // namespace dlgtemplate
