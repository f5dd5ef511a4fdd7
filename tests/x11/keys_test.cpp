// Key symbols to virtual keys and characters, without a display.
#include <gtest/gtest.h>
#include <X11/keysym.h>

#include "platform/backend/x11/x11_charset.h"
#include "platform/backend/x11/x11_keys.h"
#include "platform/win.h"

using layer::x11::AnsiFromKeysym;
using layer::x11::VirtualKeyFromKeysym;

TEST(X11Keys, VirtualKeys) {
  EXPECT_EQ('A', VirtualKeyFromKeysym(XK_a));
  EXPECT_EQ('Z', VirtualKeyFromKeysym(XK_Z));
  EXPECT_EQ('7', VirtualKeyFromKeysym(XK_7));
  EXPECT_EQ(VK_RETURN, VirtualKeyFromKeysym(XK_Return));
  EXPECT_EQ(VK_RETURN, VirtualKeyFromKeysym(XK_KP_Enter));
  EXPECT_EQ(VK_ESCAPE, VirtualKeyFromKeysym(XK_Escape));
  EXPECT_EQ(VK_TAB, VirtualKeyFromKeysym(XK_ISO_Left_Tab));
  EXPECT_EQ(VK_SPACE, VirtualKeyFromKeysym(XK_space));
  EXPECT_EQ(VK_BACK, VirtualKeyFromKeysym(XK_BackSpace));
  EXPECT_EQ(VK_DELETE, VirtualKeyFromKeysym(XK_Delete));
  EXPECT_EQ(VK_LEFT, VirtualKeyFromKeysym(XK_Left));
  EXPECT_EQ(VK_DOWN, VirtualKeyFromKeysym(XK_Down));
  EXPECT_EQ(VK_HOME, VirtualKeyFromKeysym(XK_Home));
  EXPECT_EQ(VK_END, VirtualKeyFromKeysym(XK_End));
  EXPECT_EQ(VK_F1, VirtualKeyFromKeysym(XK_F1));
  EXPECT_EQ(VK_F12, VirtualKeyFromKeysym(XK_F12));
  EXPECT_EQ(VK_SHIFT, VirtualKeyFromKeysym(XK_Shift_R));
  EXPECT_EQ(VK_CONTROL, VirtualKeyFromKeysym(XK_Control_L));
  EXPECT_EQ(VK_MENU, VirtualKeyFromKeysym(XK_Alt_L));
  EXPECT_EQ(VK_MENU, VirtualKeyFromKeysym(XK_Alt_R));
  EXPECT_EQ(VK_MENU, VirtualKeyFromKeysym(XK_Meta_L));
  EXPECT_EQ(0, VirtualKeyFromKeysym(XK_VoidSymbol));
}

TEST(X11Keys, Characters) {
  EXPECT_EQ('a', AnsiFromKeysym(XK_a));
  EXPECT_EQ('A', AnsiFromKeysym(XK_A));
  EXPECT_EQ(0xE9, AnsiFromKeysym(XK_eacute));  // Latin-1 is cp1252's upper half
  EXPECT_EQ(0x80, AnsiFromKeysym(XK_EuroSign));
  EXPECT_EQ(0x0D, AnsiFromKeysym(XK_Return));
  EXPECT_EQ(0x08, AnsiFromKeysym(XK_BackSpace));
  EXPECT_EQ(0, AnsiFromKeysym(XK_F1));
  EXPECT_EQ(0, AnsiFromKeysym(XK_Shift_L));
}

// Text between the layer's code page and X's UTF-8: what the code page has
// goes across, what it lacks is dropped.
TEST(X11Charset, AnsiAndUtf8) {
  struct Case {
    const char* utf8;
    const char* ansi;
  } both[] = {
      {"abc", "abc"},
      {"caf\xC3\xA9", "caf\xE9"},
      {"\xE2\x82\xAC 5", "\x80 5"},              // the euro sign
      {"\xC5\x93\xC5\xB8", "\x9C\x9F"},          // oe, Y diaeresis
      {"\xE2\x80\x9Cq\xE2\x80\x9D", "\x93q\x94"},  // curly quotes
      {"\xC3\xBF", "\xFF"},
  };
  for (const Case& c : both) {
    EXPECT_EQ(c.ansi, layer::x11::AnsiFromUtf8(c.utf8)) << c.utf8;
    EXPECT_EQ(c.utf8, layer::x11::Utf8FromAnsi(c.ansi)) << c.ansi;
  }
  struct Case dropped[] = {
      {"\xC4\x87", ""},                   // c acute: not in the code page
      {"a\xE2\x98\x83" "b", "ab"},        // a snowman
      {"\xF0\x9F\x98\x80!", "!"},         // beyond the BMP
      {"\xC3", ""},                       // cut short
      {"\xC0\x81x", "x"},                 // spelt too long
      {"\x80z", "z"},                     // a stray continuation byte
  };
  for (const Case& c : dropped) EXPECT_EQ(c.ansi, layer::x11::AnsiFromUtf8(c.utf8)) << c.utf8;
  EXPECT_EQ("x", layer::x11::Utf8FromAnsi("\x81x\x8D\x8F\x90\x9D"));  // unassigned codes
}
