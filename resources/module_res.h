// The module's compiled resource file (.res), embedded in the program.
#pragma once

#include <cstddef>
#include <cstdint>

extern const uint8_t kFretmoorRes[];
extern const size_t kFretmoorResSize;
