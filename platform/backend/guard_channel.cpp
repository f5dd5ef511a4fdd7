/*
 * Carries a setup and fixed-size records over a stream socket, which keeps no record boundaries,
 * so the readers join whatever bytes arrive into whole ones. ReadSetup waits for its bytes, while
 * RecordReader takes only what is there. RecordsForTry cuts a password into records for SendTry,
 * and TryText joins them again at the other end. Link remembers the last wait it read, so it can
 * still answer after the channel closes.
 */
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cerrno>
#include <cstring>

#include "platform/backend/guard_channel.h"

namespace layer::guard {

namespace {

// One run of bytes with room for one descriptor beside it, as a setup is
// sent and read.
struct OneFdMessage {
  OneFdMessage(char* p, size_t n) : iov{p, n} {
    m.msg_iov = &iov;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
  }
  // m points into this very object, so a copy would still use the original's buffers.
  OneFdMessage(const OneFdMessage&) = delete;
  OneFdMessage& operator=(const OneFdMessage&) = delete;

  iovec iov;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr m{};
};

}  // namespace

bool ReadSetup(int fd, Setup* out, int* passed) {
  if (passed) *passed = -1;
  char* p = reinterpret_cast<char*>(out);
  for (size_t n = sizeof *out; n > 0;) {
    // Built anew each round, because recvmsg overwrites the control length and a short read moves
    // p.
    OneFdMessage msg(p, n);
    const ssize_t r = recvmsg(fd, &msg.m, MSG_CMSG_CLOEXEC);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg.m); c; c = CMSG_NXTHDR(&msg.m, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
      int got;
      std::memcpy(&got, CMSG_DATA(c), sizeof got);
      // One descriptor is all a setup brings; another is not kept open.
      if (passed && *passed < 0) *passed = got;
      else close(got);
    }
    p += r;
    n -= static_cast<size_t>(r);
  }
  // A descriptor already stored in *passed stays open on false too.
  return out->magic == kSetupMagic;
}

long SendWithFd(int sock, const char* p, size_t n, int fd) {
  OneFdMessage msg(const_cast<char*>(p), n);
  cmsghdr* c = CMSG_FIRSTHDR(&msg.m);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
  ssize_t w;
  do w = sendmsg(sock, &msg.m, MSG_NOSIGNAL);
  while (w < 0 && errno == EINTR);
  return w;
}

bool SendTry(int fd, const char* utf8, size_t n, uint16_t number) {
  std::vector<Record> records;
  // Reserved in full, since a vector that grew would free a block with password text still in it,
  // out of reach of the wipe below. 20 bytes make two text records and the closing one, and 20 /
  // 16 + 2 is 3.
  records.reserve(n / kTryChunk + 2);
  RecordsForTry(utf8, n, number, &records);
  const char* p = reinterpret_cast<const char*>(records.data());
  size_t left = records.size() * sizeof(Record);
  while (left > 0) {
    const ssize_t w = send(fd, p, left, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    p += w;
    left -= static_cast<size_t>(w);
  }
  explicit_bzero(records.data(), records.size() * sizeof(Record));
  return left == 0;
}

bool RecordReader::Read(int fd, std::vector<Record>* out) {
  char buf[4096];
  bool open = true;
  for (;;) {
    const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    // Records read before the close are still in out; an error such as EAGAIN just ends the loop.
    if (n == 0) open = false;
    if (n <= 0) break;
    Take(buf, static_cast<size_t>(n), out);
  }
  explicit_bzero(buf, sizeof buf);
  return open;
}

// Given 30 bytes with partial_ empty, 20 become a record and 10 wait for the next call.
void RecordReader::Take(const char* p, size_t n, std::vector<Record>* out) {
  while (n > 0) {
    const size_t k = std::min(n, sizeof partial_ - have_);
    std::memcpy(partial_ + have_, p, k);
    have_ += k;
    p += k;
    n -= k;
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

uint32_t TryWaitLeft(bool given, uint32_t at, uint32_t nowMs) {
  // The signed difference survives the clock's wrap: at 5 and nowMs 0xFFFFFFFB give 10, while a
  // time just past comes out negative and yields 0.
  const int32_t left = static_cast<int32_t>(at - nowMs);
  // No guardian sets a wait beyond a minute; one beyond an hour is garbage
  // and waits the hour.
  return given && left > 0 ? std::min<uint32_t>(static_cast<uint32_t>(left), 3600000) : 0;
}

uint32_t Link::TryWaitMs(uint32_t nowMs) {
  if (fd_ >= 0) {
    std::vector<Record> got;
    // A close stops later reads and sends, but records that came before it still count below, the
    // last TryWait winning.
    if (!reader_.Read(fd_, &got)) fd_ = -1;
    for (const Record& r : got) {
      if (r.kind != Kind::TryWait) continue;
      tryAt_ = r.time;
      tryAtGiven_ = true;
    }
  }
  return TryWaitLeft(tryAtGiven_, tryAt_, nowMs);
}

void Link::Tell(Kind kind, int16_t x) {
  if (fd_ < 0) return;
  Record r;
  r.kind = kind;
  r.x = x;
  ssize_t n;
  // A full socket buffer loses the record rather than stalling the caller.
  do n = send(fd_, &r, sizeof r, MSG_NOSIGNAL | MSG_DONTWAIT);
  while (n < 0 && errno == EINTR);
}

// The text rides in the record's fields from keycode to the end.
constexpr size_t kTextAt = offsetof(Record, keycode);
static_assert(sizeof(Record) - kTextAt == kTryChunk);

void RecordsForTry(const char* utf8, size_t n, uint16_t number, std::vector<Record>* out) {
  for (size_t at = 0; at < n; at += kTryChunk) {
    Record r;
    r.kind = Kind::AccountText;
    r.button = static_cast<uint8_t>(std::min(kTryChunk, n - at));
    std::memcpy(reinterpret_cast<char*>(&r) + kTextAt, utf8 + at, r.button);
    out->push_back(r);
    explicit_bzero(&r, sizeof r);
  }
  Record end;
  end.kind = Kind::AccountTry;
  end.state = number;
  out->push_back(end);
}

// After a cut, text is ignored until Wipe, but AccountTry still returns true, so the try comes to
// an end.
bool TryText::Take(const Record& r) {
  if (r.kind == Kind::AccountTry) return true;
  if (r.kind != Kind::AccountText || cut_) return false;
  const char* p = reinterpret_cast<const char*>(&r) + kTextAt;
  const size_t k = r.button;
  // k is checked first to keep memchr inside the record. Eight full chunks, 128 bytes, just fit,
  // with one byte left for the NUL.
  if (k > kTryChunk || n_ + k > kMaxTryText || std::memchr(p, 0, k)) {
    cut_ = true;
    return false;
  }
  std::memcpy(text_ + n_, p, k);
  n_ += k;
  text_[n_] = '\0';
  return false;
}

// Needed between tries, or the next text would be added to the last.
void TryText::Wipe() {
  explicit_bzero(text_, sizeof text_);
  n_ = 0;
  cut_ = false;
}

}  // namespace layer::guard
