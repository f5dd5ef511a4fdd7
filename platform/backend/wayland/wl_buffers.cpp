/*
 * Keeps a surface's pixels in shared memory and tracks which parts each buffer is missing.
 * BufferPair::Free hands out a buffer the compositor is not holding, Attached marks it held and
 * adds the change to the other buffer's stale list, and OnRelease makes it usable again. Rects
 * gathers the changes, merging those that overlap.
 */
#include "platform/backend/wayland/wl_buffers.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace layer::wl {

ShmBuffer::~ShmBuffer() {
  if (buffer) wl_buffer_destroy(buffer);
  if (pixels) munmap(pixels, bytes);
}

std::unique_ptr<ShmBuffer> MakeShmBuffer(wl_shm* shm, int w, int h, uint32_t format,
                                         int strideBytes) {
  if (strideBytes == 0) strideBytes = w * 4;
  if (w <= 0 || h <= 0 || strideBytes < w * 4 || strideBytes % 4) return nullptr;
  const size_t bytes = static_cast<size_t>(strideBytes) * h;
  const int fd = memfd_create("fretmoor-buffer", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
    close(fd);
    return nullptr;
  }
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (p == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  auto b = std::make_unique<ShmBuffer>();
  b->pixels = static_cast<uint32_t*>(p);
  b->bytes = bytes;
  b->width = w;
  b->height = h;
  // The stride is passed in bytes but kept in pixels: a packed row of 100 pixels is 400 bytes and
  // is stored as 100.
  b->stride = strideBytes / 4;
  wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<int32_t>(bytes));
  b->buffer = wl_shm_pool_create_buffer(pool, 0, w, h, strideBytes, format);
  wl_shm_pool_destroy(pool);  // the buffer keeps the memory
  // The mapping outlives the descriptor, and libwayland sends its own duplicate to the compositor.
  close(fd);
  return b;
}

void UnionInto(RECT* r, const RECT& a) {
  if (a.right <= a.left || a.bottom <= a.top) return;
  // An empty r is replaced rather than joined, so Bounds can start from 0,0,0,0 without pulling
  // the origin into its result.
  if (r->right <= r->left || r->bottom <= r->top) {
    *r = a;
    return;
  }
  r->left = std::min(r->left, a.left);
  r->top = std::min(r->top, a.top);
  r->right = std::max(r->right, a.right);
  r->bottom = std::max(r->bottom, a.bottom);
}

void Rects::Add(const RECT& a) {
  if (a.right <= a.left || a.bottom <= a.top) return;
  for (size_t i = 0; i < n_; ++i) {
    const RECT& r = r_[i];
    // Strict comparisons: pieces that only share an edge, such as 0..10 and 10..20, stay apart.
    if (a.left < r.right && r.left < a.right && a.top < r.bottom && r.top < a.bottom) {
      UnionInto(&r_[i], a);
      return;
    }
  }
  if (n_ == kMax) {
    // Bounds must read all the pieces before n_ drops to 1.
    r_[0] = Bounds();
    n_ = 1;
    UnionInto(&r_[0], a);
    return;
  }
  r_[n_++] = a;
}

RECT Rects::Bounds() const {
  RECT b{0, 0, 0, 0};
  for (size_t i = 0; i < n_; ++i) UnionInto(&b, r_[i]);
  return b;
}

void BufferPair::OnRelease(void* data, wl_buffer* buffer) {
  auto* pair = static_cast<BufferPair*>(data);
  for (auto& b : pair->bufs_)
    if (b && b->buffer == buffer) b->held = false;
  // Runs after held is cleared, so the callback can get this buffer from Free at once.
  if (pair->onRelease) pair->onRelease();
}

ShmBuffer* BufferPair::Free(wl_shm* shm, int w, int h) {
  static const wl_buffer_listener kListener = {OnRelease};
  for (auto& b : bufs_) {
    // A held buffer of the old size stays until its release; meanwhile an empty slot can take one
    // of the new size.
    if (b && (b->width != w || b->height != h) && !b->held) b.reset();  // resized
    if (b && !b->held) return b.get();
  }
  for (auto& b : bufs_) {
    if (b) continue;
    b = MakeShmBuffer(shm, w, h);
    if (!b) return nullptr;
    wl_buffer_add_listener(b->buffer, &kListener, this);
    return b.get();
  }
  return nullptr;
}

void BufferPair::Attached(ShmBuffer* b, const Rects& changed) {
  b->held = true;
  b->staleAll = false;
  b->stale.Clear();
  for (auto& o : bufs_)
    if (o && o.get() != b) o->stale.Add(changed);
}

void BufferPair::Clear() {
  for (auto& b : bufs_) b.reset();
}

}  // namespace layer::wl
