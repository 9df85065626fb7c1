#include "ui/flex/node_pool.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

#include "ui/flex/node.h"

namespace game::flex::detail {
namespace {

// A slab is aligned to its size, so the slab of a slot is its address with
// the low bits cleared. Its header takes the first line.
constexpr std::size_t kSlabSize = 64 * 1024;
constexpr std::size_t kHeader = 64;
constexpr std::size_t kSlot = sizeof(Node);
constexpr std::size_t kSlots = (kSlabSize - kHeader) / kSlot;
static_assert(kSlot % 64 == 0 && kSlots >= 16);

struct Slab {
  void* free = nullptr;  // freed slots, each holding the next
  std::size_t fresh = 0;  // slots from the start never handed out yet
  std::size_t live = 0;
  // In the list of slabs with a free slot.
  Slab* prev = nullptr;
  Slab* next = nullptr;
  bool listed = false;

  unsigned char* slot(std::size_t i) { return reinterpret_cast<unsigned char*>(this) + kHeader + i * kSlot; }
  bool full() const { return free == nullptr && fresh == kSlots; }
};
static_assert(sizeof(Slab) <= kHeader);

struct Pool {
  std::mutex mutex;
  Slab* open = nullptr;  // slabs with a free slot, the newest first
  Slab* spare = nullptr;  // an empty slab kept for the next node

  void link(Slab* s) {
    s->prev = nullptr;
    s->next = open;
    if (open) open->prev = s;
    open = s;
    s->listed = true;
  }
  void unlink(Slab* s) {
    if (s->prev) s->prev->next = s->next;
    else open = s->next;
    if (s->next) s->next->prev = s->prev;
    s->prev = s->next = nullptr;
    s->listed = false;
  }
};

Pool& pool() {
  // Never destroyed: nodes may be freed by other static objects at exit.
  static Pool* p = new Pool;
  return *p;
}

}  // namespace

void* allocate_node(std::size_t size) {
  if (size > kSlot) throw std::bad_alloc();
  Pool& p = pool();
  std::lock_guard<std::mutex> lock(p.mutex);
  Slab* s = p.open;
  if (!s) {
    if (p.spare) {
      s = p.spare;
      p.spare = nullptr;
    } else {
      void* mem = std::aligned_alloc(kSlabSize, kSlabSize);
      if (!mem) throw std::bad_alloc();
      s = new (mem) Slab;
    }
    p.link(s);
  }
  void* slot;
  if (s->free) {
    slot = s->free;
    s->free = *static_cast<void**>(slot);
  } else {
    slot = s->slot(s->fresh++);
  }
  ++s->live;
  if (s->full()) p.unlink(s);
  return slot;
}

void free_node(void* slot) noexcept {
  if (!slot) return;
  Pool& p = pool();
  std::lock_guard<std::mutex> lock(p.mutex);
  Slab* s = reinterpret_cast<Slab*>(reinterpret_cast<std::uintptr_t>(slot) & ~(std::uintptr_t{kSlabSize} - 1));
  *static_cast<void**>(slot) = s->free;
  s->free = slot;
  --s->live;
  if (!s->listed) p.link(s);
  if (s->live > 0) return;
  p.unlink(s);
  // Emptied: its slots start afresh, in order, when it is used again.
  s->free = nullptr;
  s->fresh = 0;
  if (!p.spare) {
    p.spare = s;
    return;
  }
  s->~Slab();
  std::free(s);
}

}  // namespace game::flex::detail
