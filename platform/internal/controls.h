// What the layer's own dialogs ask of the controls beyond their public
// messages.
#pragma once

#include "platform/win.h"

namespace layer {

// List box and combo box item data with this bit set draws a colour swatch
// of the low 24 bits before the item's text (the font dialog's colour list).
constexpr LPARAM kSwatchItem = 0x01000000;

}  // namespace layer
