// Global memory, the tick count and hmemcpy.
#include <cstring>
#include <map>
#include <new>

#include "platform/backend/backend.h"
#include "platform/kernel/kernel_private.h"
#include "platform/layer.h"

namespace layer {
namespace kernel {
namespace {

// The 386 enhanced-mode limit of one block, 16 MB less 64 KB.
constexpr DWORD kMaxBlock = 0x00FF0000;

// Start address of every live block, for GlobalHandle.
std::map<uintptr_t, HGLOBAL>& Blocks() {
  static auto* m = new std::map<uintptr_t, HGLOBAL>;
  return *m;
}

struct GlobalBlock : Object {
  std::unique_ptr<uint8_t[]> data;
  DWORD size = 0;
  uint16_t locks = 0;  // 16-bit lock count, as the original kept
  ~GlobalBlock() override {
    Blocks().erase(reinterpret_cast<uintptr_t>(data.get()));
  }
};

GlobalBlock* Block(HGLOBAL h) { return Lookup<GlobalBlock>(h, Kind::Global); }

}  // namespace

void ResetMemoryState() { Blocks().clear(); }

}  // namespace kernel

HGLOBAL kernel::NewGlobal(UINT flags, DWORD bytes) {
  if (bytes > kernel::kMaxBlock) return 0;
  auto b = std::make_unique<GlobalBlock>();
  // One byte even for an empty block, so that its address is its own.
  b->data.reset(new (std::nothrow) uint8_t[bytes ? bytes : 1]);
  if (!b->data) return 0;
  // Without GMEM_ZEROINIT the contents are undefined; a fixed pattern makes
  // a caller that relies on zeros show itself.
  std::memset(b->data.get(), (flags & GMEM_ZEROINIT) ? 0 : 0xCD,
              bytes ? bytes : 1);
  b->size = bytes;
  uintptr_t start = reinterpret_cast<uintptr_t>(b->data.get());
  HGLOBAL h = NewHandle(Kind::Global, std::move(b));
  if (h) kernel::Blocks()[start] = h;
  return h;
}

}  // namespace layer

using layer::kernel::Block;
using layer::kernel::GlobalBlock;
using layer::Fault;
using layer::Kind;

HGLOBAL GlobalAlloc(UINT flags, DWORD bytes) {
  if (layer::ShouldFail(Fault::GlobalAlloc)) return 0;
  return layer::kernel::NewGlobal(flags, bytes);
}

void* GlobalLock(HGLOBAL mem) {
  GlobalBlock* b = Block(mem);
  if (!b) return nullptr;
  if (b->locks != 0xFFFF) ++b->locks;
  return b->data.get();
}

BOOL GlobalUnlock(HGLOBAL mem) {
  GlobalBlock* b = Block(mem);
  if (!b || b->locks == 0) return FALSE;
  --b->locks;
  return b->locks != 0 ? TRUE : FALSE;
}

HGLOBAL GlobalHandle(const void* p) {
  if (!p) return 0;
  auto& blocks = layer::kernel::Blocks();
  uintptr_t a = reinterpret_cast<uintptr_t>(p);
  auto it = blocks.upper_bound(a);
  if (it == blocks.begin()) return 0;
  --it;
  GlobalBlock* b = Block(it->second);
  if (!b) return 0;
  uintptr_t end = it->first + (b->size ? b->size : 1);
  return a < end ? it->second : 0;
}

HGLOBAL GlobalFree(HGLOBAL mem) {
  GlobalBlock* b = Block(mem);
  // A locked block is not freed; the classic result is the handle itself.
  if (!b || b->locks != 0) return mem;
  layer::FreeHandle(mem, Kind::Global);
  return 0;
}

DWORD GlobalSize(HGLOBAL mem) {
  GlobalBlock* b = Block(mem);
  return b ? b->size : 0;
}

void hmemcpy(void* dst, const void* src, long count) {
  if (!dst || !src || count <= 0) return;
  std::memmove(dst, src, static_cast<size_t>(count));
}

DWORD GetTickCount() {
  layer::Backend* b = layer::CurrentBackend();
  return b ? b->NowMs() : 0;
}
