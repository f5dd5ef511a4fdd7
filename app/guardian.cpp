// The X11 guardian: the instance locks, the lock's profile checked and read
// once, and the core run on the X11 hold. No X11 here; the screen is held
// through GuardScreen.
#include "app/guardian.h"

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/account_check.h"
#include "app/guard_core.h"
#include "app/paths.h"
#include "platform/backend/x11/guard.h"
#include "platform/layer.h"

namespace app {

namespace {

// XSS_SLEEP_LOCK_FD, as xss-lock hands it: closed once the screen is locked
// so that the system may go to sleep. -1 when absent or not open.
int SleepLockFd(const Env& env) {
  auto it = env.find("XSS_SLEEP_LOCK_FD");
  if (it == env.end() || it->second.empty() || it->second.size() > 9) return -1;
  for (char c : it->second)
    if (c < '0' || c > '9') return -1;
  const int fd = std::atoi(it->second.c_str());
  if (fd <= 2 || fcntl(fd, F_GETFD) < 0) return -1;
  // No child may keep the system awake by holding a copy.
  fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
}

// The X11 hold: the guardian's cover, the desktop copy and both grabs.
class X11Hold : public Hold {
 public:
  explicit X11Hold(std::unique_ptr<layer::GuardScreen> screen) : screen_(std::move(screen)) {}
  int Fd() const override { return screen_->Fd(); }
  void Cover(bool keepDesktop) override {
    screen_->SetKeepDesktop(keepDesktop);
    screen_->Cover();
  }
  // XWayland's grabs do not hold against the compositor or its clients.
  bool Held() const override { return screen_->Covered() && !screen_->XWayland(); }
  int RetryInMs() const override { return screen_->RetryInMs(); }
  void Retry() override { screen_->Retry(); }
  bool Dispatch(std::vector<layer::guard::Record>* input) override {
    return screen_->Dispatch(input);
  }
  void ShowPointer(bool shown) override { screen_->ShowPointer(shown); }
  layer::guard::Setup ChildSetup() const override { return screen_->SetupFor(); }

 private:
  std::unique_ptr<layer::GuardScreen> screen_;
};

}  // namespace

int RunGuardian(const RunSetup& setup, const Env& env, const std::vector<std::string>& args) {
  const std::string& display = setup.options.display;
  // Beside the instance lock, a lock that only a running saver holds: a
  // second /s while it runs is told the screen is locked, and one while the
  // configuration dialog runs is not.
  // --previous-instance plays a second saver: it ends at once with 0.
  if (setup.options.previousInstance) return 0;
  if (TakeLock(env, display, kSaverLock) == LockResult::Held) return 0;
  if (TakeLock(env, display, "") != LockResult::Held) {
    // What the lock holds is checked before anything is covered: a profile
    // another user could have planted is refused here, once, and every
    // saver of this lock is handed the bytes it read.
    GuardPlan plan;
    if (int refused = CheckLockProfile(setup, &plan.clear, nullptr, &plan.account.on))
      return refused;
    if (plan.account.on && !PlanAccount(env, &plan.account)) return kCannotLockStatus;
    plan.profileFd = ProfileSnapshot(setup.profileDir);
    plan.sleepLockFd = SleepLockFd(env);
    plan.childArgs = {"fretmoor", "--guardian-child", std::to_string(kChildChannelFd)};
    plan.childArgs.insert(plan.childArgs.end(), args.begin(), args.end());
    // The first saver is this process forked, with the same options: what
    // the profile's check left in the platform layer goes first.
    plan.firstChild = [&setup](int channelFd) {
      layer::Shutdown();
      return RunGuardedSaver(setup, channelFd);
    };
    return RunGuardCore(plan, [&](std::string* error) -> std::unique_ptr<Hold> {
      std::unique_ptr<layer::GuardScreen> screen = layer::GuardScreen::Open(display, error);
      if (!screen) return nullptr;
      return std::make_unique<X11Hold>(std::move(screen));
    });
  }
  std::fprintf(stderr,
               "fretmoor: another Fretmoor runs on this display and it is not a saver "
               "(the configuration dialog?); not locking\n");
  return kCannotLockStatus;
}

}  // namespace app
