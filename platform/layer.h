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

// Registers a module from its compiled resource file (.res bytes, kept by
// the caller) and returns its instance handle.
HINSTANCE RegisterModule(const char* name, const uint8_t* res, size_t size);

// Where control.ini and the other profile files live.
void SetProfileDirectory(const std::string& dir);
const std::string& ProfileDirectory();
// Where the program's installed data (the help file) lives.
void SetDataDirectory(const std::string& dir);
const std::string& DataDirectory();
// The only directory LoadLibrary looks in.
void SetLibraryDirectory(const std::string& dir);
const std::string& LibraryDirectory();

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
