// The module-level state that the saver's Parts share. Each is 0 or null
// until something sets it.
#pragma once

#include "platform/win.h"

struct DisplayState;

extern HINSTANCE hSaverInstance;
extern HWND hSaverWindow;
extern BOOL fConfigMode;
extern BOOL fClearScreen;
extern BOOL fPasswordProtected;
// The input watch of the saver window.
extern BOOL fMouseAnchored;
extern POINT ptMouseAnchor;
extern BOOL fAskingPassword;
// The F1 help message and its hook.
extern UINT uHelpMessage;
extern HOOKPROC lpfnHelpHook;
extern HOOKPROC hPrevHelpHook;
// The display.
extern UINT idTickTimer;
extern DisplayState* pDisplayState;
