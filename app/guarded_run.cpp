// The child's side: the saver, unchanged, on an X11 backend that draws into
// the guardian's cover and takes its input from the guardian's records.
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "app/guard_core.h"
#include "app/guardian.h"
#include "platform/backend/guard_channel.h"
#include "platform/backend/x11/x11.h"
#include "platform/layer.h"
#include "shell/globals.h"
#include "shell/saver.h"
#include "shell/strings.h"

namespace app {

namespace {

void Tell(int fd, layer::guard::Kind kind) {
  layer::guard::Record r;
  r.kind = kind;
  ssize_t n;
  do n = send(fd, &r, sizeof r, MSG_NOSIGNAL);
  while (n < 0 && errno == EINTR);
}

}  // namespace

int RunGuardedSaver(const RunSetup& setup, int channelFd) {
  prctl(PR_SET_NAME, "fretmoor");  // started as /proc/self/exe
  // The guardian starts this saver before it covers the screen: the display
  // is opened meanwhile. The backend then waits for the guardian's setup.
  layer::X11Options xo;
  xo.display = setup.options.display;
  xo.mode = layer::X11Options::Mode::Guarded;
  xo.inputFd = channelFd;
  std::string error;
  std::unique_ptr<layer::Backend> backend = layer::CreateX11Backend(xo, &error);
  if (!backend) {
    std::fprintf(stderr, "fretmoor: %s\n", error.c_str());
    return 1;
  }
  const layer::guard::Setup& s = *layer::X11GuardSetup(backend.get());
  HINSTANCE inst = StartLayer(backend.get(), setup);
  // What the first saver found in control.ini: this one's own first read
  // may come after the file was taken away.
  char file[kProfileFileSize] = "";
  LoadString(inst, IDS_PROFILE_FILE, file, sizeof file);
  std::string bytes;
  if (s.profileFd >= 0 && file[0] && ReadHeldProfile(s.profileFd, &bytes))
    layer::SeedProfileText(file, bytes);
  // The account's password stays as the lock's start found it, whatever
  // the file says later: the guardian, which checks it, told us.
  HoldAccountPassword(inst, (s.flags & layer::guard::kAccountPassword) != 0);
  if (int refused = PrepareSaverProfile(inst)) {
    Tell(channelFd, layer::guard::Kind::Refused);
    layer::Shutdown();
    return refused;
  }

  const bool locking = SaverIsProtected(inst);
  const char* why = nullptr;
  if (s.flags & layer::guard::kXWayland)
    why = "this display is XWayland, where a grab holds only against X programs";
  else if (!(s.flags & layer::guard::kKeyboardHeld))
    why = "cannot take the keyboard";
  if (locking && why) {
    std::fprintf(stderr, "fretmoor: %s; not starting a password-protected saver\n", why);
    Tell(channelFd, layer::guard::Kind::Refused);
    layer::Shutdown();
    return kCannotLockStatus;
  }

  layer::TrimAtFirstWait();
  int status = RunSaverMain(inst, 0, "/s");
  // The saver window goes only by its own accepted close: the right
  // password, or a wake with protection off.
  if (status == 0 && hSaverWindow && !IsWindow(hSaverWindow))
    Tell(channelFd, layer::guard::Kind::Unlocked);
  layer::Shutdown();
  return status;
}

}  // namespace app
