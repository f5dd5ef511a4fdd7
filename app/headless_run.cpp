#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/run.h"
#include "platform/backend/headless/headless.h"
#include "platform/internal/gdi.h"
#include "platform/internal/window.h"
#include "platform/layer.h"
#include "shell/saver.h"

namespace app {

namespace {

// Thrown by the end handler to leave the saver's loops when the script is
// used up; caught only in RunHeadless.
struct StillRunning {};

bool Snapshot(layer::HeadlessBackend* backend, const std::string& path) {
  layer::FlushDamage();
  layer::Surface screen;
  backend->ComposeScreen(&screen);
  std::string error;
  if (layer::WritePng(screen, path, &error)) return true;
  std::fprintf(stderr, "fretmoor: cannot write %s: %s\n", path.c_str(),
               error.c_str());
  return false;
}

// The demo's picture, and a line that says where it went, since nobody
// asked for it by name.
void DemoSnapshot(layer::HeadlessBackend* backend, const std::string& path) {
  if (!Snapshot(backend, path)) return;
  char buf[PATH_MAX];
  std::string shown = path[0] != '/' && getcwd(buf, sizeof buf)
                          ? std::string(buf) + "/" + path
                          : path;
  std::printf("fretmoor: snapshot written to %s\n", shown.c_str());
  std::fflush(stdout);
}

// Why a demo run ended, in one line.
std::string DemoEnding(bool saver, bool stillRunning, bool refused,
                       HINSTANCE inst) {
  if (!saver) return "the demo closed the configuration dialog with Escape";
  if (refused) return "the saver did not start: another instance runs";
  if (!stillRunning) return "the demo's key woke the saver and it closed";
  char section[64] = "", file[64] = "";
  LoadString(inst, 1007, section, sizeof section);
  LoadString(inst, 1001, file, sizeof file);
  if (GetPrivateProfileInt(section, "PWProtected", 0, file) != 0)
    return "the demo's key woke the saver and it asks for the password; "
           "the demo ends there";
  return "the saver still runs after the demo's key";
}

void QueueScript(layer::HeadlessBackend* backend, const RunSetup& setup) {
  for (const ScriptCommand& c : setup.script) {
    switch (c.type) {
      case ScriptCommand::Type::Wait:
        backend->QueueWait(c.ms);
        break;
      case ScriptCommand::Type::Move:
        backend->QueueMove(c.x, c.y);
        break;
      case ScriptCommand::Type::Click:
        backend->QueueClick(c.x, c.y, c.button);
        break;
      case ScriptCommand::Type::Key:
        backend->QueueKey(c.vk, c.ch, c.shift, c.ctrl, c.alt);
        break;
      case ScriptCommand::Type::Type:
        backend->QueueText(c.text.c_str());
        break;
      case ScriptCommand::Type::Snapshot: {
        std::string path = c.text;
        backend->QueueAction([backend, path] { Snapshot(backend, path); });
        break;
      }
    }
  }
}

}  // namespace

int RunHeadless(const RunSetup& setup) {
  const Options& o = setup.options;
  auto backend = std::make_unique<layer::HeadlessBackend>(o.screenWidth,
                                                          o.screenHeight, o.scale);
  if (!o.desktop.empty()) {
    layer::Surface picture;
    std::string error;
    if (!layer::ReadPng(o.desktop, &picture, &error)) {
      std::fprintf(stderr, "fretmoor: cannot read %s: %s\n", o.desktop.c_str(),
                   error.c_str());
      return 2;
    }
    backend->SetDesktop(picture);
  }

  HINSTANCE inst = StartLayer(backend.get(), setup);
  if (IsSaverCommand(o.commandLine) && !o.previousInstance) {
    if (int refused = PrepareSaverProfile(inst)) {
      layer::Shutdown();
      return refused;
    }
  }

  std::string snapshot = o.snapshot;
  if (setup.hasScript) {
    QueueScript(backend.get(), setup);
  } else if (IsSaverCommand(o.commandLine)) {
    // A demo: ten seconds of the saver, a picture of it, then a key wakes it.
    if (snapshot.empty()) snapshot = "fretmoor.png";
    std::string path = snapshot;
    layer::HeadlessBackend* b = backend.get();
    backend->QueueWait(10000);
    backend->QueueAction([b, path] { DemoSnapshot(b, path); });
    snapshot.clear();
    backend->QueueKey(VK_SPACE, ' ');
  } else {
    // The configuration dialog likewise: a picture of it, then Cancel.
    if (snapshot.empty()) snapshot = "fretmoor.png";
    std::string path = snapshot;
    layer::HeadlessBackend* b = backend.get();
    backend->QueueWait(100);
    backend->QueueAction([b, path] { DemoSnapshot(b, path); });
    snapshot.clear();
    backend->QueueKey(VK_ESCAPE, 0x1B);
    backend->QueueWait(10);
  }

  layer::HeadlessBackend* b = backend.get();
  backend->SetEndHandler([b, snapshot] {
    if (!snapshot.empty()) Snapshot(b, snapshot);
    throw StillRunning{};
  });

  // Each headless run is a screen of its own, so no other instance is ever
  // seen unless a test asks for one.
  HINSTANCE prev = o.previousInstance ? inst : 0;
  int status;
  bool stillRunning = false;
  try {
    status = RunSaverMain(inst, prev, o.commandLine);
    if (!snapshot.empty()) Snapshot(b, snapshot);
  } catch (const StillRunning&) {
    stillRunning = true;
    status = kStillRunningStatus;
  }
  if (!setup.hasScript) {
    std::printf("fretmoor: %s\n",
                DemoEnding(IsSaverCommand(o.commandLine), stillRunning,
                           prev != 0, inst).c_str());
  } else if (stillRunning) {
    std::fprintf(stderr, "fretmoor: still running at end of script\n");
  }
  layer::Shutdown();
  return status;
}

}  // namespace app
