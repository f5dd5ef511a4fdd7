#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/guard_core.h"
#include "app/paths.h"
#include "app/run.h"
#include "platform/backend/guard_channel.h"
#include "platform/layer.h"
#include "shell/saver.h"

#if __has_include("platform/backend/wayland/wayland.h") && defined(FRETMOOR_HAVE_WAYLAND)
#include "platform/backend/wayland/wayland.h"
#define FRETMOOR_WAYLAND_PATH 1
#endif

namespace app {

#ifdef FRETMOOR_WAYLAND_PATH

bool ChooseWayland(const Options& o, const Env& env) {
  if (o.backend == Options::Backend::Wayland) return true;
  if (o.backend != Options::Backend::Auto || o.HackMode()) return false;
  const std::string name = EnvValue(env, "WAYLAND_DISPLAY");
  return !name.empty() && layer::WaylandDisplayAnswers(name);
}

namespace {

// The session lock's hold: the compositor keeps the session locked through
// the saver's death, so the guardian holds nothing of the display itself;
// the saver takes the lock on its own connection.
class SessionHold : public Hold {
 public:
  int Fd() const override { return -1; }
  void Cover(bool) override {}
  bool Held() const override { return false; }
  int RetryInMs() const override { return -1; }
  void Retry() override {}
  bool Dispatch(std::vector<layer::guard::Record>*) override { return false; }
  void ShowPointer(bool) override {}
  layer::guard::Setup ChildSetup() const override { return {}; }
};

// The input inhibitor's hold: the guardian's connection holds the inhibitor
// and a cover beneath the saver's own surfaces.
class InhibitHold : public Hold {
 public:
  explicit InhibitHold(std::unique_ptr<layer::WaylandGuardScreen> screen)
      : screen_(std::move(screen)) {}
  int Fd() const override { return screen_->Fd(); }
  void Cover(bool keepDesktop) override { screen_->Cover(keepDesktop); }
  bool Held() const override { return screen_->Held(); }
  int RetryInMs() const override { return screen_->RetryInMs(); }
  void Retry() override { screen_->Retry(); }
  // The saver's surfaces are its own: none goes with the cover.
  bool Dispatch(std::vector<layer::guard::Record>* input) override {
    screen_->Dispatch(input);
    return false;
  }
  void ShowPointer(bool shown) override { screen_->ShowPointer(shown); }
  layer::guard::Setup ChildSetup() const override { return screen_->SetupFor(); }
  int ChildFd() const override { return screen_->DesktopFd(); }
  void Beneath() override { screen_->Beneath(); }

 private:
  std::unique_ptr<layer::WaylandGuardScreen> screen_;
};

// One run of the program on the compositor. A guardian's child has the
// channel in wo.guardianFd: over the guardian's cover (wo.guarded), or on
// the session lock, which it then tells the guardian it asks for.
// account: the account's password as the guardian found it at the lock's
// start (-1: no guardian said).
int RunOnce(const RunSetup& setup, const layer::WaylandOptions& wo, bool another,
            const std::string& held, int account = -1) {
  const Options& o = setup.options;
  const bool saver = wo.mode == layer::WaylandOptions::Mode::Saver;
  std::string error;
  std::unique_ptr<layer::Backend> own = layer::CreateWaylandBackend(wo, &error);
  if (!own) {
    std::fprintf(stderr, "fretmoor: %s\n", error.c_str());
    return 1;
  }
  layer::Backend* backend = own.get();
  HINSTANCE inst = StartLayer(backend, setup);
  const bool locks = saver && !another;
  if (locks) {
    // A saver started again goes on with the text its first run locked with.
    if (!held.empty()) layer::SeedProfileText("control.ini", held);
    if (account >= 0) HoldAccountPassword(inst, account == 1);
    if (int refused = PrepareSaverProfile(inst)) {
      layer::Shutdown();
      return refused;
    }
  }

  // Only a saver with "Clear" off shows the desktop: it is copied before
  // the lock or the cover hides it, and not at all otherwise.
  if (locks && !SaverClearsScreen(inst)) layer::WaylandTakeDesktop(backend);

  // A password the compositor does not hold the input for would only
  // pretend to lock.
  layer::WaylandLock lock = layer::WaylandLock::None;
  layer::guard::Link guardian(wo.guardianFd);
  if (locks && SaverIsProtected(inst)) {
    // From the moment the lock is asked for, a death may leave the session
    // locked: the guardian must start a new saver then.
    guardian.Tell(layer::guard::Kind::Locking);
    lock = layer::WaylandTakeLock(backend);
    if (lock == layer::WaylandLock::None) {
      guardian.Tell(layer::guard::Kind::Refused);
      std::fprintf(stderr,
                   "fretmoor: the compositor offers no session lock or input "
                   "inhibitor (or another locker holds it); not starting a "
                   "password-protected saver\n");
      layer::Shutdown();
      return kCannotLockStatus;
    }
  }

  // Nothing covers the outputs of a compositor without the layer shell
  // unless it locks them.
  if (locks && lock == layer::WaylandLock::None && !layer::WaylandCovers(backend)) {
    std::fprintf(stderr,
                 "fretmoor: the Wayland compositor offers no layer shell to cover the screen "
                 "with\n");
    layer::Shutdown();
    return 1;
  }

  HINSTANCE prev = another ? inst : 0;
  if (locks) layer::TrimAtFirstWait();
  int status = RunSaverMain(inst, prev, o.commandLine);
  // The saver returns only after its own accepted close.
  if (lock != layer::WaylandLock::None) layer::WaylandUnlock(backend);
  if (status == 0) guardian.Tell(layer::guard::Kind::Unlocked);
  layer::Shutdown();
  return status;
}

}  // namespace

int RunWaylandChild(const RunSetup& setup, int channelFd, bool inhibit) {
  prctl(PR_SET_NAME, "fretmoor");  // started as /proc/self/exe
  layer::guard::Setup s;
  int desktop = -1;
  if (!layer::guard::ReadSetup(channelFd, &s, &desktop)) {
    std::fprintf(stderr, "fretmoor: --guardian-child is for the saver's own use\n");
    return 2;
  }
  // What the lock started with: this saver's own first read may come after
  // the file was taken away.
  std::string held;
  if (s.profileFd >= 0) ReadHeldProfile(s.profileFd, &held);
  layer::WaylandOptions wo;
  wo.mode = layer::WaylandOptions::Mode::Saver;
  wo.guardianFd = channelFd;
  wo.guarded = inhibit;
  wo.held = inhibit && (s.flags & layer::guard::kKeyboardHeld);
  if (inhibit && s.desktop) {
    wo.desktopFd = desktop;
    wo.desktopW = s.width;
    wo.desktopH = s.height;
  } else if (desktop >= 0) {
    close(desktop);
  }
  return RunOnce(setup, wo, false, held,
                 (s.flags & layer::guard::kAccountPassword) ? 1 : 0);
}

int RunWayland(const RunSetup& setup, const Env& env, const std::vector<std::string>& args) {
  const Options& o = setup.options;
  layer::WaylandOptions wo;
  wo.mode = IsSaverCommand(o.commandLine) ? layer::WaylandOptions::Mode::Saver
                                         : layer::WaylandOptions::Mode::Configure;

  // Decided before anything is covered, so that a second saver leaves the
  // first one's lock alone.
  std::string display = EnvValue(env, "WAYLAND_DISPLAY");
  if (display.empty()) display = "wayland-0";
  const bool another = o.previousInstance || AnotherInstanceRuns(env, display);

  if (wo.mode != layer::WaylandOptions::Mode::Saver || another)
    return RunOnce(setup, wo, another, std::string());
  // What the lock holds is checked before anything is covered.
  bool clear = true, locks = false, account = false;
  if (int refused = CheckLockProfile(setup, &clear, &locks, &account)) return refused;
  const layer::WaylandOffers offers = layer::WaylandOffered(wo.display);
  // The session lock's saver has no way yet to hand its guardian a try: a
  // lock that nothing could open is not started.
  if (account && offers.sessionLock) {
    std::fprintf(stderr, "fretmoor: the account's password is not checked under the session "
                         "lock yet; not starting a saver that asks for it\n");
    return kCannotLockStatus;
  }
  // With no layer shell either there is nothing to guard: the saver finds
  // it can neither lock nor cover, and says so.
  if (!offers.sessionLock && !offers.layerShell)
    return RunOnce(setup, wo, another, std::string());
  GuardPlan plan;
  plan.clear = clear;
  plan.account.on = account;
  if (account && !PlanAccount(env, &plan.account)) return kCannotLockStatus;
  plan.profileFd = ProfileSnapshot(setup.profileDir);
  // Where the compositor keeps a lock through the saver's death, a saver
  // that dies is started again by the guardian and takes it over.
  // Elsewhere the lock lives with the connection, which the guardian holds:
  // a protected saver's inhibitor comes before anything shows or is copied.
  plan.childLocks = offers.sessionLock;
  plan.childArgs = {"fretmoor", offers.sessionLock ? "--session-lock-child" : "--inhibit-child",
                    std::to_string(kChildChannelFd)};
  plan.childArgs.insert(plan.childArgs.end(), args.begin(), args.end());
  if (offers.sessionLock)
    return RunGuardCore(plan, [](std::string*) { return std::make_unique<SessionHold>(); });
  // The first saver is this process forked before the guardian connects:
  // the program is loaded once for both. It opens a connection of its own
  // once its setup says the inhibitor is held; what the profile's check
  // left in the platform layer goes first.
  plan.firstChild = [&setup](int channelFd) {
    layer::Shutdown();
    return RunWaylandChild(setup, channelFd, true);
  };
  return RunGuardCore(plan, [&](std::string* error) -> std::unique_ptr<Hold> {
    std::unique_ptr<layer::WaylandGuardScreen> screen =
        layer::WaylandGuardScreen::Open(wo.display, locks, error);
    if (!screen) return nullptr;
    return std::make_unique<InhibitHold>(std::move(screen));
  });
}

#else

bool ChooseWayland(const Options& o, const Env&) {
  return o.backend == Options::Backend::Wayland;
}

int RunWaylandChild(const RunSetup&, int, bool) { return 2; }

int RunWayland(const RunSetup&, const Env&, const std::vector<std::string>&) {
  std::fprintf(stderr, "fretmoor: built without Wayland support; use --backend x11\n");
  return 2;
}

#endif

}  // namespace app
