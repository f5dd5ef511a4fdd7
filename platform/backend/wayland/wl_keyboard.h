// The keyboard: the compositor's keymap through xkbcommon, with compose, and
// key events turned into the platform's virtual keys and ANSI characters.
// Each keymap the compositor sends replaces the last (every virtual keyboard
// brings its own).
#pragma once

#include <cstdint>

#include "platform/backend/backend.h"

struct xkb_context;
struct xkb_keymap;
struct xkb_state;
struct xkb_compose_table;
struct xkb_compose_state;

namespace layer::wl {

class Keyboard {
 public:
  Keyboard();
  ~Keyboard();
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;

  // A keymap in the text format; false when it does not compile (the old
  // one then stays).
  bool SetKeymap(const char* text, size_t size);
  void SetModifiers(uint32_t depressed, uint32_t latched, uint32_t locked, uint32_t group);
  // An evdev key code pressed or released; false when it means nothing to
  // the layer (no keymap yet, a key without a virtual key or character, or
  // a dead key still composing).
  bool Translate(uint32_t evdevKey, bool down, InputEvent* ev);
  bool HasKeymap() const { return state_ != nullptr; }
  // Whether the keymap says a held key repeats (modifiers, say, do not).
  bool Repeats(uint32_t evdevKey) const;

 private:
  void OpenCompose();

  xkb_context* ctx_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* state_ = nullptr;
  bool composeTried_ = false;
  xkb_compose_table* composeTable_ = nullptr;
  xkb_compose_state* compose_ = nullptr;
};

}  // namespace layer::wl
