// Dynamic libraries: "name.dll" is the shared object libname.so in the
// layer's library directory, and nowhere else.
#include <dlfcn.h>
#include <sys/stat.h>

#include <map>
#include <string>

#include "platform/kernel/kernel_private.h"
#include "platform/layer.h"

namespace layer::kernel {
namespace {

// The classic LoadLibrary failure codes.
constexpr HINSTANCE kErrFileNotFound = 2;
constexpr HINSTANCE kErrBadFormat = 11;

struct Library : Object {
  void* dl = nullptr;
  std::string path;
  int refs = 1;
  ~Library() override;
};

std::map<std::string, HINSTANCE>& ByPath() {
  static auto* m = new std::map<std::string, HINSTANCE>;
  return *m;
}

Library::~Library() {
  auto it = ByPath().find(path);
  // Our own slot is already retired, so the entry that names a dead handle
  // is ours.
  if (it != ByPath().end() && !Lookup<Library>(it->second, Kind::Library))
    ByPath().erase(it);
  if (dl) dlclose(dl);
}

// The shared object's file for a library name, or "" when the name is not a
// bare "something.dll".
std::string LibraryPath(LPCSTR name) {
  if (!name) return "";
  std::string n = name;
  if (n.find('/') != std::string::npos || n.find('\\') != std::string::npos ||
      n.find("..") != std::string::npos)
    return "";
  if (n.size() <= 4 || !EqualNoCase(std::string_view(n).substr(n.size() - 4), ".dll"))
    return "";
  std::string base;
  for (size_t i = 0; i + 4 < n.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(n[i]);
    if (c < 0x20 || c == ':') return "";
    base += static_cast<char>(c < 0x80 ? LowerByte(c) : c);
  }
  const std::string& dir = LibraryDirectory();
  if (dir.empty()) return "";
  return dir + (dir.back() == '/' ? "" : "/") + "lib" + base + ".so";
}

}  // namespace

void ResetLibraryState() { ByPath().clear(); }

}  // namespace layer::kernel

using layer::Kind;
using layer::kernel::Library;

HINSTANCE LoadLibrary(LPCSTR name) {
  std::string path = layer::kernel::LibraryPath(name);
  if (path.empty()) return layer::kernel::kErrFileNotFound;
  auto& byPath = layer::kernel::ByPath();
  auto it = byPath.find(path);
  if (it != byPath.end()) {
    if (Library* lib = layer::Lookup<Library>(it->second, Kind::Library)) {
      ++lib->refs;
      return it->second;
    }
    byPath.erase(it);
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return layer::kernel::kErrFileNotFound;
  // The path always holds a '/', so the loader takes it as it stands and
  // searches no path of the environment.
  void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!dl) return layer::kernel::kErrBadFormat;
  auto lib = std::make_unique<Library>();
  lib->dl = dl;
  lib->path = path;
  HINSTANCE h = layer::NewHandle(Kind::Library, std::move(lib));
  if (!h) {
    return layer::kernel::kErrFileNotFound;
  }
  byPath[path] = h;
  return h;
}

FARPROC GetProcAddress(HINSTANCE module, LPCSTR name) {
  Library* lib = layer::Lookup<Library>(module, Kind::Library);
  if (!lib || !name || IS_INTRESOURCE(name)) return nullptr;
  return reinterpret_cast<FARPROC>(dlsym(lib->dl, name));
}

void FreeLibrary(HINSTANCE module) {
  Library* lib = layer::Lookup<Library>(module, Kind::Library);
  if (!lib) return;
  if (--lib->refs <= 0) layer::FreeHandle(module, Kind::Library);
}
