#include "core/slab_pool.h"

#include <cstdint>
#include <new>

#include "platform/large_pages.h"

namespace game {
namespace {

// A slab is aligned to its size, so the slab of a slot is its address with
// the low bits cleared. Its header takes the first line.
constexpr std::size_t kSlabSize = platform::kLargePageSize;
constexpr std::size_t kHeader = 64;

}  // namespace

struct SlabPool::Slab {
  void* free = nullptr;   // freed slots, each holding the next
  std::size_t fresh = 0;  // slots from the start never handed out yet
  std::size_t live = 0;
  // In the list of slabs with a free slot.
  Slab* prev = nullptr;
  Slab* next = nullptr;
  bool listed = false;

  unsigned char* slot(std::size_t i, std::size_t size) {
    return reinterpret_cast<unsigned char*>(this) + kHeader + i * size;
  }
};
SlabPool::SlabPool(std::size_t slot_size)
    : slot_size_((slot_size + 63) / 64 * 64), slots_((kSlabSize - kHeader) / slot_size_) {
  static_assert(sizeof(Slab) <= kHeader);
  if (slots_ < 16) throw std::bad_alloc();
}

void SlabPool::link(Slab* s) {
  s->prev = nullptr;
  s->next = open_;
  if (open_) open_->prev = s;
  open_ = s;
  s->listed = true;
}

void SlabPool::unlink(Slab* s) {
  if (s->prev) s->prev->next = s->next;
  else open_ = s->next;
  if (s->next) s->next->prev = s->prev;
  s->prev = s->next = nullptr;
  s->listed = false;
}

void* SlabPool::allocate() {
  std::lock_guard<std::mutex> lock(mutex_);
  Slab* s = open_;
  if (!s) {
    if (spare_) {
      s = spare_;
      spare_ = nullptr;
    } else {
      void* mem = platform::map_aligned_region(kSlabSize);
      if (!mem) throw std::bad_alloc();
      s = new (mem) Slab;
    }
    link(s);
  }
  void* slot;
  if (s->free) {
    slot = s->free;
    s->free = *static_cast<void**>(slot);
  } else {
    slot = s->slot(s->fresh++, slot_size_);
  }
  ++s->live;
  if (s->free == nullptr && s->fresh == slots_) unlink(s);
  return slot;
}

void SlabPool::free(void* slot) noexcept {
  if (!slot) return;
  std::lock_guard<std::mutex> lock(mutex_);
  Slab* s = reinterpret_cast<Slab*>(reinterpret_cast<std::uintptr_t>(slot) & ~(std::uintptr_t{kSlabSize} - 1));
  *static_cast<void**>(slot) = s->free;
  s->free = slot;
  --s->live;
  if (!s->listed) link(s);
  if (s->live > 0) return;
  unlink(s);
  // Emptied: its slots start afresh, in order, when it is used again.
  s->free = nullptr;
  s->fresh = 0;
  if (!spare_) {
    spare_ = s;
    return;
  }
  s->~Slab();
  platform::unmap_aligned_region(s, kSlabSize);
}

}  // namespace game
