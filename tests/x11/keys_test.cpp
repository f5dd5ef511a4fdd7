// Key symbols to virtual keys and characters, without a display.
#include <gtest/gtest.h>
#include <X11/keysym.h>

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
