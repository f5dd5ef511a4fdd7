/*
 * Defines the state through which start-up, the window procedure and the help hook communicate.
 */
#include "shell/globals.h"

HINSTANCE hSaverInstance = 0;
HWND hSaverWindow = 0;
BOOL fConfigMode = 0;
BOOL fClearScreen = 0;
BOOL fPasswordProtected = 0;
BOOL fMouseAnchored = 0;
POINT ptMouseAnchor = {0, 0};
BOOL fAskingPassword = 0;
// While this is 0, RemoveHelpHook skips the unhooking.
UINT uHelpMessage = 0;
HOOKPROC lpfnHelpHook = nullptr;
HOOKPROC hPrevHelpHook = nullptr;
UINT idTickTimer = 0;
DisplayState* pDisplayState = nullptr;
