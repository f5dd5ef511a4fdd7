// The desktop as it was before the saver covered it, for "Clear" off: one
// picture of an output through wlr-screencopy, where the compositor offers it.
#pragma once

#include "platform/backend/wayland/wl_connection.h"
#include "platform/backend/wayland/wl_outputs.h"
#include "platform/internal/surface.h"

namespace layer::wl {

// Fills dst with output o's picture at its size in physical pixels; false
// (dst left alone) when the compositor cannot or will not give one.
bool CopyOutput(Connection* conn, Output* o, Surface* dst);

// The same straight into memory of the caller's (w x h pixels, rows packed,
// at offset in the memory file fd), with no copy of our own: false unless
// the compositor offers that very size in a 32-bit format. The pixels then
// come as the compositor wrote them: *yInvert says the rows are bottom up,
// *swapRB that red and blue trade places, and the top byte may be set.
bool CopyOutputTo(Connection* conn, Output* o, int fd, size_t offset, int w, int h,
                  bool* yInvert, bool* swapRB);

}  // namespace layer::wl
