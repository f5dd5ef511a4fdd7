// The one guardian of a locked saver. It starts the saver as a child, holds
// the screen through a display's Hold while the child draws, hands the child
// the input the Hold reads, keeps the profile text and the count of wrong
// password tries for every child it starts, starts a child that died again,
// and ends the lock only on the saver's own verdict. It knows no display; a
// Hold knows no children.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/guard_channel.h"

namespace app {

// A display's hold on the screen: a cover over every output and the input
// taken from every other program.
class Hold {
 public:
  virtual ~Hold() = default;

  // The display's connection, for the core's wait.
  virtual int Fd() const = 0;
  // Covers the screen and takes the input. keepDesktop: "Clear" is off, and
  // the cover shows the desktop as it was.
  virtual void Cover(bool keepDesktop) = 0;
  // Covered and the input held, as the display enforces it: a system may
  // go to sleep behind the lock now.
  virtual bool Held() const = 0;
  // Milliseconds until a missing part of the hold is tried again (-1: none
  // missing); Retry tries it.
  virtual int RetryInMs() const = 0;
  virtual void Retry() = 0;
  // Handles what the display sent: undoes what others did to the cover and
  // appends the user's input. True when the child's windows went with it,
  // so that the child must be started again.
  virtual bool Dispatch(std::vector<layer::guard::Record>* input) = 0;
  // An arrow over the saver's dialogs, else no pointer.
  virtual void ShowPointer(bool shown) = 0;
  // What a new child is told first, and a descriptor sent with it (-1:
  // none), which the hold keeps open.
  virtual layer::guard::Setup ChildSetup() const = 0;
  virtual int ChildFd() const { return -1; }
  // The child's own surfaces show now: the cover goes beneath them.
  virtual void Beneath() {}
};

// The account's password, as the lock's start found it.
struct AccountPlan {
  bool on = false;      // it unlocks, and nothing else does
  std::string user;     // whose password
  std::string confDir;  // PAM's configuration folder; empty: the system's
};

struct GuardPlan {
  // The child's command line: the program, the internal option and the
  // channel's number, then the program's own arguments.
  std::vector<std::string> childArgs;
  // Where set, the first child runs this in the forked process itself, on
  // the channel's number, and exits with what it returns: it saves loading
  // the program a second time as the lock starts. Every later child starts
  // the program afresh, so that one that crashed is not started again in
  // the same layout.
  std::function<int(int channelFd)> firstChild;
  // control.ini's bytes at the lock's start, -1 when there were none; each
  // child gets it on kChildProfileFd.
  int profileFd = -1;
  // "Clear" as control.ini had it at the lock's start.
  bool clear = true;
  // xss-lock's descriptor, closed once the hold is whole; -1 when absent.
  int sleepLockFd = -1;
  // The child takes the lock itself, on a connection of its own that the
  // display keeps locked through its death (the session lock): a child
  // that ends before it says it asks for the lock ends the guardian with
  // its status, as an unguarded run would.
  bool childLocks = false;
  AccountPlan account;
};

// Whose password, and which PAM configuration checks it (the system's, or
// in a build with tests a private folder a test names), for a lock that
// takes the account's password; false, saying why, when this user id has
// no account.
bool PlanAccount(const std::map<std::string, std::string>& env, AccountPlan* account);

// The descriptors a child finds its channel and the profile's bytes on.
constexpr int kChildChannelFd = 3;
constexpr int kChildProfileFd = 4;

// control.ini's bytes in dir as they are now, unread, in a sealed memory
// file for every child; -1 when there is no such file.
int ProfileSnapshot(const std::string& dir);
// A child's read of those bytes, from the descriptor its setup names.
bool ReadHeldProfile(int fd, std::string* out);

// Opens the display's Hold; null with a one-line reason when it cannot.
using HoldOpener = std::function<std::unique_ptr<Hold>(std::string* error)>;

// Runs the lock to its end and returns the exit status: 0 on the saver's
// verdict (with the account's password on, its close after the check
// accepted the password), the child's refusal (4) when the first child
// cannot lock, 1 when the display cannot be opened, the child's own before
// it locks where it takes the lock itself. TERM, INT and HUP end it by the
// signal.
int RunGuardCore(const GuardPlan& plan, const HoldOpener& open);

}  // namespace app
