// What the guardian and its saver child say to each other over their
// socketpair: fixed-size records, input one way and frames the other. The
// frames themselves live in shared memory that both map, and the compositor
// reads them from there.
#pragma once

#include <cstdint>

#include "platform/backend/backend.h"

namespace layer::wl {

struct GuardRecord {
  enum class Kind : uint8_t {
    // Guardian to child.
    Input,       // ev
    LockAnswer,  // a = 1: the inhibitor is held; 0: refused
    DesktopAnswer,  // the desktop is in the shared memory, or will never be
    Released,    // frame a is the child's to draw into again
    Resize,      // the screen is now a x b: the frames are drawn at that size
    Bounds,      // the pointer can go over a..d (screen coordinates)
    TryWait,     // no password try before `length` (MonotonicMs)
    // Child to guardian.
    Damage,      // the rectangle a..d changed too, in the Frame that follows
    Frame,       // frame `length` is the screen now; its rectangle a..d changed
    Pointer,     // a = 1: show the pointer over the saver
    AskLock,     // take the inhibitor; `length` bytes of profile text follow
    AskDesktop,  // copy the desktop, before anything covers it
    Unlocked,    // the saver's own accepted close: the lock may end
    Resized,     // the memory is mapped at size a x b: no frame is ours now
    Judged,      // a password try was judged: a = 1 right, 0 wrong
  };
  Kind kind = Kind::Input;
  int16_t a = 0, b = 0, c = 0, d = 0;
  uint32_t length = 0;
  InputEvent ev;
};

// The shared memory: a header, the desktop as it was when the guardian
// started (desktopW x desktopH pixels, for the guardian's whole run), then
// two frames at the screen's current size. The compositor shows the frames
// as they are and holds the one it shows until the next one comes, so the
// child draws into the other, which the guardian hands back (Released) once
// the compositor lets it go. A new screen size (Resize) takes both frames
// from the child until the guardian has them at that size. Each side keeps
// its own copy of the sizes: a saver that scribbles over the header must not
// make the guardian read beyond its mapping.
struct alignas(64) GuardShared {
  static constexpr int kFrames = 2;
  int16_t width = 0, height = 0;  // the frames, as a new child starts
  int16_t scale = 1;  // the frames' pixels to one of the child's: the output's scale
  int16_t desktopW = 0, desktopH = 0;
  bool haveDesktop = false;
  // The desktop as the compositor wrote it: rows bottom up, red and blue
  // traded; its top byte may be set.
  bool desktopYInvert = false, desktopSwapRB = false;
  static uint32_t* Desktop(void* base) {
    return reinterpret_cast<uint32_t*>(static_cast<char*>(base) + DesktopOffset());
  }
  static constexpr size_t DesktopOffset() { return sizeof(GuardShared); }
  static size_t FrameOffset(int desktopW, int desktopH, int w, int h, int i) {
    return DesktopOffset() + (static_cast<size_t>(desktopW) * desktopH +
                              static_cast<size_t>(w) * h * i) * 4;
  }
  static uint32_t* Frame(void* base, int desktopW, int desktopH, int w, int h, int i) {
    return reinterpret_cast<uint32_t*>(static_cast<char*>(base) +
                                       FrameOffset(desktopW, desktopH, w, h, i));
  }
  static size_t Bytes(int desktopW, int desktopH, int w, int h) {
    return FrameOffset(desktopW, desktopH, w, h, kFrames);
  }
};

// Whole records or nothing; false when the other side is gone.
bool SendRecord(int fd, const GuardRecord& r, const void* extra = nullptr);
// n records in one message, so that the other side wakes once for them.
bool SendRecords(int fd, const GuardRecord* r, size_t n);
// -1: the other side is gone; 0: nothing whole yet; 1: *r filled.
int ReadRecord(int fd, GuardRecord* r);

}  // namespace layer::wl
