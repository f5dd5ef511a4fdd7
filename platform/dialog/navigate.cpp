// The dialog keyboard: Tab order, groups, Enter and Esc, and mnemonics.
#include "platform/dialog/dlg_private.h"
#include "platform/internal/draw.h"
#include "platform/internal/window.h"

using namespace layer;
using namespace layer::dlg;

namespace {

// A control the keyboard can reach: shown by its own style and enabled. The
// dialog itself may still be hidden while WM_INITDIALOG runs.
bool Reachable(HWND ctl) {
  Window* w = GetWindowObject(ctl);
  return w && (w->style & WS_VISIBLE) && !(w->style & WS_DISABLED);
}

DWORD StyleOf(HWND ctl) {
  Window* w = GetWindowObject(ctl);
  return w ? w->style : 0;
}

// The direct child of dlg that holds ctl, or 0.
HWND DirectChild(HWND dlg, HWND ctl) {
  for (HWND w = ctl; w; w = GetParent(w)) {
    if (GetParent(w) == dlg) {
      Window* obj = GetWindowObject(w);
      if (obj && (obj->style & WS_CHILD)) return w;
    }
    Window* obj = GetWindowObject(w);
    if (!obj || !(obj->style & WS_CHILD)) break;
  }
  return 0;
}

int IndexOf(const std::vector<HWND>& children, HWND ctl) {
  for (size_t i = 0; i < children.size(); ++i)
    if (children[i] == ctl) return static_cast<int>(i);
  return -1;
}

// Walks the range [first, end) cyclically from index `from`, returning the
// first child that `want` accepts; from itself comes last.
template <typename Pred>
HWND Cycle(const std::vector<HWND>& kids, int first, int end, int from,
           bool previous, Pred want) {
  int n = end - first;
  for (int step = 1; step <= n; ++step) {
    int offset = previous ? (from - first - step) : (from - first + step);
    int i = first + ((offset % n) + n) % n;
    if (want(kids[i])) return kids[i];
  }
  return 0;
}

void SendCommand(HWND dlg, int16_t id, HWND ctl) {
  SendMessage(dlg, WM_COMMAND, static_cast<WPARAM>(id),
              static_cast<LPARAM>(MAKELONG(ctl, BN_CLICKED)));
}

// Enter presses the focused push button, or else the default one.
void PressEnter(HWND dlg, HWND focus) {
  if (focus && (DlgCode(focus, nullptr) &
                (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
    if (IsWindowEnabled(focus)) SendCommand(dlg, GetDlgCtrlID(focus), focus);
    return;
  }
  LRESULT def = SendMessage(dlg, DM_GETDEFID, 0, 0);
  int16_t id = HIWORD(static_cast<DWORD>(def)) == DC_HASDEFID
                   ? static_cast<int16_t>(LOWORD(static_cast<DWORD>(def)))
                   : IDOK;
  HWND ctl = GetDlgItem(dlg, id);
  // A disabled default button takes no Enter.
  if (ctl && !IsWindowEnabled(ctl)) return;
  SendCommand(dlg, id, ctl);
}

void PressEscape(HWND dlg) {
  HWND ctl = GetDlgItem(dlg, IDCANCEL);
  if (ctl && !IsWindowEnabled(ctl)) return;
  SendCommand(dlg, IDCANCEL, ctl);
}

bool IsMnemonicOwner(HWND ctl) {
  UINT code = DlgCode(ctl, nullptr);
  if (code & DLGC_STATIC) {
    DWORD style = StyleOf(ctl);
    // Icons and statics that show & literally carry no mnemonic.
    if (lstrcmpi(GetWindowObject(ctl)->cls->name.c_str(), "Static") == 0 &&
        ((style & SS_TYPEMASK) == SS_ICON || (style & SS_NOPREFIX)))
      return false;
    return true;
  }
  return (code & DLGC_BUTTON) != 0;
}

char MnemonicOf(HWND ctl) {
  char m = 0;
  StripMnemonic(WindowTextRef(ctl).c_str(), &m);
  return m;
}

// Finds the control whose & letter is ch, starting after the focus, and acts
// on it. False when no enabled control has that letter.
bool DoMnemonic(HWND dlg, HWND focus, char ch) {
  Window* w = GetWindowObject(dlg);
  if (!w || w->children.empty() || !ch) return false;
  char want = AnsiLowerChar(ch);
  const auto& kids = w->children;
  int from = IndexOf(kids, DirectChild(dlg, focus));
  if (from < 0) from = static_cast<int>(kids.size()) - 1;
  HWND hit = Cycle(kids, 0, static_cast<int>(kids.size()), from, false,
                   [&](HWND c) {
                     return Reachable(c) && IsMnemonicOwner(c) &&
                            MnemonicOf(c) == want;
                   });
  if (!hit) return false;
  UINT code = DlgCode(hit, nullptr);
  if (code & DLGC_STATIC) {
    // A label hands the focus to the control that follows it.
    int at = IndexOf(kids, hit);
    HWND next = Cycle(kids, 0, static_cast<int>(kids.size()), at, false,
                      [](HWND c) {
                        return Reachable(c) && (StyleOf(c) & WS_TABSTOP);
                      });
    if (next) SetDlgFocus(dlg, next);
    return true;
  }
  SetDlgFocus(dlg, hit);
  ClickButton(hit);
  return true;
}

bool IsLetterOrDigit(WPARAM vk) {
  return (vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9');
}

bool OnKeyDown(HWND dlg, MSG* msg) {
  HWND focus = GetFocus();
  if (!IsInside(dlg, focus)) focus = 0;
  UINT code = DlgCode(focus ? focus : msg->hwnd, msg);
  if (code & DLGC_WANTALLKEYS) return false;
  switch (msg->wParam) {
    case VK_TAB: {
      if (code & DLGC_WANTTAB) return false;
      bool back = GetKeyState(VK_SHIFT) < 0;
      SetDlgFocus(dlg, GetNextDlgTabItem(dlg, focus, back));
      return true;
    }
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: {
      if (code & DLGC_WANTARROWS) return false;
      bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
      HWND next = GetNextDlgGroupItem(dlg, focus, back);
      if (next && next != focus) {
        SetDlgFocus(dlg, next);
        if ((StyleOf(next) & BS_TYPEMASK) == BS_AUTORADIOBUTTON &&
            (DlgCode(next, nullptr) & DLGC_RADIOBUTTON))
          ClickButton(next);
      }
      return true;
    }
    case VK_RETURN:
      PressEnter(dlg, focus);
      return true;
    case VK_ESCAPE:
      PressEscape(dlg);
      return true;
    default:
      return false;
  }
}

}  // namespace

BOOL IsDialogMessage(HWND dlg, MSG* msg) {
  if (!msg || !IsWindow(dlg) || !IsInside(dlg, msg->hwnd)) return FALSE;
  HWND focus = GetFocus();
  if (!IsInside(dlg, focus)) focus = 0;
  switch (msg->message) {
    case WM_KEYDOWN:
      if (OnKeyDown(dlg, msg)) return TRUE;
      break;
    case WM_CHAR: {
      // A plain letter is a mnemonic unless the focus wants characters.
      UINT code = DlgCode(focus ? focus : msg->hwnd, msg);
      if (!(code & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)) &&
          DoMnemonic(dlg, focus, static_cast<char>(msg->wParam)))
        return TRUE;
      break;
    }
    case WM_SYSKEYDOWN:
      if (IsLetterOrDigit(msg->wParam) &&
          DoMnemonic(dlg, focus, static_cast<char>(msg->wParam)))
        return TRUE;
      break;
    case WM_SYSCHAR:
      if (DoMnemonic(dlg, focus, static_cast<char>(msg->wParam))) return TRUE;
      break;
    default:
      break;
  }
  TranslateMessage(msg);
  DispatchMessage(msg);
  return TRUE;
}

HWND GetNextDlgTabItem(HWND dlg, HWND ctl, BOOL previous) {
  Window* w = GetWindowObject(dlg);
  if (!w || w->children.empty()) return 0;
  const auto& kids = w->children;
  int n = static_cast<int>(kids.size());
  int from = IndexOf(kids, DirectChild(dlg, ctl));
  // Without a start the search begins at the first (or last) control.
  if (from < 0) from = previous ? 0 : n - 1;
  HWND next = Cycle(kids, 0, n, from, previous, [](HWND c) {
    return Reachable(c) && (StyleOf(c) & WS_TABSTOP);
  });
  return next ? next : ctl;
}

HWND GetNextDlgGroupItem(HWND dlg, HWND ctl, BOOL previous) {
  Window* w = GetWindowObject(dlg);
  if (!w || w->children.empty()) return 0;
  const auto& kids = w->children;
  int n = static_cast<int>(kids.size());
  int at = IndexOf(kids, DirectChild(dlg, ctl));
  if (at < 0) return ctl;
  // A group runs from a WS_GROUP control up to the next one.
  int first = at;
  while (first > 0 && !(StyleOf(kids[first]) & WS_GROUP)) --first;
  int end = at + 1;
  while (end < n && !(StyleOf(kids[end]) & WS_GROUP)) ++end;
  HWND next = Cycle(kids, first, end, at, previous, Reachable);
  return next ? next : ctl;
}
