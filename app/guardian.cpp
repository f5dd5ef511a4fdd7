// The guardian's side: the locks, the child's start, back-off and end, and
// the one wait on the display, the child and the signals. No X11 here; the
// screen is held through GuardScreen.
#include "app/guardian.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>

#include "app/account_check.h"
#include "app/paths.h"
#include "platform/backend/x11/guard.h"
#include "platform/layer.h"

namespace app {

namespace {

using layer::guard::Kind;
using layer::guard::Record;
using layer::guard::Setup;

// The descriptors a child finds its channel and the profile's bytes on.
constexpr int kChildChannelFd = 3;
constexpr int kChildProfileFd = 4;
// Unread input beyond this: the child has stopped reading.
constexpr size_t kMaxPendingBytes = 256 << 10;
// A child that ran this long before it crashed starts the count afresh.
constexpr uint64_t kStableMs = 10000;

// The bytes for the child hold the user's keys: each is wiped as it goes.
void WipeFront(std::deque<char>* q, size_t n) {
  for (auto it = q->begin(); n > 0; ++it, --n) *static_cast<volatile char*>(&*it) = 0;
}

void WipeAll(std::deque<char>* q) {
  WipeFront(q, q->size());
  q->clear();
}

void WipeRecords(std::vector<Record>* records) {
  if (!records->empty()) explicit_bzero(records->data(), records->size() * sizeof(Record));
  records->clear();
}

uint64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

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

// control.ini's bytes as they are now, unread by the guardian itself, in a
// sealed memory file that each child gets; -1 when there is no such file.
int ProfileSnapshot(const std::string& profileDir) {
  const std::string path = profileDir + "/control.ini";
  int in = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (in < 0) return -1;
  struct stat st;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (1 << 20)) {
    close(in);
    return -1;
  }
  int mem = memfd_create("control.ini", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  bool ok = mem >= 0;
  char buf[8192];
  while (ok) {
    ssize_t n = read(in, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0 && write(mem, buf, static_cast<size_t>(n)) == n;
  }
  close(in);
  if (ok)
    ok = fcntl(mem, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
  if (!ok) {
    if (mem >= 0) close(mem);
    return -1;
  }
  return mem;
}

// Whether the account's password unlocks, as the lock starts: this run's
// option, else control.ini's key as the snapshot holds it. The section is
// the module's string 1007.
bool AccountPasswordAtStart(const RunSetup& setup, int profileFd) {
  constexpr const char* kKey = "AccountPassword";
  for (auto it = setup.options.settings.rbegin(); it != setup.options.settings.rend(); ++it)
    if (it->first == kKey) return it->second != "0";
  std::string text;
  char buf[8192];
  ssize_t n;
  while (profileFd >= 0 &&
         (n = pread(profileFd, buf, sizeof buf, static_cast<off_t>(text.size()))) > 0)
    text.append(buf, static_cast<size_t>(n));
  return layer::ProfileTextInt(text, "Screen Saver.Fretmoor", kKey, 0) != 0;
}

// The PAM configuration the check reads: the system's, or in a build with
// tests a folder of the test's own, taken only when nobody but this user
// (or root) could change it.
const char* AccountConfDir(const Env& env, std::string* dir) {
#ifdef FRETMOOR_TEST_HOOKS
  *dir = EnvValue(env, "FRETMOOR_TEST_PAM_CONFDIR");
  if (!dir->empty()) {
    std::string why;
    if (layer::PathIsPrivate(*dir, &why)) return dir->c_str();
    std::fprintf(stderr, "fretmoor: FRETMOOR_TEST_PAM_CONFDIR not taken: %s\n", why.c_str());
  }
#endif
  dir->clear();
  return nullptr;
}

std::string Describe(int status) {
  if (WIFSIGNALED(status)) return "was killed by signal " + std::to_string(WTERMSIG(status));
  return "ended with status " + std::to_string(WEXITSTATUS(status));
}

class Guardian {
 public:
  Guardian(const RunSetup& setup, const std::vector<std::string>& args)
      : setup_(setup), args_(args) {}

  int Run(const Env& env);

 private:
  bool StartChild();
  void SendSetup();
  void ChildEnded(int status);
  void Forward(const std::vector<Record>& records);
  void WritePending();
  void ReadVerdict();
  void TakeTry(const Record& r);
  void FinishCheck();
  void Answer(uint16_t number, bool accepted);
  void DropChannel();
  [[noreturn]] void EndBySignal(int sig);
  int Timeout() const;

  const RunSetup& setup_;
  const std::vector<std::string>& args_;
  std::unique_ptr<layer::GuardScreen> screen_;
  int signalFd_ = -1;
  int sleepLockFd_ = -1;
  int profileFd_ = -1;

  pid_t child_ = -1;
  int channel_ = -1;
  uint64_t childStartedAt_ = 0;
  int generation_ = 0;  // children started so far
  bool saidUnlocked_ = false;
  bool saidRefused_ = false;
  std::deque<char> pending_;  // bytes for the child not yet written
  layer::guard::RecordReader verdict_;  // what the child says

  // The account's password: whether it unlocks (frozen at the start), whose
  // it is, the check under way and the try it judges, and whether the last
  // verdict accepted it.
  bool accountOn_ = false;
  std::string accountUser_;
  std::string confDirStore_;
  const char* confDir_ = nullptr;
  layer::guard::TryText try_;
  AccountCheck check_;
  uint16_t checkNumber_ = 0;
  bool accountAccepted_ = false;

  int crashes_ = 0;
  uint64_t restartAt_ = 0;  // 0: no start pending
  bool done_ = false;
  int status_ = 0;
};

bool Guardian::StartChild() {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return false;
  std::vector<std::string> argv{"fretmoor", "--guardian-child", std::to_string(kChildChannelFd)};
  argv.insert(argv.end(), args_.begin(), args_.end());
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  const pid_t guardian = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    close(sv[0]);
    close(sv[1]);
    return false;
  }
  if (pid == 0) {
    // Dies with the guardian: nothing of the saver outlives the lock.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != guardian) _exit(1);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    // Out of the way of the fixed numbers first, then onto them; dup2
    // leaves the copies open across exec.
    int ch = fcntl(sv[1], F_DUPFD_CLOEXEC, 10);
    int pf = profileFd_ >= 0 ? fcntl(profileFd_, F_DUPFD_CLOEXEC, 10) : -1;
    if (ch < 0 || dup2(ch, kChildChannelFd) < 0) _exit(127);
    if (pf >= 0 && dup2(pf, kChildProfileFd) < 0) _exit(127);
    execv("/proc/self/exe", cargv.data());
    _exit(127);
  }
  close(sv[1]);
  child_ = pid;
  channel_ = sv[0];
  fcntl(channel_, F_SETFL, O_NONBLOCK);
  childStartedAt_ = NowMs();
  ++generation_;
  saidUnlocked_ = saidRefused_ = false;
  if (screen_) screen_->ShowPointer(false);  // until this saver shows a dialog
  WipeAll(&pending_);
  verdict_ = {};
  // A verdict belongs to the saver that asked.
  CancelAccountCheck(&check_);
  try_.Wipe();
  accountAccepted_ = false;
  return true;
}

// What the child waits for before it opens the display: the cover, the
// desktop copy and the grabs as they stand.
void Guardian::SendSetup() {
  Setup s = screen_->SetupFor();
  s.profileFd = profileFd_ >= 0 ? kChildProfileFd : -1;
  if (accountOn_) s.flags = static_cast<uint16_t>(s.flags | layer::guard::kAccountPassword);
  const char* p = reinterpret_cast<const char*>(&s);
  pending_.insert(pending_.end(), p, p + sizeof s);
}

void Guardian::DropChannel() {
  if (channel_ >= 0) close(channel_);
  channel_ = -1;
  WipeAll(&pending_);
}

// The lock ends only when the saver said so and then ended cleanly; every
// other end is a crash, and a new saver starts on the covered screen.
void Guardian::ChildEnded(int status) {
  const bool clean = WIFEXITED(status);
  const int code = clean ? WEXITSTATUS(status) : -1;
  child_ = -1;
  ReadVerdict();  // what it said just before it went
  DropChannel();
  // With the account's password on, the saver's word alone ends nothing.
  if (saidUnlocked_ && clean && code == 0 && (!accountOn_ || accountAccepted_)) {
    done_ = true;
    status_ = 0;
    return;
  }
  if (saidRefused_ && generation_ == 1 && clean && code == kCannotLockStatus) {
    done_ = true;
    status_ = kCannotLockStatus;
    return;
  }
  const uint64_t now = NowMs();
  crashes_ = now - childStartedAt_ >= kStableMs ? 1 : crashes_ + 1;
  std::fprintf(stderr, "fretmoor: the saver %s; starting it again\n", Describe(status).c_str());
  restartAt_ = now + static_cast<uint64_t>(RestartDelayMs(crashes_));
  if (restartAt_ == 0) restartAt_ = 1;
}

void Guardian::Forward(const std::vector<Record>& records) {
  if (channel_ < 0) return;  // typed while no saver runs: nobody to read it
  for (const Record& r : records) {
    if (pending_.size() + sizeof r > kMaxPendingBytes) {
      // A saver that stopped reading (stopped, or stuck) could never be
      // unlocked: it is ended, and started again like one that crashed.
      if (child_ > 0) kill(child_, SIGKILL);
      DropChannel();
      return;
    }
    const char* p = reinterpret_cast<const char*>(&r);
    pending_.insert(pending_.end(), p, p + sizeof r);
  }
}

void Guardian::WritePending() {
  char buf[4096];
  while (channel_ >= 0 && !pending_.empty()) {
    const size_t n = std::min(pending_.size(), sizeof buf);
    std::copy(pending_.begin(), pending_.begin() + static_cast<long>(n), buf);
    ssize_t w = send(channel_, buf, n, MSG_NOSIGNAL);
    explicit_bzero(buf, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;  // full, or the child is going: its end is reaped
    WipeFront(&pending_, static_cast<size_t>(w));
    pending_.erase(pending_.begin(), pending_.begin() + w);
  }
}

void Guardian::ReadVerdict() {
  if (channel_ < 0) return;
  std::vector<Record> said;
  // The child closed its end; keep the descriptor out of the wait.
  if (!verdict_.Read(channel_, &said)) DropChannel();
  for (const Record& r : said) {
    if (r.kind == Kind::Unlocked) saidUnlocked_ = true;
    if (r.kind == Kind::Refused) saidRefused_ = true;
    if (r.kind == Kind::Pointer) screen_->ShowPointer(r.x != 0);
    if (r.kind == Kind::AccountText || r.kind == Kind::AccountTry) TakeTry(r);
  }
  WipeRecords(&said);
}

// A whole try starts a check of its own; one still running is dropped, its
// verdict no longer wanted.
void Guardian::TakeTry(const Record& r) {
  if (!try_.Take(r)) return;
  CancelAccountCheck(&check_);
  accountAccepted_ = false;
  checkNumber_ = r.state;
  bool started = false;
  if (!accountOn_)
    std::fprintf(stderr, "fretmoor: a try of the account's password, which is off: refused\n");
  else if (!try_.Whole())
    std::fprintf(stderr, "fretmoor: the account's password was refused (too long)\n");
  else
    started = StartAccountCheck(accountUser_, try_.data(), try_.size(), confDir_, &check_);
  try_.Wipe();
  if (!started) Answer(checkNumber_, false);
}

void Guardian::FinishCheck() {
  accountAccepted_ = FinishAccountCheck(&check_);
  Answer(checkNumber_, accountAccepted_);
}

void Guardian::Answer(uint16_t number, bool accepted) {
  Record v;
  v.kind = Kind::AccountVerdict;
  v.state = number;
  v.x = accepted ? 1 : 0;
  Forward({v});
}

// Only the same user (or root) can send these, and they end the lock.
void Guardian::EndBySignal(int sig) {
  if (child_ > 0) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  CancelAccountCheck(&check_);
  screen_.reset();
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}

int Guardian::Timeout() const {
  int t = screen_->RetryInMs();
  if (restartAt_) {
    const uint64_t now = NowMs();
    const int r = restartAt_ > now ? static_cast<int>(restartAt_ - now) : 0;
    t = t < 0 ? r : std::min(t, r);
  }
  return t;
}

int Guardian::Run(const Env& env) {
  sleepLockFd_ = SleepLockFd(env);
  profileFd_ = ProfileSnapshot(setup_.profileDir);
  accountOn_ = AccountPasswordAtStart(setup_, profileFd_);
  if (accountOn_) {
    accountUser_ = AccountUser();
    confDir_ = AccountConfDir(env, &confDirStore_);
    if (accountUser_.empty()) {
      std::fprintf(stderr, "fretmoor: this user id has no account, whose password could "
                           "unlock; not locking\n");
      return kCannotLockStatus;
    }
  }

  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&set, s);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  signalFd_ = signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  signal(SIGPIPE, SIG_IGN);

  // The first child starts while the display is opened and the screen
  // covered: it waits for its setup before it shows anything.
  const bool started = StartChild();
  std::string error;
  screen_ = layer::GuardScreen::Open(setup_.options.display, &error);
  if (!screen_) {
    std::fprintf(stderr, "fretmoor: %s\n", error.c_str());
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    return 1;
  }
  screen_->Cover();
  if (started)
    SendSetup();
  else
    restartAt_ = NowMs() + 1000;

  std::vector<Record> records;
  while (!done_) {
    WipeRecords(&records);
    if (screen_->Dispatch(&records) && child_ > 0) {
      // Its windows went with the old cover.
      kill(child_, SIGKILL);
    }
    Forward(records);
    WritePending();
    if (sleepLockFd_ >= 0 && screen_->Covered() && !screen_->XWayland()) {
      close(sleepLockFd_);
      sleepLockFd_ = -1;
    }

    pollfd fds[4] = {{screen_->Fd(), POLLIN, 0}, {signalFd_, POLLIN, 0}, {channel_, 0, 0},
                     {check_.fd, POLLIN, 0}};
    if (channel_ >= 0) fds[2].events = static_cast<short>(POLLIN | (pending_.empty() ? 0 : POLLOUT));
    // A failed wait (out of memory, say) gives up nothing: the screen stays
    // covered and the wait is tried again a moment later.
    if (poll(fds, 4, Timeout()) < 0 && errno != EINTR) poll(nullptr, 0, 100);
    if (check_.fd >= 0 && (fds[3].revents & (POLLIN | POLLHUP | POLLERR))) FinishCheck();

    signalfd_siginfo si;
    while (read(signalFd_, &si, sizeof si) == static_cast<ssize_t>(sizeof si)) {
      const int sig = static_cast<int>(si.ssi_signo);
      if (sig != SIGCHLD) EndBySignal(sig);
    }
    if (channel_ >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) ReadVerdict();
    int status;
    if (child_ > 0 && waitpid(child_, &status, WNOHANG) == child_) ChildEnded(status);
    if (done_) break;
    if (screen_->RetryInMs() == 0) screen_->Retry();
    if (restartAt_ && NowMs() >= restartAt_ && child_ < 0) {
      restartAt_ = 0;
      if (StartChild())
        SendSetup();
      else
        restartAt_ = NowMs() + 1000;
    }
  }
  WipeRecords(&records);
  WipeAll(&pending_);
  CancelAccountCheck(&check_);
  screen_.reset();
  return status_;
}

}  // namespace

int RestartDelayMs(int crashes) {
  if (crashes <= 2) return 0;
  const int shift = std::min(crashes - 3, 5);
  return std::min(250 << shift, 5000);
}

int RunGuardian(const RunSetup& setup, const Env& env, const std::vector<std::string>& args) {
  const std::string& display = setup.options.display;
  // Beside the instance lock, a lock that only a running saver holds: a
  // second /s while it runs is told the screen is locked, and one while the
  // configuration dialog runs is not.
  // --previous-instance plays a second saver: it ends at once with 0.
  if (setup.options.previousInstance) return 0;
  if (TakeLock(env, display, kSaverLock) == LockResult::Held) return 0;
  if (TakeLock(env, display, "") != LockResult::Held) {
    Guardian g(setup, args);
    return g.Run(env);
  }
  std::fprintf(stderr,
               "fretmoor: another Fretmoor runs on this display and it is not a saver "
               "(the configuration dialog?); not locking\n");
  return kCannotLockStatus;
}

}  // namespace app
