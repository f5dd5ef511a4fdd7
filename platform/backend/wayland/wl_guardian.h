// The guardian of a saver that locks with the input inhibitor. The
// compositor drops the inhibitor, and our surfaces, with the connection that
// holds them; so the process that holds them is small and does nothing else:
// it covers every output (from the child's first frame, or at once when it
// takes the inhibitor), takes the inhibitor when its child asks, copies the
// desktop while its first child starts, hands the child the seat's input as
// records and shows the frames the child draws into their shared memory. A
// child that dies while the inhibitor is held is started again, handed the
// profile text the lock was read from, and the screen stays covered and the
// input held meanwhile.
#pragma once

#include <functional>
#include <string>

#include "platform/backend/backend.h"
#include "platform/backend/wayland/wayland.h"

namespace layer::wl {

using GuardedRun = std::function<int(Backend* backend, const std::string& held)>;

// Returns the exit status of the saver run by `run` in the child; -1 with
// *error when the compositor cannot be used.
int RunGuardian(const WaylandOptions& opts, const GuardedRun& run, std::string* error);

}  // namespace layer::wl
