// The supervisor of a saver that holds a session lock. The compositor keeps
// the session locked when the saver dies, so a dead saver would leave the
// user before a screen that no password opens; the supervisor starts it
// again, and the new saver takes the lock over.
#pragma once

#include <functional>
#include <string>

namespace app {

// Runs run() in a child process and returns its exit status. run() is handed
// a socket on which it sends one byte as it asks for the session lock,
// then the profile text its lock was read from; a child that dies of a
// signal after that is started again (twenty times at most, a moment apart)
// and handed that text, unparsed, so that its own first read, which may come
// after the file was taken away, still finds the lock's password. A child
// that dies before, or ends in any ordinary way, ends the supervisor with
// its status.
int Supervise(const std::function<int(int lockedNote, const std::string& held)>& run);

}  // namespace app
