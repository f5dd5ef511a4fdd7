// Waiting: the one standing wait of the backend, in poll on the X
// connection and on the pipe that the quit signals write to, up to the next
// timer's deadline, read on the backends' clock.
#pragma once

#include <cstdint>

#include "platform/backend/clock.h"

namespace layer::x11 {

// Hack mode ends on SIGTERM, SIGINT or SIGHUP: the handler notes it and
// writes to the pipe that Sleep watches, whatever thread it runs on.
void CatchQuitSignals();
bool QuitRequested();
// Ends the process by the default action of the signal that was caught
// (with none caught, with status 0).
[[noreturn]] void EndByQuitSignal();

// Sleeps until fd, other (when not -1) or the signal pipe has something to
// read, or until the clock reaches deadline (kNoDeadline: no limit). False
// when the deadline passed with nothing to read. The caller has read
// everything that was already waiting: poll cannot see what Xlib holds in
// its queue.
bool Sleep(int fd, uint32_t deadline, int other = -1);

}  // namespace layer::x11
