// One try of the account's password: a process of its own reads the text
// from a pipe, asks PAM, writes one byte and ends. Nothing here logs the
// text; every copy of it is wiped once used.
#include "app/account_check.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <pwd.h>
#include <security/pam_appl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace app {

namespace {

// Far more than the prompt can hold; a longer text is refused unread.
constexpr size_t kMaxText = 255;
constexpr char kAccepted = 1;
constexpr char kRefused = 0;

struct Conversation {
  const char* text = nullptr;
  int questions = 0;  // hidden questions PAM has asked
};

// Answers the one hidden question with the typed text. A second one (a new
// password, a one-time code) or a visible one cannot be answered from a
// single prompt: the try fails.
int Converse(int n, const pam_message** msgs, pam_response** out, void* data) {
  auto* c = static_cast<Conversation*>(data);
  *out = nullptr;
  if (n <= 0 || n > PAM_MAX_NUM_MSG) return PAM_CONV_ERR;
  auto* replies = static_cast<pam_response*>(calloc(static_cast<size_t>(n), sizeof(pam_response)));
  if (!replies) return PAM_BUF_ERR;
  for (int i = 0; i < n; ++i) {
    const int style = msgs[i]->msg_style;
    if (style == PAM_ERROR_MSG || style == PAM_TEXT_INFO) continue;
    if (style != PAM_PROMPT_ECHO_OFF || ++c->questions > 1 ||
        !(replies[i].resp = strdup(c->text))) {
      for (int k = 0; k < i; ++k) {
        if (replies[k].resp) {
          explicit_bzero(replies[k].resp, strlen(replies[k].resp));
          free(replies[k].resp);
        }
      }
      free(replies);
      return PAM_CONV_ERR;
    }
  }
  *out = replies;
  return PAM_SUCCESS;
}

void Refusal(const char* step, pam_handle_t* pamh, int r) {
  std::fprintf(stderr, "fretmoor: the account's password was refused (%s: %s)\n", step,
               pam_strerror(pamh, r));
}

// The verdict, in the check's own process.
char Judge(const char* user, const char* text, const char* confdir) {
  Conversation c;
  c.text = text;
  const pam_conv conv{Converse, &c};
  pam_handle_t* pamh = nullptr;
  int r = pam_start_confdir(kAccountService, user, &conv, confdir, &pamh);
  if (r != PAM_SUCCESS) {
    Refusal("start", pamh, r);
    return kRefused;
  }
  bool ok = false;
  r = pam_authenticate(pamh, PAM_DISALLOW_NULL_AUTHTOK);
  if (r != PAM_SUCCESS) {
    Refusal("authenticate", pamh, r);
  } else {
    // A password due for a change still proves the user; the lock is not
    // the place to change it.
    r = pam_acct_mgmt(pamh, PAM_DISALLOW_NULL_AUTHTOK);
    ok = r == PAM_SUCCESS || r == PAM_NEW_AUTHTOK_REQD;
    if (!ok) Refusal("account", pamh, r);
  }
  if (c.questions > 1) {
    std::fprintf(stderr, "fretmoor: the account's password was refused (PAM asked more "
                         "than one question)\n");
    ok = false;
  }
  pam_end(pamh, r);
  return ok ? kAccepted : kRefused;
}

bool ReadAll(int fd, char* buf, size_t n) {
  while (n > 0) {
    ssize_t got = read(fd, buf, n);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    buf += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

[[noreturn]] void RunCheck(const std::string& user, int in, int out, const char* confdir,
                           pid_t parent) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(1);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int s : {SIGPIPE, SIGCHLD, SIGTERM, SIGINT, SIGHUP}) signal(s, SIG_DFL);
  // A helper PAM runs (unix_chkpwd) gets none of the parent's descriptors.
  syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
  char text[kMaxText + 1];
  size_t n = 0;
  char verdict = kRefused;
  if (ReadAll(in, reinterpret_cast<char*>(&n), sizeof n) && n <= kMaxText &&
      ReadAll(in, text, n)) {
    text[n] = '\0';
    // A NUL inside would cut the text short: what PAM checked would not be
    // what was typed.
    if (strlen(text) == n) verdict = Judge(user.c_str(), text, confdir);
  }
  explicit_bzero(text, sizeof text);
  ssize_t w;
  do w = write(out, &verdict, 1);
  while (w < 0 && errno == EINTR);
  _exit(0);
}

}  // namespace

std::string AccountUser() {
  const passwd* pw = getpwuid(getuid());
  return pw && pw->pw_name ? std::string(pw->pw_name) : std::string();
}

bool StartAccountCheck(const std::string& user, char* text, size_t n,
                       const char* confdir, AccountCheck* out) {
  int in[2] = {-1, -1}, verdict[2] = {-1, -1};
  bool written = !user.empty() && n <= kMaxText && pipe2(in, O_CLOEXEC) == 0;
  // The text fits the pipe's buffer: written whole, and wiped, before the
  // fork, so the new process inherits no copy of it.
  written = written && write(in[1], &n, sizeof n) == static_cast<ssize_t>(sizeof n) &&
            write(in[1], text, n) == static_cast<ssize_t>(n);
  explicit_bzero(text, n);
  if (in[1] >= 0) close(in[1]);
  if (!written || pipe2(verdict, O_CLOEXEC) != 0) {
    if (in[0] >= 0) close(in[0]);
    return false;
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    close(verdict[0]);
    RunCheck(user, in[0], verdict[1], confdir, parent);
  }
  close(in[0]);
  close(verdict[1]);
  if (pid < 0) {
    close(verdict[0]);
    return false;
  }
  out->pid = pid;
  out->fd = verdict[0];
  return true;
}

bool FinishAccountCheck(AccountCheck* check) {
  char b = kRefused;
  ssize_t got;
  do got = read(check->fd, &b, 1);
  while (got < 0 && errno == EINTR);
  const bool accepted = got == 1 && b == kAccepted;
  CancelAccountCheck(check);
  return accepted;
}

void CancelAccountCheck(AccountCheck* check) {
  if (check->pid > 0) {
    // It wrote its verdict and is ending, or its verdict is not wanted.
    kill(check->pid, SIGKILL);
    while (waitpid(check->pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  if (check->fd >= 0) close(check->fd);
  *check = AccountCheck{};
}

}  // namespace app
