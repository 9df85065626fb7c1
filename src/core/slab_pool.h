#pragma once
// Slots of one size carved from large slabs, for objects that are made many
// at a time and walked again and again (the nodes of a document): made one
// after another they lie one after another, and a slab is one large page
// where the system gives them (platform/large_pages.h), so a walk over
// thousands of them neither scatters over the heap nor needs a translation
// lookup for each.
#include <cstddef>
#include <mutex>

namespace game {

class SlabPool {
 public:
  // `slot_size` is rounded up to a multiple of 64, the slots' alignment; it
  // must leave room for at least 16 slots in a slab.
  explicit SlabPool(std::size_t slot_size);
  SlabPool(const SlabPool&) = delete;
  SlabPool& operator=(const SlabPool&) = delete;
  // Slots still handed out keep their slabs: a pool is meant to live as long
  // as the program.
  ~SlabPool() = default;

  // Throws std::bad_alloc when no memory is left.
  void* allocate();
  // A slot this pool handed out; a slab whose slots are all free goes back
  // to the system but for one kept for the next allocation.
  void free(void* slot) noexcept;

  std::size_t slot_size() const { return slot_size_; }

 private:
  struct Slab;
  void link(Slab* s);
  void unlink(Slab* s);

  std::mutex mutex_;
  std::size_t slot_size_;
  std::size_t slots_;
  Slab* open_ = nullptr;   // slabs with a free slot, the newest first
  Slab* spare_ = nullptr;  // an empty slab kept for the next slot
};

}  // namespace game
