// The lock the compositor enforces: the session lock (ext-session-lock-v1),
// under which only our lock surfaces are shown and the compositor stays
// locked if we die, else the wlr input inhibitor, under which only our
// surfaces get input for as long as our connection lives.
#pragma once

#include "platform/backend/wayland/wl_connection.h"
#include "platform/backend/wayland/wl_cover.h"

struct ext_session_lock_v1;
struct zwlr_input_inhibitor_v1;

namespace layer::wl {

class Lock {
 public:
  Lock() = default;
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;
  // Tells the compositor nothing: a saver that ends without Unlock leaves
  // the session locked, and the inhibitor goes with the connection.
  ~Lock();
  // Asks for the session lock and covers every output with its surfaces;
  // true once the compositor says the session is locked. On false the cover
  // is left as it was before.
  bool TakeSessionLock(Connection* conn, Cover* cover);
  // Takes the input inhibitor; false when the compositor refused it (another
  // locker holds one): the connection is then gone too.
  bool TakeInhibitor(Connection* conn);
  // Ends the session lock, and waits until the compositor has seen it.
  void Unlock(Connection* conn);
  bool inhibiting() const { return inhibitor_ != nullptr; }
  // True when the compositor ended a lock it had granted.
  bool lostLock() const { return finished_ && locked_; }

 private:
  static void OnLocked(void*, ext_session_lock_v1*);
  static void OnFinished(void*, ext_session_lock_v1*);

  ext_session_lock_v1* lock_ = nullptr;
  bool locked_ = false;
  bool finished_ = false;
  zwlr_input_inhibitor_v1* inhibitor_ = nullptr;
};

}  // namespace layer::wl
