// Where the program finds its files: the profile directory, the installed
// data and the About library, and the single-instance lock.
#pragma once

#include <string>

#include "app/options.h"

namespace app {

// The profile directory from the option or the environment; empty with
// *error set when none can be worked out.
std::string ProfileDirFor(const Options& o, const Env& env, std::string* error);
// False, with *error set, when dir is there but is no folder; a missing one
// is made by the first write of the settings.
bool ProfileDirUsable(const std::string& dir, std::string* error);

// The directory that holds the running executable.
std::string ExecutableDir();
// The build tree's data when the program runs from its build tree, else
// the installed data directory as seen from the program (../share/fretmoor),
// else the one the build was configured for.
std::string DataDirFor(const std::string& exeDir);
// The executable's own directory when the About library sits beside it (the
// build tree), else ../lib/fretmoor from the program when it holds the
// library, else the one the build was configured for.
std::string LibraryDirFor(const std::string& exeDir);

// Takes the lock that marks a running Fretmoor on this display for this
// user. Returns true when another instance holds it. The lock lives until
// the process ends.
bool AnotherInstanceRuns(const Env& env, const std::string& display);

// One lock of a kind ("" the instance lock, ".saver" the lock that only a
// running saver holds, beside the other), taken until the process ends.
enum class LockResult { Taken, Held, Unavailable };
LockResult TakeLock(const Env& env, const std::string& display, const char* kind);
inline constexpr const char* kSaverLock = ".saver";

}  // namespace app
