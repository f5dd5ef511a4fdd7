#include "display/display.h"
#include "shell/globals.h"
#include "shell/strings.h"
#include "shell/window.h"

namespace {

// Unlocks and frees a block that is held by its locked address.
void FreeLockedBlock(const void* p) {
  const HGLOBAL h = GlobalHandle(p);
  if (!h) return;
  GlobalUnlock(h);
  GlobalFree(h);
}

void PaintBackground(HWND wnd, HDC dc) {
  RECT r;
  GetClientRect(wnd, &r);
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

DisplayState* AllocateState() {
  const HGLOBAL h = GlobalAlloc(GHND, sizeof(DisplayState));
  if (!h) return nullptr;
  DisplayState* state = static_cast<DisplayState*>(GlobalLock(h));
  if (!state) GlobalFree(h);
  return state;
}

// Copies the "TEXT" resource into a block one byte longer, so that the text
// ends even without a NUL of its own, and splits the copy into phrases.
// False when the resource cannot be found or loaded.
bool LoadPhrases(HINSTANCE instance, DisplayState* state) {
  const HRSRC res =
      FindResource(instance, MAKEINTRESOURCE(IDR_PHRASES), kPhraseResourceType);
  if (!res) return false;
  const HGLOBAL loaded = LoadResource(instance, res);
  if (!loaded) return false;
  const void* bytes = LockResource(loaded);
  if (bytes) {
    const DWORD size = SizeofResource(instance, res);
    const HGLOBAL copy = GlobalAlloc(GHND, size + 1);
    LPSTR text = copy ? static_cast<LPSTR>(GlobalLock(copy)) : nullptr;
    if (text) {
      hmemcpy(text, bytes, static_cast<long>(size));
      BuildPhraseList(state, text);
      GlobalUnlock(copy);
    }
    if (copy) GlobalFree(copy);
    GlobalUnlock(loaded);
  }
  FreeResource(loaded);
  return true;
}

// The desktop as the user left it, taken before the window first shows.
void CaptureDesktop(DisplayState* state) {
  const HDC screen = GetDC(0);
  state->hBackdrop = CreateOffscreen(screen, state->cxScreen, state->cyScreen);
  if (state->hBackdrop) CopyToOffscreen(screen, state->hBackdrop, 0, 0);
  ReleaseDC(0, screen);
}

void MeasureSpace(HWND wnd, DisplayState* state) {
  const HDC dc = GetDC(wnd);
  const HGDIOBJ old = SelectObject(dc, state->hFont);
  const DWORD extent = GetTextExtent(dc, " ", 1);
  state->cxSpace = static_cast<int16_t>(LOWORD(extent));
  state->cySpace = static_cast<int16_t>(HIWORD(extent));
  SelectObject(dc, old);
  ReleaseDC(wnd, dc);
}

}  // namespace

DisplayState* GetDisplayState() { return pDisplayState; }

DisplayState* SetDisplayState(DisplayState* state) {
  pDisplayState = state;
  return state;
}

namespace {

// A window that a screen-saver host hands over can change size while the
// saver runs. The display then starts afresh at the new size, so that the
// phrases use the whole window and the desktop copy matches it.
void FollowWindowSize(HWND wnd, LPARAM lParam) {
  const DisplayState* state = GetDisplayState();
  const int16_t cx = static_cast<int16_t>(LOWORD(static_cast<DWORD>(lParam)));
  const int16_t cy = static_cast<int16_t>(HIWORD(static_cast<DWORD>(lParam)));
  if (!state || (state->cxScreen == cx && state->cyScreen == cy)) return;
  ShutdownSaver();
  InitSaver();
  InvalidateRect(wnd, nullptr, TRUE);
}

}  // namespace

LRESULT SCREENSAVERPROC(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ERASEBKGND:
      // With "Clear" off the desktop pixels stay until the first tick.
      if (fClearScreen) PaintBackground(wnd, static_cast<HDC>(wParam));
      return 0;
    case WM_CREATE:
      hSaverWindow = wnd;
      fConfigMode = 0;
      InitSaver();
      return SaverDefaultProc(wnd, msg, wParam, lParam);
    case WM_DESTROY:
      ShutdownSaver();
      return SaverDefaultProc(wnd, msg, wParam, lParam);
    case WM_SIZE:
      FollowWindowSize(wnd, lParam);
      return SaverDefaultProc(wnd, msg, wParam, lParam);
    default:
      return SaverDefaultProc(wnd, msg, wParam, lParam);
  }
}

DisplayState* InitSaver() {
  LoadSaverStrings(hSaverInstance);
  fPasswordProtected = static_cast<BOOL>(GetPrivateProfileInt(
      szSaverSection, szProtectedKey, kDefaultProtected, szProfileFile));
  fClearScreen = static_cast<BOOL>(
      GetPrivateProfileInt(szSaverSection, kKeyClear, kDefaultClear,
                           szProfileFile));
  // The first tick cannot arrive before a message loop runs.
  if (!fConfigMode) idTickTimer = SetTimer(0, 0, kTickMs, TIMERPROC);
  pDisplayState = nullptr;
  return CreateDisplayState(hSaverInstance, hSaverWindow, fConfigMode);
}

void ShutdownSaver() {
  // The timer goes before the record it draws from.
  if (!fConfigMode) KillTimer(0, idTickTimer);
  DestroyDisplayState(hSaverInstance, hSaverWindow, fConfigMode);
}

DisplayState* CreateDisplayState(HINSTANCE instance, HWND wnd,
                                 BOOL configMode) {
  lstrcpy(szSaverName, kSaverDisplayName);
  DisplayState* state = AllocateState();
  if (!state) return nullptr;
  LoadSettings(state);
  // The configuration dialog needs the settings only.
  if (configMode) return SetDisplayState(state);

  state->hFont = CreateFontIndirect(&state->lfFont);
  if (!state->hFont) {
    FreeLockedBlock(state);
    return nullptr;
  }
  if (!LoadPhrases(instance, state)) {
    DeleteObject(state->hFont);
    FreeLockedBlock(state);
    return nullptr;
  }
  state->cxScreen = GetSystemMetrics(SM_CXSCREEN);
  state->cyScreen = GetSystemMetrics(SM_CYSCREEN);
  // Only the erase with "Clear" off draws the copy, and the flag was read
  // once above: with it on, the screen is never read.
  if (!fClearScreen) CaptureDesktop(state);
  MeasureSpace(wnd, state);
  SeedRandom(LOWORD(GetTickCount()));
  SetDisplayState(state);
  state->nTicks = kTicksPerPhrase;
  return state;
}

void DestroyDisplayState(HINSTANCE instance, HWND wnd, BOOL configMode) {
  DisplayState* state = GetDisplayState();
  if (!state) return;
  if (!configMode) {
    if (state->hBackdrop) DestroyOffscreen(state->hBackdrop);
    if (state->hFont) DeleteObject(state->hFont);
    if (state->lpPhrases) FreeLockedBlock(state->lpPhrases);
  }
  FreeLockedBlock(state);
  // Nothing may reach the freed record through the global.
  SetDisplayState(nullptr);
}

void TIMERPROC(HWND wnd, UINT msg, UINT id, DWORD time) { DrawNextPhrase(); }
