#pragma once
// Memory for pools whose objects are walked again and again: regions aligned
// to their size (a power of two, at least the page size), which the system is
// asked to back with large pages where it can. A tree walk that visits
// thousands of objects then costs a few translation lookups instead of one
// per object.
#include <cstddef>

namespace game::platform {

// Null when the system has no memory left; the region is zeroed.
void* map_aligned_region(std::size_t size);
void unmap_aligned_region(void* region, std::size_t size) noexcept;

// The size of a large page: the alignment for which the system can back a
// region with them.
constexpr std::size_t kLargePageSize = std::size_t{2} << 20;

}  // namespace game::platform
