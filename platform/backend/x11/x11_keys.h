// Key symbols to the platform's virtual keys and ANSI characters. Kept apart
// from the backend so that it can be tested without a display.
#pragma once

#include <cstdint>

namespace layer::x11 {

// The virtual key for an unshifted key symbol, 0 when the key has none.
uint16_t VirtualKeyFromKeysym(unsigned long keysym);
// The cp1252 character a key symbol types, 0 when it types none there.
uint16_t AnsiFromKeysym(unsigned long keysym);

}  // namespace layer::x11
