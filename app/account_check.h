// The account's password, checked through PAM in a process of its own for
// each try, so that a slow module never holds up the process that holds the
// screen: it waits on the check's descriptor beside everything else.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace app {

// The service name, /etc/pam.d/fretmoor.
inline constexpr const char* kAccountService = "fretmoor";

// A running check: its process and the read end of its verdict pipe.
struct AccountCheck {
  pid_t pid = -1;
  int fd = -1;
};

// The user whose password unlocks: the real user id's account, never
// $USER. Empty when the id has no account.
std::string AccountUser();

// Starts a check of text (n bytes of UTF-8, case kept) as user's password.
// The text goes to the check's process through a pipe and is wiped here,
// whatever the outcome. confdir is the PAM configuration folder, or
// null for the system's. On success fd becomes readable once the verdict
// is in. False when no process could start: a refusal.
bool StartAccountCheck(const std::string& user, char* text, size_t n,
                       const char* confdir, AccountCheck* out);

// Once fd is readable: the verdict, true only for an accepted password; the
// process is reaped and the descriptor closed.
bool FinishAccountCheck(AccountCheck* check);

// Ends a check whose verdict is no longer wanted (the saver that asked is
// gone, or the lock ends).
void CancelAccountCheck(AccountCheck* check);

}  // namespace app
