// A module's resources, read from the 32-bit .res image that the resource
// compiler writes, and procedure instances.
#include <cstring>
#include <unordered_map>

#include "platform/internal/resources.h"
#include "platform/kernel/kernel_private.h"
#include "platform/layer.h"

namespace layer {
namespace kernel {
namespace {

uint32_t Dword(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t Word(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Reads a TYPE or NAME field at *pos, which must stay below end. A text that
// has no 1252 spelling can never be asked for, so it is kept as unmatchable.
bool ReadIdOrName(const uint8_t* data, size_t* pos, size_t end, bool* isId,
                  uint16_t* id, std::string* name, bool* matchable) {
  if (*pos + 2 > end) return false;
  uint16_t first = Word(data + *pos);
  if (first == 0xFFFF) {
    if (*pos + 4 > end) return false;
    *isId = true;
    *id = Word(data + *pos + 2);
    *pos += 4;
    return true;
  }
  *isId = false;
  name->clear();
  for (;;) {
    if (*pos + 2 > end) return false;
    uint16_t unit = Word(data + *pos);
    *pos += 2;
    if (unit == 0) return true;
    uint8_t b;
    if (!Utf16ToCp1252(unit, &b)) *matchable = false;
    *name += static_cast<char>(UpperByte(b));
  }
}

struct Resource : Object {
  HINSTANCE inst = 0;
  size_t entry = 0;
};

// Live MakeProcInstance results, by procedure.
std::unordered_map<FARPROC, int>& ProcInstances() {
  static auto* m = new std::unordered_map<FARPROC, int>;
  return *m;
}
int& ProcInstanceCount() {
  static int n = 0;
  return n;
}

Module* ModuleOf(HINSTANCE inst) { return Lookup<Module>(inst, Kind::Instance); }

// An id or a name as a caller passes it: MAKEINTRESOURCE, "#300" or text.
struct Query {
  bool isId = false;
  uint16_t id = 0;
  std::string name;  // upper-cased
};

bool MakeQuery(LPCSTR s, Query* q) {
  if (IS_INTRESOURCE(s)) {
    q->isId = true;
    q->id = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(s));
    return q->id != 0;
  }
  if (s[0] == '#') {
    uint32_t v = 0;
    const char* p = s + 1;
    if (*p == '\0') return false;
    for (; *p; ++p) {
      if (*p < '0' || *p > '9') return false;
      v = v * 10 + static_cast<uint32_t>(*p - '0');
      if (v > 0xFFFF) return false;
    }
    q->isId = true;
    q->id = static_cast<uint16_t>(v);
    return true;
  }
  q->isId = false;
  for (const char* p = s; *p; ++p)
    q->name += static_cast<char>(UpperByte(static_cast<uint8_t>(*p)));
  return true;
}

bool Matches(const Query& q, bool isId, uint16_t id, const std::string& name) {
  if (q.isId != isId) return false;
  return isId ? q.id == id : q.name == name;
}

// Index of the first entry of that name and type, or -1.
long FindEntry(const Module* m, LPCSTR name, LPCSTR type) {
  if (!m || !name || !type) return -1;
  Query qn, qt;
  if (!MakeQuery(name, &qn) || !MakeQuery(type, &qt)) return -1;
  for (size_t i = 0; i < m->entries.size(); ++i) {
    const ResEntry& e = m->entries[i];
    if (Matches(qt, e.typeIsId, e.typeId, e.typeName) &&
        Matches(qn, e.nameIsId, e.nameId, e.nameName))
      return static_cast<long>(i);
  }
  return -1;
}

DWORD PaddedSize(size_t size) {
  return static_cast<DWORD>((size + 15) & ~static_cast<size_t>(15));
}

}  // namespace

std::vector<ResEntry> ParseRes(const uint8_t* data, size_t size) {
  std::vector<ResEntry> out;
  if (!data) return out;
  size_t pos = 0;
  // Every header holds at least the two sizes, two ids and the five
  // trailing fields: 32 bytes.
  while (pos + 32 <= size) {
    uint32_t dataSize = Dword(data + pos);
    uint32_t headerSize = Dword(data + pos + 4);
    if (headerSize < 32 || headerSize % 4 != 0) break;
    if (headerSize > size - pos) break;
    size_t headerEnd = pos + headerSize;
    if (dataSize > size - headerEnd) break;
    ResEntry e;
    bool matchable = true;
    size_t p = pos + 8;
    if (!ReadIdOrName(data, &p, headerEnd, &e.typeIsId, &e.typeId, &e.typeName,
                      &matchable) ||
        !ReadIdOrName(data, &p, headerEnd, &e.nameIsId, &e.nameId, &e.nameName,
                      &matchable))
      break;
    p = (p + 3) & ~static_cast<size_t>(3);
    if (p + 16 > headerEnd) break;
    e.offset = headerEnd;
    e.size = dataSize;
    // The leading empty entry (type 0) marks the 32-bit format; it and any
    // name that no caller can spell are left out.
    bool empty = e.typeIsId && e.typeId == 0;
    if (!empty && matchable) out.push_back(std::move(e));
    size_t next = headerEnd + dataSize;
    next = (next + 3) & ~static_cast<size_t>(3);
    if (next <= pos) break;
    pos = next;
  }
  return out;
}

void ResetResourceState() {
  ProcInstances().clear();
  ProcInstanceCount() = 0;
}

}  // namespace kernel

using kernel::Module;
using kernel::ModuleOf;
using kernel::Resource;

const uint8_t* FindResourceBytes(HINSTANCE inst, LPCSTR name, LPCSTR type,
                                 size_t* size) {
  Module* m = ModuleOf(inst);
  long i = kernel::FindEntry(m, name, type);
  if (i < 0) {
    if (size) *size = 0;
    return nullptr;
  }
  const kernel::ResEntry& e = m->entries[static_cast<size_t>(i)];
  if (size) *size = e.size;
  return m->res + e.offset;
}

LPCSTR FirstResourceName(HINSTANCE inst, LPCSTR type) {
  Module* m = ModuleOf(inst);
  if (!m) return nullptr;
  for (const kernel::ResEntry& e : m->entries) {
    if (IS_INTRESOURCE(type) ? !(e.typeIsId && e.typeId == reinterpret_cast<uintptr_t>(type))
                             : e.typeIsId)
      continue;
    return e.nameIsId ? MAKEINTRESOURCE(e.nameId) : e.nameName.c_str();
  }
  return nullptr;
}

int LiveProcInstances() { return kernel::ProcInstanceCount(); }

}  // namespace layer

using namespace layer;

HRSRC FindResource(HINSTANCE inst, LPCSTR name, LPCSTR type) {
  Module* m = ModuleOf(inst);
  long i = kernel::FindEntry(m, name, type);
  if (i < 0) return 0;
  kernel::ResEntry& e = m->entries[static_cast<size_t>(i)];
  // One handle per resource, so that finding it again and again costs
  // nothing and leaks nothing.
  if (!e.handle || !Lookup<Resource>(e.handle, Kind::Resource)) {
    auto r = std::make_unique<Resource>();
    r->inst = inst;
    r->entry = static_cast<size_t>(i);
    e.handle = NewHandle(Kind::Resource, std::move(r));
  }
  return e.handle;
}

namespace {
const kernel::ResEntry* EntryOf(HRSRC res, Module** module) {
  Resource* r = Lookup<Resource>(res, Kind::Resource);
  if (!r) return nullptr;
  Module* m = ModuleOf(r->inst);
  if (!m || r->entry >= m->entries.size()) return nullptr;
  if (module) *module = m;
  return &m->entries[r->entry];
}
}  // namespace

HGLOBAL LoadResource(HINSTANCE inst, HRSRC res) {
  Module* m = nullptr;
  const kernel::ResEntry* e = EntryOf(res, &m);
  if (!e) return 0;
  if (ShouldFail(Fault::ResourceLoad)) return 0;
  // Resources are stored in whole 16-byte units; the tail is zeros.
  HGLOBAL h = kernel::NewGlobal(GMEM_MOVEABLE | GMEM_ZEROINIT,
                                kernel::PaddedSize(e->size));
  if (!h) return 0;
  void* p = GlobalLock(h);
  if (e->size) std::memcpy(p, m->res + e->offset, e->size);
  GlobalUnlock(h);
  return h;
}

void* LockResource(HGLOBAL res) { return GlobalLock(res); }

DWORD SizeofResource(HINSTANCE inst, HRSRC res) {
  const kernel::ResEntry* e = EntryOf(res, nullptr);
  return e ? kernel::PaddedSize(e->size) : 0;
}

BOOL FreeResource(HGLOBAL res) {
  // A loaded resource goes whatever its lock count; nonzero means failure.
  return FreeHandle(res, Kind::Global) ? FALSE : TRUE;
}

int16_t LoadString(HINSTANCE inst, UINT id, LPSTR buf, int16_t size) {
  if (!buf || size <= 0) return 0;
  buf[0] = '\0';
  size_t bytes = 0;
  const uint8_t* block = FindResourceBytes(
      inst, MAKEINTRESOURCE(static_cast<WORD>(id / 16 + 1)),
      MAKEINTRESOURCE(RT_STRING_ID), &bytes);
  if (!block) return 0;
  // Sixteen strings per block, each a 16-bit length and that many UTF-16
  // units; skip to ours.
  size_t pos = 0;
  for (unsigned k = 0; k < id % 16; ++k) {
    if (pos + 2 > bytes) return 0;
    size_t len = block[pos] | (block[pos + 1] << 8);
    pos += 2 + 2 * len;
  }
  if (pos + 2 > bytes) return 0;
  size_t len = block[pos] | (block[pos + 1] << 8);
  pos += 2;
  if (len > (bytes - pos) / 2) len = (bytes - pos) / 2;
  int16_t n = 0;
  for (size_t k = 0; k < len && n < size - 1; ++k) {
    uint16_t unit = static_cast<uint16_t>(block[pos + 2 * k] | (block[pos + 2 * k + 1] << 8));
    uint8_t b;
    if (!kernel::Utf16ToCp1252(unit, &b)) b = '?';
    buf[n++] = static_cast<char>(b);
  }
  buf[n] = '\0';
  return n;
}

FARPROC MakeProcInstance(FARPROC proc, HINSTANCE inst) {
  if (!proc) return nullptr;
  ++kernel::ProcInstances()[proc];
  ++kernel::ProcInstanceCount();
  return proc;
}

void FreeProcInstance(FARPROC proc) {
  auto& m = kernel::ProcInstances();
  auto it = m.find(proc);
  if (it == m.end()) return;
  if (--it->second == 0) m.erase(it);
  --kernel::ProcInstanceCount();
}
