#include "platform/backend/wayland/wl_keyboard.h"

#include <xkbcommon/xkbcommon-compose.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdlib>

// xkbcommon's key symbols are X's, so the X11 backend's tables serve here.
#include "platform/backend/x11/x11_keys.h"
#include "platform/win.h"

namespace layer::wl {
namespace {

const char* ComposeLocale() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = getenv(name);
    if (v && *v) return v;
  }
  return "C";
}

}  // namespace

Keyboard::Keyboard() { ctx_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS); }

// The locale's compose table is read at the first key pressed, not before
// the saver's first picture.
void Keyboard::OpenCompose() {
  composeTried_ = true;
  if (!ctx_) return;
  composeTable_ =
      xkb_compose_table_new_from_locale(ctx_, ComposeLocale(), XKB_COMPOSE_COMPILE_NO_FLAGS);
  if (composeTable_) compose_ = xkb_compose_state_new(composeTable_, XKB_COMPOSE_STATE_NO_FLAGS);
}

Keyboard::~Keyboard() {
  xkb_compose_state_unref(compose_);
  xkb_compose_table_unref(composeTable_);
  xkb_state_unref(state_);
  xkb_keymap_unref(keymap_);
  xkb_context_unref(ctx_);
}

bool Keyboard::SetKeymap(const char* text, size_t size) {
  if (!ctx_) return false;
  // The compositor's copy may end in a NUL, which the parser does not want.
  while (size > 0 && text[size - 1] == '\0') --size;
  xkb_keymap* km = xkb_keymap_new_from_buffer(ctx_, text, size, XKB_KEYMAP_FORMAT_TEXT_V1,
                                              XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!km) return false;
  xkb_state* st = xkb_state_new(km);
  if (!st) {
    xkb_keymap_unref(km);
    return false;
  }
  xkb_state_unref(state_);
  xkb_keymap_unref(keymap_);
  keymap_ = km;
  state_ = st;
  if (compose_) xkb_compose_state_reset(compose_);
  return true;
}

void Keyboard::SetModifiers(uint32_t depressed, uint32_t latched, uint32_t locked,
                            uint32_t group) {
  if (state_) xkb_state_update_mask(state_, depressed, latched, locked, 0, 0, group);
}

bool Keyboard::Repeats(uint32_t evdevKey) const {
  return keymap_ && xkb_keymap_key_repeats(keymap_, evdevKey + 8);
}

bool Keyboard::Translate(uint32_t evdevKey, bool down, InputEvent* ev) {
  if (!state_) return false;
  const xkb_keycode_t kc = evdevKey + 8;  // evdev codes start 8 below X's
  xkb_keysym_t ks = xkb_state_key_get_one_sym(state_, kc);
  // The virtual key is the key's own, whatever the modifiers: its first
  // level, as the X11 backend reads it.
  const xkb_layout_index_t layout = xkb_state_key_get_layout(state_, kc);
  const xkb_keysym_t* syms = nullptr;
  const int n = xkb_keymap_key_get_syms_by_level(keymap_, kc, layout, 0, &syms);
  const xkb_keysym_t base = n > 0 ? syms[0] : XKB_KEY_NoSymbol;
  uint16_t vk = x11::VirtualKeyFromKeysym(base);
  if (!vk) vk = x11::VirtualKeyFromKeysym(ks);

  uint16_t ch = 0;
  if (down && !composeTried_) OpenCompose();
  if (down && compose_ && xkb_compose_state_feed(compose_, ks) == XKB_COMPOSE_FEED_ACCEPTED) {
    switch (xkb_compose_state_get_status(compose_)) {
      case XKB_COMPOSE_COMPOSING:
        return false;  // a dead key: the next key says what it types
      case XKB_COMPOSE_CANCELLED:
        xkb_compose_state_reset(compose_);
        return false;
      case XKB_COMPOSE_COMPOSED:
        ks = xkb_compose_state_get_one_sym(compose_);
        xkb_compose_state_reset(compose_);
        break;
      case XKB_COMPOSE_NOTHING:
        break;
    }
  }
  if (down && vk != VK_DELETE) {
    ch = x11::AnsiFromKeysym(ks);
    const uint32_t u = xkb_keysym_to_utf32(ks);
    const bool ctrl =
        xkb_state_mod_name_is_active(state_, XKB_MOD_NAME_CTRL, XKB_STATE_MODS_EFFECTIVE) > 0;
    // Control combinations type control characters, as on the platform.
    if (ctrl) {
      const uint32_t c = xkb_state_key_get_utf32(state_, kc);
      if (c > 0 && c < 0x80) ch = static_cast<uint16_t>(c);
    } else if (!ch && u > 0 && u < 0x20) {
      ch = static_cast<uint16_t>(u);
    }
  }
  if (!vk && !ch) return false;
  ev->type = down ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp;
  ev->vk = vk;
  ev->ch = ch;
  return true;
}

}  // namespace layer::wl
