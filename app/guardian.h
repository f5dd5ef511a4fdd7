// Saver mode on X11 as two processes: a small guardian that covers the
// screen, holds the grabs and the instance lock, and the saver as its child,
// drawing into the guardian's window and fed the input it hands on. A crash
// of the child is survived: the guardian starts it again, and only the
// saver's own accepted close ends the lock.
#pragma once

#include <string>
#include <vector>

#include "app/run.h"

namespace app {

// The guardian. args are the program's own arguments, passed on to each
// child after the internal option. Returns the exit status.
int RunGuardian(const RunSetup& setup, const Env& env, const std::vector<std::string>& args);

// The child: the saver on the descriptor the guardian handed down
// (--guardian-child FD). Returns the exit status.
int RunGuardedSaver(const RunSetup& setup, int channelFd);

}  // namespace app
