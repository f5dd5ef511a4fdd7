// The password scramble and the three password dialogs.
#pragma once

#include <cstddef>

#include "platform/win.h"

// Mixed in at the first position of each pass. Fixed for every scramble, so
// stored and typed passwords always meet the same transformation.
inline constexpr BYTE kScrambleEndByte = 0xA5;

// Bytes a step may produce: printable, and none of a profile's delimiters.
bool IsSafeByte(BYTE b);
void ScrambleStep(BYTE& w, uint16_t v);
void ScrambleText(LPSTR s);
void ScramblePassword(LPSTR s);

// Clears a password buffer so that the compiler cannot drop the stores.
void WipeBuffer(void* p, size_t n);

// Dialog templates and controls.
inline constexpr WORD IDD_CHANGE_PASSWORD = 2000;
inline constexpr WORD IDD_GET_PASSWORD_DLG = 2001;
inline constexpr WORD IDD_INVALID_PASSWORD = 2002;
inline constexpr int16_t IDC_PROMPT_ICON = 108;
inline constexpr int16_t IDC_PROMPT_EDIT = 107;
inline constexpr int16_t IDC_OLD_LABEL = 100;
inline constexpr int16_t IDC_NEW_LABEL = 101;
inline constexpr int16_t IDC_RETYPE_LABEL = 102;
inline constexpr int16_t IDC_OLD_EDIT = 104;
inline constexpr int16_t IDC_NEW_EDIT = 105;
inline constexpr int16_t IDC_RETYPE_EDIT = 106;
inline constexpr int16_t IDC_HELP_BUTTON = 109;
inline constexpr DWORD kPasswordHelpContext = 9000;

BOOL DLGGETPASSWORD(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL DLGINVALIDPASSWORD(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL DLGCHANGEPASSWORD(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);

// Whether the account's login password unlocks, in place of the saver's own.
BOOL AccountPasswordOn();

// The unlock dialogs' state.
extern BOOL fInvalidBoxOpen;
extern BOOL fInvalidBoxClosing;
extern FARPROC lpfnInvalidProc;
// Whether the prompt's OK waits for the retry delay to end.
extern BOOL fTryWaiting;
// Whether the prompt's try is out with the account check, its verdict to come.
extern BOOL fCheckPending;

// The change-password dialog's state, kept from WM_INITDIALOG on.
extern HWND hOldEdit, hNewEdit, hRetypeEdit, hOkButton;
extern HWND hOldLabel, hNewLabel, hRetypeLabel;
extern char szStoredPassword[21];
extern BOOL fHelpStarted;
