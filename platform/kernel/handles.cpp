// The 16-bit handle table shared by every area of the layer.
#include "platform/internal/handles.h"

#include <array>
#include <memory>
#include <vector>

#include "platform/kernel/kernel_private.h"

namespace layer {
namespace {

// Values 1..32 are the failure codes of LoadLibrary and friends, so real
// handles start above them.
constexpr uint32_t kFirstValue = 33;
constexpr uint32_t kSlots = 0x10000;
constexpr size_t kKinds = static_cast<size_t>(Kind::Cursor) + 1;

struct Slot {
  std::unique_ptr<Object> obj;
  Kind kind = Kind::Window;
  bool live = false;
};

// The slots come a page at a time, as the walk below first reaches them:
// all 65,536 at once would be a megabyte written at start, nearly all of it
// never used.
constexpr uint32_t kPageSlots = 256;

struct Table {
  std::array<std::unique_ptr<Slot[]>, kSlots / kPageSlots> pages;
  uint32_t next = kFirstValue;  // where the search for a free value starts
  uint32_t liveCount = 0;
  std::array<int, kKinds> perKind{};

  // Null for a value on a page not made yet: none there is live.
  Slot* Find(uint32_t v) const {
    const std::unique_ptr<Slot[]>& page = pages[v / kPageSlots];
    return page ? &page[v % kPageSlots] : nullptr;
  }
  Slot& At(uint32_t v) {
    std::unique_ptr<Slot[]>& page = pages[v / kPageSlots];
    if (!page) page = std::make_unique<Slot[]>(kPageSlots);
    return page[v % kPageSlots];
  }
};

// Never destroyed: objects of every area live here, and none of them may be
// torn down by static destruction at exit.
Table& T() {
  static Table* t = new Table;
  return *t;
}

Slot* LiveSlot(HANDLE h) {
  if (h < kFirstValue) return nullptr;
  Slot* s = T().Find(h);
  return s && s->live ? s : nullptr;
}

}  // namespace

HANDLE NewHandle(Kind kind, std::unique_ptr<Object> obj) {
  Table& t = T();
  if (t.liveCount >= kSlots - kFirstValue) return 0;
  // Walk forward from the last value handed out, so that a freed value comes
  // round again only after the rest of the space has been used.
  for (;;) {
    uint32_t v = t.next;
    t.next = (v + 1 < kSlots) ? v + 1 : kFirstValue;
    Slot& s = t.At(v);
    if (!s.live) {
      s.obj = std::move(obj);
      s.kind = kind;
      s.live = true;
      ++t.liveCount;
      ++t.perKind[static_cast<size_t>(kind)];
      return static_cast<HANDLE>(v);
    }
  }
}

Object* LookupHandle(HANDLE h, Kind kind) {
  Slot* s = LiveSlot(h);
  if (!s || s->kind != kind) return nullptr;
  return s->obj.get();
}

bool HandleKind(HANDLE h, Kind* kind) {
  Slot* s = LiveSlot(h);
  if (!s) return false;
  if (kind) *kind = s->kind;
  return true;
}

bool FreeHandle(HANDLE h, Kind kind) {
  Slot* s = LiveSlot(h);
  if (!s || s->kind != kind) return false;
  // Retire the value before the destructor runs, so that an object which
  // frees others while it goes cannot reach itself again.
  std::unique_ptr<Object> obj = std::move(s->obj);
  s->live = false;
  Table& t = T();
  --t.liveCount;
  --t.perKind[static_cast<size_t>(kind)];
  obj.reset();
  return true;
}

int LiveHandles(Kind kind) {
  size_t k = static_cast<size_t>(kind);
  return k < kKinds ? T().perKind[k] : 0;
}

namespace kernel {

void ResetHandleTable() {
  Table& t = T();
  std::vector<std::unique_ptr<Object>> doomed;
  for (uint32_t v = kFirstValue; v < kSlots; ++v) {
    Slot* s = t.Find(v);
    if (s && s->live) {
      doomed.push_back(std::move(s->obj));
      s->live = false;
    }
  }
  t.liveCount = 0;
  t.perKind.fill(0);
  t.next = kFirstValue;
  doomed.clear();
}

}  // namespace kernel
}  // namespace layer
