/*
 * Takes fixed-size structs off a descriptor, first the setup with reads that wait for all of it,
 * then records without waiting, wiping the buffers that held record bytes.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/backend/x11/guard_channel.h"

namespace layer::guard {

bool ReadSetup(int fd, Setup* out) {
  char* p = reinterpret_cast<char*>(out);
  for (size_t n = sizeof *out; n > 0;) {
    const ssize_t r = read(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    // End of stream halfway through the setup fails just as an error does.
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
    // Just an end of stream clears open; a socket that is merely empty gives -1 and ends the loop
    // with open still true.
    if (n == 0) open = false;
    if (n <= 0) break;
    Take(buf, static_cast<size_t>(n), out);
  }
  explicit_bzero(buf, sizeof buf);
  return open;
}

void RecordReader::Take(const char* p, size_t n, std::vector<Record>* out) {
  while (n > 0) {
    const size_t k = std::min(n, sizeof partial_ - have_);
    std::memcpy(partial_ + have_, p, k);
    have_ += k;
    p += k;
    n -= k;
    // An unfinished record stays in partial_, and the next Read carries on at have_.
    if (have_ < sizeof partial_) break;
    Record r;
    std::memcpy(&r, partial_, sizeof r);
    out->push_back(r);
    explicit_bzero(&r, sizeof r);
    explicit_bzero(partial_, sizeof partial_);
    have_ = 0;
  }
}

RecordReader::~RecordReader() { explicit_bzero(partial_, sizeof partial_); }

}  // namespace layer::guard
