/*
 * Moves GuardRecords through a socket as raw bytes, so both ends need the same struct layout.
 * Sending loops until all is written, while ReadRecord takes one record a call and is repeated
 * until it stops returning 1.
 */
#include "platform/backend/wayland/guard_channel.h"

#include <sys/socket.h>

#include <cerrno>

namespace layer::wl {

bool SendRecord(int fd, const GuardRecord& r, const void* extra) {
  const char* parts[2] = {reinterpret_cast<const char*>(&r), static_cast<const char*>(extra)};
  // The extra bytes follow the record directly; ReadRecord does not consume them.
  const size_t sizes[2] = {sizeof r, extra ? r.length : 0};
  for (int i = 0; i < 2; ++i) {
    for (size_t at = 0; at < sizes[i];) {
      // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE.
      const ssize_t n = send(fd, parts[i] + at, sizes[i] - at, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      at += static_cast<size_t>(n);
    }
  }
  return true;
}

bool SendRecords(int fd, const GuardRecord* r, size_t n) {
  const char* p = reinterpret_cast<const char*>(r);
  const size_t bytes = n * sizeof *r;
  for (size_t at = 0; at < bytes;) {
    const ssize_t k = send(fd, p + at, bytes - at, MSG_NOSIGNAL);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return false;
    at += static_cast<size_t>(k);
  }
  return true;
}

int ReadRecord(int fd, GuardRecord* r) {
  // Records are small and sent whole; a short one is waited out.
  size_t at = 0;
  char* p = reinterpret_cast<char*>(r);
  while (at < sizeof *r) {
    // Only the first recv may find nothing; after a partial read it blocks, since returning 0
    // would lose those bytes and misalign later records.
    const ssize_t n = recv(fd, p + at, sizeof *r - at, at ? 0 : MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && at == 0) return 0;
    if (n <= 0) return -1;
    at += static_cast<size_t>(n);
  }
  return 1;
}

}  // namespace layer::wl
