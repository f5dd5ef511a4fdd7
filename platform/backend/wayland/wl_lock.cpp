/*
 * Obtains one of two locks from the compositor and holds its protocol object until it is released
 * or the Lock is destroyed. The session lock path sends the request, hands the lock to the cover,
 * then waits on two flags that the event callbacks set. The inhibitor path has no such answer to
 * wait for and takes a completed round trip as consent.
 */
#include "platform/backend/wayland/wl_lock.h"

#include "platform/backend/clock.h"
#include "ext-session-lock-v1-client.h"
#include "wlr-input-inhibitor-unstable-v1-client.h"

namespace layer::wl {
namespace {

// How long a compositor may take to lock: it first blanks every output.
constexpr int32_t kLockAnswerMs = 5000;

}  // namespace

Lock::~Lock() {
  if (lock_) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(lock_));
  if (inhibitor_) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(inhibitor_));
}

void Lock::OnLocked(void* data, ext_session_lock_v1*) { static_cast<Lock*>(data)->locked_ = true; }

void Lock::OnFinished(void* data, ext_session_lock_v1*) {
  static_cast<Lock*>(data)->finished_ = true;
}

bool Lock::TakeSessionLock(Connection* conn, Cover* cover) {
  ext_session_lock_manager_v1* mgr = conn->globals().sessionLock;
  if (!mgr) return false;
  static const ext_session_lock_v1_listener kListener = {OnLocked, OnFinished};
  lock_ = ext_session_lock_manager_v1_lock(mgr);
  ext_session_lock_v1_add_listener(lock_, &kListener, this);
  cover->StartLock(lock_);
  const uint32_t start = MonotonicMs();
  while (!locked_ && !finished_) {
    // Recomputed on every turn, so early returns from Wait share one limit: 1200 ms after the
    // start, 3800 are left. The unsigned difference survives a wrap of the clock.
    const int32_t left = kLockAnswerMs - static_cast<int32_t>(MonotonicMs() - start);
    if (left <= 0) break;
    conn->Wait(left, [this] { return locked_ || finished_; });
  }
  if (locked_ && !finished_) return true;
  // Refused (another locker holds the session) or never answered.
  if (!locked_) ext_session_lock_v1_destroy(lock_);
  else ext_session_lock_v1_unlock_and_destroy(lock_);
  lock_ = nullptr;
  // Cleared so that lostLock does not report a failed attempt and another attempt starts from a
  // clean state.
  locked_ = finished_ = false;
  return false;
}

bool Lock::TakeInhibitor(Connection* conn) {
  zwlr_input_inhibit_manager_v1* mgr = conn->globals().inhibitor;
  if (!mgr) return false;
  inhibitor_ = zwlr_input_inhibit_manager_v1_get_inhibitor(mgr);
  // A compositor that already inhibits for someone else ends our connection.
  if (!conn->Roundtrip()) {
    wl_proxy_destroy(reinterpret_cast<wl_proxy*>(inhibitor_));
    inhibitor_ = nullptr;
    return false;
  }
  return true;
}

void Lock::Unlock(Connection* conn) {
  if (!lock_ || !locked_) return;
  ext_session_lock_v1_unlock_and_destroy(lock_);
  lock_ = nullptr;
  locked_ = false;
  // The unlock request is merely queued until now; a process that quit before the compositor read
  // it could leave the session locked.
  conn->Roundtrip();
}

}  // namespace layer::wl
