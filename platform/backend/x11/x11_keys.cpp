/*
 * Maps X key symbols to the layer's virtual keys and to code page 1252 characters, by range
 * arithmetic where the symbols run in sequence and by switch elsewhere. Both functions are
 * stateless and return 0 for a symbol they have no answer for. The virtual key lookup falls back
 * on the character lookup, so adding a character there can also give its key a virtual key.
 */
#include "platform/backend/x11/x11_keys.h"

#define XK_MISCELLANY
#define XK_LATIN1
#define XK_LATIN2
#define XK_LATIN9
#define XK_CURRENCY
#define XK_XKB_KEYS
#include <X11/keysymdef.h>

#include "platform/win.h"

namespace layer::x11 {
namespace {

// Keys that win.h has no name for.
constexpr uint16_t kVkNumpad0 = 0x60;
constexpr uint16_t kVkMultiply = 0x6A;
constexpr uint16_t kVkAdd = 0x6B;
constexpr uint16_t kVkSubtract = 0x6D;
constexpr uint16_t kVkDecimal = 0x6E;
constexpr uint16_t kVkDivide = 0x6F;
constexpr uint16_t kVkPause = 0x13;
constexpr uint16_t kVkCapital = 0x14;
constexpr uint16_t kVkNumLock = 0x90;
constexpr uint16_t kVkScroll = 0x91;
constexpr uint16_t kVkOem8 = 0xDF;  // a key of another layout

}  // namespace

// Names the key rather than the character: both cases of a letter give the capital's code, so XK_b
// and XK_B are both 0x42, and left and right modifiers become one.
uint16_t VirtualKeyFromKeysym(unsigned long ks) {
  if (ks >= XK_a && ks <= XK_z) return static_cast<uint16_t>('A' + (ks - XK_a));
  if (ks >= XK_A && ks <= XK_Z) return static_cast<uint16_t>('A' + (ks - XK_A));
  if (ks >= XK_0 && ks <= XK_9) return static_cast<uint16_t>('0' + (ks - XK_0));
  if (ks >= XK_F1 && ks <= XK_F12) return static_cast<uint16_t>(VK_F1 + (ks - XK_F1));
  // Keypad digits keep codes apart from the main row: XK_KP_7 gives 0x67, XK_7 gives 0x37. The
  // keypad's navigation symbols, such as XK_KP_Home, share the codes of the ordinary keys below.
  if (ks >= XK_KP_0 && ks <= XK_KP_9)
    return static_cast<uint16_t>(kVkNumpad0 + (ks - XK_KP_0));
  switch (ks) {
    case XK_Return: case XK_KP_Enter: return VK_RETURN;
    case XK_Escape: return VK_ESCAPE;
    // Shift+Tab commonly arrives as XK_ISO_Left_Tab, so it must count as Tab too.
    case XK_Tab: case XK_ISO_Left_Tab: return VK_TAB;
    case XK_space: case XK_KP_Space: return VK_SPACE;
    case XK_BackSpace: return VK_BACK;
    case XK_Delete: case XK_KP_Delete: return VK_DELETE;
    case XK_Insert: case XK_KP_Insert: return VK_INSERT;
    case XK_Left: case XK_KP_Left: return VK_LEFT;
    case XK_Up: case XK_KP_Up: return VK_UP;
    case XK_Right: case XK_KP_Right: return VK_RIGHT;
    case XK_Down: case XK_KP_Down: return VK_DOWN;
    case XK_Home: case XK_KP_Home: return VK_HOME;
    case XK_End: case XK_KP_End: return VK_END;
    case XK_Prior: case XK_KP_Prior: return VK_PRIOR;
    case XK_Next: case XK_KP_Next: return VK_NEXT;
    case XK_Shift_L: case XK_Shift_R: return VK_SHIFT;
    case XK_Control_L: case XK_Control_R: return VK_CONTROL;
    case XK_Alt_L: case XK_Alt_R: case XK_Meta_L: case XK_Meta_R: return VK_MENU;
    case XK_Pause: return kVkPause;
    case XK_Caps_Lock: return kVkCapital;
    case XK_Num_Lock: return kVkNumLock;
    case XK_Scroll_Lock: return kVkScroll;
    case XK_KP_Multiply: return kVkMultiply;
    case XK_KP_Add: return kVkAdd;
    case XK_KP_Subtract: return kVkSubtract;
    case XK_KP_Decimal: return kVkDecimal;
    case XK_KP_Divide: return kVkDivide;
    // Only the symbols listed have codes of their own: XK_semicolon gives 0xBA, but XK_colon falls
    // through to kVkOem8.
    case XK_semicolon: return 0xBA;
    case XK_equal: return 0xBB;
    case XK_comma: return 0xBC;
    case XK_minus: return 0xBD;
    case XK_period: return 0xBE;
    case XK_slash: return 0xBF;
    case XK_grave: return 0xC0;
    case XK_bracketleft: return 0xDB;
    case XK_backslash: return 0xDC;
    case XK_bracketright: return 0xDD;
    case XK_apostrophe: return 0xDE;
    default: break;
  }
  // Other printable keys of a national layout still type their character.
  if (AnsiFromKeysym(ks) >= 0x20) return kVkOem8;
  // Reached by symbols with neither a key nor a character here, such as dead accents.
  return 0;
}

// The result is a single code page byte, widened; control keys give their control codes, and
// XK_Delete gives 0.
uint16_t AnsiFromKeysym(unsigned long ks) {
  // The gap from 0x7F to 0x9F is left out because the code page's characters there have different
  // key symbols, which the switch translates: XK_EuroSign is 0x20AC but becomes 0x80.
  if ((ks >= 0x20 && ks <= 0x7E) || (ks >= 0xA0 && ks <= 0xFF))
    return static_cast<uint16_t>(ks);  // Latin-1 key symbols are their code
  switch (ks) {
    case XK_Return: case XK_KP_Enter: return 0x0D;
    case XK_Tab: case XK_ISO_Left_Tab: return 0x09;
    case XK_BackSpace: return 0x08;
    case XK_Escape: return 0x1B;
    case XK_KP_Space: return 0x20;
    case XK_EuroSign: return 0x80;
    case XK_Scaron: return 0x8A;
    case XK_OE: return 0x8C;
    case XK_Zcaron: return 0x8E;
    case XK_scaron: return 0x9A;
    case XK_oe: return 0x9C;
    case XK_zcaron: return 0x9E;
    case XK_Ydiaeresis: return 0x9F;
    default: break;
  }
  // Keypad symbols lie outside the Latin-1 ranges, so they need their own mapping to type
  // anything: XK_KP_7 gives '7', the same character as XK_7.
  if (ks >= XK_KP_0 && ks <= XK_KP_9) return static_cast<uint16_t>('0' + (ks - XK_KP_0));
  switch (ks) {
    case XK_KP_Multiply: return '*';
    case XK_KP_Add: return '+';
    case XK_KP_Subtract: return '-';
    case XK_KP_Decimal: return '.';
    case XK_KP_Divide: return '/';
    default: return 0;
  }
}

}  // namespace layer::x11
