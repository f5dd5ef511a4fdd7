// Internals of the dialog manager: the parsed template, the per-dialog
// record, and what the controls and the navigation code share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dlgtemplate.h"
#include "platform/internal/window.h"
#include "platform/win.h"

namespace layer::dlg {

// One control of a DIALOG resource.
struct ItemTemplate {
  DWORD style = 0;
  DWORD exStyle = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  WORD id = 0;
  std::string className;  // the predefined classes by their names
  std::string title;
  bool titleIsOrdinal = false;
  WORD titleOrdinal = 0;
  std::vector<uint8_t> extra;
};

// A DIALOG resource in the 32-bit .res layout.
struct DialogTemplate {
  DWORD style = 0;
  DWORD exStyle = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  std::string menu;
  std::string className;  // empty: the standard dialog class
  std::string title;
  int16_t pointSize = 0;
  std::string face;
  std::vector<ItemTemplate> items;
};

// False when the bytes end early or hold something that cannot be a
// template; nothing is created from a damaged one.
bool ParseDialogTemplate(const uint8_t* data, size_t size, DialogTemplate* out);

// The layer's own boxes write their templates with dlgtemplate::Writer.


// What the dialog manager keeps for one live dialog (in its window's
// pointer slot).
struct DialogState {
  uint32_t magic = kMagic;
  HWND hwnd = 0;
  DLGPROC proc = nullptr;
  HFONT font = 0;
  bool ownFont = false;
  int16_t baseX = 6, baseY = 13;
  bool ended = false;
  int16_t result = 0;
  WORD defId = 0;
  bool hasDefId = false;
  HWND focusSave = 0;
  intptr_t userData = 0;  // the layer's own boxes keep their parameters here
  static constexpr uint32_t kMagic = 0x444C4721;
};

DialogState* StateOf(HWND dlg);  // null when dlg is not a live dialog

// Runs a parsed template modally; the message-filter code tells the hook
// which kind of loop calls it.
int16_t RunModal(HINSTANCE inst, const DialogTemplate& t, HWND owner,
                 DLGPROC proc, LPARAM init, int16_t filterCode);

// True when child is dlg itself or lies inside it.
bool IsInside(HWND dlg, HWND child);
// Moves the focus to a control the way the keyboard does (an edit gets its
// whole text selected) and remembers it as the dialog's focus.
void SetDlgFocus(HWND dlg, HWND ctl);
// A control tells its dialog that it took the focus.
void NoteFocus(HWND ctl);
// The WM_GETDLGCODE answer of a control.
UINT DlgCode(HWND ctl, MSG* msg);

// Controls shared with the navigation code.
void ClickButton(HWND button);   // as a mouse click would, with notification
// Sends WM_COMMAND(id, MAKELONG(ctl, code)) to the control's parent.
void NotifyParent(HWND ctl, UINT code);
// Draws a WS_BORDER control's one-pixel frame round its client area.
void PaintChildBorder(HWND ctl);
// The font a control draws with.
HFONT FontOrSystem(HFONT font);
const std::string& WindowTextRef(HWND wnd);
// The cell height of a font as drawn on dc.
int16_t FontHeight(HDC dc, HFONT font);
// How many characters of text from `from` on lie wholly left of x, x being
// measured from where character `from` is drawn: the character under x.
size_t CharAt(HWND wnd, HFONT font, const std::string& text, size_t from, int x);
// The word around character i, [*a, *b): a run of non-blanks, or of blanks
// when i is one, as a double click selects it.
void WordAround(const std::string& text, size_t i, size_t* a, size_t* b);

LRESULT ButtonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT StaticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT EditProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ListBoxProc(HWND, UINT, WPARAM, LPARAM);
LRESULT ComboBoxProc(HWND, UINT, WPARAM, LPARAM);

// A control's own state, kept in its window's pointer slot: made on the
// first message (init then sees the window record) and freed on the last.
template <typename T>
T* ControlState(HWND wnd, void (*init)(Window*, T*) = nullptr) {
  Window* w = GetWindowObject(wnd);
  if (!w) return nullptr;
  if (!w->ptrData) {
    T* s = new T;
    if (init) init(w, s);
    w->ptrData = reinterpret_cast<intptr_t>(s);
  }
  return reinterpret_cast<T*>(w->ptrData);
}
template <typename T>
void FreeControlState(HWND wnd, T* s) {
  delete s;
  SetWindowPtrData(wnd, 0);
}

}  // namespace layer::dlg
