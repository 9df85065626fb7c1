// UINode's allocation: a slab pool for each size of node, in steps of a
// cache line, so that each kind of node fills slabs of its own.
#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <new>

#include "core/slab_pool.h"
#include "ui/ui_node.h"

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define TAVRIC_UNDER_VALGRIND() (RUNNING_ON_VALGRIND != 0)
#else
#define TAVRIC_UNDER_VALGRIND() false
#endif

namespace game {
namespace {

// Bigger nodes (none so far) go to the heap.
constexpr std::size_t kStep = 64;
constexpr std::size_t kClasses = 256;

// Under valgrind or the address sanitizer every node is a heap block of its
// own, so that a use after free is still caught.
bool pooled() {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#else
  static const bool value = !TAVRIC_UNDER_VALGRIND();
  return value;
#endif
}

SlabPool* pool_for(std::size_t size) {
  const std::size_t index = (size + kStep - 1) / kStep;
  if (index >= kClasses || !pooled()) return nullptr;
  // Never destroyed: nodes may be freed by other static objects at exit.
  static std::array<std::atomic<SlabPool*>, kClasses> pools{};
  static std::mutex made;
  SlabPool* pool = pools[index].load(std::memory_order_acquire);
  if (pool == nullptr) {
    std::lock_guard<std::mutex> lock(made);
    pool = pools[index].load(std::memory_order_relaxed);
    if (pool == nullptr) {
      pool = new SlabPool(index * kStep);
      pools[index].store(pool, std::memory_order_release);
    }
  }
  return pool;
}

constexpr std::align_val_t kLine{64};

}  // namespace

void* UINode::operator new(std::size_t size, std::align_val_t align) {
  if (static_cast<std::size_t>(align) <= kStep)
    if (SlabPool* pool = pool_for(size)) return pool->allocate();
  return ::operator new(size, std::max(align, kLine));
}

void UINode::operator delete(void* p, std::size_t size, std::align_val_t align) noexcept {
  if (static_cast<std::size_t>(align) <= kStep)
    if (SlabPool* pool = pool_for(size)) return pool->free(p);
  ::operator delete(p, size, std::max(align, kLine));
}

}  // namespace game
