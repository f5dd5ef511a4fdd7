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

}  // namespace layer::wl
