#include "about_template.h"

namespace pwkabout {
namespace {

class Writer {
 public:
  explicit Writer(std::vector<uint8_t>* out) : out_(out) {}
  void Word(WORD v) {
    out_->push_back(static_cast<uint8_t>(v & 0xFF));
    out_->push_back(static_cast<uint8_t>(v >> 8));
  }
  void Dword(DWORD v) {
    Word(static_cast<WORD>(v & 0xFFFF));
    Word(static_cast<WORD>(v >> 16));
  }
  // Texts are stored as NUL-ended 16-bit characters; ours are ANSI.
  void Text(const char* s) {
    for (; s && *s; ++s) Word(static_cast<uint8_t>(*s));
    Word(0);
  }
  void AlignDword() {
    while (out_->size() % 4) out_->push_back(0);
  }

 private:
  std::vector<uint8_t>* out_;
};

}  // namespace

std::vector<uint8_t> BuildTemplate(const DialogRecord& dlg,
                                   const ControlRecord* controls, size_t count) {
  std::vector<uint8_t> out;
  Writer w(&out);
  w.Dword(dlg.style);
  w.Dword(0);  // extended style
  w.Word(static_cast<WORD>(count));
  w.Word(static_cast<WORD>(dlg.x));
  w.Word(static_cast<WORD>(dlg.y));
  w.Word(static_cast<WORD>(dlg.cx));
  w.Word(static_cast<WORD>(dlg.cy));
  w.Word(0);  // no menu
  w.Word(0);  // the standard dialog class
  w.Text(dlg.caption);
  if (dlg.style & DS_SETFONT) {
    w.Word(dlg.pointSize);
    w.Text(dlg.face);
  }
  for (size_t i = 0; i < count; ++i) {
    const ControlRecord& c = controls[i];
    w.AlignDword();
    w.Dword(WS_CHILD | WS_VISIBLE | c.style);
    w.Dword(0);
    w.Word(static_cast<WORD>(c.x));
    w.Word(static_cast<WORD>(c.y));
    w.Word(static_cast<WORD>(c.cx));
    w.Word(static_cast<WORD>(c.cy));
    w.Word(c.id);
    w.Word(0xFFFF);
    w.Word(c.cls);
    w.Text(c.text);
    w.Word(0);  // no creation data
  }
  return out;
}

}  // namespace pwkabout
