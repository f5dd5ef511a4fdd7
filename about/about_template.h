// The About box's dialog template, built in memory in the .res DIALOG layout
// from a table of control records.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dlgtemplate.h"
#include "platform/win.h"

namespace pwkabout {

// Control ids the dialog procedure fills in.
constexpr int16_t kIdIcon = 100;
constexpr int16_t kIdName = 101;

// Standard control classes by ordinal.
constexpr WORD kClassButton = dlgtemplate::kButton;
constexpr WORD kClassStatic = dlgtemplate::kStatic;

struct ControlRecord {
  WORD id;
  WORD cls;
  DWORD style;  // WS_CHILD | WS_VISIBLE are added
  int16_t x, y, cx, cy;
  const char* text;
};

struct DialogRecord {
  DWORD style;
  int16_t x, y, cx, cy;
  const char* caption;
  WORD pointSize;
  const char* face;
};

// The About box in dialog units.
constexpr DialogRecord kAboutDialog = {
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
    0, 0, 188, 84, "About", 8, "MS Sans Serif"};

constexpr ControlRecord kAboutControls[] = {
    {static_cast<WORD>(kIdIcon), kClassStatic, SS_ICON, 10, 10, 0, 0, ""},
    {static_cast<WORD>(kIdName), kClassStatic, SS_LEFT | SS_NOPREFIX | WS_GROUP,
     42, 10, 136, 10, ""},
    {0xFFFF, kClassStatic, SS_LEFT | WS_GROUP, 42, 22, 136, 10, "Version 1.0"},
    {0xFFFF, kClassStatic, SS_LEFT | WS_GROUP, 42, 36, 136, 20,
     "A screen saver that writes uneasy questions on an empty screen."},
    {IDOK, kClassButton, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 74, 62, 40, 14,
     "OK"},
};

// The template bytes for a dialog record and its controls.
std::vector<uint8_t> BuildTemplate(const DialogRecord& dlg,
                                   const ControlRecord* controls, size_t count);

}  // namespace pwkabout
