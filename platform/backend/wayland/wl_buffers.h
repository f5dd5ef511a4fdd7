// Shared-memory buffers: what a surface shows. A buffer the compositor still
// holds is never written; a surface that needs one while both of its buffers
// are held waits for a release.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/win.h"

namespace layer::wl {

// What changed, as a few rectangles kept apart: an old phrase put back and a
// new one drawn far from it stay two small pieces, not the box around both.
class Rects {
 public:
  static constexpr size_t kMax = 8;
  // Joins r to a piece it overlaps, else keeps it apart; past kMax pieces
  // everything becomes one.
  void Add(const RECT& r);
  void Add(const Rects& o) {
    for (const RECT& r : o.items()) Add(r);
  }
  bool empty() const { return n_ == 0; }
  size_t size() const { return n_; }
  const RECT* begin() const { return r_; }
  const RECT* end() const { return r_ + n_; }
  const Rects& items() const { return *this; }
  RECT Bounds() const;
  void Clear() { n_ = 0; }

 private:
  RECT r_[kMax];
  size_t n_ = 0;
};

struct ShmBuffer {
  wl_buffer* buffer = nullptr;
  uint32_t* pixels = nullptr;  // 0x00RRGGBB, the layer's own pixel layout
  int width = 0, height = 0;
  int stride = 0;  // in pixels
  size_t bytes = 0;
  bool held = false;  // attached and not yet released by the compositor
  // Where this buffer is behind what the surface shows: changes that went
  // out in the other buffer.
  bool staleAll = true;
  Rects stale;
  ~ShmBuffer();
};

// Makes a w x h buffer (XRGB8888 unless told, rows strideBytes apart, or
// packed) in a fresh memory file; null on failure.
std::unique_ptr<ShmBuffer> MakeShmBuffer(wl_shm* shm, int w, int h,
                                         uint32_t format = WL_SHM_FORMAT_XRGB8888,
                                         int strideBytes = 0);

// The buffers of one surface: one, and a second only while the first is
// held by the compositor.
class BufferPair {
 public:
  // Called when a held buffer comes back.
  std::function<void()> onRelease;
  // A buffer of w x h that the compositor does not hold, made if need be;
  // null while both are held.
  ShmBuffer* Free(wl_shm* shm, int w, int h);
  // b goes to the compositor showing `changed`: the other buffer falls
  // behind by that much.
  void Attached(ShmBuffer* b, const Rects& changed);
  void Attached(ShmBuffer* b, const RECT& changed) {
    Rects one;
    one.Add(changed);
    Attached(b, one);
  }
  bool AnyHeld() const {
    return (bufs_[0] && bufs_[0]->held) || (bufs_[1] && bufs_[1]->held);
  }
  bool BothHeld() const { return bufs_[0] && bufs_[0]->held && bufs_[1] && bufs_[1]->held; }
  void Clear();

 private:
  static void OnRelease(void* data, wl_buffer* buffer);
  std::unique_ptr<ShmBuffer> bufs_[2];
};

// A rectangle from wider values, each clamped to the layer's 16 bits.
inline RECT MakeRect(long l, long t, long r, long b) {
  auto c = [](long v) {
    return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
  };
  return RECT{c(l), c(t), c(r), c(b)};
}

// Grows r to take in a.
void UnionInto(RECT* r, const RECT& a);


}  // namespace layer::wl
