// What passes between the guardian (the process that holds the screen) and
// the saver it runs: one setup record first, then input records from the
// guardian and a verdict from the saver, all of fixed size on a stream
// socket that the saver inherits. No display's types: the start-up code and
// both ends share it. The window, desktop and flags of the setup are the X11
// hold's; a hold that the saver's own connection makes (the session lock)
// leaves them 0.
#pragma once

#include <cstdint>

namespace layer::guard {

constexpr uint32_t kSetupMagic = 0x31474d46;  // "FMG1"

// Setup::flags
constexpr uint16_t kKeyboardHeld = 1;  // the guardian holds the keyboard
constexpr uint16_t kXWayland = 2;      // the server is XWayland: grabs hold
                                       // only against X clients
constexpr uint16_t kAccountPassword = 4;  // the account's password unlocks,
                                          // as the lock's start found it

struct Setup {
  uint32_t magic = kSetupMagic;
  uint32_t window = 0;   // the cover: parent of every window the saver makes
  uint32_t desktop = 0;  // pixmap of the root before the cover showed, or 0
  int16_t width = 0;     // the cover's size, the root's
  int16_t height = 0;
  uint16_t flags = 0;
  uint16_t reserved = 0;
  int32_t profileFd = -1;  // control.ini as read once at start, or -1
};
static_assert(sizeof(Setup) == 24);

enum class Kind : uint8_t {
  // Guardian to saver.
  KeyDown = 1,
  KeyUp,
  Move,
  ButtonDown,
  ButtonUp,
  Resize,  // the root is now x wide and y high
  // Saver to guardian.
  Unlocked,  // the saver's own accepted close; it exits next
  Refused,   // it cannot lock here (no keyboard, XWayland); it exits 4 next
  Pointer,   // x 1: show the pointer (a dialog is up), 0: hide it
  // Guardian to saver: no password try is judged before `time`, in
  // milliseconds of the monotonic clock that both share (its low 32 bits),
  // however late the saver reads this (the guardian counts the wrong tries,
  // for every saver it starts).
  TryWait,
  // Saver to guardian: a password try was judged, x 1 right, 0 wrong.
  Judged,
  // Saver to guardian: it asks for a lock that the display keeps through its
  // death (the session lock); from here on it is started again if it dies.
  Locking,
  // A try of the account's password: AccountText records, each with up to
  // kTryChunk bytes of UTF-8 (button: how many) from keycode on, then
  // AccountTry, which asks for the verdict; state numbers the try.
  AccountText,
  AccountTry,
  // Guardian to saver: the verdict on try number state, x 1 accepted, 0
  // refused.
  AccountVerdict,
  // Guardian to saver: the wheel turned by state (as int16_t, WHEEL_DELTA a
  // notch) at x, y.
  Wheel,
  // Saver to guardian: surfaces of its own now show over the cover (a saver
  // that draws on a connection of its own), which goes beneath them.
  Shown,
};

// One event as the server reported it to the guardian. A Wayland hold reads
// the keys itself: keycode is then the virtual key, keysym the character it
// types (0 for none), button 0 left, 1 right, 2 middle.
struct Record {
  Kind kind = Kind::Move;
  uint8_t button = 0;    // X button number
  uint16_t state = 0;    // modifier and button mask
  uint32_t keycode = 0;
  uint32_t keysym = 0;   // of the keycode in that state
  int16_t x = 0;         // root position; Resize: the new size
  int16_t y = 0;
  uint32_t time = 0;     // server time
};
static_assert(sizeof(Record) == 20);

}  // namespace layer::guard

#include <cstddef>
#include <string>
#include <vector>

namespace layer::guard {

// The text bytes one AccountText record carries, and the most a try holds.
constexpr size_t kTryChunk = 16;
constexpr size_t kMaxTryText = 128;

// The records of try number `number` of the account's password, appended
// to out.
void RecordsForTry(const char* utf8, size_t n, uint16_t number, std::vector<Record>* out);

// Sends try number `number` of the account's password on fd; false when
// not all of it went. Every copy is wiped.
bool SendTry(int fd, const char* utf8, size_t n, uint16_t number);

// A try as its records come in, on the guardian's side. Every copy of the
// text is wiped once it is passed on.
class TryText {
 public:
  // Takes an AccountText or AccountTry record; true when r ends a try. The
  // text is then in data(), size() bytes and NUL-ended, unless it was cut
  // (too long, or a NUL inside): Whole() false, a refusal.
  bool Take(const Record& r);
  char* data() { return text_; }
  size_t size() const { return n_; }
  bool Whole() const { return !cut_; }
  void Wipe();
  ~TryText() { Wipe(); }

 private:
  char text_[kMaxTryText + 1] = {};
  size_t n_ = 0;
  bool cut_ = false;
};

// The setup record, waited for; false when the other end closed first or
// sent something else. passed, when given, gets a descriptor sent with it
// (-1: none).
bool ReadSetup(int fd, Setup* out, int* passed = nullptr);
// Sends up to n bytes with descriptor fd attached to the first; the bytes
// sent, or -1.
long SendWithFd(int sock, const char* p, size_t n, int fd);

// Whole records from a stream socket, however the bytes arrive.
class RecordReader {
 public:
  // Reads what is there without waiting and appends each whole record.
  // False once the other end has closed.
  bool Read(int fd, std::vector<Record>* out);
  ~RecordReader();

 private:
  void Take(const char* p, size_t n, std::vector<Record>* out);

  // The bytes of a record not yet whole. Records carry keys, so every
  // copy the reader makes is wiped once it is passed on.
  char partial_[sizeof(Record)] = {};
  size_t have_ = 0;
};

// The saver's end of a channel that carries no input (a saver that holds the
// lock on a connection of its own): the guardian's word on the wait before a
// password try, and what the saver tells it. A guardian that is gone leaves
// the wait as it was last told.
class Link {
 public:
  explicit Link(int fd = -1) : fd_(fd) {}
  bool open() const { return fd_ >= 0; }
  // Milliseconds the next try must still wait; nowMs on the caller's
  // monotonic clock.
  uint32_t TryWaitMs(uint32_t nowMs);
  void Tell(Kind kind, int16_t x = 0);

 private:
  int fd_;
  uint32_t tryAt_ = 0;
  bool tryAtGiven_ = false;
  RecordReader reader_;
};

// Milliseconds from nowMs to at (TryWait's time), 0 once past or when no
// time was given.
uint32_t TryWaitLeft(bool given, uint32_t at, uint32_t nowMs);

}  // namespace layer::guard
