#include "ui/flex/node_pool.h"

#include <new>

#include "core/slab_pool.h"
#include "ui/flex/node.h"

namespace game::flex::detail {
namespace {

static_assert(sizeof(Node) % 64 == 0);

SlabPool& pool() {
  // Never destroyed: nodes may be freed by other static objects at exit.
  static SlabPool* p = new SlabPool(sizeof(Node));
  return *p;
}

}  // namespace

void* allocate_node(std::size_t size) {
  if (size > sizeof(Node)) throw std::bad_alloc();
  return pool().allocate();
}

void free_node(void* slot) noexcept { pool().free(slot); }

}  // namespace game::flex::detail
