#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "platform/backend/x11/guard_channel.h"

namespace layer::guard {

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
