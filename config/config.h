// The configuration dialog.
#pragma once

#include "platform/win.h"

inline constexpr int16_t IDC_PROTECTED = 100;
inline constexpr int16_t IDC_SET_PASSWORD = 101;
inline constexpr int16_t IDC_CLEAR_SCREEN = 103;
inline constexpr int16_t IDC_ABOUT = 104;
inline constexpr int16_t IDC_SET_FONT = 200;
inline constexpr char kAboutLibrary[] = "pwkabout.dll";
inline constexpr char kAboutEntry[] = "AboutPollywink";

// The About library's entry: the owner window and the saver's name.
using AboutPollywinkFn = void (*)(HWND owner, LPCSTR name);

BOOL SCREENSAVERCONFIGUREDIALOG(HWND dlg, UINT msg, WPARAM wParam,
                                LPARAM lParam);
BOOL ConfigCommand(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
