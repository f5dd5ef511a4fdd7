// ChooseFont: the platform's font dialog, built from an in-memory template.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/dlgtemplate.h"
#include "platform/gdi/font.h"
#include "platform/internal/controls.h"
#include "platform/internal/draw.h"
#include "platform/internal/init.h"
#include "platform/internal/look.h"
#include "platform/internal/window.h"

namespace layer {

namespace {

// Control ids, as the classic font dialog numbers them.
constexpr WORD kIdFace = 1136;
constexpr WORD kIdStyle = 1137;
constexpr WORD kIdSize = 1138;
constexpr WORD kIdColor = 1139;
constexpr WORD kIdStrikeOut = 1040;
constexpr WORD kIdUnderline = 1041;
constexpr WORD kIdEffects = 1072;
constexpr WORD kIdColorLabel = 1091;
constexpr WORD kIdSampleGroup = 1073;
constexpr WORD kIdSample = 1092;
constexpr WORD kIdStatic = 0xFFFF;

// The sample: a child that draws "AaBbYyZz" centred in the font of its
// WM_SETFONT and the colour of kSampleSetColor's lParam.
constexpr const char* kFontSampleClass = "FmFontSample";
constexpr UINT kSampleSetColor = WM_USER + 100;  // lParam: the COLORREF

// A control of the table, in dialog units.
struct ItemRecord {
  const char* cls;
  const char* text;
  WORD id;
  DWORD style;
  int16_t x, y, cx, cy;
};

// Controls carry WS_VISIBLE themselves, while the dialog frame below does not: RunModal shows the
// frame once WM_INITDIALOG has been answered.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// DS_SETFONT makes dialog creation use the face and point size given to the template writer, and
// dialog units scale with that font. DS_ABSALIGN is absent, so the template position would count
// from the owner, but PlaceDialog moves the window anyway.
constexpr DWORD kDialogStyle =
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

// The order here is the order of creation and so the tab order. Each label stands directly before
// its field, because a static's mnemonic moves the focus to the control that follows it. None of
// the combo boxes sorts its items, so an item's index is the order in which it was added; the
// style and colour lists depend on that.
constexpr ItemRecord kItems[] = {
    {"Static", "&Font:", kIdStatic, kChild | SS_LEFT, 6, 3, 40, 9},
    {"ComboBox", "", kIdFace, kChild | WS_TABSTOP | WS_GROUP | CBS_SIMPLE | WS_VSCROLL, 6, 13, 94, 54},
    {"Static", "Font St&yle:", kIdStatic, kChild | SS_LEFT, 108, 3, 44, 9},
    {"ComboBox", "", kIdStyle, kChild | WS_TABSTOP | WS_GROUP | CBS_SIMPLE | WS_VSCROLL, 108, 13, 64, 54},
    {"Static", "&Size:", kIdStatic, kChild | SS_LEFT, 179, 3, 30, 9},
    {"ComboBox", "", kIdSize, kChild | WS_TABSTOP | WS_GROUP | CBS_SIMPLE | WS_VSCROLL, 179, 13, 32, 54},
    {"Button", "OK", IDOK, kChild | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 218, 6, 40, 14},
    {"Button", "Cancel", IDCANCEL, kChild | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON, 218, 23, 40, 14},
    {"Button", "Effects", kIdEffects, kChild | WS_GROUP | BS_GROUPBOX, 6, 72, 84, 34},
    {"Button", "Stri&keout", kIdStrikeOut, kChild | WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, 10, 82, 49, 10},
    {"Button", "&Underline", kIdUnderline, kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 10, 94, 51, 10},
    {"Static", "&Color:", kIdColorLabel, kChild | SS_LEFT, 6, 110, 30, 9},
    {"ComboBox", "", kIdColor, kChild | WS_TABSTOP | WS_GROUP | CBS_DROPDOWNLIST, 6, 120, 84, 100},
    {"Button", "Sample", kIdSampleGroup, kChild | WS_GROUP | BS_GROUPBOX, 98, 72, 160, 49},
    {kFontSampleClass, "", kIdSample, kChild, 104, 81, 149, 37},
};

// The bytes depend on nothing but the constants above, which is why ChooseFont can build them once
// and reuse them for later calls.
std::vector<uint8_t> BuildTemplate() {
  dlgtemplate::Writer w(kDialogStyle, 13, 54, 264, 147, "Font", 8, "MS Sans Serif");
  for (const ItemRecord& it : kItems)
    w.Add({0, it.cls, it.id, it.style, it.x, it.y, it.cx, it.cy, it.text});
  return w.Bytes();
}

// The index is a pair of bits: 1 is italic and 2 is bold, so 3 is Bold Italic. InitDialog composes
// the index that way and CurrentChoice takes it apart again, so the order must not change.
const char* const kStyles[] = {"Regular", "Italic", "Bold", "Bold Italic"};
// These are suggestions only. The size field also takes typed values such as 13, as long as they
// lie between kMinPoints and kMaxPoints.
const int16_t kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

struct NamedColor {
  const char* name;
  COLORREF color;
};
// The position in this table is also the item index in the colour list. The loops in InitDialog
// and the range check in FontDialogProc use the literal 16, so a change in the number of rows has
// to be made there too.
const NamedColor kColors[] = {
    {"Black", RGB(0, 0, 0)},       {"Maroon", RGB(128, 0, 0)},
    {"Green", RGB(0, 128, 0)},     {"Olive", RGB(128, 128, 0)},
    {"Navy", RGB(0, 0, 128)},      {"Purple", RGB(128, 0, 128)},
    {"Teal", RGB(0, 128, 128)},    {"Gray", RGB(128, 128, 128)},
    {"Silver", RGB(192, 192, 192)}, {"Red", RGB(255, 0, 0)},
    {"Lime", RGB(0, 255, 0)},      {"Yellow", RGB(255, 255, 0)},
    {"Blue", RGB(0, 0, 255)},      {"Fuchsia", RGB(255, 0, 255)},
    {"Aqua", RGB(0, 255, 255)},    {"White", RGB(255, 255, 255)},
};

// Complain spells these two limits out in its message text, so they have to be changed together.
constexpr int16_t kMinPoints = 1;
constexpr int16_t kMaxPoints = 127;

// The state of one open dialog. It lives on ChooseFont's stack for the length of the modal call.
// The caller's structure is only borrowed, while sampleFont is owned: UpdateSample replaces it and
// WM_DESTROY deletes the last one.
struct FontDialog {
  CHOOSEFONT* cf = nullptr;
  HFONT sampleFont = 0;
  COLORREF color = 0;
  bool effects = false;
};

// One dialog at a time in practice, but nesting costs nothing.
std::map<HWND, FontDialog*>& Dialogs() {
  static std::map<HWND, FontDialog*> dialogs;
  return dialogs;
}

// Gives null before WM_INITDIALOG has registered the dialog and after WM_DESTROY has erased it, so
// callers test the result.
FontDialog* Of(HWND dlg) {
  auto it = Dialogs().find(dlg);
  return it == Dialogs().end() ? nullptr : it->second;
}

LPARAM Str(const char* s) { return reinterpret_cast<LPARAM>(s); }

// Index of the item whose whole text equals text without regard to case.
int FindExact(HWND dlg, WORD id, const char* text) {
  int count = static_cast<int>(SendDlgItemMessage(dlg, id, CB_GETCOUNT, 0, 0));
  char buf[256];
  for (int i = 0; i < count; ++i) {
    // CB_GETLBTEXT is given no buffer size, so the length is checked first: 254 characters and the
    // terminator still fit in buf, and longer items are passed over.
    if (SendDlgItemMessage(dlg, id, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0) >= 255)
      continue;
    SendDlgItemMessage(dlg, id, CB_GETLBTEXT, static_cast<WPARAM>(i), Str(buf));
    // The first match wins, so of two entries that differ only in case the one with the lower
    // index is found.
    if (lstrcmpi(buf, text) == 0) return i;
  }
  return -1;
}

// The size field's points, or 0 when it holds no whole number in range.
int16_t FieldPoints(HWND dlg) {
  char buf[16] = "";
  GetDlgItemText(dlg, kIdSize, buf, sizeof buf);
  const char* p = buf;
  while (*p == ' ') ++p;
  if (!*p) return 0;
  long v = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    v = v * 10 + (*p - '0');
    // Testing after each digit keeps v from overflowing on a long entry: it is at most 127 before
    // a step and so at most 1279 after it. "128" is refused at its third digit.
    if (v > kMaxPoints) return 0;
  }
  while (*p == ' ') ++p;
  // Anything left after the digits and trailing spaces spoils the entry. "12.5" stops at the point
  // and gives 0, and so do "0" and plain letters.
  if (*p || v < kMinPoints) return 0;
  return static_cast<int16_t>(v);
}

int16_t HeightForPoints(int16_t points) {
  // Rounded as MulDiv rounds: points * 96 / 72.
  return static_cast<int16_t>(-((points * 96 * 2 + 72) / 144));
}

// Points from a LOGFONT height: negative is the character height in pixels,
// positive the cell height, which loses the font's internal leading first.
int16_t PointsForHeight(const LOGFONT& lf) {
  // A height of 0 asks for the default size, which this dialog takes to be 10 points.
  int h = lf.lfHeight;
  if (h == 0) return 10;
  if (h > 0) {
    // The internal leading is known only for a realised font, so the font is created and selected
    // into a screen DC just to be measured. If that fails, or the leading is not smaller than the
    // height, the cell height is used as it is.
    HFONT f = CreateFontIndirect(&lf);
    HDC dc = GetDC(0);
    HGDIOBJ old = f ? SelectObject(dc, f) : 0;
    TEXTMETRIC tm{};
    if (f && GetTextMetrics(dc, &tm) && tm.tmInternalLeading < h)
      h -= tm.tmInternalLeading;
    if (f) {
      SelectObject(dc, old);
      DeleteObject(f);
    }
    ReleaseDC(0, dc);
  } else {
    h = -h;
  }
  // The inverse of HeightForPoints, rounded to the nearest point: 13 pixels give (13 * 144 + 96) /
  // 192 = 10, and 10 points give (1920 + 72) / 144 = 13 pixels again.
  int points = (h * 72 * 2 + 96) / 192;
  if (points < kMinPoints) points = kMinPoints;
  if (points > kMaxPoints) points = kMaxPoints;
  return static_cast<int16_t>(points);
}

// The dialog's current choice as a LOGFONT on top of base. False when the
// face, the style or the size cannot be used (with the control at fault).
bool CurrentChoice(HWND dlg, const LOGFONT& base, LOGFONT* out, WORD* bad) {
  // Starting from base keeps the fields the dialog has no control for. out is written only at the
  // very end, so a failed call leaves it untouched.
  LOGFONT lf = base;
  char face[LF_FACESIZE + 64] = "";
  GetDlgItemText(dlg, kIdFace, face, sizeof face);
  int faceIdx = FindExact(dlg, kIdFace, face);
  if (faceIdx < 0) {
    *bad = kIdFace;
    return false;
  }
  char buf[256] = "";
  // The name is read back from the list instead of taken from the field, so a face typed as
  // "arial" comes out in the list's own spelling.
  SendDlgItemMessage(dlg, kIdFace, CB_GETLBTEXT, static_cast<WPARAM>(faceIdx), Str(buf));
  // Clearing the whole array first, and copying at most LF_FACESIZE - 1 bytes, leaves the name
  // terminated and no remains of the base's longer name behind it.
  std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
  std::memcpy(lf.lfFaceName, buf, std::min<size_t>(std::strlen(buf), LF_FACESIZE - 1));

  char style[64] = "";
  GetDlgItemText(dlg, kIdStyle, style, sizeof style);
  int styleIdx = FindExact(dlg, kIdStyle, style);
  if (styleIdx < 0) {
    *bad = kIdStyle;
    return false;
  }
  // The list index holds the bits of kStyles: index 3 has both set and gives FW_BOLD with italic,
  // index 1 gives FW_NORMAL with italic.
  lf.lfWeight = (styleIdx & 2) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = (styleIdx & 1) ? 1 : 0;

  int16_t points = FieldPoints(dlg);
  if (!points) {
    *bad = kIdSize;
    return false;
  }
  lf.lfHeight = HeightForPoints(points);
  // Without effects the check boxes are hidden and were never set from the font, so underline and
  // strikeout stay as base has them.
  if (FontDialog* fd = Of(dlg); fd && fd->effects) {
    lf.lfUnderline = IsDlgButtonChecked(dlg, kIdUnderline) ? 1 : 0;
    lf.lfStrikeOut = IsDlgButtonChecked(dlg, kIdStrikeOut) ? 1 : 0;
  }
  *out = lf;
  return true;
}

// Builds a font from the current fields and hands it to the sample window. It runs after each
// change, also while the user is still typing a face or size, so an unusable field is normal here
// and is not reported.
void UpdateSample(HWND dlg, FontDialog* fd) {
  LOGFONT lf{};
  WORD bad = 0;
  // While a field holds something unusable the sample keeps its last font.
  if (CurrentChoice(dlg, fd->cf->lpLogFont ? *fd->cf->lpLogFont : LOGFONT{}, &lf, &bad)) {
    HFONT font = CreateFontIndirect(&lf);
    if (font) {
      // The sample gets the new font before the old one is deleted, so it never holds a handle to
      // a deleted font.
      SendDlgItemMessage(dlg, kIdSample, WM_SETFONT, font, TRUE);
      if (fd->sampleFont) DeleteObject(fd->sampleFont);
      fd->sampleFont = font;
    }
  }
  // The colour is sent even when no font could be made, since it does not depend on the other
  // fields.
  SendDlgItemMessage(dlg, kIdSample, kSampleSetColor, 0,
                     static_cast<LPARAM>(fd->color));
}

// A size from the list is selected there. Another, such as 13, is only written into the edit
// field, where FieldPoints reads it just the same.
void SelectSize(HWND dlg, int16_t points) {
  char buf[8];
  wsprintf(buf, "%d", points);
  int idx = FindExact(dlg, kIdSize, buf);
  if (idx >= 0) SendDlgItemMessage(dlg, kIdSize, CB_SETCURSEL, static_cast<WPARAM>(idx), 0);
  else SetDlgItemText(dlg, kIdSize, buf);
}

void InitDialog(HWND dlg, FontDialog* fd) {
  CHOOSEFONT* cf = fd->cf;
  for (const std::string& family : EnumerateFontFamilies())
    SendDlgItemMessage(dlg, kIdFace, CB_ADDSTRING, 0, Str(family.c_str()));
  for (const char* s : kStyles) SendDlgItemMessage(dlg, kIdStyle, CB_ADDSTRING, 0, Str(s));
  for (int16_t size : kSizes) {
    char buf[8];
    wsprintf(buf, "%d", size);
    SendDlgItemMessage(dlg, kIdSize, CB_ADDSTRING, 0, Str(buf));
  }
  for (int i = 0; i < 16; ++i) {
    SendDlgItemMessage(dlg, kIdColor, CB_ADDSTRING, 0, Str(kColors[i].name));
    SendDlgItemMessage(dlg, kIdColor, CB_SETITEMDATA, static_cast<WPARAM>(i),
                       kSwatchItem | static_cast<LPARAM>(kColors[i].color));
  }

  LOGFONT lf{};
  // Without the flag, or without a structure to read, the zeroed LOGFONT stands in, which gives MS
  // Sans Serif, Regular, 10 points.
  bool init = (cf->Flags & CF_INITTOLOGFONTSTRUCT) && cf->lpLogFont;
  if (init) lf = *cf->lpLogFont;
  else std::strcpy(lf.lfFaceName, "MS Sans Serif");

  // The face as given, else the family it comes to, the one the saver
  // draws with: a classic name's, or fontconfig's match for a missing one.
  char face[LF_FACESIZE + 1] = {};
  // The caller's name may fill all LF_FACESIZE bytes without a terminator; the extra zeroed byte
  // of face supplies one.
  std::memcpy(face, lf.lfFaceName, LF_FACESIZE);
  int faceIdx = FindExact(dlg, kIdFace, face);
  if (faceIdx < 0) faceIdx = FindExact(dlg, kIdFace, gdi::MatchedFamily(face).c_str());
  if (faceIdx < 0) faceIdx = 0;
  SendDlgItemMessage(dlg, kIdFace, CB_SETCURSEL, static_cast<WPARAM>(faceIdx), 0);

  // Weights from 600 up count as bold. As there are only two weights to choose from, a font that
  // comes in at 600 leaves as FW_BOLD and one at 500 as FW_NORMAL.
  int style = (lf.lfWeight >= 600 ? 2 : 0) | (lf.lfItalic ? 1 : 0);
  SendDlgItemMessage(dlg, kIdStyle, CB_SETCURSEL, static_cast<WPARAM>(style), 0);
  SelectSize(dlg, init ? PointsForHeight(lf) : 10);

  // This has to be set before UpdateSample at the end, because CurrentChoice reads it to decide
  // whether the check boxes count.
  fd->effects = (cf->Flags & CF_EFFECTS) != 0;
  if (fd->effects) {
    CheckDlgButton(dlg, kIdStrikeOut, lf.lfStrikeOut ? 1 : 0);
    CheckDlgButton(dlg, kIdUnderline, lf.lfUnderline ? 1 : 0);
    // A colour that is not in the table leaves the list without a selection, but it stays in
    // fd->color and is handed back on OK unless the user picks another.
    fd->color = cf->rgbColors & 0x00FFFFFF;
    for (int i = 0; i < 16; ++i)
      if (kColors[i].color == fd->color)
        SendDlgItemMessage(dlg, kIdColor, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
  } else {
    // Without effects the dialog offers no colour, underline or strikeout.
    for (WORD id : {kIdEffects, kIdStrikeOut, kIdUnderline, kIdColorLabel, kIdColor})
      ShowWindow(GetDlgItem(dlg, static_cast<int16_t>(id)), SW_HIDE);
    fd->color = 0;
  }
  UpdateSample(dlg, fd);
}

// Centred over the owner and kept on the screen, since the template's place
// is relative to an owner that may sit anywhere.
void PlaceDialog(HWND dlg, HWND owner) {
  RECT d;
  GetWindowRect(dlg, &d);
  int w = d.right - d.left, h = d.bottom - d.top;
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  int x = (sw - w) / 2, y = (sh - h) / 2;
  if (owner && IsWindow(owner)) {
    RECT o;
    GetWindowRect(owner, &o);
    x = (o.left + o.right - w) / 2;
    y = (o.top + o.bottom - h) / 2;
  }
  // The outer max comes last, so a dialog wider than the screen starts at 0 and keeps its left
  // edge in view. On a 640-pixel screen a dialog 400 wide that would start at 370 is moved to 240.
  x = std::max(0, std::min(x, sw - w));
  y = std::max(0, std::min(y, sh - h));
  MoveWindow(dlg, static_cast<int16_t>(x), static_cast<int16_t>(y),
             static_cast<int16_t>(w), static_cast<int16_t>(h), TRUE);
}

void Complain(HWND dlg, WORD bad) {
  const char* text =
      bad == kIdFace ? "There is no font with that name.\nChoose a font from the list of fonts."
      : bad == kIdStyle
          ? "There is no style of this font by that name.\nChoose a style from the list of styles."
          : "Size must be between 1 and 127 points.";
  MessageBox(dlg, text, "Font", MB_OK | MB_ICONEXCLAMATION);
  SetFocus(GetDlgItem(dlg, static_cast<int16_t>(bad)));
  SendDlgItemMessage(dlg, static_cast<int16_t>(bad), EM_SETSEL, 0, MAKELONG(0, 0xFFFF));
}

// Bad input leaves the dialog open with the focus on the field at fault. Nothing is written to the
// caller's structure until the whole choice has been accepted.
void OnOk(HWND dlg, FontDialog* fd) {
  CHOOSEFONT* cf = fd->cf;
  LOGFONT lf{};
  WORD bad = 0;
  if (!CurrentChoice(dlg, cf->lpLogFont ? *cf->lpLogFont : LOGFONT{}, &lf, &bad)) {
    Complain(dlg, bad);
    return;
  }
  if (cf->lpLogFont) {
    // Only the fields the dialog can change are copied back.
    LOGFONT& out = *cf->lpLogFont;
    out.lfHeight = lf.lfHeight;
    out.lfWeight = lf.lfWeight;
    out.lfItalic = lf.lfItalic;
    out.lfUnderline = lf.lfUnderline;
    out.lfStrikeOut = lf.lfStrikeOut;
    std::memcpy(out.lfFaceName, lf.lfFaceName, LF_FACESIZE);
  }
  if (fd->effects) cf->rgbColors = fd->color;
  // iPointSize counts in tenths of a point, so 12 points are stored as 120.
  cf->iPointSize = static_cast<int16_t>(FieldPoints(dlg) * 10);
  cf->nFontType = SCREEN_FONTTYPE;
  // ChooseFont reads this 1 as success. The window outlives the call; RunModal destroys it once
  // its loop has seen the end flag.
  EndDialog(dlg, 1);
}

BOOL FontDialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      FontDialog* fd = reinterpret_cast<FontDialog*>(lParam);
      // The dialog must be registered before InitDialog runs: UpdateSample there leads to
      // CurrentChoice, which finds the effects flag through Of.
      Dialogs()[dlg] = fd;
      PlaceDialog(dlg, fd->cf->hwndOwner);
      InitDialog(dlg, fd);
      return TRUE;
    }
    case WM_COMMAND: {
      FontDialog* fd = Of(dlg);
      if (!fd) return FALSE;
      // The low word of lParam is the control's handle and the high word the notification code, as
      // NotifyParent packs them; wParam is the control id.
      WORD code = HIWORD(static_cast<DWORD>(lParam));
      switch (wParam) {
        case IDOK:
          OnOk(dlg, fd);
          return TRUE;
        case IDCANCEL:
          EndDialog(dlg, 0);
          return TRUE;
        case kIdColor:
          if (code == CBN_SELCHANGE) {
            int idx = static_cast<int>(SendDlgItemMessage(dlg, kIdColor, CB_GETCURSEL, 0, 0));
            if (idx >= 0 && idx < 16) fd->color = kColors[idx].color;
            UpdateSample(dlg, fd);
          }
          return TRUE;
        case kIdFace:
        case kIdStyle:
        case kIdSize:
          // CBN_EDITCHANGE covers typing in the field and CBN_SELCHANGE a pick from the list.
          if (code == CBN_SELCHANGE || code == CBN_EDITCHANGE) UpdateSample(dlg, fd);
          return TRUE;
        case kIdStrikeOut:
        case kIdUnderline:
          if (code == BN_CLICKED) UpdateSample(dlg, fd);
          return TRUE;
      }
      return FALSE;
    }
    case WM_DESTROY: {
      FontDialog* fd = Of(dlg);
      if (fd) {
        // The sample must let go of the font before it is deleted.
        SendDlgItemMessage(dlg, kIdSample, WM_SETFONT, 0, FALSE);
        if (fd->sampleFont) DeleteObject(fd->sampleFont);
        fd->sampleFont = 0;
      }
      Dialogs().erase(dlg);
      return FALSE;
    }
  }
  return FALSE;
}

LRESULT FontSampleProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The font and the colour live in the window's pointer slot, packed.
  switch (msg) {
    case WM_SETFONT:
    case kSampleSetColor: {
      // The font takes the low 16 bits and the colour the 24 above them: font 0x0123 with red,
      // 0x0000FF, is kept as 0xFF0123. Each message replaces its own part and carries the other
      // over.
      intptr_t v = GetWindowPtrData(wnd);
      HFONT font = static_cast<HFONT>(v & 0xFFFF);
      COLORREF color = static_cast<COLORREF>((v >> 16) & 0x00FFFFFF);
      if (msg == WM_SETFONT) font = static_cast<HFONT>(wParam);
      else color = static_cast<COLORREF>(lParam) & 0x00FFFFFF;
      SetWindowPtrData(wnd, static_cast<intptr_t>(font) |
                                (static_cast<intptr_t>(color) << 16));
      InvalidateRect(wnd, nullptr, TRUE);
      return 0;
    }
    case WM_ERASEBKGND:
      // WM_PAINT fills the whole client area itself, so erasing first would only add flicker.
      return 1;
    case WM_PAINT: {
      intptr_t v = GetWindowPtrData(wnd);
      HFONT font = static_cast<HFONT>(v & 0xFFFF);
      COLORREF color = static_cast<COLORREF>((v >> 16) & 0x00FFFFFF);
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(wnd, &ps);
      RECT r;
      GetClientRect(wnd, &r);
      FillSolid(dc, r, kColorButtonFace);
      HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(SYSTEM_FONT));
      int16_t oldMode = SetBkMode(dc, TRANSPARENT);
      COLORREF oldColor = SetTextColor(dc, color);
      const char kSample[] = "AaBbYyZz";
      DWORD ext = GetTextExtent(dc, kSample, 8);
      // Text wider than the window gives a negative x and is cut equally on both sides. With a
      // client width of 220 and a text width of 100, x is 60.
      int16_t x = static_cast<int16_t>((r.right - static_cast<int16_t>(LOWORD(ext))) / 2);
      int16_t y = static_cast<int16_t>((r.bottom - static_cast<int16_t>(HIWORD(ext))) / 2);
      TextOut(dc, x, y, kSample, 8);
      SetTextColor(dc, oldColor);
      SetBkMode(dc, oldMode);
      SelectObject(dc, old);
      EndPaint(wnd, &ps);
      return 0;
    }
    default:
      return DefWindowProc(wnd, msg, wParam, lParam);
  }
}

const SystemClass kClasses[] = {
    {kFontSampleClass, FontSampleProc, 0},
};

}  // namespace

// Must run before the first ChooseFont. The template contains a control of this class, and one
// control that cannot be created makes the whole dialog fail.
void InitCommonDialogs() { RegisterSystemClasses(kClasses, std::size(kClasses)); }

void ShutdownCommonDialogs() { UnregisterSystemClasses(kClasses, std::size(kClasses)); }

}  // namespace layer

BOOL ChooseFont(CHOOSEFONT* cf) {
  if (!cf) return FALSE;
  static const std::vector<uint8_t> templ = layer::BuildTemplate();
  layer::FontDialog fd;
  fd.cf = cf;
  HINSTANCE inst = cf->hInstance;
  // Without an instance of its own the call borrows the owner's.
  if (!inst && cf->hwndOwner) inst = GetWindowWord(cf->hwndOwner, GWW_HINSTANCE);
  int16_t r = DialogBoxIndirectParam(inst, templ.data(), cf->hwndOwner,
                                     layer::FontDialogProc,
                                     reinterpret_cast<LPARAM>(&fd));
  // OK ends with 1, Cancel with 0, and a dialog that could not be created gives -1; only the first
  // is a choice.
  return r == 1 ? TRUE : FALSE;
}
