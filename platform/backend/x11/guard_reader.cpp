#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/backend/x11/guard_channel.h"

namespace layer::guard {

bool ReadSetup(int fd, Setup* out) {
  char* p = reinterpret_cast<char*>(out);
  for (size_t n = sizeof *out; n > 0;) {
    const ssize_t r = read(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return out->magic == kSetupMagic;
}

bool RecordReader::Read(int fd, std::vector<Record>* out) {
  char buf[4096];
  bool open = true;
  for (;;) {
    const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) open = false;
    if (n <= 0) break;
    partial_.append(buf, static_cast<size_t>(n));
  }
  size_t at = 0;
  for (; partial_.size() - at >= sizeof(Record); at += sizeof(Record)) {
    Record r;
    std::memcpy(&r, partial_.data() + at, sizeof r);
    out->push_back(r);
  }
  partial_.erase(0, at);
  return open;
}

}  // namespace layer::guard
