// What a test does when something it needs is not there, as tests/lib/need.sh
// does for the scripts: a missing package fails the test and names the
// package scripts/deps installs (FRETMOOR_ALLOW_SKIP=1 lets a developer's
// partial run skip instead); a missing privilege fails under root; a server
// that does not start fails.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace fm_test {

inline bool SkipsAllowed() {
  const char* v = std::getenv("FRETMOOR_ALLOW_SKIP");
  return v != nullptr && std::strcmp(v, "1") == 0;
}

inline bool OnPath(const std::string& tool) {
  return std::system(("command -v '" + tool + "' >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace fm_test

// FM_NEED_TOOL("xdotool", "xdotool"): TOOL must be on the PATH.
#define FM_NEED_TOOL(tool, package)                                                   \
  do {                                                                                \
    if (!fm_test::OnPath(tool)) {                                                     \
      if (fm_test::SkipsAllowed())                                                    \
        GTEST_SKIP() << tool << " is not installed (Debian package " << package << ")"; \
      FAIL() << tool << " is not installed: install the Debian package " << package   \
             << " (scripts/deps does)";                                               \
    }                                                                                 \
  } while (0)

// FM_NEED_PACKAGE(ok, "the font X", "fonts-liberation2"): for what is not a
// tool on the PATH.
#define FM_NEED_PACKAGE(ok, what, package)                                            \
  do {                                                                                \
    if (!(ok)) {                                                                      \
      if (fm_test::SkipsAllowed())                                                    \
        GTEST_SKIP() << what << " is not installed (Debian package " << package << ")"; \
      FAIL() << what << " is not installed: install the Debian package " << package   \
             << " (scripts/deps does)";                                               \
    }                                                                                 \
  } while (0)

// FM_NEED_PRIVILEGE(ok, "why"): what only root may do; reaching it as root
// is a failure.
#define FM_NEED_PRIVILEGE(ok, why)                                                    \
  do {                                                                                \
    if (!(ok)) {                                                                      \
      if (geteuid() == 0 && !fm_test::SkipsAllowed()) FAIL() << why << " (as root)";  \
      GTEST_SKIP() << why;                                                            \
    }                                                                                 \
  } while (0)

// FM_NEED_SERVER(ok, "Xvfb"): a server the test starts must come up.
#define FM_NEED_SERVER(ok, name)                                                      \
  do {                                                                                \
    if (!(ok)) FAIL() << name << " did not start";                                    \
  } while (0)
