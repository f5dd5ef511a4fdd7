// The list controls of the common dialogs: messages of the "ComboBox" class
// and the private pieces that the font dialog shares with them.
#pragma once

#include "platform/win.h"

namespace layer {

constexpr UINT CB_ADDSTRING = WM_USER + 3;
constexpr UINT CB_DELETESTRING = WM_USER + 4;
constexpr UINT CB_GETCOUNT = WM_USER + 6;
constexpr UINT CB_GETCURSEL = WM_USER + 7;
constexpr UINT CB_GETLBTEXT = WM_USER + 8;
constexpr UINT CB_GETLBTEXTLEN = WM_USER + 9;
constexpr UINT CB_INSERTSTRING = WM_USER + 10;
constexpr UINT CB_RESETCONTENT = WM_USER + 11;
constexpr UINT CB_FINDSTRING = WM_USER + 12;
constexpr UINT CB_SELECTSTRING = WM_USER + 13;
constexpr UINT CB_SETCURSEL = WM_USER + 14;
constexpr UINT CB_GETITEMDATA = WM_USER + 16;
constexpr UINT CB_SETITEMDATA = WM_USER + 17;
constexpr UINT CBN_SELCHANGE = 1;
constexpr UINT CBN_EDITCHANGE = 5;
constexpr int16_t CB_ERR = -1;

constexpr UINT LB_SELECTSTRING = WM_USER + 13;
constexpr UINT LB_GETTOPINDEX = WM_USER + 15;

// Item data with this bit set draws a colour swatch of the low 24 bits
// before the item's text (the font dialog's colour list).
constexpr LPARAM kSwatchItem = 0x01000000;

// The font dialog's sample: a child that draws "AaBbYyZz" centred in the
// font of its WM_SETFONT and the colour of kSampleSetColor's wParam/lParam.
constexpr const char* kFontSampleClass = "FmFontSample";
constexpr UINT kSampleSetColor = WM_USER + 100;  // lParam: the COLORREF

LRESULT ListBoxProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ComboBoxProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT FontSampleProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace layer
