// The window manager's records, shared inside the layer: USER owns them, the
// dialog manager, the non-client painter and the backends read them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/internal/handles.h"
#include "platform/internal/surface.h"
#include "platform/win.h"

namespace layer {

struct WindowClass {
  std::string name;
  UINT style = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance = 0;
  HICON icon = 0;
  HCURSOR cursor = 0;
  HBRUSH background = 0;
  int16_t cbWndExtra = 0;
};

struct Window : Object {
  HWND hwnd = 0;
  const WindowClass* cls = nullptr;
  WNDPROC proc = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  // Window rectangle in screen coordinates, for child windows too (a move
  // of a parent moves its children with it).
  RECT rect{0, 0, 0, 0};
  // Client rectangle relative to the window's own top-left corner.
  RECT client{0, 0, 0, 0};
  HWND parent = 0;  // WS_CHILD windows only
  HWND owner = 0;   // top-level windows only
  WORD id = 0;      // child windows: the control id
  HINSTANCE instance = 0;
  std::string text;
  std::vector<HWND> children;  // creation order, which is the tab order
  std::vector<uint8_t> extraBytes;
  intptr_t ptrData = 0;        // the layer's own controls keep their state here
  // Top-level windows own the pixels of their whole window rectangle,
  // non-client area included. Child windows draw into their top-level's.
  std::unique_ptr<Surface> surface;
  bool hasInvalid = false;
  bool eraseNeeded = false;
  RECT invalid{0, 0, 0, 0};    // client coordinates
  bool destroying = false;
  bool active = false;         // caption drawn active
  HMENU sysMenu = 0;           // private copy from GetSystemMenu(FALSE), or 0
  // Top-level windows: the icon a display shows for the window (in a task
  // switcher, say): its class's, else the first of its module's icons.
  HICON icon = 0;
  void* backendData = nullptr;
};

Window* GetWindowObject(HWND wnd);  // null for a dead or non-window handle

// A captionless pop-up with an owner (a drop-down list): a display shows it
// above its owner, unmanaged, holding the pointer while it is up.
inline bool IsOwnedPopup(const Window& w) {
  return (w.style & WS_POPUP) && (w.style & WS_CAPTION) != WS_CAPTION && w.owner;
}

// The layer's own window classes (dialogs, controls, lists): they belong to
// no module, take the arrow cursor, and live until the area shuts down.
struct SystemClass {
  const char* name;
  WNDPROC proc;
  UINT style;
};
void RegisterSystemClasses(const SystemClass* classes, size_t count);
void UnregisterSystemClasses(const SystemClass* classes, size_t count);
// Top-level windows, bottom of the z-order first. WS_EX_TOPMOST windows sit
// above all others; an owned window sits above its owner.
const std::vector<HWND>& TopLevelZOrder();
HWND TopLevelOf(HWND wnd);
// Marks a rectangle of a top-level window's surface (window coordinates) as
// changed, so that the backend is asked to show it.
void AddWindowDamage(HWND topLevel, const RECT& windowRect);
// Hands every top-level window's damage to the backend (called before the
// message loop sleeps, and by snapshots).
void FlushDamage();

}  // namespace layer
