// Modal dialogs: creation from a template, the dialog window procedure, the
// modal loop, and the small item helpers.
#include <algorithm>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "platform/dialog/dlg_private.h"
#include "platform/internal/draw.h"
#include "platform/internal/gdi.h"
#include "platform/internal/init.h"
#include "platform/internal/look.h"
#include "platform/internal/resources.h"
#include "platform/internal/window.h"

namespace layer::dlg {

// Used for templates that name no class of their own. The class table at the end of the file ties
// it to DefDlgProc, the procedure StateOf looks for.
constexpr const char* kDialogClass = "#32770";

// The window's pointer slot means something different to each class, so it is read as a
// DialogState only when the window runs DefDlgProc, and then the magic is checked as well. The
// result is null before CreateDialogWindow has filled the slot and after WM_NCDESTROY has cleared
// it.
DialogState* StateOf(HWND dlg) {
  Window* w = GetWindowObject(dlg);
  if (!w || !w->ptrData || w->proc != DefDlgProc) return nullptr;
  auto* st = reinterpret_cast<DialogState*>(w->ptrData);
  return st->magic == DialogState::kMagic ? st : nullptr;
}

// The dialog counts as inside itself, so callers that want a control exclude it separately. The
// walk ends at the first window without WS_CHILD, because GetParent of a popup gives its owner,
// and an owned popup is not part of the dialog.
bool IsInside(HWND dlg, HWND child) {
  for (HWND w = child; w; w = GetParent(w)) {
    if (w == dlg) return true;
    Window* obj = GetWindowObject(w);
    if (!obj || !(obj->style & WS_CHILD)) break;
  }
  return false;
}

HFONT FontOrSystem(HFONT font) {
  return font ? font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

// Falls back to 13 when the metrics give no positive height, so callers can divide by the result.
int16_t FontHeight(HDC dc, HFONT font) {
  HGDIOBJ old = SelectObject(dc, FontOrSystem(font));
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  SelectObject(dc, old);
  return tm.tmHeight > 0 ? tm.tmHeight : 13;
}

// Finds the first character whose right edge, measured from the character at from, lies beyond x.
// The whole run is measured anew for each step instead of adding up single widths. With characters
// 8 pixels wide and x at 20, the result is from + 2; for a negative x it is from itself.
size_t CharAt(HWND wnd, HFONT font, const std::string& text, size_t from, int x) {
  HDC dc = GetDC(wnd);
  HGDIOBJ old = SelectObject(dc, FontOrSystem(font));
  size_t at = from;
  while (at < text.size() &&
         LOWORD(GetTextExtent(dc, text.c_str() + from, static_cast<int16_t>(at + 1 - from))) <= x)
    ++at;
  SelectObject(dc, old);
  ReleaseDC(wnd, dc);
  return at;
}

// Sets the half-open range [a, b) of the run around i, where a run is either all blanks or all
// non-blanks. In "ab  cd" index 2 gives 2 to 4, the two spaces, and index 4 gives 4 to 6.
void WordAround(const std::string& text, size_t i, size_t* a, size_t* b) {
  if (text.empty()) {
    *a = *b = 0;
    return;
  }
  i = std::min(i, text.size() - 1);  // past the end: the last word
  auto blank = [&](size_t k) { return text[k] == ' ' || text[k] == '\t'; };
  const bool kind = blank(i);
  *a = i;
  while (*a > 0 && blank(*a - 1) == kind) --*a;
  *b = i + 1;
  while (*b < text.size() && blank(*b) == kind) ++*b;
}

// The reference points into the window object, so it must not be kept past the window's
// destruction or over a change of its text.
const std::string& WindowTextRef(HWND wnd) {
  static const std::string kEmpty;
  Window* w = GetWindowObject(wnd);
  return w ? w->text : kEmpty;
}

void PaintChildBorder(HWND ctl) {
  Window* w = GetWindowObject(ctl);
  Window* top = GetWindowObject(TopLevelOf(ctl));
  Window* parent = w ? GetWindowObject(w->parent) : nullptr;
  if (!w || !top || !parent || !top->surface || !(w->style & WS_BORDER)) return;
  // The window manager paints no frame for child windows, so the control
  // draws its own one-pixel border in the space the frame leaves.
  auto inSurface = [&](const RECT& screen, int16_t dx, int16_t dy) {
    // Only the top left corner is converted, relative to the top-level window's surface; right and
    // bottom start out equal to it and the caller adds the size. With the top-level window at 100,
    // 50 on the screen, a control at 130, 90 lands at 30, 40.
    return RECT{static_cast<int16_t>(screen.left - top->rect.left + dx),
                static_cast<int16_t>(screen.top - top->rect.top + dy),
                static_cast<int16_t>(screen.left - top->rect.left + dx),
                static_cast<int16_t>(screen.top - top->rect.top + dy)};
  };
  RECT at = inSurface(w->rect, 0, 0);
  RECT clip = at;
  clip.right = static_cast<int16_t>(at.left + (w->rect.right - w->rect.left));
  clip.bottom = static_cast<int16_t>(at.top + (w->rect.bottom - w->rect.top));
  // The border is clipped to the parent's client area, so a control that sticks out does not draw
  // over the parent's frame or beyond it.
  RECT pc = inSurface(parent->rect, parent->client.left, parent->client.top);
  pc.right = static_cast<int16_t>(pc.left + (parent->client.right - parent->client.left));
  pc.bottom = static_cast<int16_t>(pc.top + (parent->client.bottom - parent->client.top));
  clip.left = std::max(clip.left, pc.left);
  clip.top = std::max(clip.top, pc.top);
  clip.right = std::min(clip.right, pc.right);
  clip.bottom = std::min(clip.bottom, pc.bottom);
  if (clip.right <= clip.left || clip.bottom <= clip.top) return;
  // The origin is the corner of the control's window and not of its client area, since the border
  // lies outside the latter. That is why the frame below starts at 0, 0.
  DCSetup setup;
  setup.surface = top->surface.get();
  setup.originX = at.left;
  setup.originY = at.top;
  setup.clip = clip;
  setup.window = top->hwnd;
  HDC dc = NewWindowDC(setup);
  if (!dc) return;
  RECT frame{0, 0, static_cast<int16_t>(w->rect.right - w->rect.left),
             static_cast<int16_t>(w->rect.bottom - w->rect.top)};
  FrameRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  FreeWindowDC(dc);
}

// Sends the id in wParam, the control's handle in the low word of lParam and the code in the high
// word. The call is synchronous, so the parent may have destroyed the control by the time it
// returns.
void NotifyParent(HWND ctl, UINT code) {
  HWND parent = GetParent(ctl);
  if (!parent) return;
  SendMessage(parent, WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(ctl)),
              static_cast<LPARAM>(MAKELONG(ctl, static_cast<WORD>(code))));
}

UINT DlgCode(HWND ctl, MSG* msg) {
  if (!ctl) return 0;
  return static_cast<UINT>(
      SendMessage(ctl, WM_GETDLGCODE, 0, reinterpret_cast<LPARAM>(msg)));
}

// Records the focus only when the direct parent is a dialog; for a control nested deeper StateOf
// gives null and nothing is saved.
void NoteFocus(HWND ctl) {
  HWND parent = GetParent(ctl);
  if (DialogState* st = StateOf(parent)) st->focusSave = ctl;
}

void SetDlgFocus(HWND dlg, HWND ctl) {
  if (!ctl) return;
  SetFocus(ctl);
  // Tabbing into an edit selects its whole text, as the original does.
  if (DlgCode(ctl, nullptr) & DLGC_HASSETSEL)
    SendMessage(ctl, EM_SETSEL, 0, static_cast<LPARAM>(MAKELONG(0, 0xFFFF)));
  if (DialogState* st = StateOf(dlg)) st->focusSave = ctl;
}

namespace {

// Whether the saved focus can take the focus again.
bool CanFocus(HWND dlg, HWND ctl) {
  Window* w = GetWindowObject(ctl);
  // The test against dlg is needed because IsInside accepts the dialog itself, and giving it the
  // focus would only lead back to RestoreFocus through WM_SETFOCUS.
  return w && IsInside(dlg, ctl) && ctl != dlg && !(w->style & WS_DISABLED);
}

// Leaves the focus alone when a control of the dialog already has it, so a choice made by the
// dialog procedure survives. Otherwise the saved control gets it, or the first tab stop when that
// control is gone or disabled.
void RestoreFocus(HWND dlg, DialogState* st) {
  HWND focus = GetFocus();
  if (focus && focus != dlg && IsInside(dlg, focus)) return;
  HWND target = CanFocus(dlg, st->focusSave) ? st->focusSave
                                             : GetNextDlgTabItem(dlg, 0, FALSE);
  if (target) SetDlgFocus(dlg, target);
}

void SaveFocus(HWND dlg, DialogState* st) {
  HWND focus = GetFocus();
  if (focus && focus != dlg && IsInside(dlg, focus)) st->focusSave = focus;
}

// The system menu's Close is enabled unless the dialog greyed it in its own
// copy of the menu.
bool CloseEnabled(HWND dlg) {
  Window* w = GetWindowObject(dlg);
  if (!w || !w->sysMenu) return true;
  UINT state = GetMenuState(w->sysMenu, SC_CLOSE, MF_BYCOMMAND);
  // GetMenuState answers 0xFFFF when the menu has no such item; a removed Close entry thus does
  // not count as greyed.
  if (state == 0xFFFF) return true;
  return !(state & (MF_GRAYED | MF_DISABLED));
}

// Esc, Close and the Cancel command all come out as IDCANCEL; a disabled
// Cancel button swallows them.
void SendCancel(HWND dlg) {
  HWND cancel = GetDlgItem(dlg, IDCANCEL);
  // Only an existing, disabled button blocks the command. A dialog without a Cancel button still
  // gets IDCANCEL, with a control handle of 0.
  if (cancel && !IsWindowEnabled(cancel)) return;
  SendMessage(dlg, WM_COMMAND, static_cast<WPARAM>(IDCANCEL),
              static_cast<LPARAM>(MAKELONG(cancel, BN_CLICKED)));
}

bool IsPushButton(HWND ctl) {
  return ctl && (DlgCode(ctl, nullptr) &
                 (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON));
}

// The default id may belong to a control that is no push button, or to none at all. BM_SETSTYLE
// would turn a check box into a push button, so the control is asked for its kind first.
void RestyleButton(HWND dlg, WORD id, DWORD style) {
  HWND ctl = GetDlgItem(dlg, static_cast<int16_t>(id));
  if (IsPushButton(ctl)) SendMessage(ctl, BM_SETSTYLE, static_cast<WPARAM>(style), TRUE);
}

LRESULT OnSetDefId(HWND dlg, DialogState* st, WPARAM id) {
  // The old default loses its heavy border before the new one gets it, so two buttons never show
  // as default. Setting the same id again skips this step.
  if (st->hasDefId && st->defId != id) RestyleButton(dlg, st->defId, BS_PUSHBUTTON);
  st->defId = id;
  st->hasDefId = true;
  RestyleButton(dlg, id, BS_DEFPUSHBUTTON);
  return TRUE;
}

LRESULT OnGetDefId(DialogState* st) {
  if (!st->hasDefId) return 0;
  // DC_HASDEFID in the high word lets the caller tell a default id of 0 from having no default.
  return static_cast<LRESULT>(MAKELONG(st->defId, DC_HASDEFID));
}

LRESULT OnNextDlgCtl(HWND dlg, WPARAM wParam, LPARAM lParam) {
  HWND target;
  // A nonzero low word means that wParam is the handle of the control to go to. Otherwise wParam
  // is a direction, and nonzero means the previous tab stop.
  if (LOWORD(static_cast<DWORD>(lParam)))
    target = static_cast<HWND>(wParam);
  else
    target = GetNextDlgTabItem(dlg, GetFocus(), wParam != 0);
  if (target && IsInside(dlg, target)) SetDlgFocus(dlg, target);
  return 0;
}

LRESULT OnSysCommand(HWND dlg, WPARAM wParam, LPARAM lParam) {
  // The system uses the low four bits of the command for itself, so 0xF063 has to be recognised as
  // SC_CLOSE, 0xF060, too.
  if ((wParam & 0xFFF0) == SC_CLOSE) {
    if (CloseEnabled(dlg)) SendCancel(dlg);
    return 0;
  }
  return DefWindowProc(dlg, WM_SYSCOMMAND, wParam, lParam);
}

LRESULT OnEraseBackground(HWND dlg, HDC dc) {
  RECT r;
  GetClientRect(dlg, &r);
  FillSolid(dc, r, kColorButtonFace);
  return 1;
}

// There is nothing to draw, but BeginPaint and EndPaint validate the update region; without them
// WM_PAINT would keep coming.
LRESULT OnPaint(HWND dlg) {
  PAINTSTRUCT ps;
  BeginPaint(dlg, &ps);
  EndPaint(dlg, &ps);
  return 0;
}

LRESULT OnActivate(HWND dlg, DialogState* st, WPARAM state) {
  if (state == WA_INACTIVE)
    SaveFocus(dlg, st);
  else
    RestoreFocus(dlg, st);
  return 0;
}

// A dialog procedure that answers nonzero to one of these with a parameter
// of 0 refuses to be deactivated; the window manager reads a 0 from the
// window procedure as that refusal.
bool IsDeactivation(UINT msg, WPARAM wParam) {
  return (msg == WM_ACTIVATE || msg == WM_ACTIVATEAPP || msg == WM_NCACTIVATE) &&
         wParam == 0;
}

}  // namespace

}  // namespace layer::dlg

using namespace layer;
using namespace layer::dlg;

// The dialog procedure sees each message first, and a nonzero answer ends the handling. Its
// nonzero value is returned as the result, except for the deactivation messages, where it is
// turned into 0.
LRESULT DefDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  DialogState* st = StateOf(dlg);
  if (!st) return DefWindowProc(dlg, msg, wParam, lParam);
  // proc is still null while the dialog and its controls are being created, so messages sent
  // during that time get the default handling only.
  if (st->proc) {
    BOOL handled = st->proc(dlg, msg, wParam, lParam);
    if (handled) return IsDeactivation(msg, wParam) ? 0 : handled;
    // The dialog procedure may have destroyed the window. WM_NCDESTROY then cleared the slot, so
    // the state is looked up again before it is used.
    st = StateOf(dlg);
    if (!st) return DefWindowProc(dlg, msg, wParam, lParam);
  }
  switch (msg) {
    case WM_CLOSE:
      SendCancel(dlg);
      return 0;
    case WM_SYSCOMMAND:
      return OnSysCommand(dlg, wParam, lParam);
    case DM_GETDEFID:
      return OnGetDefId(st);
    case DM_SETDEFID:
      return OnSetDefId(dlg, st, wParam);
    case WM_NEXTDLGCTL:
      return OnNextDlgCtl(dlg, wParam, lParam);
    case WM_ACTIVATE:
      return OnActivate(dlg, st, wParam);
    case WM_SETFOCUS:
      RestoreFocus(dlg, st);
      return 0;
    case WM_ERASEBKGND:
      return OnEraseBackground(dlg, static_cast<HDC>(wParam));
    case WM_PAINT:
      return OnPaint(dlg);
    case WM_GETFONT:
      return st->font;
    case WM_NCDESTROY:
      // The state is only detached here and not freed: it belongs to RunModal, which still reads
      // the result and the font from it.
      st->hwnd = 0;
      SetWindowPtrData(dlg, 0);
      return DefWindowProc(dlg, msg, wParam, lParam);
    default:
      return DefWindowProc(dlg, msg, wParam, lParam);
  }
}

namespace layer::dlg {
namespace {

HWND CreateControl(HWND dlg, HINSTANCE inst, const ItemTemplate& it,
                   const DialogState& st) {
  RECT r{it.x, it.y, static_cast<int16_t>(it.x + it.cx),
         static_cast<int16_t>(it.y + it.cy)};
  // The base units come from the state in the dialog's slot, so CreateDialogWindow must attach it
  // before creating controls. Edges are scaled, not sizes, so controls that touch in the template
  // also touch on the screen.
  MapDialogRect(dlg, &r);
  const char* title = it.titleIsOrdinal ? "" : it.title.c_str();
  void* extra = it.extra.empty() ? nullptr : const_cast<uint8_t*>(it.extra.data());
  HWND ctl = CreateWindowEx(it.exStyle, it.className.c_str(), title,
                            it.style | WS_CHILD, r.left, r.top,
                            static_cast<int16_t>(r.right - r.left),
                            static_cast<int16_t>(r.bottom - r.top), dlg,
                            static_cast<HMENU>(it.id), inst, extra);
  if (!ctl) return 0;
  // The font is sent without a redraw, as the dialog is still hidden.
  SendMessage(ctl, WM_SETFONT, st.font, FALSE);
  // An icon control names its icon by the title.
  bool isIcon = lstrcmpi(it.className.c_str(), "Static") == 0 &&
                (it.style & SS_TYPEMASK) == SS_ICON;
  if (isIcon && (it.titleIsOrdinal || !it.title.empty())) {
    LPCSTR name = it.titleIsOrdinal ? MAKEINTRESOURCE(it.titleOrdinal)
                                    : it.title.c_str();
    // If the icon cannot be loaded the control stays without one, and the dialog is still created.
    if (HICON icon = LoadIcon(inst, name)) SendMessage(ctl, STM_SETICON, icon, 0);
  }
  return ctl;
}

// The dialog's window rectangle in screen pixels. The template gives the
// client area, and the frame and caption are added round it, so controls
// placed near the template's bottom edge stay inside the dialog. Without
// DS_ABSALIGN the template position counts from the owner's client area.
RECT PlaceDialog(const DialogTemplate& t, HWND owner, int16_t bx, int16_t by,
                 DWORD exStyle) {
  NonClientInsets in = InsetsFor(t.style, exStyle);
  RECT r{static_cast<int16_t>(t.x * bx / 4), static_cast<int16_t>(t.y * by / 8),
         0, 0};
  // With base units of 6 by 13, a template of 264 by 147 gives a client area of 264 * 6 / 4 = 396
  // by 147 * 13 / 8 = 238 pixels, and the insets come on top.
  r.right = static_cast<int16_t>(r.left + t.cx * bx / 4 + in.left + in.right);
  r.bottom = static_cast<int16_t>(r.top + t.cy * by / 8 + in.top + in.bottom);
  if (!(t.style & DS_ABSALIGN) && owner) {
    POINT p{0, 0};
    ClientToScreen(owner, &p);
    r.left = static_cast<int16_t>(r.left + p.x);
    r.right = static_cast<int16_t>(r.right + p.x);
    r.top = static_cast<int16_t>(r.top + p.y);
    r.bottom = static_cast<int16_t>(r.bottom + p.y);
  }
  return r;
}

// Creates the dialog and its controls, hidden; 0 when anything fails.
HWND CreateDialogWindow(HINSTANCE inst, const DialogTemplate& t, HWND owner,
                        DialogState* st) {
  const char* face = (t.style & DS_SETFONT) ? t.face.c_str() : "System";
  int16_t points = (t.style & DS_SETFONT) ? t.pointSize : 10;
  DialogBaseUnits(face, points, &st->baseX, &st->baseY);
  // Unusable units would collapse all the controls to nothing, so 6 by 13 is used, the same pair
  // MapDialogRect assumes for a window without dialog state.
  if (st->baseX <= 0 || st->baseY <= 0) {
    st->baseX = 6;
    st->baseY = 13;
  }
  if (t.style & DS_SETFONT) {
    st->font = CreateDialogFont(face, points, false);
    // Marks a font created here, so that RunModal deletes it but leaves the stock font below
    // alone.
    st->ownFont = st->font != 0;
  }
  if (!st->font) st->font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));

  DWORD exStyle = t.exStyle | ((t.style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0);
  RECT r = PlaceDialog(t, owner, st->baseX, st->baseY, exStyle);
  // WS_VISIBLE is held back so that the dialog does not appear before its controls exist and
  // WM_INITDIALOG has filled them.
  DWORD style = t.style & ~WS_VISIBLE;
  const char* cls = t.className.empty() ? kDialogClass : t.className.c_str();
  HWND dlg = CreateWindowEx(exStyle, cls, t.title.c_str(), style, r.left, r.top,
                            static_cast<int16_t>(r.right - r.left),
                            static_cast<int16_t>(r.bottom - r.top),
                            owner ? TopLevelOf(owner) : 0, 0, inst, nullptr);
  if (!dlg) return 0;
  st->hwnd = dlg;
  // Has to come before the controls are created: from here on StateOf works for the dialog, and
  // CreateControl needs it for the base units.
  SetWindowPtrData(dlg, reinterpret_cast<intptr_t>(st));
  for (const ItemTemplate& it : t.items) {
    HWND ctl = CreateControl(dlg, inst, it, *st);
    if (!ctl) {
      // Destroying the dialog takes the controls made so far with it. The font is left to
      // RunModal, which frees it on this path.
      DestroyWindow(dlg);
      return 0;
    }
    // The template's default push button is the first default id.
    if (!st->hasDefId && lstrcmpi(it.className.c_str(), "Button") == 0 &&
        (it.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
      st->defId = it.id;
      st->hasDefId = true;
    }
  }
  return dlg;
}

void RunLoop(HWND dlg, DialogState* st, int16_t filterCode) {
  MSG msg;
  // Both conditions are needed: EndDialog only sets the flag, while a dialog procedure may also
  // destroy the window directly without it.
  while (!st->ended && IsWindow(dlg)) {
    if (!GetMessage(&msg, 0, 0, 0)) {
      // The quit belongs to the loop outside; hand it on and give up.
      PostQuitMessage(static_cast<int16_t>(msg.wParam));
      st->ended = true;
      break;
    }
    // A message that the filter hook claims is dropped here and reaches neither the dialog keys
    // nor a window.
    if (CallMsgFilter(&msg, filterCode)) continue;
    if (!IsDialogMessage(dlg, &msg)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
  }
}

}  // namespace

int16_t RunModal(HINSTANCE inst, const DialogTemplate& t, HWND owner,
                 DLGPROC proc, LPARAM init, int16_t filterCode) {
  // The window holds a raw pointer to this state, so the window has to be gone before the function
  // returns.
  auto st = std::make_unique<DialogState>();
  HWND dlg = CreateDialogWindow(inst, t, owner, st.get());
  if (!dlg) {
    if (st->ownFont) DeleteObject(st->font);
    return -1;
  }
  // Set only now, so that the dialog procedure is not called for messages sent during creation.
  st->proc = proc;
  HWND ownerTop = owner ? TopLevelOf(owner) : 0;
  // A loop left by an exception (a headless script that ran out) takes its
  // window with it while the state the window points to still lives.
  struct DestroyOnUnwind {
    HWND dlg;
    ~DestroyOnUnwind() {
      if (std::uncaught_exceptions() > 0 && IsWindow(dlg)) DestroyWindow(dlg);
    }
  } unwind{dlg};

  HWND first = GetNextDlgTabItem(dlg, 0, FALSE);
  // A nonzero answer asks for the default focus; 0 means that the procedure has set the focus
  // itself. The window is checked again because the procedure may have destroyed it.
  if (SendMessage(dlg, WM_INITDIALOG, first, init) && IsWindow(dlg)) {
    // Looked up a second time, since WM_INITDIALOG may have hidden or disabled the control found
    // before.
    first = GetNextDlgTabItem(dlg, 0, FALSE);
    if (first) SetDlgFocus(dlg, first);
  }
  bool disabledOwner = false;
  // An owner that is already disabled, for example by another modal dialog, is left so and is not
  // enabled afterwards either.
  if (ownerTop && IsWindow(ownerTop) && IsWindowEnabled(ownerTop)) {
    EnableWindow(ownerTop, FALSE);
    disabledOwner = true;
  }
  // When WM_INITDIALOG has already called EndDialog, the dialog is never shown and the stored
  // result is returned at once.
  if (IsWindow(dlg) && !st->ended) {
    // Modal dialogs are shown once WM_INITDIALOG is done, whatever the
    // template said.
    if (!IsWindowVisible(dlg)) ShowWindow(dlg, SW_SHOWNORMAL);
    if (GetActiveWindow() != dlg) SetActiveWindow(dlg);
    RestoreFocus(dlg, st.get());
    UpdateWindow(dlg);
    RunLoop(dlg, st.get(), filterCode);
  }
  int16_t result = st->result;
  // The owner is enabled before the dialog is destroyed. Otherwise the activation could not go to
  // it, and some other window might come to the front.
  if (disabledOwner && IsWindow(ownerTop)) EnableWindow(ownerTop, TRUE);
  if (IsWindow(dlg)) DestroyWindow(dlg);
  if (ownerTop && IsWindow(ownerTop) && IsWindowVisible(ownerTop))
    SetActiveWindow(ownerTop);
  // Deleted last, since the controls use this font until their windows are destroyed.
  if (st->ownFont) DeleteObject(st->font);
  return result;
}

}  // namespace layer::dlg

// ---------------------------------------------------------------- the API

int16_t DialogBox(HINSTANCE inst, LPCSTR templ, HWND owner, DLGPROC proc) {
  return DialogBoxParam(inst, templ, owner, proc, 0);
}

int16_t DialogBoxParam(HINSTANCE inst, LPCSTR templ, HWND owner, DLGPROC proc,
                       LPARAM init) {
  size_t size = 0;
  const uint8_t* bytes =
      FindResourceBytes(inst, templ, MAKEINTRESOURCE(RT_DIALOG_ID), &size);
  DialogTemplate t;
  // A missing resource and a template that does not parse give the same -1 as a window that cannot
  // be created.
  if (!bytes || !ParseDialogTemplate(bytes, size, &t)) return -1;
  return RunModal(inst, t, owner, proc, init, MSGF_DIALOGBOX);
}

int16_t DialogBoxIndirectParam(HINSTANCE inst, const void* templ, HWND owner,
                               DLGPROC proc, LPARAM init) {
  DialogTemplate t;
  // A template in memory carries no size; the parser stops at its end.
  if (!templ || !ParseDialogTemplate(static_cast<const uint8_t*>(templ),
                                     static_cast<size_t>(1) << 20, &t))
    return -1;
  return RunModal(inst, t, owner, proc, init, MSGF_DIALOGBOX);
}

// Only marks the dialog as finished and stores the result; RunModal destroys the window once
// control is back in its loop. That makes it usable from inside the dialog procedure,
// WM_INITDIALOG included. A window without dialog state gives FALSE.
BOOL EndDialog(HWND dlg, int16_t result) {
  DialogState* st = StateOf(dlg);
  if (!st) return FALSE;
  st->ended = true;
  st->result = result;
  // Wakes the modal loop, which may be waiting for input.
  PostMessage(dlg, WM_NULL, 0, 0);
  return TRUE;
}

HWND GetDlgItem(HWND dlg, int16_t id) {
  Window* w = GetWindowObject(dlg);
  if (!w) return 0;
  // Searches direct children only, and the first one with the id wins. The comparison is on 16
  // bits, so an id of -1 finds a control numbered 0xFFFF.
  for (HWND child : w->children) {
    Window* c = GetWindowObject(child);
    if (c && c->id == static_cast<WORD>(id)) return child;
  }
  return 0;
}

int16_t GetDlgCtrlID(HWND wnd) {
  Window* w = GetWindowObject(wnd);
  return w ? static_cast<int16_t>(w->id) : 0;
}

LRESULT SendDlgItemMessage(HWND dlg, int16_t id, UINT msg, WPARAM wParam,
                           LPARAM lParam) {
  HWND ctl = GetDlgItem(dlg, id);
  // A missing control gives 0, which the caller cannot tell from a control that answered 0.
  return ctl ? SendMessage(ctl, msg, wParam, lParam) : 0;
}

int16_t GetDlgItemText(HWND dlg, int16_t id, LPSTR buf, int16_t size) {
  if (!buf || size <= 0) return 0;
  // Emptied before the lookup, so a missing control leaves a terminated empty string.
  // GetDlgItemInt relies on this, as it passes a buffer it has not initialised.
  buf[0] = 0;
  HWND ctl = GetDlgItem(dlg, id);
  if (!ctl) return 0;
  return static_cast<int16_t>(
      SendMessage(ctl, WM_GETTEXT, static_cast<WPARAM>(size),
                  reinterpret_cast<LPARAM>(buf)));
}

void SetDlgItemText(HWND dlg, int16_t id, LPCSTR text) {
  if (HWND ctl = GetDlgItem(dlg, id))
    SendMessage(ctl, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
}

UINT GetDlgItemInt(HWND dlg, int16_t id, BOOL* ok, BOOL isSigned) {
  if (ok) *ok = FALSE;
  char buf[32];
  GetDlgItemText(dlg, id, buf, sizeof buf);
  const char* p = buf;
  while (*p == ' ') ++p;
  bool negative = false;
  if (isSigned && *p == '-') {
    negative = true;
    ++p;
  }
  if (*p < '0' || *p > '9') return 0;
  long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    // Stops before a long row of digits can overflow. The limit fits the unsigned case; the
    // narrower signed range is checked once the sign is known.
    if (value > 65535) return 0;
  }
  while (*p == ' ') ++p;
  if (*p) return 0;
  if (negative) value = -value;
  // The same digits can pass or fail depending on isSigned: 40000 is accepted as unsigned but lies
  // above 32767 and fails as signed.
  if (isSigned ? (value < -32768 || value > 32767) : value > 65535) return 0;
  if (ok) *ok = TRUE;
  return static_cast<UINT>(value);
}

void SetDlgItemInt(HWND dlg, int16_t id, UINT value, BOOL isSigned) {
  char buf[16];
  // The value is cut to 16 bits and read as signed here, so 0xFFFF is shown as -1, while the other
  // branch shows 65535.
  if (isSigned)
    std::snprintf(buf, sizeof buf, "%d", static_cast<int16_t>(value));
  else
    std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(value));
  SetDlgItemText(dlg, id, buf);
}

BOOL CheckDlgButton(HWND dlg, int16_t id, UINT check) {
  HWND ctl = GetDlgItem(dlg, id);
  if (!ctl) return FALSE;
  SendMessage(ctl, BM_SETCHECK, static_cast<WPARAM>(check), 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dlg, int16_t id) {
  return static_cast<UINT>(SendDlgItemMessage(dlg, id, BM_GETCHECK, 0, 0));
}

void MapDialogRect(HWND dlg, RECT* r) {
  if (!r) return;
  int16_t bx = 6, by = 13;
  if (DialogState* st = StateOf(dlg)) {
    bx = st->baseX;
    by = st->baseY;
  }
  // Four horizontal units make one base width and eight vertical units one base height, and
  // fractions are dropped. With 6 by 13, x 218 becomes 327 and y 6 becomes 9.
  r->left = static_cast<int16_t>(r->left * bx / 4);
  r->right = static_cast<int16_t>(r->right * bx / 4);
  r->top = static_cast<int16_t>(r->top * by / 8);
  r->bottom = static_cast<int16_t>(r->bottom * by / 8);
}

// ---------------------------------------------------------------- start-up

namespace layer {
namespace {

const SystemClass kClasses[] = {
    {dlg::kDialogClass, DefDlgProc, CS_SAVEBITS},
    {"Button", dlg::ButtonProc, CS_HREDRAW | CS_VREDRAW},
    {"Edit", dlg::EditProc, CS_DBLCLKS},
    {"Static", dlg::StaticProc, 0},
    {"ListBox", dlg::ListBoxProc, CS_DBLCLKS},
    {"ComboBox", dlg::ComboBoxProc, CS_DBLCLKS},
};

}  // namespace

// Has to run before any dialog is created, because both the dialog window and its controls are
// created by these class names.
void InitDialogs() { RegisterSystemClasses(kClasses, std::size(kClasses)); }

void ShutdownDialogs() { UnregisterSystemClasses(kClasses, std::size(kClasses)); }

}  // namespace layer
