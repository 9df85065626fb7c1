#include "platform/large_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace game::platform {

void* map_aligned_region(std::size_t size) {
  // Twice the size is mapped so that an aligned region lies inside; the
  // ends outside it go back at once.
  const std::size_t span = size * 2;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + size - 1) & ~(std::uintptr_t{size} - 1);
  if (aligned > start) munmap(raw, aligned - start);
  if (const std::uintptr_t tail = start + span - (aligned + size); tail > 0)
    munmap(reinterpret_cast<void*>(aligned + size), tail);
  void* region = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  // Only a hint: without large pages the region works the same.
  if (size >= kLargePageSize) madvise(region, size, MADV_HUGEPAGE);
#endif
  return region;
}

void unmap_aligned_region(void* region, std::size_t size) noexcept {
  if (region != nullptr) munmap(region, size);
}

}  // namespace game::platform
