/*
 * Feeds one dialog record, then its control records in table order, to a dlgtemplate::Writer and
 * returns the finished bytes.
 */
#include "about_template.h"

#include "platform/dlgtemplate.h"

namespace pwkabout {

std::vector<uint8_t> BuildTemplate(const DialogRecord& dlg,
                                   const ControlRecord* controls, size_t count) {
  // The face is passed only with DS_SETFONT; otherwise the writer gets null.
  dlgtemplate::Writer w(dlg.style, dlg.x, dlg.y, dlg.cx, dlg.cy, dlg.caption,
                        dlg.pointSize, (dlg.style & DS_SETFONT) ? dlg.face : nullptr);
  for (size_t i = 0; i < count; ++i) {
    const ControlRecord& c = controls[i];
    w.Add({c.cls, nullptr, c.id, WS_CHILD | WS_VISIBLE | c.style, c.x, c.y, c.cx, c.cy,
           c.text});
  }
  return w.Bytes();
}

}  // namespace pwkabout
