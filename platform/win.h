// The platform layer's public interface: the Windows 3.1 style calls that the
// saver is written against. Everything here is implemented by this project
// under platform/; nothing comes from a real or re-implemented system.
//
// Sizes follow the 16-bit platform wherever the logic depends on them:
// handles, UINT, WPARAM, BOOL and dialog results are 16 bits. LPARAM and
// LRESULT are pointer-sized because the layer passes pointers through them
// (the MSG of a hook, the CHOOSEFONT of a dialog); the values that the saver
// computes in them stay 32 bits.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------- types
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using UINT = uint16_t;      // 16-bit unsigned, as on the 16-bit platform
using BOOL = int16_t;       // 16-bit truth value
using WPARAM = uint16_t;    // 16-bit message parameter
using LPARAM = intptr_t;    // 32-bit value, pointer-sized where a pointer passes
using LRESULT = intptr_t;
using COLORREF = uint32_t;  // 0x00BBGGRR
using ATOM = uint16_t;

using HANDLE = uint16_t;    // every handle is a 16-bit value from the layer's table
using HWND = HANDLE;
using HDC = HANDLE;
using HGLOBAL = HANDLE;
using HGDIOBJ = HANDLE;
using HFONT = HANDLE;
using HBITMAP = HANDLE;
using HBRUSH = HANDLE;
using HICON = HANDLE;
using HCURSOR = HANDLE;
using HMENU = HANDLE;
using HINSTANCE = HANDLE;
using HMODULE = HANDLE;
using HRSRC = HANDLE;

using LPSTR = char*;
using LPCSTR = const char*;

// BOOL is a plain int16_t, so test results for nonzero instead of comparing them with TRUE. It
// also drops high bits: storing style & WS_TABSTOP (0x00010000) in a BOOL yields 0 even when the
// style is set.
constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// Coordinates run from -32768 to 32767; a wider value wraps when it is stored here.
struct POINT {
  int16_t x;
  int16_t y;
};

// Width is right - left, by the Windows convention that right and bottom lie just outside. The
// subtraction runs in int, but storing it back in 16 bits can wrap: from -20000 to 20000 is 40000,
// which becomes -25536.
struct RECT {
  int16_t left;
  int16_t top;
  int16_t right;
  int16_t bottom;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  // May hold a pointer, so copying it through LONG or DWORD would cut off the upper half on a
  // 64-bit host.
  LPARAM lParam;
  DWORD time;
  POINT pt;
  // Layer-private: the character that TranslateMessage turns a WM_KEYDOWN
  // into (0 when the key makes none).
  uint16_t chTranslated;
};

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = BOOL (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC_FN = void (*)(HWND, UINT, UINT, DWORD);
using HOOKPROC = LRESULT (*)(int16_t code, WPARAM, LPARAM);
using FARPROC = void (*)();

// Casts between the callback types, as MakeProcInstance's callers need them.
template <typename To, typename From>
inline To ProcCast(From f) {
  // The result has to be cast back to the function's real type before it is called; calling
  // through a mismatched signature is undefined behaviour.
  return reinterpret_cast<To>(f);
}

// An LPARAM passed here is first narrowed to 32 bits. The result is unsigned, so a packed
// coordinate needs a cast to int16_t: 0xFFFE is 65534 as a WORD but -2 as a coordinate.
constexpr WORD LOWORD(DWORD v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(DWORD v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
// Both halves are widened before the shift, because a WORD promotes to signed int and a high half
// of 0x8000 would overflow there. MAKELONG(0xFFFE, 3) gives 0x0003FFFE.
constexpr DWORD MAKELONG(WORD lo, WORD hi) {
  return static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }
// Red goes in the lowest byte, the reverse of the usual web order: RGB(255, 128, 0) is 0x000080FF.
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) |
         (static_cast<COLORREF>(b) << 16);
}
// A resource id passed where a name is expected.
inline LPCSTR MAKEINTRESOURCE(WORD id) {
  // The pointer is just the number in disguise and must not be dereferenced. Code that takes such
  // a name has to test IS_INTRESOURCE before reading it as a string.
  return reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(id));
}
// An id fits in 16 bits, so nothing is left after the shift: 32512 is 0x7F00 and gives 0. A null
// pointer also passes this test and reads as id 0.
inline bool IS_INTRESOURCE(LPCSTR p) {
  return (reinterpret_cast<uintptr_t>(p) >> 16) == 0;
}

// ---------------------------------------------------------------- KERNEL
constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

// The result is a handle, not an address; GlobalLock turns it into a pointer, and each lock needs
// its own GlobalUnlock.
HGLOBAL GlobalAlloc(UINT flags, DWORD bytes);
void* GlobalLock(HGLOBAL mem);
BOOL GlobalUnlock(HGLOBAL mem);        // nonzero while still locked
HGLOBAL GlobalHandle(const void* p);   // the block that holds p, or 0
// Success is the zero result, so "if (GlobalFree(h))" enters the failure branch.
HGLOBAL GlobalFree(HGLOBAL mem);       // 0 on success, the handle on failure
DWORD GlobalSize(HGLOBAL mem);
// The count is a signed long, while GlobalSize returns an unsigned DWORD; where long is 32 bits, a
// size above 0x7FFFFFFF would turn negative.
void hmemcpy(void* dst, const void* src, long count);

// The millisecond count wraps to 0 after about 49.7 days. Subtract as DWORD and compare the
// difference, not the two times: from 0xFFFFFF00 to 0x00000100 the unsigned difference is still
// 0x200, or 512 ms.
DWORD GetTickCount();

// This layer's own, which the classic system lacked: how long the next
// password try must still wait (0: it is judged now), and the word that a try
// was judged. The count of wrong tries is kept where the lock is (a guardian
// keeps it for every saver it starts), so a saver started again goes on
// with it.
DWORD GetPasswordTryWait();
void PasswordTried(BOOL right);

// The 16-bit result cannot express a length above 32767.
int16_t lstrlen(LPCSTR s);
// No size is passed, so dst must have room for the whole of src and its terminating zero.
LPSTR lstrcpy(LPSTR dst, LPCSTR src);
int16_t lstrcmpi(LPCSTR a, LPCSTR b);  // code page 1252 case rules
int16_t lstrcmp(LPCSTR a, LPCSTR b);
LPSTR AnsiUpper(LPSTR s);              // in place; returns s
char AnsiUpperChar(char c);
char AnsiLowerChar(char c);
// Takes no buffer size, so the caller must provide for the longest possible output. The arguments
// are variadic and must match the format, since their types are not converted to fit it.
int wsprintf(LPSTR buf, LPCSTR fmt, ...);

int16_t LoadString(HINSTANCE inst, UINT id, LPSTR buf, int16_t size);

// Resources. Types may be ids (MAKEINTRESOURCE) or names such as "TEXT".
constexpr WORD RT_ICON_ID = 3;
// These ids are WORDs but FindResource takes its type as a string pointer, so they go through
// MAKEINTRESOURCE first.
constexpr WORD RT_DIALOG_ID = 5;
constexpr WORD RT_STRING_ID = 6;
constexpr WORD RT_RCDATA_ID = 10;
constexpr WORD RT_GROUP_ICON_ID = 14;
// Resources are reached in steps: find gives an HRSRC, load turns that into an HGLOBAL, and lock
// gives the address of the bytes. FreeResource takes the HGLOBAL, not the HRSRC.
HRSRC FindResource(HINSTANCE inst, LPCSTR name, LPCSTR type);
HGLOBAL LoadResource(HINSTANCE inst, HRSRC res);
void* LockResource(HGLOBAL res);
// The size is rounded up, so a 20-byte resource reports 32. The exact length of the data has to
// come from its own contents, such as a terminator or a stored count.
DWORD SizeofResource(HINSTANCE inst, HRSRC res);  // whole 16-byte units
BOOL FreeResource(HGLOBAL res);

// FARPROC has no parameters, so ProcCast is needed on the way in and again on the result to get
// back a DLGPROC or HOOKPROC. Release the result with FreeProcInstance once nothing can call it
// any more.
FARPROC MakeProcInstance(FARPROC proc, HINSTANCE inst);  // null on failure
void FreeProcInstance(FARPROC proc);

// Testing for zero is not enough, as a failure code such as 2 is nonzero; a usable module is one
// above 32.
HINSTANCE LoadLibrary(LPCSTR name);  // 32 or less is a failure code
FARPROC GetProcAddress(HINSTANCE module, LPCSTR name);
void FreeLibrary(HINSTANCE module);

// Profile files.
UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, int16_t def, LPCSTR file);
// size is the full capacity of buf, with room for the terminating zero. def supplies the text when
// the key is not found.
int16_t GetPrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR def,
                                LPSTR buf, int16_t size, LPCSTR file);
BOOL WritePrivateProfileString(LPCSTR section, LPCSTR key, LPCSTR value,
                               LPCSTR file);

// ---------------------------------------------------------------- messages
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_CANCELMODE = 0x001F;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_MOUSEACTIVATE = 0x0021;
constexpr UINT WM_NEXTDLGCTL = 0x0028;
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_NCPAINT = 0x0085;
constexpr UINT WM_NCACTIVATE = 0x0086;
constexpr UINT WM_GETDLGCODE = 0x0087;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
// The wheel, which the classic system lacked and its successors added: sent
// to the window under the pointer. wParam is the distance turned (int16_t,
// WHEEL_DELTA a notch, positive away from the user), lParam the pointer in
// screen coordinates.
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr int16_t WHEEL_DELTA = 120;
// The verdict on a try of the account's password (AskAccountCheck): wParam 1
// accepted, 0 refused. The classic system had no such thing; the number is
// one it left unused.
constexpr UINT WM_ACCOUNTVERDICT = 0x03F0;
// Numbers from here up mean something different to each window class. DM_GETDEFID, BM_GETCHECK,
// STM_SETICON and EM_GETSEL all equal 0x0400, so such a message must go to a window of the right
// class.
constexpr UINT WM_USER = 0x0400;

// WM_ACTIVATE states.
constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;
constexpr WPARAM WA_CLICKACTIVE = 2;

// System commands.
constexpr WPARAM SC_SIZE = 0xF000;
// The low four bits of these codes are zero because Windows uses them internally in WM_SYSCOMMAND.
// Mask wParam with 0xFFF0 before comparing: 0xF012 then matches SC_MOVE.
constexpr WPARAM SC_MOVE = 0xF010;
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_NEXTWINDOW = 0xF040;
constexpr WPARAM SC_PREVWINDOW = 0xF050;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_KEYMENU = 0xF100;
constexpr WPARAM SC_RESTORE = 0xF120;
constexpr WPARAM SC_TASKLIST = 0xF130;
constexpr WPARAM SC_SCREENSAVE = 0xF140;
constexpr WPARAM SC_HOTKEY = 0xF150;

// Virtual keys.
constexpr WPARAM VK_BACK = 0x08;
constexpr WPARAM VK_TAB = 0x09;
constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_SHIFT = 0x10;
constexpr WPARAM VK_CONTROL = 0x11;
constexpr WPARAM VK_MENU = 0x12;  // Alt
constexpr WPARAM VK_ESCAPE = 0x1B;
constexpr WPARAM VK_SPACE = 0x20;
constexpr WPARAM VK_PRIOR = 0x21;
constexpr WPARAM VK_NEXT = 0x22;
constexpr WPARAM VK_END = 0x23;
constexpr WPARAM VK_HOME = 0x24;
constexpr WPARAM VK_LEFT = 0x25;
constexpr WPARAM VK_UP = 0x26;
constexpr WPARAM VK_RIGHT = 0x27;
constexpr WPARAM VK_DOWN = 0x28;
constexpr WPARAM VK_INSERT = 0x2D;
constexpr WPARAM VK_DELETE = 0x2E;
// '0'..'9' and 'A'..'Z' are their ASCII codes.
constexpr WPARAM VK_F1 = 0x70;
// Function keys are numbered in sequence from VK_F1, so F4 is 0x70 + 3 and F12 is 0x70 + 11.
constexpr WPARAM VK_F4 = 0x73;
constexpr WPARAM VK_F12 = 0x7B;

// lParam bit of a key message: the Alt key was down (context code).
constexpr LPARAM KF_ALTDOWN_LPARAM = 0x20000000;

// WM_VSCROLL codes in wParam; LOWORD(lParam) is the thumb's position for
// SB_THUMBTRACK and SB_THUMBPOSITION.
constexpr WPARAM SB_LINEUP = 0;
constexpr WPARAM SB_LINEDOWN = 1;
constexpr WPARAM SB_PAGEUP = 2;
constexpr WPARAM SB_PAGEDOWN = 3;
// By Windows convention SB_THUMBTRACK repeats while the thumb is dragged, and this code comes once
// when it is let go.
constexpr WPARAM SB_THUMBPOSITION = 4;
constexpr WPARAM SB_THUMBTRACK = 5;
constexpr WPARAM SB_TOP = 6;
constexpr WPARAM SB_BOTTOM = 7;
constexpr WPARAM SB_ENDSCROLL = 8;

// Mouse key state bits in wParam of mouse messages.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

// ---------------------------------------------------------------- styles
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
// This is WS_BORDER and WS_DLGFRAME together. Compare (style & WS_CAPTION) with WS_CAPTION, since
// a window with just a border also gives a nonzero result.
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
// Opens a group of controls that lasts until the next control with this style. The general styles
// stay in the upper 16 bits, leaving the lower half to the BS_, SS_, ES_ and similar class styles.
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;

constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr UINT CS_SAVEBITS = 0x0800;

// Dialog styles.
constexpr DWORD DS_ABSALIGN = 0x01;
constexpr DWORD DS_SYSMODAL = 0x02;
// In a Windows dialog template this bit says that a point size and face name follow the caption,
// so a reader must skip or read them before reaching the controls.
constexpr DWORD DS_SETFONT = 0x40;
constexpr DWORD DS_MODALFRAME = 0x80;

// Button styles.
constexpr DWORD BS_PUSHBUTTON = 0x00;
// Button kinds are numbers, not flags: BS_AUTOCHECKBOX (3) contains the bits of both 1 and 2. Mask
// with BS_TYPEMASK and compare for equality.
constexpr DWORD BS_DEFPUSHBUTTON = 0x01;
constexpr DWORD BS_CHECKBOX = 0x02;
constexpr DWORD BS_AUTOCHECKBOX = 0x03;
constexpr DWORD BS_RADIOBUTTON = 0x04;
constexpr DWORD BS_3STATE = 0x05;
constexpr DWORD BS_AUTO3STATE = 0x06;
constexpr DWORD BS_GROUPBOX = 0x07;
constexpr DWORD BS_AUTORADIOBUTTON = 0x09;
constexpr DWORD BS_TYPEMASK = 0x0F;

// Static styles.
constexpr DWORD SS_LEFT = 0x00;
constexpr DWORD SS_CENTER = 0x01;
constexpr DWORD SS_RIGHT = 0x02;
constexpr DWORD SS_ICON = 0x03;
// Strips modifiers such as SS_NOPREFIX from the kind: 0x82 masked is 2, SS_RIGHT.
constexpr DWORD SS_TYPEMASK = 0x0F;
constexpr DWORD SS_NOPREFIX = 0x80;

// Edit styles.
constexpr DWORD ES_LEFT = 0x0000;
constexpr DWORD ES_MULTILINE = 0x0004;
constexpr DWORD ES_UPPERCASE = 0x0008;
constexpr DWORD ES_LOWERCASE = 0x0010;
constexpr DWORD ES_PASSWORD = 0x0020;
constexpr DWORD ES_AUTOVSCROLL = 0x0040;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_READONLY = 0x0800;

// List box and combo box styles (the font dialog's lists).
constexpr DWORD LBS_NOTIFY = 0x0001;
constexpr DWORD LBS_SORT = 0x0002;
constexpr DWORD LBS_HASSTRINGS = 0x0040;
constexpr DWORD CBS_SIMPLE = 0x0001;
constexpr DWORD CBS_DROPDOWN = 0x0002;
// Equals CBS_SIMPLE and CBS_DROPDOWN combined, so compare both low bits rather than testing one of
// them.
constexpr DWORD CBS_DROPDOWNLIST = 0x0003;

// ---------------------------------------------------------------- USER
struct WNDCLASS {
  UINT style;
  WNDPROC lpfnWndProc;
  int16_t cbClsExtra;
  // Extra bytes per window, addressed by index from 0 up in GetWindowWord and GetWindowLong; the
  // negative GWL_ and GWW_ indexes name built-in fields instead.
  int16_t cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
};

ATOM RegisterClass(const WNDCLASS* wc);
BOOL UnregisterClass(LPCSTR name, HINSTANCE inst);
// The class must be registered first. As in Windows, menuOrId is the control's id for a WS_CHILD
// window and a menu handle otherwise, and createParam reaches the window procedure during
// creation.
HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style,
                    int16_t x, int16_t y, int16_t cx, int16_t cy, HWND parent,
                    HMENU menuOrId, HINSTANCE inst, void* createParam);
HWND CreateWindow(LPCSTR className, LPCSTR title, DWORD style, int16_t x,
                  int16_t y, int16_t cx, int16_t cy, HWND parent, HMENU menuOrId,
                  HINSTANCE inst, void* createParam);
BOOL DestroyWindow(HWND wnd);
BOOL IsWindow(HWND wnd);
BOOL IsWindowVisible(HWND wnd);
BOOL IsWindowEnabled(HWND wnd);
// The result is inverted from the argument: nonzero means the window was disabled. To put back the
// old state, pass TRUE when the result was zero.
BOOL EnableWindow(HWND wnd, BOOL enable);  // returns the previous disabled state
constexpr int16_t SW_HIDE = 0;
constexpr int16_t SW_SHOWNORMAL = 1;
constexpr int16_t SW_SHOW = 5;
constexpr int16_t SW_SHOWNA = 8;
BOOL ShowWindow(HWND wnd, int16_t cmd);
BOOL UpdateWindow(HWND wnd);
BOOL MoveWindow(HWND wnd, int16_t x, int16_t y, int16_t cx, int16_t cy,
                BOOL repaint);
void GetWindowRect(HWND wnd, RECT* r);  // screen coordinates
// In client coordinates left and top are 0, so right and bottom are the width and height.
// GetWindowRect covers the frame too and needs a subtraction.
void GetClientRect(HWND wnd, RECT* r);
// Converts the point in place; a RECT takes two calls, one for each corner.
void ClientToScreen(HWND wnd, POINT* p);
void ScreenToClient(HWND wnd, POINT* p);
HWND GetParent(HWND wnd);
HWND GetWindow(HWND wnd, UINT cmd);
constexpr UINT GW_HWNDFIRST = 0;
constexpr UINT GW_HWNDLAST = 1;
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_HWNDPREV = 3;
constexpr UINT GW_OWNER = 4;
constexpr UINT GW_CHILD = 5;
BOOL SetWindowText(HWND wnd, LPCSTR text);
int16_t GetWindowText(HWND wnd, LPSTR buf, int16_t size);
int16_t GetWindowTextLength(HWND wnd);
constexpr int16_t GWL_WNDPROC = -4;
// GetWindowLong returns a signed LONG, and WS_POPUP is bit 31, so a popup's style reads as
// negative. Cast it to DWORD before comparing or shifting.
constexpr int16_t GWL_STYLE = -16;
constexpr int16_t GWL_EXSTYLE = -20;
constexpr int16_t GWW_HINSTANCE = -6;
constexpr int16_t GWW_HWNDPARENT = -8;
constexpr int16_t GWW_ID = -12;
LONG GetWindowLong(HWND wnd, int16_t index);
LONG SetWindowLong(HWND wnd, int16_t index, LONG value);
WORD GetWindowWord(HWND wnd, int16_t index);
WORD SetWindowWord(HWND wnd, int16_t index, WORD value);
// Pointer-sized per-window storage for the layer's own control classes.
intptr_t GetWindowPtrData(HWND wnd);
// Use this for pointers: SetWindowLong takes a 32-bit LONG, which cannot hold an address on a
// 64-bit host.
void SetWindowPtrData(HWND wnd, intptr_t value);

LRESULT DefWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC proc, HWND wnd, UINT msg, WPARAM wParam,
                       LPARAM lParam);
// Runs the window procedure before returning, so lParam may point to a local variable. PostMessage
// merely queues the message, and such a pointer would be stale by the time it is handled.
LRESULT SendMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostMessage(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Returns zero for WM_QUIT, which is what ends a message loop. Passing 0 for both first and last
// turns the range filter off.
BOOL GetMessage(MSG* msg, HWND wnd, UINT first, UINT last);
constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;
BOOL PeekMessage(MSG* msg, HWND wnd, UINT first, UINT last, UINT flags);
// Call this before DispatchMessage, so that the character is produced from the key press. The
// message is const here; the character is already carried in chTranslated.
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
void PostQuitMessage(int16_t exitCode);
// The number is known just at run time, so it cannot be a case label. Check for 0 before
// comparing, or a failed registration would match WM_NULL.
UINT RegisterWindowMessage(LPCSTR name);  // 0xC000..0xFFFF, or 0

// Timers.
UINT SetTimer(HWND wnd, UINT id, UINT ms, TIMERPROC_FN proc);
// Takes the same window and id that identify the timer. The period given to SetTimer is 16 bits,
// so its limit is 65535 ms; 70000 would wrap to 4464.
BOOL KillTimer(HWND wnd, UINT id);

// Message-filter hooks.
constexpr int16_t WH_MSGFILTER = -1;
constexpr int16_t MSGF_DIALOGBOX = 0;
constexpr int16_t MSGF_MESSAGEBOX = 1;
constexpr int16_t MSGF_MENU = 2;
// Keep the returned procedure in a variable that outlives the hook, because DefHookProc needs it
// to pass messages on.
HOOKPROC SetWindowsHook(int16_t idHook, HOOKPROC proc);  // returns the previous hook
BOOL UnhookWindowsHook(int16_t idHook, HOOKPROC proc);
// next is the address of the variable that holds SetWindowsHook's result, not the procedure
// itself.
LRESULT DefHookProc(int16_t code, WPARAM wParam, LPARAM lParam, HOOKPROC* next);
// Runs the WH_MSGFILTER chain for a message of a modal loop; nonzero: taken.
LRESULT CallMsgFilter(MSG* msg, int16_t code);

// Activation, focus, capture.
HWND SetActiveWindow(HWND wnd);
HWND GetActiveWindow();
HWND SetFocus(HWND wnd);
HWND GetFocus();
HWND SetCapture(HWND wnd);
void ReleaseCapture();
HWND GetCapture();
HWND WindowFromPoint(POINT p);
// The result is signed, so a held key makes it negative: test GetKeyState(VK_SHIFT) < 0.
int16_t GetKeyState(int16_t vk);  // high bit set while down

// The account's password, which the classic system lacked: hands the typed
// text (ANSI, as the edit holds it) to whatever judges the login password,
// and returns at once; the verdict comes to wnd as WM_ACCOUNTVERDICT. FALSE
// when nothing here can judge it, which is a refusal. One try at a time: a
// later one replaces the window that hears the verdict.
BOOL AskAccountCheck(HWND wnd, LPCSTR text);

// The pointer.
HCURSOR SetCursor(HCURSOR cursor);
void GetCursorPos(POINT* p);
void SetCursorPos(int16_t x, int16_t y);  // clipped to the monitors
HCURSOR LoadCursor(HINSTANCE inst, LPCSTR name);
// A macro and not a constexpr, since the reinterpret_cast in MAKEINTRESOURCE is not allowed in a
// constant expression. IDI_APPLICATION has the same number; LoadCursor or LoadIcon decides which
// kind is meant.
#define IDC_ARROW MAKEINTRESOURCE(32512)

// Painting.
struct PAINTSTRUCT {
  HDC hdc;
  // By Windows convention, nonzero means that the background still has to be erased by the
  // painting code.
  BOOL fErase;
  RECT rcPaint;
};
// Belongs in WM_PAINT and is paired with EndPaint. In Windows it also clears the update region; a
// handler that neither calls it nor validates the window keeps receiving WM_PAINT.
HDC BeginPaint(HWND wnd, PAINTSTRUCT* ps);
void EndPaint(HWND wnd, const PAINTSTRUCT* ps);
void InvalidateRect(HWND wnd, const RECT* r, BOOL erase);
void ValidateRect(HWND wnd, const RECT* r);

// System metrics.
constexpr int16_t SM_CXSCREEN = 0;
constexpr int16_t SM_CYSCREEN = 1;
constexpr int16_t SM_CYCAPTION = 4;
constexpr int16_t SM_CXBORDER = 5;
constexpr int16_t SM_CYBORDER = 6;
constexpr int16_t SM_CXDLGFRAME = 7;
constexpr int16_t SM_CYDLGFRAME = 8;
constexpr int16_t SM_CXICON = 11;
constexpr int16_t SM_CYICON = 12;
constexpr int16_t SM_PENWINDOWS = 41;
int16_t GetSystemMetrics(int16_t index);

// Icons and system menus.
#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define IDI_HAND MAKEINTRESOURCE(32513)
#define IDI_QUESTION MAKEINTRESOURCE(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCE(32515)
#define IDI_ASTERISK MAKEINTRESOURCE(32516)
HICON LoadIcon(HINSTANCE inst, LPCSTR name);  // inst 0: a system icon
BOOL DrawIcon(HDC dc, int16_t x, int16_t y, HICON icon);
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
// MF_ENABLED is 0 and cannot be tested as a bit; an item is enabled when neither MF_GRAYED nor
// MF_DISABLED is set.
constexpr UINT MF_DISABLED = 0x0002;
HMENU GetSystemMenu(HWND wnd, BOOL revert);
int16_t EnableMenuItem(HMENU menu, UINT id, UINT flags);  // previous state or -1
UINT GetMenuState(HMENU menu, UINT id, UINT flags);

// ---------------------------------------------------------------- dialogs
constexpr int16_t IDOK = 1;
constexpr int16_t IDCANCEL = 2;
constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
// Marks a valid DM_GETDEFID answer in its high word, with the button's id in the low word:
// 0x534B0001 means that button 1 is the default.
constexpr WORD DC_HASDEFID = 0x534B;

// Modal: runs its own message loop and returns the value given to EndDialog, or -1 in Windows when
// the dialog could not be created.
int16_t DialogBox(HINSTANCE inst, LPCSTR templ, HWND owner, DLGPROC proc);
int16_t DialogBoxParam(HINSTANCE inst, LPCSTR templ, HWND owner, DLGPROC proc,
                       LPARAM init);
// Runs a dialog from a template held in memory, in the .res DIALOG layout.
int16_t DialogBoxIndirectParam(HINSTANCE inst, const void* templ, HWND owner,
                               DLGPROC proc, LPARAM init);
BOOL EndDialog(HWND dlg, int16_t result);
LRESULT DefDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);
// Nonzero means that the message has been handled, so the loop must not translate or dispatch it
// again.
BOOL IsDialogMessage(HWND dlg, MSG* msg);
HWND GetDlgItem(HWND dlg, int16_t id);
int16_t GetDlgCtrlID(HWND wnd);
LRESULT SendDlgItemMessage(HWND dlg, int16_t id, UINT msg, WPARAM wParam,
                           LPARAM lParam);
int16_t GetDlgItemText(HWND dlg, int16_t id, LPSTR buf, int16_t size);
void SetDlgItemText(HWND dlg, int16_t id, LPCSTR text);
// ok tells a real 0 from text that is not a number. The result is unsigned even with isSigned set:
// "-5" comes back as 65531 and needs a cast to int16_t.
UINT GetDlgItemInt(HWND dlg, int16_t id, BOOL* ok, BOOL isSigned);
void SetDlgItemInt(HWND dlg, int16_t id, UINT value, BOOL isSigned);
BOOL CheckDlgButton(HWND dlg, int16_t id, UINT check);
UINT IsDlgButtonChecked(HWND dlg, int16_t id);
HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous);
HWND GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL previous);
// Converts dialog units in place: horizontally quarters of the base character width, vertically
// eighths of its height. With an 8 by 16 base, (40, 40) becomes (80, 80).
void MapDialogRect(HWND dlg, RECT* r);

// Control messages.
constexpr UINT BM_GETCHECK = WM_USER + 0;
constexpr UINT BM_SETCHECK = WM_USER + 1;
constexpr UINT BM_GETSTATE = WM_USER + 2;
constexpr UINT BM_SETSTATE = WM_USER + 3;
constexpr UINT BM_SETSTYLE = WM_USER + 4;
constexpr UINT BN_CLICKED = 0;
constexpr UINT STM_SETICON = WM_USER + 0;
constexpr UINT STM_GETICON = WM_USER + 1;
constexpr UINT EM_GETSEL = WM_USER + 0;
constexpr UINT EM_SETSEL = WM_USER + 1;
constexpr UINT EM_LIMITTEXT = WM_USER + 21;
constexpr UINT EN_SETFOCUS = 0x0100;
constexpr UINT EN_KILLFOCUS = 0x0200;
constexpr UINT EN_CHANGE = 0x0300;
constexpr UINT EN_UPDATE = 0x0400;
constexpr UINT EN_MAXTEXT = 0x0501;
constexpr UINT LB_ADDSTRING = WM_USER + 1;
constexpr UINT LB_INSERTSTRING = WM_USER + 2;
constexpr UINT LB_DELETESTRING = WM_USER + 3;
constexpr UINT LB_RESETCONTENT = WM_USER + 5;
constexpr UINT LB_SETCURSEL = WM_USER + 7;
constexpr UINT LB_GETCURSEL = WM_USER + 9;
constexpr UINT LB_GETTEXT = WM_USER + 10;
constexpr UINT LB_GETTEXTLEN = WM_USER + 11;
constexpr UINT LB_GETCOUNT = WM_USER + 12;
constexpr UINT LB_SELECTSTRING = WM_USER + 13;
constexpr UINT LB_GETTOPINDEX = WM_USER + 15;
constexpr UINT LB_FINDSTRING = WM_USER + 16;
constexpr UINT LB_GETITEMDATA = WM_USER + 26;
constexpr UINT LB_SETITEMDATA = WM_USER + 27;
constexpr UINT LBN_SELCHANGE = 1;
constexpr UINT LBN_DBLCLK = 2;
// Keep list results in a signed type: stored in a UINT, -1 becomes 65535 and no longer equals
// LB_ERR.
constexpr int16_t LB_ERR = -1;
constexpr UINT CB_ADDSTRING = WM_USER + 3;
constexpr UINT CB_DELETESTRING = WM_USER + 4;
constexpr UINT CB_GETCOUNT = WM_USER + 6;
// Same number as LB_SETCURSEL, so sending the list box message to a combo box by mistake asks for
// the selection instead of setting it.
constexpr UINT CB_GETCURSEL = WM_USER + 7;
constexpr UINT CB_GETLBTEXT = WM_USER + 8;
constexpr UINT CB_GETLBTEXTLEN = WM_USER + 9;
constexpr UINT CB_INSERTSTRING = WM_USER + 10;
constexpr UINT CB_RESETCONTENT = WM_USER + 11;
constexpr UINT CB_FINDSTRING = WM_USER + 12;
constexpr UINT CB_SELECTSTRING = WM_USER + 13;
constexpr UINT CB_SETCURSEL = WM_USER + 14;
constexpr UINT CB_SHOWDROPDOWN = WM_USER + 15;
constexpr UINT CB_GETITEMDATA = WM_USER + 16;
constexpr UINT CB_SETITEMDATA = WM_USER + 17;
constexpr UINT CB_GETDROPPEDSTATE = WM_USER + 23;
constexpr UINT CBN_SELCHANGE = 1;
constexpr UINT CBN_EDITCHANGE = 5;
constexpr UINT CBN_DROPDOWN = 7;
constexpr UINT CBN_CLOSEUP = 8;
constexpr int16_t CB_ERR = -1;
// The dialog manager's WM_GETDLGCODE answers.
constexpr UINT DLGC_WANTARROWS = 0x0001;
// These are flags, and a control may combine several in one answer.
constexpr UINT DLGC_WANTTAB = 0x0002;
constexpr UINT DLGC_WANTALLKEYS = 0x0004;
constexpr UINT DLGC_HASSETSEL = 0x0008;
constexpr UINT DLGC_DEFPUSHBUTTON = 0x0010;
constexpr UINT DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr UINT DLGC_RADIOBUTTON = 0x0040;
constexpr UINT DLGC_WANTCHARS = 0x0080;
constexpr UINT DLGC_STATIC = 0x0100;
constexpr UINT DLGC_BUTTON = 0x2000;

// Message boxes.
constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_ICONHAND = 0x0010;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x0020;
// Icon codes are values in one 4-bit field: this one equals MB_ICONHAND and MB_ICONQUESTION
// combined. Mask flags with 0x00F0 and compare.
constexpr UINT MB_ICONEXCLAMATION = 0x0030;
constexpr UINT MB_ICONASTERISK = 0x0040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
int16_t MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT flags);

// Help.
constexpr UINT HELP_CONTEXT = 0x0001;
constexpr UINT HELP_QUIT = 0x0002;
constexpr UINT HELP_INDEX = 0x0003;
BOOL WinHelp(HWND wnd, LPCSTR file, UINT command, DWORD data);

// ---------------------------------------------------------------- GDI
constexpr int16_t TRANSPARENT = 1;
constexpr int16_t OPAQUE = 2;
constexpr int16_t WHITE_BRUSH = 0;
constexpr int16_t LTGRAY_BRUSH = 1;
constexpr int16_t GRAY_BRUSH = 2;
constexpr int16_t DKGRAY_BRUSH = 3;
constexpr int16_t BLACK_BRUSH = 4;
constexpr int16_t NULL_BRUSH = 5;
constexpr int16_t WHITE_PEN = 6;
constexpr int16_t BLACK_PEN = 7;
constexpr int16_t NULL_PEN = 8;
constexpr int16_t SYSTEM_FONT = 13;
constexpr int16_t ANSI_VAR_FONT = 12;
constexpr DWORD SRCCOPY = 0x00CC0020;

// Counts the terminating zero, so a face name has at most 31 characters.
constexpr int16_t LF_FACESIZE = 32;
constexpr int16_t FW_DONTCARE = 0;
constexpr int16_t FW_THIN = 100;
constexpr int16_t FW_NORMAL = 400;
constexpr int16_t FW_BOLD = 700;
constexpr int16_t FW_HEAVY = 900;
constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE DRAFT_QUALITY = 1;
constexpr BYTE PROOF_QUALITY = 2;
constexpr BYTE NONANTIALIASED_QUALITY = 3;
constexpr BYTE ANTIALIASED_QUALITY = 4;
constexpr BYTE ANSI_CHARSET = 0;

// The 16-bit LOGFONT layout.
struct LOGFONT {
  // By the Windows rule a negative height asks for the character height and a positive one for the
  // cell height. For 12 points at 96 dots per inch: -(12 * 96 / 72) = -16.
  int16_t lfHeight;
  int16_t lfWidth;
  // In tenths of a degree, so 900 is a quarter turn.
  int16_t lfEscapement;
  int16_t lfOrientation;
  int16_t lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  char lfFaceName[LF_FACESIZE];
};

struct TEXTMETRIC {
  int16_t tmHeight;
  int16_t tmAscent;
  int16_t tmDescent;
  // Part of tmHeight, not added to it: a height of 16 with 3 of internal leading leaves characters
  // 13 high.
  int16_t tmInternalLeading;
  int16_t tmExternalLeading;
  int16_t tmAveCharWidth;
  int16_t tmMaxCharWidth;
  int16_t tmWeight;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
};

HDC GetDC(HWND wnd);  // 0: the whole screen
int16_t ReleaseDC(HWND wnd, HDC dc);
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
HBITMAP CreateCompatibleBitmap(HDC dc, int16_t cx, int16_t cy);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj);
BOOL DeleteObject(HGDIOBJ obj);
HGDIOBJ GetStockObject(int16_t which);
HBRUSH CreateSolidBrush(COLORREF color);
int16_t FillRect(HDC dc, const RECT* r, HBRUSH brush);
int16_t FrameRect(HDC dc, const RECT* r, HBRUSH brush);
BOOL BitBlt(HDC dst, int16_t x, int16_t y, int16_t cx, int16_t cy, HDC src,
            int16_t sx, int16_t sy, DWORD rop);
HFONT CreateFontIndirect(const LOGFONT* lf);
DWORD GetTextExtent(HDC dc, LPCSTR text, int16_t count);  // LOWORD cx, HIWORD cy
BOOL TextOut(HDC dc, int16_t x, int16_t y, LPCSTR text, int16_t count);
BOOL GetTextMetrics(HDC dc, TEXTMETRIC* tm);
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
int16_t SetBkMode(HDC dc, int16_t mode);
int16_t GetBkMode(HDC dc);
HGDIOBJ GetCurrentObjectFont(HDC dc);
COLORREF SetPixel(HDC dc, int16_t x, int16_t y, COLORREF color);
COLORREF GetPixel(HDC dc, int16_t x, int16_t y);
int16_t GetDeviceCaps(HDC dc, int16_t index);
// The box of what a DC draws, gathered while it is enabled.
constexpr UINT DCB_RESET = 0x0001;
constexpr UINT DCB_ACCUMULATE = 0x0002;
constexpr UINT DCB_SET = DCB_RESET | DCB_ACCUMULATE;
constexpr UINT DCB_ENABLE = 0x0004;
constexpr UINT DCB_DISABLE = 0x0008;
UINT SetBoundsRect(HDC dc, const RECT* r, UINT flags);
UINT GetBoundsRect(HDC dc, RECT* r, UINT flags);
constexpr int16_t LOGPIXELSX = 88;
constexpr int16_t LOGPIXELSY = 90;

// ---------------------------------------------------------------- COMMDLG
constexpr DWORD CF_SCREENFONTS = 0x00000001;
constexpr DWORD CF_INITTOLOGFONTSTRUCT = 0x00000040;
constexpr DWORD CF_EFFECTS = 0x00000100;
constexpr WORD SCREEN_FONTTYPE = 0x2000;
// Size of the structure in the 16-bit layout that the callers record.
constexpr DWORD CHOOSEFONT_SIZE16 = 46;

struct CHOOSEFONT {
  // Callers record CHOOSEFONT_SIZE16, not sizeof: with the 16-bit layout's 4-byte pointers the
  // fields add up to 46, while the struct here grows with the host's pointers and padding.
  DWORD lStructSize;
  HWND hwndOwner;
  HDC hDC;
  LOGFONT* lpLogFont;
  // In tenths of a point, as in the Windows dialog: 120 stands for 12 points.
  int16_t iPointSize;
  DWORD Flags;
  COLORREF rgbColors;
  LPARAM lCustData;
  void* lpfnHook;
  LPCSTR lpTemplateName;
  HINSTANCE hInstance;
  LPSTR lpszStyle;
  WORD nFontType;
  int16_t nSizeMin;
  int16_t nSizeMax;
};
// Zero covers both a cancelled dialog and an error, so use the chosen font just when the result is
// nonzero.
BOOL ChooseFont(CHOOSEFONT* cf);
