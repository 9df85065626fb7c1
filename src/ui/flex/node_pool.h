#pragma once
// Memory for flex nodes: slabs of node-sized slots, so that the nodes of a
// document made one after another lie one after another and a walk over the
// tree streams through memory instead of visiting scattered allocations.
// Private to ui/flex.
#include <cstddef>

namespace game::flex::detail {

// A slot of `size` bytes (at most the pool's slot size), aligned to 64.
void* allocate_node(std::size_t size);
// Gives a slot back; a slab whose slots are all free goes back to the system
// (but for one kept for the next node).
void free_node(void* slot) noexcept;

}  // namespace game::flex::detail
