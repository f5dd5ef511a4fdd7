// Set-up of the layer by the start-up code and by tests: which backend runs,
// where files live, the module's resources, and injected faults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/win.h"

namespace layer {

class Backend;

// Starts the layer on a backend (not owned): system classes, stock objects.
void Initialize(Backend* backend);
// Destroys every window, timer, hook and handle, so that a test can start
// afresh. The backend is left alone.
void Shutdown();

// Saver mode: once the loop first waits, the start is over, and what only
// it needed goes (the font catalogue, which a later font reads again, and
// the heap left free). Call after Initialize.
void TrimAtFirstWait();

// Registers a module from its compiled resource file (.res bytes, kept by
// the caller) and returns its instance handle.
HINSTANCE RegisterModule(const char* name, const uint8_t* res, size_t size);

// Where control.ini and the other profile files live.
void SetProfileDirectory(const std::string& dir);
const std::string& ProfileDirectory();
// Whether another local user could change what path leads to: false when
// the path or a folder above it belongs to someone other than this user or
// root, or can be written by its group or by all (a folder above may be
// writable by all when it is sticky, as /tmp is). Links are followed and the
// folders they lead to are checked. On false, *why (when given) names the
// path that fails and how to fix it.
bool PathIsPrivate(const std::string& path, std::string* why = nullptr);

// How profile reads go. Plain, the default: each read goes to the file, and
// a file that cannot be read gives the defaults. Held, for saver mode: the
// text of each profile file that last read well in this run is kept, and a
// later read that fails (no file, not a regular file, unreadable, an I/O
// error) answers from it, so that a lock keeps the password it started with.
// HeldPrivate as Held, and a file that is a link or that another user could
// have written, or a profile directory that fails PathIsPrivate, counts as a
// failed read too; the directory is taken as it resolves when this mode is
// set (or, when it cannot be resolved then, at the first read that can), so
// a link changed later along its path moves no read. A file that reads well
// always takes effect. Layer shutdown goes back to Plain and forgets what
// was kept.
enum class ProfileReads : uint8_t { Plain, Held, HeldPrivate };
void SetProfileReads(ProfileReads reads);
// A saver started again after a crash (a guardian hands it the bytes its
// first run read, unparsed, through an inherited descriptor) seeds the kept
// text of a file (a bare name, "control.ini") with them, so that its own
// first read, which may come after the file was taken away, still finds the
// lock's password. The seed is the last good text until a read goes well.
// Call after Initialize and before the first read.
void SeedProfileText(const std::string& file, const std::string& bytes);
// The text a held read of file falls back on now: the last good text or the
// seed (bytes may be null to ask only). False when there is none. What a
// guardian keeps for the next child.
bool HeldProfileText(const std::string& file, std::string* bytes);
// Whether a profile file and the folders it sits in are safe from other
// local users: the profile directory passes PathIsPrivate, and the file,
// where it exists, is no link, belongs to this user or root and can be
// written by nobody else. On false, *why names the path and the fix.
bool ProfileIsPrivate(const std::string& file, std::string* why);

// A key's value for this run only: profile reads of that file, section and
// key give it in place of the file's, and nothing writes it to the file.
void SetProfileOverride(const std::string& file, const std::string& section,
                        const std::string& key, const std::string& value);
void ClearProfileOverrides();
// Where the program's installed data (the help file) lives.
void SetDataDirectory(const std::string& dir);
const std::string& DataDirectory();
// The only directory LoadLibrary looks in.
void SetLibraryDirectory(const std::string& dir);
const std::string& LibraryDirectory();

// The wait before a password try after `wrongTries` wrong ones in a row: a
// second after each of the first two, as login prompts wait, then doubling
// from the third on, up to a minute, so that no program can guess at speed.
constexpr uint32_t WrongTryDelayMs(int wrongTries) {
  if (wrongTries <= 0) return 0;
  if (wrongTries <= 2) return 1000;
  const int shift = wrongTries - 2 < 6 ? wrongTries - 2 : 6;
  const uint32_t d = 1000u << shift;
  return d < 60000 ? d : 60000;
}

// Delay before the next start of a locked saver that has died `crashes`
// times in a row: at once for the first two, then doubling from a quarter
// second up to five seconds. Every guardian starts its savers by it.
constexpr int RestartDelayMs(int crashes) {
  if (crashes <= 2) return 0;
  const int shift = crashes - 3 < 5 ? crashes - 3 : 5;
  const int d = 250 << shift;
  return d < 5000 ? d : 5000;
}

// Injected faults: the nth call from now (1 = the next one) of that kind
// fails; 0 turns the fault off.
enum class Fault : uint8_t {
  GlobalAlloc,
  CreateFont,
  CreateCompatibleDC,
  ResourceLoad,
  ProfileWrite,
  kCount
};
void FailNth(Fault fault, int n);
// True when this call of that kind must fail (counts the call).
bool ShouldFail(Fault fault);

}  // namespace layer
