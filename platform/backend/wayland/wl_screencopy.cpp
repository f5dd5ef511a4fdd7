/*
 * Takes one picture of an output through wlr-screencopy, either into a buffer of its own that is
 * then converted into a Surface, or directly into the caller's memory file. Both entry points fill
 * in a Capture and run it through Capture1, which requests the frame and waits. The compositor
 * first describes the buffer it wants, Copy supplies one and asks for the pixels, and a ready or
 * failed event ends the wait.
 */
#include "platform/backend/wayland/wl_screencopy.h"


#include <cstring>
#include <memory>

#include "platform/backend/clock.h"
#include "platform/backend/wayland/wl_buffers.h"
#include "wlr-screencopy-unstable-v1-client.h"

namespace layer::wl {
namespace {

// The state of one capture, filled in by the frame's events. It is the listener's data, so it must
// outlive the frame object. After a successful Copy exactly one of buffer and into is set, which
// tells the callers where the pixels went.
struct Capture {
  wl_shm* shm = nullptr;
  zwlr_screencopy_frame_v1* frame = nullptr;
  bool waitsForDone = false;  // version 3 lists every buffer kind first
  uint32_t format = 0;
  int width = 0, height = 0, stride = 0;
  bool haveShm = false;
  std::unique_ptr<ShmBuffer> buffer;
  bool yInvert = false;
  bool ready = false, failed = false;
  // Where the caller wants the pixels, if in memory of its own.
  int intoFd = -1;
  size_t intoOffset = 0;
  int intoW = 0, intoH = 0;
  wl_buffer* into = nullptr;

  void Copy() {
    // A frame can be copied once, so a repeated buffer event must not send a second request.
    if (buffer || into) return;
    const bool ok = haveShm && (format == WL_SHM_FORMAT_XRGB8888 ||
                                format == WL_SHM_FORMAT_ARGB8888 ||
                                format == WL_SHM_FORMAT_XBGR8888 ||
                                format == WL_SHM_FORMAT_ABGR8888);
    if (ok && intoFd >= 0) {
      // The caller's memory has a fixed layout with packed rows, so a picture 1920 wide must have
      // a stride of 7680. Any other shape fails here, before the compositor is given the memory.
      if (width != intoW || height != intoH || stride != intoW * 4) {
        failed = true;
        return;
      }
      const size_t bytes = static_cast<size_t>(stride) * height;
      // The pool starts at the beginning of the file, so its size has to include the offset as
      // well as the picture.
      wl_shm_pool* pool =
          wl_shm_create_pool(shm, intoFd, static_cast<int32_t>(intoOffset + bytes));
      into = wl_shm_pool_create_buffer(pool, static_cast<int32_t>(intoOffset), width, height,
                                       stride, format);
      // The buffer keeps the pool's memory alive on the compositor's side, so the pool can go at
      // once.
      wl_shm_pool_destroy(pool);
      zwlr_screencopy_frame_v1_copy(frame, into);
      return;
    }
    if (ok) buffer = MakeShmBuffer(shm, width, height, format, stride);
    if (!buffer) {
      failed = true;
      return;
    }
    zwlr_screencopy_frame_v1_copy(frame, buffer->buffer);
  }

  static void OnBuffer(void* d, zwlr_screencopy_frame_v1*, uint32_t format, uint32_t w,
                       uint32_t h, uint32_t stride) {
    auto* c = static_cast<Capture*>(d);
    c->format = format;
    c->width = static_cast<int>(w);
    c->height = static_cast<int>(h);
    c->stride = static_cast<int>(stride);
    c->haveShm = true;
    // Before version 3 no event closes the list of buffer kinds, so this one has to start the
    // copy; from version 3 on OnBufferDone does.
    if (!c->waitsForDone) c->Copy();
  }
  static void OnFlags(void* d, zwlr_screencopy_frame_v1*, uint32_t flags) {
    static_cast<Capture*>(d)->yInvert = flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT;
  }
  static void OnReady(void* d, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {
    static_cast<Capture*>(d)->ready = true;
  }
  static void OnFailed(void* d, zwlr_screencopy_frame_v1*) {
    static_cast<Capture*>(d)->failed = true;
  }
  static void OnDamage(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t,
                       uint32_t) {}
  static void OnDmabuf(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {}
  static void OnBufferDone(void* d, zwlr_screencopy_frame_v1*) {
    static_cast<Capture*>(d)->Copy();
  }
};

// Captures o into c; true when the compositor delivered.
bool Capture1(Connection* conn, Output* o, Capture& c) {
  zwlr_screencopy_manager_v1* mgr = conn->globals().screencopy;
  if (!mgr || !o) return false;
  static const zwlr_screencopy_frame_v1_listener kListener = {
      Capture::OnBuffer, Capture::OnFlags,  Capture::OnReady,     Capture::OnFailed,
      Capture::OnDamage, Capture::OnDmabuf, Capture::OnBufferDone};
  c.shm = conn->globals().shm;
  c.frame = zwlr_screencopy_manager_v1_capture_output(mgr, 0, o->output);
  c.waitsForDone = zwlr_screencopy_frame_v1_get_version(c.frame) >= 3;
  zwlr_screencopy_frame_v1_add_listener(c.frame, &kListener, &c);
  // A frame or two of the compositor's; a compositor that does not answer
  // leaves the picture black.
  const uint32_t start = MonotonicMs();
  // Wait dispatches the events that drive the copy. The remaining time is worked out afresh each
  // turn, so unrelated events cannot stretch the two seconds.
  while (!c.ready && !c.failed) {
    const int32_t left = 2000 - static_cast<int32_t>(MonotonicMs() - start);
    if (left <= 0) break;
    conn->Wait(left, [&c] { return c.ready || c.failed; });
  }
  // Destroyed on success and on timeout alike: the listener points at the caller's local Capture,
  // and no event may reach it after the return.
  zwlr_screencopy_frame_v1_destroy(c.frame);
  if (c.into) wl_buffer_destroy(c.into);
  return c.ready;
}

}  // namespace

bool CopyOutputTo(Connection* conn, Output* o, int fd, size_t offset, int w, int h,
                  bool* yInvert, bool* swapRB) {
  Capture c;
  c.intoFd = fd;
  c.intoOffset = offset;
  c.intoW = w;
  c.intoH = h;
  // The test of into also covers a negative fd, for which Copy uses a buffer of its own and leaves
  // the caller's memory unfilled.
  if (!Capture1(conn, o, c) || !c.into) return false;
  *yInvert = c.yInvert;
  *swapRB = c.format == WL_SHM_FORMAT_XBGR8888 || c.format == WL_SHM_FORMAT_ABGR8888;
  return true;
}

bool CopyOutput(Connection* conn, Output* o, Surface* dst) {
  Capture c;
  if (!Capture1(conn, o, c) || !c.buffer) return false;
  const bool swap = c.format == WL_SHM_FORMAT_XBGR8888 || c.format == WL_SHM_FORMAT_ABGR8888;
  dst->Allocate(static_cast<int16_t>(c.width), static_cast<int16_t>(c.height), 0);
  for (int y = 0; y < c.height; ++y) {
    // When the picture comes bottom up, rows are read from the end: at height 1080, row 0 is taken
    // from source row 1079.
    const uint32_t* src = c.buffer->pixels +
                          static_cast<size_t>(c.yInvert ? c.height - 1 - y : y) * c.buffer->stride;
    uint32_t* row = dst->Row(y);
    for (int x = 0; x < c.width; ++x) {
      const uint32_t p = src[x];
      // Both branches clear the top byte. The pixel 0xFF112233 becomes 0x332211 when red and blue
      // are swapped, and 0x112233 otherwise.
      row[x] = swap ? ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF) : p & 0xFFFFFF;
    }
  }
  return true;
}

}  // namespace layer::wl
