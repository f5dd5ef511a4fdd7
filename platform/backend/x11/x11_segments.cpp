/*
 * Makes private System V segments, attaches them here and on the server, and undoes both in
 * Release.
 */
#include "platform/backend/x11/x11_segments.h"

#include <sys/ipc.h>
#include <sys/shm.h>

namespace layer::x11 {

bool SegmentPool::Take(size_t bytes, Segment* seg) {
  *seg = Segment{};
  if (!c_.sharedMemory() || bytes == 0) return false;
  XShmSegmentInfo& info = seg->info;
  info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (info.shmid < 0) return false;
  info.shmaddr = static_cast<char*>(shmat(info.shmid, nullptr, 0));
  shmctl(info.shmid, IPC_RMID, nullptr);  // freed when the last user goes
  if (info.shmaddr == reinterpret_cast<char*>(-1)) {
    *seg = Segment{};
    return false;
  }
  info.readOnly = False;
  ErrorTrap trap(c_.dpy());
  // The server's refusal arrives as an X error, not in the return value, so the trap is asked too.
  if (!XShmAttach(c_.dpy(), &info) || trap.Failed()) {
    shmdt(info.shmaddr);
    *seg = Segment{};
    c_.LoseSharedMemory();
    return false;
  }
  // Set last, so that held() is true only for a segment attached on both sides.
  seg->bytes = bytes;
  return true;
}

void SegmentPool::Release(Segment* seg) {
  if (!seg->held()) return;
  XShmDetach(c_.dpy(), &seg->info);
  XSync(c_.dpy(), False);  // the server lets go before our mapping does
  shmdt(seg->info.shmaddr);
  *seg = Segment{};
}

}  // namespace layer::x11
