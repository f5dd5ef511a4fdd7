// A profile folder of a benchmark's own under /tmp, made the layer's
// profile folder, and gone with it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/layer.h"

namespace bench {

struct ScratchProfile {
  std::string dir;
  explicit ScratchProfile(const char* name) {
    std::string t = std::string("/tmp/") + name + "-XXXXXX";
    if (mkdtemp(t.data())) dir = t;
    layer::SetProfileDirectory(dir);
  }
  ~ScratchProfile() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
  ScratchProfile(const ScratchProfile&) = delete;
  ScratchProfile& operator=(const ScratchProfile&) = delete;
};

}  // namespace bench
