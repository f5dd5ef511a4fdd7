// State and helpers that the window manager's own files share.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/internal/handles.h"
#include "platform/internal/window.h"
#include "platform/win.h"

namespace layer::user {

constexpr int16_t kHitClient = 1;  // HTCLIENT, the hit-test code of WM_SETCURSOR
constexpr uint16_t kVkLButton = 0x01;
constexpr uint16_t kVkRButton = 0x02;
constexpr uint16_t kVkMButton = 0x04;
constexpr UINT kMfSeparator = 0x0800;
constexpr uint32_t kDoubleClickMs = 500;
constexpr int16_t kDoubleClickSlop = 4;

struct Timer {
  HWND hwnd = 0;
  UINT id = 0;
  uint32_t interval = 0;
  uint32_t due = 0;
  TIMERPROC_FN proc = nullptr;
};

struct LiveDC {
  HDC dc = 0;
  HWND wnd = 0;  // 0: the whole screen
  bool paint = false;
};

struct MenuItem {
  UINT id = 0;
  UINT state = 0;
  std::string text;
};

struct Menu : Object {
  std::vector<MenuItem> items;
};

struct Cursor : Object {};

struct LastClick {
  HWND wnd = 0;
  uint8_t button = 0xFF;
  uint32_t time = 0;
  int16_t x = 0, y = 0;
};

// A drag of a window's caption: where the pointer took the window.
struct CaptionDrag {
  HWND wnd = 0;
  int16_t dx = 0, dy = 0;  // the pointer less the window's top-left
};

struct State {
  // What every wake looks at comes first, together.
  std::deque<MSG> posted;
  bool quitPending = false;
  int16_t quitCode = 0;
  // False only when no window has an invalid area, which spares the
  // paint scan on every wake.
  bool maybeInvalid = false;
  int16_t ptX = 0, ptY = 0;
  std::vector<Timer> timers;
  std::deque<InputEvent> pendingInput;  // layer-made input (pointer warps)
  std::deque<MSG> inputMsgs;            // input turned into messages, not taken yet
  HWND accountAsker = 0;  // hears the verdict on the account's password
  UINT nextTimerId = 0;

  std::vector<std::unique_ptr<WindowClass>> classes;
  std::vector<HWND> windows;  // every live window, in creation order
  std::vector<HWND> zBase;    // top-level windows, least recently raised first
  std::vector<HWND> zOrder;   // cache of TopLevelZOrder
  bool zDirty = true;
  HWND active = 0;
  HWND focus = 0;
  HWND capture = 0;
  std::vector<HOOKPROC> hooks;  // head first
  std::vector<std::string> registered;  // upper-cased names from 0xC000 on
  std::vector<LiveDC> dcs;
  uint8_t keys[256] = {};
  HCURSOR cursor = 0;
  bool pointerShown = true;
  HCURSOR arrow = 0;
  LastClick lastClick;
  CaptionDrag drag;
  LastClick lastMenuBoxClick;
  // Wrong password tries in a row, and the tick count of the last.
  int wrongTries = 0;
  uint32_t lastWrongAt = 0;
  bool trimAtFirstWait = false;
};

State& S();
void ResetState();

Window* W(HWND wnd);  // GetWindowObject
bool IsChildOf(HWND parent, HWND wnd);  // wnd is a descendant of parent
bool Alive(HWND wnd);
bool EnabledForInput(HWND wnd);  // the window and its ancestors are enabled
void MarkZOrderDirty();
void RaiseWindow(HWND wnd);
uint32_t Now();

// Activation; force ignores a refusal (the old window is hidden or dying).
bool ActivateWindow(HWND wnd, WPARAM how, bool force);
// After the active window went away: its owner, or the topmost other one.
void ActivateOther(HWND leaving);
void CycleWindows(HWND from, bool previous);

// The caption of a top-level window (caption.cpp): a press there moves the
// window, and a double click on its system-menu box closes it. True when
// the press was the caption's; then no client message is made of it.
bool CaptionPress(HWND top, uint8_t button);
// While a caption drag lasts, every pointer event is the drag's.
bool CaptionDragging();
void CaptionDragInput(const InputEvent& ev);

// Painting.
RECT ClientInSurface(Window* w);  // client area in top-level surface coords
void InvalidateClient(HWND wnd, const RECT* r, bool erase);
void RetargetDCsOf(HWND wnd);
void FreeDCsOf(HWND wnd);
void SendNonClientPaint(HWND wnd);

// Input.
bool ConvertInput(const InputEvent& ev, MSG* out);
HWND HitTest(int16_t x, int16_t y, bool* disabledTop);

// Timers and the queue.
void RemoveTimersOf(HWND wnd);
void PurgeMessagesOf(HWND wnd);
bool TimerAlive(HWND wnd, UINT id);

// Menus.
void FreeMenu(HMENU menu);

LRESULT Send(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

bool RectEmpty(const RECT& r);
bool IntersectRect(const RECT& a, const RECT& b, RECT* out);
RECT UnionRect(const RECT& a, const RECT& b);

}  // namespace layer::user
