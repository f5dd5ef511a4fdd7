// The Wayland keyboard: evdev key codes through a compositor's keymap to the
// layer's virtual keys and ANSI characters, with modifiers, keymap changes
// and dead keys.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <stdlib.h>
#include <xkbcommon/xkbcommon.h>

#include <cstring>
#include <string>

#include "platform/backend/wayland/wl_keyboard.h"
#include "platform/win.h"

namespace {

using layer::InputEvent;
using layer::wl::Keyboard;

// A keymap as a compositor sends it: the text of a compiled one.
std::string KeymapText(const char* layout, const char* variant = "") {
  xkb_context* ctx = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  xkb_rule_names names{"evdev", "pc105", layout, variant, ""};
  xkb_keymap* km = xkb_keymap_new_from_names(ctx, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  std::string text;
  if (km) {
    char* s = xkb_keymap_get_as_string(km, XKB_KEYMAP_FORMAT_TEXT_V1);
    text.assign(s, std::strlen(s) + 1);  // with the NUL, as compositors send it
    free(s);
    xkb_keymap_unref(km);
  }
  xkb_context_unref(ctx);
  return text;
}

// The modifier masks of the us keymap: Shift, Lock, Control are bits 0-2.
constexpr uint32_t kShift = 1u << 0;
constexpr uint32_t kControl = 1u << 2;

struct Case {
  uint32_t key;
  uint32_t mods;
  uint16_t vk;
  uint16_t ch;
};

TEST(WaylandKeyboard, UsKeysTypeTheirCharacters) {
  Keyboard kb;
  const std::string text = KeymapText("us");
  ASSERT_FALSE(text.empty()) << "no xkb data";
  ASSERT_TRUE(kb.SetKeymap(text.data(), text.size()));
  const Case cases[] = {
      {KEY_A, 0, 'A', 'a'},           {KEY_A, kShift, 'A', 'A'},
      {KEY_1, kShift, '1', '!'},      {KEY_ENTER, 0, VK_RETURN, 0x0D},
      {KEY_ESC, 0, VK_ESCAPE, 0x1B},  {KEY_BACKSPACE, 0, VK_BACK, 0x08},
      {KEY_TAB, kShift, VK_TAB, 0x09}, {KEY_DELETE, 0, VK_DELETE, 0},
      {KEY_F4, 0, VK_F1 + 3, 0},      {KEY_LEFTSHIFT, 0, VK_SHIFT, 0},
      {KEY_SEMICOLON, kShift, 0xBA, ':'}, {KEY_C, kControl, 'C', 0x03},
      {KEY_SPACE, 0, VK_SPACE, ' '},
  };
  for (const Case& c : cases) {
    kb.SetModifiers(c.mods, 0, 0, 0);
    InputEvent ev;
    ASSERT_TRUE(kb.Translate(c.key, true, &ev)) << c.key;
    EXPECT_EQ(ev.type, InputEvent::Type::KeyDown) << c.key;
    EXPECT_EQ(ev.vk, c.vk) << c.key;
    EXPECT_EQ(ev.ch, c.ch) << c.key;
    ASSERT_TRUE(kb.Translate(c.key, false, &ev));
    EXPECT_EQ(ev.type, InputEvent::Type::KeyUp);
    EXPECT_EQ(ev.ch, 0);
  }
}

TEST(WaylandKeyboard, NothingBeforeAKeymapAndEachKeymapReplacesTheLast) {
  Keyboard kb;
  InputEvent ev;
  EXPECT_FALSE(kb.Translate(KEY_A, true, &ev));
  EXPECT_FALSE(kb.SetKeymap("not a keymap", 12));
  EXPECT_FALSE(kb.Translate(KEY_A, true, &ev));

  const std::string us = KeymapText("us"), fr = KeymapText("fr");
  ASSERT_TRUE(kb.SetKeymap(us.data(), us.size()));
  ASSERT_TRUE(kb.Translate(KEY_Q, true, &ev));
  EXPECT_EQ(ev.ch, 'q');
  // The French layout has A where the US one has Q; a broken keymap after
  // it leaves it in place.
  ASSERT_TRUE(kb.SetKeymap(fr.data(), fr.size()));
  EXPECT_FALSE(kb.SetKeymap("xkb_keymap {", 12));
  ASSERT_TRUE(kb.Translate(KEY_Q, true, &ev));
  EXPECT_EQ(ev.vk, 'A');
  EXPECT_EQ(ev.ch, 'a');
}

TEST(WaylandKeyboard, DeadKeysCompose) {
  setenv("LC_ALL", "en_US.UTF-8", 1);
  Keyboard kb;
  unsetenv("LC_ALL");
  const std::string intl = KeymapText("us", "intl");
  ASSERT_TRUE(kb.SetKeymap(intl.data(), intl.size()));
  InputEvent ev;
  // On us-intl the apostrophe key is a dead acute: then e types é (0xE9).
  EXPECT_FALSE(kb.Translate(KEY_APOSTROPHE, true, &ev));
  kb.Translate(KEY_APOSTROPHE, false, &ev);
  ASSERT_TRUE(kb.Translate(KEY_E, true, &ev));
  EXPECT_EQ(ev.vk, 'E');
  EXPECT_EQ(ev.ch, 0xE9);
}

}  // namespace
