// The guardian's core: the child's start, back-off and end, the records both
// ways, the wrong-try count, and the one wait on the display, the child and
// the signals. Every way out of Run either follows the saver's verdict (an
// Unlocked record and then a clean exit 0; with the account's password on,
// only once the check here accepted it), the first child's refusal to lock
// (a Refused record and exit 4, before the user could have typed anything),
// the end of a child that takes the lock itself before it asked for it (the
// screen was never held), or ends the process by a signal only the user or
// root can send; every other end of a child leaves the screen held and starts
// a new one.
#include "app/guard_core.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/mman.h>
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

#include "app/account_check.h"
#include "app/paths.h"
#include "platform/layer.h"

namespace app {

namespace {

using layer::guard::Kind;
using layer::guard::Record;
using layer::guard::Setup;

// Unread input beyond this: the child has stopped reading. Input typed while
// no child runs is held up to this much and then dropped.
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

std::string Describe(int status) {
  if (WIFSIGNALED(status)) return "was killed by signal " + std::to_string(WTERMSIG(status));
  return "ended with status " + std::to_string(WEXITSTATUS(status));
}

class Core {
 public:
  explicit Core(const GuardPlan& plan) : plan_(plan) {}
  int Run(const HoldOpener& open);

 private:
  bool StartChild();
  [[noreturn]] void RunFirstChild();
  void StartOrRetry();
  void SendSetup();
  void ChildEnded(int status);
  void Forward(const std::vector<Record>& records);
  void Queue(const Record& r, bool front = false);
  void WritePending();
  void ReadChild();
  void Judged(bool right);
  void TakeTry(const Record& r);
  void StartCheck();
  void FinishCheck();
  void CancelCheck();
  void Answer(bool accepted);
  void DropChannel();
  [[noreturn]] void EndBySignal(int sig);
  int Timeout() const;

  const GuardPlan& plan_;
  std::unique_ptr<Hold> hold_;
  int signalFd_ = -1;
  int sleepLockFd_ = -1;

  pid_t child_ = -1;
  int channel_ = -1;
  uint64_t childStartedAt_ = 0;
  int generation_ = 0;  // children started so far
  bool saidUnlocked_ = false;
  bool saidRefused_ = false;
  bool locking_ = false;  // a child asked for the lock it takes itself
  // Bytes for the child not yet written; while no child runs, the input
  // typed meanwhile, which the next child gets after its setup.
  std::deque<char> pending_;
  bool attachFd_ = false;  // the hold's descriptor goes with the setup
  layer::guard::RecordReader said_;  // what the child says

  int crashes_ = 0;
  uint64_t restartAt_ = 0;  // 0: no start pending
  // Wrong password tries in a row over every child, and when the next try
  // may be judged.
  int wrongTries_ = 0;
  uint64_t tryAt_ = 0;
  // The account's password: the try as it comes in and, once whole, until
  // its check starts (no sooner than tryAt_); the check under way, the try
  // it judges, and whether the last verdict accepted the password.
  layer::guard::TryText try_;
  bool tryWhole_ = false;
  uint16_t tryNumber_ = 0;
  AccountCheck check_;
  bool accountAccepted_ = false;
  bool done_ = false;
  int status_ = 0;
};

// The first child, without an exec: it has nothing of the guardian's open
// but its channel and the profile's bytes, as the later ones.
void Core::RunFirstChild() { std::exit(plan_.firstChild(kChildChannelFd)); }

bool Core::StartChild() {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return false;
  std::vector<std::string> argv = plan_.childArgs;
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  const pid_t guardian = getpid();
  std::fflush(nullptr);  // nothing buffered is written twice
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
    int pf = plan_.profileFd >= 0 ? fcntl(plan_.profileFd, F_DUPFD_CLOEXEC, 10) : -1;
    if (ch < 0 || dup2(ch, kChildChannelFd) < 0) _exit(127);
    if (pf >= 0 && dup2(pf, kChildProfileFd) < 0) _exit(127);
    // Nothing else reaches a saver: not what the guardian's own starter
    // left open without close-on-exec, nor a descriptor at the profile's
    // number when there is no profile.
    if (pf < 0) close(kChildProfileFd);
    close_range(kChildProfileFd + 1, ~0U, 0);
    if (generation_ == 0 && plan_.firstChild) RunFirstChild();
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
  if (hold_) hold_->ShowPointer(false);  // until this saver shows a dialog
  said_ = {};
  CancelCheck();  // a verdict belongs to the saver that asked
  return true;
}

// A start that fails (no memory, no processes left) is tried again a second
// later; the screen stays held meanwhile.
void Core::StartOrRetry() {
  restartAt_ = 0;
  if (StartChild())
    SendSetup();
  else
    restartAt_ = NowMs() + 1000;
}

// What the child waits for before it opens the display, then the wait its
// first password try must keep: ahead of the input held for it.
void Core::SendSetup() {
  const uint64_t now = NowMs();
  Record wait;
  wait.kind = Kind::TryWait;
  wait.time = static_cast<uint32_t>(std::max(tryAt_, now));
  Queue(wait, true);
  Setup s = hold_->ChildSetup();
  s.profileFd = plan_.profileFd >= 0 ? kChildProfileFd : -1;
  if (plan_.account.on) s.flags = static_cast<uint16_t>(s.flags | layer::guard::kAccountPassword);
  const char* p = reinterpret_cast<const char*>(&s);
  pending_.insert(pending_.begin(), p, p + sizeof s);
  attachFd_ = hold_->ChildFd() >= 0;
}

void Core::Queue(const Record& r, bool front) {
  const char* p = reinterpret_cast<const char*>(&r);
  pending_.insert(front ? pending_.begin() : pending_.end(), p, p + sizeof r);
}

void Core::DropChannel() {
  if (channel_ >= 0) close(channel_);
  channel_ = -1;
  WipeAll(&pending_);
}

// The lock ends only when the saver said so and then ended cleanly; every
// other end is a crash, and a new saver starts on the held screen.
void Core::ChildEnded(int status) {
  const bool clean = WIFEXITED(status);
  const int code = clean ? WEXITSTATUS(status) : -1;
  child_ = -1;
  ReadChild();  // what it said just before it went
  DropChannel();
  // With the account's password on, the saver's word alone ends nothing.
  if (saidUnlocked_ && clean && code == 0 && (!plan_.account.on || accountAccepted_)) {
    done_ = true;
    status_ = 0;
    return;
  }
  if (saidRefused_ && generation_ == 1 && clean && code == 4) {
    done_ = true;
    status_ = 4;
    return;
  }
  if (plan_.childLocks && !locking_) {
    done_ = true;
    status_ = clean ? code : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return;
  }
  const uint64_t now = NowMs();
  crashes_ = now - childStartedAt_ >= kStableMs ? 1 : crashes_ + 1;
  std::fprintf(stderr, "fretmoor: the saver %s; starting it again\n", Describe(status).c_str());
  restartAt_ = std::max<uint64_t>(now + static_cast<uint64_t>(layer::RestartDelayMs(crashes_)), 1);
}

void Core::Forward(const std::vector<Record>& records) {
  for (const Record& r : records) {
    if (pending_.size() + sizeof r > kMaxPendingBytes) {
      // Typed while no saver runs: held for the next one as far as it goes.
      if (channel_ < 0) return;
      // A saver that stopped reading (stopped, or stuck) could never be
      // unlocked: it is ended, and started again like one that crashed.
      if (child_ > 0) kill(child_, SIGKILL);
      DropChannel();
      return;
    }
    Queue(r);
  }
}

void Core::WritePending() {
  char buf[4096];
  while (channel_ >= 0 && !pending_.empty()) {
    const size_t n = std::min(pending_.size(), sizeof buf);
    std::copy(pending_.begin(), pending_.begin() + static_cast<long>(n), buf);
    ssize_t w = attachFd_ ? layer::guard::SendWithFd(channel_, buf, n, hold_->ChildFd())
                          : send(channel_, buf, n, MSG_NOSIGNAL);
    explicit_bzero(buf, n);
    if (w > 0) attachFd_ = false;
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;  // full, or the child is going: its end is reaped
    WipeFront(&pending_, static_cast<size_t>(w));
    pending_.erase(pending_.begin(), pending_.begin() + w);
  }
}

// The count of wrong tries lives here, so that no saver started again begins
// it afresh. A try is judged by the saver against its own password, or, with
// the account's password on, by the check here; the count and the wait are
// the same.
void Core::Judged(bool right) {
  if (right) {
    wrongTries_ = 0;
    tryAt_ = 0;
    return;
  }
  if (wrongTries_ < 1000) ++wrongTries_;
  const uint32_t wait = layer::WrongTryDelayMs(wrongTries_);
  tryAt_ = NowMs() + wait;
  std::fprintf(stderr, "fretmoor: a wrong password, %d in a row; the next try waits %u s\n",
               wrongTries_, wait / 1000);
  Record r;
  r.kind = Kind::TryWait;
  r.time = static_cast<uint32_t>(tryAt_);
  Queue(r);
}

void Core::ReadChild() {
  if (channel_ < 0) return;
  std::vector<Record> said;
  // The child closed its end; keep the descriptor out of the wait.
  const bool open = said_.Read(channel_, &said);
  for (const Record& r : said) {
    if (r.kind == Kind::Unlocked) saidUnlocked_ = true;
    if (r.kind == Kind::Refused) saidRefused_ = true;
    if (r.kind == Kind::Pointer) hold_->ShowPointer(r.x != 0);
    // With the account's password on, the check's verdict is counted here,
    // not the saver's word on it.
    if (r.kind == Kind::Judged && !plan_.account.on) Judged(r.x != 0);
    if (r.kind == Kind::AccountText || r.kind == Kind::AccountTry) TakeTry(r);
    if (r.kind == Kind::Locking) locking_ = true;
    if (r.kind == Kind::Shown) hold_->Beneath();
  }
  WipeRecords(&said);
  if (!open) DropChannel();
}

// A whole try waits for the wrong-try wait to end, then has a check of its
// own; a check still running for an earlier try is dropped.
void Core::TakeTry(const Record& r) {
  if (!try_.Take(r)) return;
  CancelAccountCheck(&check_);
  accountAccepted_ = false;
  tryNumber_ = r.state;
  tryWhole_ = true;
  if (!plan_.account.on) {
    std::fprintf(stderr, "fretmoor: a try of the account's password, which is off: refused\n");
  } else if (!try_.Whole()) {
    std::fprintf(stderr, "fretmoor: the account's password was refused (too long)\n");
  } else {
    return;
  }
  try_.Wipe();
  tryWhole_ = false;
  Answer(false);
}

void Core::StartCheck() {
  tryWhole_ = false;
  const bool started = StartAccountCheck(plan_.account.user, try_.data(), try_.size(),
                                         plan_.account.confDir.empty()
                                             ? nullptr
                                             : plan_.account.confDir.c_str(),
                                         &check_);
  try_.Wipe();
  if (!started) Answer(false);
}

void Core::FinishCheck() { Answer(FinishAccountCheck(&check_)); }

void Core::CancelCheck() {
  CancelAccountCheck(&check_);
  try_.Wipe();
  tryWhole_ = false;
  accountAccepted_ = false;
}

// The verdict goes to the saver, and counts as any judged try does.
void Core::Answer(bool accepted) {
  accountAccepted_ = accepted;
  Judged(accepted);
  Record v;
  v.kind = Kind::AccountVerdict;
  v.state = tryNumber_;
  v.x = accepted ? 1 : 0;
  if (channel_ >= 0) Queue(v);  // no later saver takes it for its own
}

// Only the same user (or root) can send these, and they end the lock.
void Core::EndBySignal(int sig) {
  if (child_ > 0) {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  CancelCheck();
  hold_.reset();
  signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  _exit(128 + sig);
}

int Core::Timeout() const {
  int t = hold_->RetryInMs();
  const uint64_t now = NowMs();
  for (uint64_t at : {restartAt_, tryWhole_ ? std::max<uint64_t>(tryAt_, 1) : 0}) {
    if (!at) continue;
    const int r = at > now ? static_cast<int>(at - now) : 0;
    t = t < 0 ? r : std::min(t, r);
  }
  return t;
}

int Core::Run(const HoldOpener& open) {
  sleepLockFd_ = plan_.sleepLockFd;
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
  hold_ = open(&error);
  if (!hold_) {
    std::fprintf(stderr, "fretmoor: %s\n", error.c_str());
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    return 1;
  }
  hold_->Cover(!plan_.clear);
  if (started)
    SendSetup();
  else
    restartAt_ = NowMs() + 1000;

  std::vector<Record> records;
  while (!done_) {
    WipeRecords(&records);
    if (hold_->Dispatch(&records) && child_ > 0) {
      // Its windows went with the old cover.
      kill(child_, SIGKILL);
    }
    Forward(records);
    WritePending();
    if (sleepLockFd_ >= 0 && hold_->Held()) {
      close(sleepLockFd_);
      sleepLockFd_ = -1;
    }

    pollfd fds[4] = {{hold_->Fd(), POLLIN, 0}, {signalFd_, POLLIN, 0}, {channel_, 0, 0},
                     {check_.fd, POLLIN, 0}};
    if (channel_ >= 0) fds[2].events = static_cast<short>(POLLIN | (pending_.empty() ? 0 : POLLOUT));
    // A failed wait (out of memory, say) gives up nothing: the screen stays
    // held and the wait is tried again a moment later.
    if (poll(fds, 4, Timeout()) < 0 && errno != EINTR) poll(nullptr, 0, 100);
    if (check_.fd >= 0 && (fds[3].revents & (POLLIN | POLLHUP | POLLERR))) FinishCheck();

    signalfd_siginfo si;
    while (read(signalFd_, &si, sizeof si) == static_cast<ssize_t>(sizeof si)) {
      const int sig = static_cast<int>(si.ssi_signo);
      if (sig != SIGCHLD) EndBySignal(sig);
    }
    if (channel_ >= 0 && (fds[2].revents & (POLLIN | POLLHUP | POLLERR))) ReadChild();
    int status;
    if (child_ > 0 && waitpid(child_, &status, WNOHANG) == child_) ChildEnded(status);
    if (done_) break;
    if (hold_->RetryInMs() == 0) hold_->Retry();
    if (restartAt_ && NowMs() >= restartAt_ && child_ < 0) StartOrRetry();
    if (tryWhole_ && NowMs() >= tryAt_) StartCheck();
  }
  WipeRecords(&records);
  WipeAll(&pending_);
  CancelCheck();
  hold_.reset();
  return status_;
}

}  // namespace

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

bool ReadHeldProfile(int fd, std::string* out) {
  char buf[8192];
  for (;;) {
    ssize_t n = pread(fd, buf, sizeof buf, static_cast<off_t>(out->size()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out->append(buf, static_cast<size_t>(n));
  }
}

// The PAM configuration the account's password is checked by: the system's,
// or in a build with tests a folder of the test's own, taken only when
// nobody but this user (or root) could change it.
namespace {

std::string AccountConfDir(const Env& env) {
#ifdef FRETMOOR_TEST_HOOKS
  const std::string dir = EnvValue(env, "FRETMOOR_TEST_PAM_CONFDIR");
  std::string why;
  if (dir.empty() || layer::PathIsPrivate(dir, &why)) return dir;
  std::fprintf(stderr, "fretmoor: FRETMOOR_TEST_PAM_CONFDIR not taken: %s\n", why.c_str());
#endif
  return "";
}

}  // namespace

bool PlanAccount(const Env& env, AccountPlan* account) {
  account->user = AccountUser();
  account->confDir = AccountConfDir(env);
  if (!account->user.empty()) return true;
  std::fprintf(stderr, "fretmoor: this user id has no account, whose password could "
                       "unlock; not locking\n");
  return false;
}

int RunGuardCore(const GuardPlan& plan, const HoldOpener& open) {
  Core core(plan);
  return core.Run(open);
}

}  // namespace app
