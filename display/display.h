// The phrase display: settings, phrase list, random numbers, the display
// state with its timer and desktop copy, and the drawing of one phrase.
#pragma once

#include "platform/win.h"

struct DisplayState {
  int16_t nTicks;
  int16_t cxScreen;
  int16_t cyScreen;
  int16_t cxSpace;
  int16_t cySpace;
  COLORREF rgbTextColor;
  LOGFONT lfFont;
  HFONT hFont;
  uint16_t cPhrases;
  LPSTR lpPhrases;
  int16_t cxLast;
  int16_t cyLast;
  int16_t xLast;
  int16_t yLast;
  HGLOBAL hBackdrop;
  // The box of the last phrase's ink as it landed (an italic face's lean,
  // a rotated line), empty when nothing was drawn; only the erase reads it.
  RECT rcDrawn;
};

// A memory DC holding a bitmap of fixed size, reached only by handle.
struct OffscreenBuffer {
  HDC hdcMem;
  HBITMAP hbmOld;
  int16_t cxBuffer;
  int16_t cyBuffer;
};

inline constexpr WORD IDR_PHRASES = 300;
inline constexpr char kPhraseResourceType[] = "TEXT";
inline constexpr UINT kTickMs = 10;
// A phrase is drawn on the first tick and on every 100th after it.
inline constexpr int16_t kTicksPerPhrase = 100;
// The longest phrase text that is split into a list.
inline constexpr int16_t kMaxPhraseText = 32766;

// Settings.
void LoadSettings(DisplayState* state);
BOOL SaveSettings(DisplayState* state);
BOOL WriteProfileNumber(LPCSTR section, LPCSTR key, uint16_t value,
                        LPCSTR file);

// Phrase list and random numbers.
void BuildPhraseList(DisplayState* state, LPSTR text);
LPCSTR PickPhrase(DisplayState* state);
void SeedRandom(uint16_t seed);
int16_t NextRandom();

// Lifecycle.
LRESULT SCREENSAVERPROC(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
DisplayState* InitSaver();
void ShutdownSaver();
DisplayState* CreateDisplayState(HINSTANCE instance, HWND wnd, BOOL configMode);
void DestroyDisplayState(HINSTANCE instance, HWND wnd, BOOL configMode);
void TIMERPROC(HWND wnd, UINT msg, UINT id, DWORD time);
DisplayState* GetDisplayState();
DisplayState* SetDisplayState(DisplayState* state);

// Off-screen buffer.
HGLOBAL CreateOffscreen(HDC dc, int16_t cx, int16_t cy);
void DestroyOffscreen(HGLOBAL buffer);
void CopyToOffscreen(HDC src, HGLOBAL buffer, int16_t x, int16_t y);
void DrawOffscreen(HDC dst, HGLOBAL buffer, int16_t x, int16_t y);

// Drawing.
void DrawNextPhrase();
void DrawWrappedPhrase(HDC dc, DisplayState* state, LPCSTR text);
