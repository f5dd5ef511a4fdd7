/*
 * Moves the text colour and font between the display state and one section of the profile file.
 * LoadSettings fills the record, with a default for each key that is absent, and SaveSettings
 * writes the same keys back. Numbers are stored as unsigned 16-bit decimal text, so the casts on
 * loading must undo what the casts on saving did.
 */
#include "display/display.h"
#include "shell/strings.h"

namespace {

UINT ReadNumber(LPCSTR key, int16_t def) {
  return GetPrivateProfileInt(szSaverSection, key, def, szProfileFile);
}

BOOL WriteNumber(LPCSTR key, uint16_t value) {
  return WriteProfileNumber(szSaverSection, key, value, szProfileFile);
}

}  // namespace

BOOL WriteProfileNumber(LPCSTR section, LPCSTR key, uint16_t value,
                        LPCSTR file) {
  // Room to spare: the largest value, 65535, takes five digits and the closing zero.
  char text[12];
  wsprintf(text, "%u", static_cast<unsigned>(value));
  return WritePrivateProfileString(section, key, text, file);
}

void LoadSettings(DisplayState* state) {
  if (!state) return;
  // Green is read first, as the original does.
  const UINT green = ReadNumber(kKeyGreen, kDefaultColorComponent);
  const UINT red = ReadNumber(kKeyRed, kDefaultColorComponent);
  const UINT blue = ReadNumber(kKeyBlue, kDefaultColorComponent);
  // Only the low byte of each component counts, so a hand-edited 300 loads as 44.
  state->rgbTextColor = RGB(static_cast<BYTE>(red & 0xFF),
                            static_cast<BYTE>(green & 0xFF),
                            static_cast<BYTE>(blue & 0xFF));
  LOGFONT& lf = state->lfFont;
  // The cast brings the sign back: a height of -16 is saved as 65520 and becomes -16 again here.
  // The other 16-bit font fields work the same way.
  lf.lfHeight = static_cast<int16_t>(ReadNumber(kKeyHeight, kDefaultHeight));
  lf.lfWidth = static_cast<int16_t>(ReadNumber(kKeyWidth, 0));
  lf.lfEscapement = static_cast<int16_t>(ReadNumber(kKeyEscapement, 0));
  lf.lfOrientation = static_cast<int16_t>(ReadNumber(kKeyOrientation, 0));
  lf.lfWeight = static_cast<int16_t>(ReadNumber(kKeyWeight, kDefaultWeight));
  lf.lfItalic = static_cast<BYTE>(ReadNumber(kKeyItalic, 0));
  lf.lfUnderline = static_cast<BYTE>(ReadNumber(kKeyUnderline, 0));
  lf.lfStrikeOut = static_cast<BYTE>(ReadNumber(kKeyStrikeOut, 0));
  lf.lfCharSet = static_cast<BYTE>(ReadNumber(kKeyCharSet, 0));
  lf.lfOutPrecision = static_cast<BYTE>(ReadNumber(kKeyOutPrecision, 0));
  lf.lfClipPrecision = static_cast<BYTE>(ReadNumber(kKeyClipPrecision, 0));
  lf.lfQuality = static_cast<BYTE>(ReadNumber(kKeyQuality, kDefaultQuality));
  lf.lfPitchAndFamily = static_cast<BYTE>(ReadNumber(kKeyPitchAndFamily, 0));
  // One byte short of the field: its last byte stays the record's zero.
  GetPrivateProfileString(szSaverSection, kKeyFaceName, kDefaultFaceName,
                          lf.lfFaceName, kFaceNameReadSize, szProfileFile);
}

// Must write every key that LoadSettings reads, or a changed field falls back to its old or
// default value at the next load. The result is that of the last write, the face name; a null
// state gives FALSE and writes nothing.
BOOL SaveSettings(DisplayState* state) {
  if (!state) return FALSE;
  const COLORREF rgb = state->rgbTextColor;
  WriteNumber(kKeyRed, GetRValue(rgb));
  WriteNumber(kKeyGreen, GetGValue(rgb));
  WriteNumber(kKeyBlue, GetBValue(rgb));
  const LOGFONT& lf = state->lfFont;
  WriteNumber(kKeyHeight, static_cast<uint16_t>(lf.lfHeight));
  WriteNumber(kKeyWidth, static_cast<uint16_t>(lf.lfWidth));
  WriteNumber(kKeyEscapement, static_cast<uint16_t>(lf.lfEscapement));
  WriteNumber(kKeyOrientation, static_cast<uint16_t>(lf.lfOrientation));
  WriteNumber(kKeyWeight, static_cast<uint16_t>(lf.lfWeight));
  WriteNumber(kKeyItalic, lf.lfItalic);
  WriteNumber(kKeyUnderline, lf.lfUnderline);
  WriteNumber(kKeyStrikeOut, lf.lfStrikeOut);
  WriteNumber(kKeyCharSet, lf.lfCharSet);
  WriteNumber(kKeyOutPrecision, lf.lfOutPrecision);
  WriteNumber(kKeyClipPrecision, lf.lfClipPrecision);
  WriteNumber(kKeyQuality, lf.lfQuality);
  WriteNumber(kKeyPitchAndFamily, lf.lfPitchAndFamily);
  return WritePrivateProfileString(szSaverSection, kKeyFaceName,
                                   lf.lfFaceName, szProfileFile);
}
