// The layer's settings: backend, directories, modules and injected faults.
#include <array>
#include <string>

#include "platform/backend/backend.h"
#include "platform/internal/init.h"
#include "platform/kernel/kernel_private.h"
#include "platform/layer.h"

namespace layer {
namespace {

struct Settings {
  std::string profileDir = ".";
  // Empty until the start-up code says where the program's files are:
  // nothing is found then.
  std::string dataDir;
  std::string libDir;
  std::array<int, static_cast<size_t>(Fault::kCount)> faults{};
};

Settings& S() {
  static Settings* s = new Settings;
  return *s;
}

// The backend the layer runs on; not owned.
constinit Backend* g_backend = nullptr;

}  // namespace

Backend* CurrentBackend() { return g_backend; }
void SetBackend(Backend* backend) { g_backend = backend; }

void SetProfileDirectory(const std::string& dir) { S().profileDir = dir; }
const std::string& ProfileDirectory() { return S().profileDir; }
void SetDataDirectory(const std::string& dir) { S().dataDir = dir; }
const std::string& DataDirectory() { return S().dataDir; }
void SetLibraryDirectory(const std::string& dir) { S().libDir = dir; }
const std::string& LibraryDirectory() { return S().libDir; }

void FailNth(Fault fault, int n) {
  size_t k = static_cast<size_t>(fault);
  if (k < S().faults.size()) S().faults[k] = n < 0 ? 0 : n;
}

bool ShouldFail(Fault fault) {
  size_t k = static_cast<size_t>(fault);
  if (k >= S().faults.size()) return false;
  int& left = S().faults[k];
  if (left == 0) return false;
  return --left == 0;
}

HINSTANCE RegisterModule(const char* name, const uint8_t* res, size_t size) {
  auto m = std::make_unique<kernel::Module>();
  m->name = name ? name : "";
  m->res = res;
  m->resSize = res ? size : 0;
  m->entries = kernel::ParseRes(m->res, m->resSize);
  return NewHandle(Kind::Instance, std::move(m));
}

void InitKernel() {
  // Everything starts empty; the settings made before start-up (directories,
  // the backend, faults a test armed) stay as they were set.
}

void ShutdownKernel() {
  kernel::ResetLibraryState();
  kernel::ResetResourceState();
  kernel::ResetHandleTable();
  kernel::ResetProfileState();
  kernel::ResetMemoryState();
  S().faults.fill(0);
}

}  // namespace layer
