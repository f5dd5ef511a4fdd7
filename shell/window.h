// The full-screen saver window and the watch over input that wakes it.
#pragma once

#include "platform/win.h"

inline constexpr char kSaverClassName[] = "WindowsScreenSaverClass";
inline constexpr UINT kSaverClassStyle =
    CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_SAVEBITS;
inline constexpr WORD IDI_SAVER_ICON = 100;
inline constexpr WORD IDD_GET_PASSWORD = 2001;
// More than this much pointer travel from the anchor wakes the saver.
inline constexpr int16_t kWakeTravel = 3;

BOOL CreateSaverWindow(HINSTANCE instance, HINSTANCE prevInstance,
                       int16_t show, LPCSTR cmdLine);
LRESULT SaverDefaultProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL AskForPassword(HWND wnd);

// Test seam: the routine the wake step asks, AskForPassword unless replaced.
// Returns the one it replaces.
using PasswordAsker = BOOL (*)(HWND);
PasswordAsker SetPasswordAsker(PasswordAsker asker);
