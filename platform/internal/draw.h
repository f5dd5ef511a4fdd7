// Drawing of the classic look, shared by the non-client painter, the dialog
// manager's controls, message boxes and the common dialogs. Every routine
// draws with the DC's current state and puts it back as it found it.
#pragma once

#include <string>
#include <vector>

#include "platform/win.h"

namespace layer {

// A solid rectangle of one colour (right and bottom edges excluded).
void FillSolid(HDC dc, const RECT& r, COLORREF color);
// One-pixel lines.
void HLine(HDC dc, int16_t x0, int16_t x1, int16_t y, COLORREF color);  // x1 excluded
void VLine(HDC dc, int16_t x, int16_t y0, int16_t y1, COLORREF color);  // y1 excluded
// A raised (or, pressed, sunken) 3-D frame of the given depth inside r.
void Draw3DFrame(HDC dc, const RECT& r, bool sunken, int16_t depth);
// A push button: grey face, 3-D frame, black outline, a heavier outline when
// it is the default button, the text centred with its & mnemonic underlined,
// grey text when disabled, and a dotted focus rectangle round the text.
void DrawPushButton(HDC dc, const RECT& r, const char* text, HFONT font,
                    bool pressed, bool isDefault, bool focused, bool enabled);
// A check box square with a cross when checked, then its text.
void DrawCheckBox(HDC dc, const RECT& r, const char* text, HFONT font,
                  bool checked, bool focused, bool enabled);
// A group box: an etched frame with its text over the top edge.
void DrawGroupBox(HDC dc, const RECT& r, const char* text, HFONT font,
                  bool enabled);
// A dotted focus rectangle.
void DrawFocusRect(HDC dc, const RECT& r);
// The sunken frame of an edit or list.
void DrawFieldFrame(HDC dc, const RECT& r);

// Text with & mnemonics ("&&" is a literal &), word-wrapped inside r and
// broken at line feeds, left aligned; the mnemonic letter is underlined.
// Returns the height used.
int16_t DrawLabel(HDC dc, const RECT& r, const char* text, HFONT font,
                  COLORREF color, bool wrap);
// The text without its & marks, and the lower-cased mnemonic letter (0 when
// there is none).
std::string StripMnemonic(const char* text, char* mnemonic);

// The families fontconfig offers, sorted, without duplicates.
std::vector<std::string> EnumerateFontFamilies();

// Base units of a dialog font: average character width and cell height.
// The classic faces keep their classic figures (8 point "MS Sans Serif" and
// "Helv" are 6 x 13) so that templates come out at their original sizes.
void DialogBaseUnits(const char* face, int16_t pointSize, int16_t* cx,
                     int16_t* cy);
// The font a dialog uses for its controls: the face at the point size.
HFONT CreateDialogFont(const char* face, int16_t pointSize, bool bold);

}  // namespace layer
