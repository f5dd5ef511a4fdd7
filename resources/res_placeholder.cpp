/*
 * Defines an empty resource image; its length is 0, not the array's one byte.
 */
#include "resources/module_res.h"
const uint8_t kFretmoorRes[] = {0};
const size_t kFretmoorResSize = 0;
