// A headless layer with the saver's module registered and its strings
// loaded, and a private profile directory for control.ini.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "platform/backend/headless/headless.h"
#include "platform/layer.h"
#include "password/password.h"
#include "platform/win.h"
#include "resources/module_res.h"
#include "shell/globals.h"
#include "shell/strings.h"

// Gives each test its own backend, layer and temporary directory, and clears the saver's globals
// before and after it so no state carries over. Derived fixtures call this SetUp first and this
// TearDown last.
class SaverFixture : public ::testing::Test {
 protected:
  static constexpr int16_t kScreenW = 640;
  static constexpr int16_t kScreenH = 480;

  void SetUp() override {
    backend_ = std::make_unique<layer::HeadlessBackend>(kScreenW, kScreenH, scale_);
    layer::Initialize(backend_.get());
    // A writable array, because mkdtemp replaces the X's in place.
    char tmpl[] = "/tmp/fm-saver-XXXXXX";
    dir_ = mkdtemp(tmpl);
    layer::SetProfileDirectory(dir_);
    instance_ = layer::RegisterModule("FRETMOOR", kFretmoorRes, kFretmoorResSize);
    // Must precede the next line, since the reset zeroes hSaverInstance.
    ResetSaverGlobals();
    hSaverInstance = instance_;
    LoadSaverStrings(instance_);
  }

  void TearDown() override {
    // Runs while backend_, which the layer was given as a raw pointer, is still alive.
    layer::Shutdown();
    ResetSaverGlobals();
    std::filesystem::remove_all(dir_);
  }

  // Only overwrites the variables; it destroys no window and frees nothing.
  static void ResetSaverGlobals() {
    hSaverInstance = 0;
    hSaverWindow = 0;
    fConfigMode = 0;
    fClearScreen = 0;
    fPasswordProtected = 0;
    fMouseAnchored = 0;
    ptMouseAnchor = POINT{0, 0};
    fAskingPassword = 0;
    uHelpMessage = 0;
    lpfnHelpHook = nullptr;
    hPrevHelpHook = nullptr;
    idTickTimer = 0;
    pDisplayState = nullptr;
    fTryWaiting = 0;
    fCheckPending = 0;
  }

  std::string ProfilePath() const { return dir_ + "/control.ini"; }

  // Replaces the whole file; binary mode keeps each \r\n as written.
  void WriteProfile(const std::string& text) const {
    std::ofstream(ProfilePath(), std::ios::binary) << text;
  }

  // A missing file reads as an empty string.
  std::string ReadProfile() const {
    std::ifstream in(ProfilePath(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  // With 2, the 640x480 screen composes to 1280x960.
  int16_t scale_ = 1;  // device pixels to a logical one, set before SetUp
  std::unique_ptr<layer::HeadlessBackend> backend_;
  std::string dir_;
  HINSTANCE instance_ = 0;
};
