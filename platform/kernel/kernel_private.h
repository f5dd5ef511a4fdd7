// State and helpers that the kernel's own files share.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/internal/handles.h"
#include "platform/win.h"

namespace layer::kernel {

// The one upper-casing table of code page 1252, used by AnsiUpper, lstrcmpi
// and the profile's case-blind names.
uint8_t UpperByte(uint8_t c);
uint8_t LowerByte(uint8_t c);
bool EqualNoCase(std::string_view a, std::string_view b);

// Code page 1252 from and to UTF-16 code units; false when a unit has no
// 1252 byte.
bool Utf16ToCp1252(uint16_t unit, uint8_t* out);

// One resource of a module's .res, as found by the parser.
struct ResEntry {
  bool typeIsId = false;
  uint16_t typeId = 0;
  std::string typeName;  // upper-cased 1252 text
  bool nameIsId = false;
  uint16_t nameId = 0;
  std::string nameName;  // upper-cased 1252 text
  size_t offset = 0;     // of the data, inside the .res bytes
  size_t size = 0;
  HRSRC handle = 0;      // made on the first FindResource
};

struct Module : Object {
  std::string name;
  const uint8_t* res = nullptr;
  size_t resSize = 0;
  std::vector<ResEntry> entries;
};

// Reads the entries of a .res image; a damaged entry ends the list.
std::vector<ResEntry> ParseRes(const uint8_t* data, size_t size);

// A global block as GlobalAlloc makes it, without its injected fault (the
// resource loader has a fault of its own).
HGLOBAL NewGlobal(UINT flags, DWORD bytes);

// One entry of a path that another user must not be able to change: owned
// by this user or root and writable by nobody else; a folder above (above
// set) may be writable by all when it is sticky. On false, *why (when given)
// names the path and the fix.
bool PrivateEntry(const std::string& path, const struct stat& st, bool above,
                  std::string* why);
// The whole path, resolved, from the root down; *resolved gets the path
// without links.
bool PrivatePath(const std::string& path, std::string* resolved,
                 std::string* why);

// Frees every remembered memory block's address entry (called on reset).
void ResetMemoryState();
void ResetResourceState();
void ResetLibraryState();
void ResetHandleTable();
void ResetProfileState();

}  // namespace layer::kernel
