// The wait between password tries. The layer counts the tries it is told of;
// a backend under a guardian also has the guardian's count, which a saver
// started again after a crash does not lose, and the longer wait holds.
#include <algorithm>

#include "platform/backend/backend.h"
#include "platform/layer.h"
#include "platform/user/user_private.h"

using layer::user::S;

DWORD GetPasswordTryWait() {
  const layer::user::State& s = S();
  DWORD left = 0;
  if (s.wrongTries > 0) {
    const uint32_t since = GetTickCount() - s.lastWrongAt;
    const uint32_t wait = layer::WrongTryDelayMs(s.wrongTries);
    left = since >= wait ? 0 : wait - since;
  }
  layer::Backend* b = layer::CurrentBackend();
  return b ? std::max<DWORD>(left, b->TryWaitMs()) : left;
}

void PasswordTried(BOOL right) {
  layer::user::State& s = S();
  // Only a right password starts the count afresh.
  if (right) {
    s.wrongTries = 0;
  } else {
    if (s.wrongTries < 1000) ++s.wrongTries;
    s.lastWrongAt = GetTickCount();
  }
  if (layer::Backend* b = layer::CurrentBackend()) b->TryJudged(right != 0);
}
