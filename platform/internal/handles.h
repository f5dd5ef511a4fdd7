// The layer's one handle table. Every handle the layer gives out (windows,
// device contexts, global memory, GDI objects, icons, menus, instances,
// resources) is a 16-bit value from here, tagged with its kind, so that a
// null, stale or wrong-kind handle is detected and gives the call's failure
// result instead of a crash.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/win.h"

namespace layer {

enum class Kind : uint8_t {
  Window,
  DC,
  Global,
  Font,
  Bitmap,
  Brush,
  Icon,
  Menu,
  Instance,
  Resource,
  Library,
  Cursor,
};

// Base of every object that a handle names.
struct Object {
  virtual ~Object() = default;
};

// Takes ownership of obj and returns its new handle (never 0 and never 1..32,
// so that instance handles from here are never mistaken for failure codes),
// or 0 when the table is full. Freed values are not reused until the rest of
// the 16-bit space has been handed out, so a stale handle stays invalid.
HANDLE NewHandle(Kind kind, std::unique_ptr<Object> obj);

// The object behind h when it is live and of that kind; null otherwise.
Object* LookupHandle(HANDLE h, Kind kind);

template <typename T>
T* Lookup(HANDLE h, Kind kind) {
  return static_cast<T*>(LookupHandle(h, kind));
}

// The kind of a live handle; false when h is not live.
bool HandleKind(HANDLE h, Kind* kind);

// Destroys the object and retires its handle. False when h is not live or of
// another kind.
bool FreeHandle(HANDLE h, Kind kind);

// Number of live handles of a kind, for leak checks in tests.
int LiveHandles(Kind kind);

}  // namespace layer
