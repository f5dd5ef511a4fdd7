// Raw access to a module's resources, for the parts of the layer that read
// templates and icons themselves.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win.h"

namespace layer {

// The bytes of a resource as stored in the module's .res (not padded), or
// null. Name and type are ids (MAKEINTRESOURCE) or names; names match without
// regard to case.
const uint8_t* FindResourceBytes(HINSTANCE inst, LPCSTR name, LPCSTR type,
                                 size_t* size);

// The name of the module's first resource of the given type (an id as
// MAKEINTRESOURCE, or the name's text), or null when it has none.
LPCSTR FirstResourceName(HINSTANCE inst, LPCSTR type);

// Live MakeProcInstance results, for leak checks.
int LiveProcInstances();

}  // namespace layer
