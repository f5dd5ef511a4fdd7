// Shared-memory segments that the server reads our pixels from, or writes
// the screen's into: made, attached and let go in one place.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>

#include <cstddef>

#include "platform/backend/x11/x11_connection.h"

namespace layer::x11 {

struct Segment {
  XShmSegmentInfo info{};
  size_t bytes = 0;
  char* addr() const { return info.shmaddr; }
  bool held() const { return bytes != 0; }
};

class SegmentPool {
 public:
  explicit SegmentPool(Connection& c) : c_(c) {}

  // A fresh segment of `bytes`, zero-filled and attached on the server; the
  // system frees it once both sides have let it go. False when none can be
  // made; a failed attach turns shared memory off for the connection.
  bool Take(size_t bytes, Segment* seg);
  // Detaches on the server, then here. Nothing may point into it after.
  void Release(Segment* seg);

 private:
  Connection& c_;
};

}  // namespace layer::x11
