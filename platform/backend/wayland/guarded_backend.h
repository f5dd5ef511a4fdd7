// The backend of the saver that a guardian shows: it takes its input from
// the guardian's records and draws its screen into whichever shared frame
// the compositor does not hold, telling the guardian which rectangle
// changed; the guardian shows that frame as it is. While one full-screen
// window is all there is to see (the saver's), that window's pixels are the
// frame itself: once it goes out, the window moves to the other frame as
// soon as the compositor lets go of that one, taking what changed with it.
// It speaks no display protocol and holds nothing the lock depends on, so
// its death unlocks nothing.
#pragma once

#include <deque>
#include <string>

#include "platform/backend/backend.h"
#include "platform/backend/wayland/compose.h"
#include "platform/backend/wayland/guard_channel.h"
#include "platform/backend/wayland/wl_buffers.h"

namespace layer::wl {

class GuardedBackend : public Backend {
 public:
  // shared maps memFd, whose frames the guardian may ask for at another
  // size.
  GuardedBackend(int fd, GuardShared* shared, int memFd);

  // Asks the guardian to take the inhibitor, handing it the profile text the
  // lock is read from; true once it holds it.
  bool AskLock(const std::string& profileText);
  // The saver's own accepted close.
  void TellUnlocked();

  // The frames hold the output's pixels; the layer's are scale_ of them on
  // a side.
  int16_t Scale() override { return scale_; }
  int16_t ScreenWidth() override { return static_cast<int16_t>(width_ / scale_); }
  int16_t ScreenHeight() override { return static_cast<int16_t>(height_ / scale_); }
  RECT PointerBounds() override;
  uint32_t NowMs() override;
  bool WaitEvent(uint32_t deadline, InputEvent* ev) override;
  bool PollEvent(InputEvent* ev) override;
  bool AllocateSurface(HWND hwnd, Surface* s, int16_t w, int16_t h) override;
  void WindowShown(HWND h, bool shown) override { damage_.Shown(h, shown); }
  void WindowMoved(HWND h) override { damage_.Moved(h); }
  void WindowDestroyed(HWND h) override;
  void Present(HWND h, const RECT& d) override { damage_.Present(h, d); }
  void ReadScreen(int16_t x, int16_t y, Surface* dst) override;
  void WarpPointer(int16_t, int16_t) override {}
  bool MovesPointer() const override { return false; }
  void SetPointerVisible(bool visible) override;
  uint32_t TryWaitMs() override;
  void TryJudged(bool right) override;

  // True once the compositor has taken the last frame sent (the one before
  // it came back), or nothing was sent; waits up to timeoutMs for it.
  bool WaitFrameTaken(int timeoutMs);

 private:
  void Flush();
  // Sends what changed as frame i.
  void SendFrame(int i);
  // Flush for a window that is its frame; false when it is not (any more).
  bool FlushInFrame();
  // The window's pixels back into the layer's memory: the screen is more
  // than that one window now, or the frames move.
  void LeaveFrame();
  // Reads what the guardian sent; waits up to timeoutMs (-1: no limit).
  void Read(int timeoutMs);
  void Resize(int w, int h);
  uint32_t* Frame(int i) const {
    return GuardShared::Frame(shared_, desktopW_, desktopH_, width_, height_, i);
  }
  [[noreturn]] static void GuardianGone();
  // Gives the shared memory's pages within [at, at + bytes) back.
  static void RemovePages(char* at, size_t bytes);

  int fd_;
  GuardShared* shared_;
  int memFd_;
  size_t mapped_;
  int16_t width_, height_;  // the frames
  int16_t scale_;
  int desktopW_, desktopH_;
  RECT bounds_{0, 0, 0, 0};  // empty: the screen
  ScreenDamage damage_;
  // What each frame is behind the screen by: what went out in the other one
  // since it was last drawn (all of it until it has been drawn once).
  struct FrameState {
    bool free = false;  // ours to draw into
    bool staleAll = true;
    Rects stale;
  };
  FrameState frames_[GuardShared::kFrames];
  Rects unsent_;  // changed, waiting for a free frame
  HWND inFrame_ = 0;    // the window whose pixels are frame inFrameAt_
  int inFrameAt_ = -1;
  bool sentSinceRelease_ = false;
  std::deque<InputEvent> queue_;
  int lockAnswer_ = -1;
  uint32_t tryAt_ = 0;  // no password try before this (NowMs), as the guardian says
  bool tryAtGiven_ = false;
  bool desktopAsked_ = false, desktopAnswered_ = false;
  bool desktopGone_ = false;  // read once and given back
  uint32_t lastReadMs_ = 0;  // when the socket was last looked at
};

}  // namespace layer::wl
