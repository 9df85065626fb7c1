// Slab pools: slots in a row on aligned large-page slabs, freed slots handed
// out again, emptied slabs given back.
#include "core/slab_pool.h"
#include "platform/large_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace game {
namespace {

uintptr_t address(const void* p) { return reinterpret_cast<uintptr_t>(p); }

TEST(SlabPool, AlignedRegionsAreWholeZeroedAndWritable) {
  for (size_t size : {size_t{64} << 10, platform::kLargePageSize}) {
    auto* region = static_cast<unsigned char*>(platform::map_aligned_region(size));
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(address(region) % size, 0u) << size;
    size_t nonzero = 0;
    for (size_t i = 0; i < size; i += 4096) nonzero += region[i] != 0;
    EXPECT_EQ(nonzero, 0u);
    std::memset(region, 0xab, size);
    EXPECT_EQ(region[size - 1], 0xab);
    platform::unmap_aligned_region(region, size);
  }
}

TEST(SlabPool, SlotsLieInARowAndFreedOnesComeBack) {
  // Sizes round up to whole lines; a slab holds (2 MB - one line) / size.
  struct Case {
    size_t asked, slot;
  };
  for (const Case c : {Case{1, 64}, Case{700, 704}, Case{4224, 4224}, Case{4230, 4288}}) {
    SCOPED_TRACE(c.asked);
    SlabPool pool(c.asked);
    EXPECT_EQ(pool.slot_size(), c.slot);
    const size_t per_slab = (platform::kLargePageSize - 64) / c.slot;
    std::vector<void*> slots;
    for (size_t i = 0; i < per_slab + 10; ++i) slots.push_back(pool.allocate());
    size_t breaks = 0;
    for (size_t i = 0; i < slots.size(); ++i) {
      EXPECT_EQ(address(slots[i]) % 64, 0u);
      if (i > 0 && address(slots[i]) - address(slots[i - 1]) != c.slot) ++breaks;
    }
    // Only the second slab breaks the row.
    EXPECT_EQ(breaks, 1u);
    EXPECT_EQ(std::set<void*>(slots.begin(), slots.end()).size(), slots.size());
    // Every slot is the caller's whole: writing one leaves its neighbours.
    for (size_t i = 0; i < slots.size(); ++i) std::memset(slots[i], static_cast<int>(i & 0xff), c.slot);
    for (size_t i = 0; i < slots.size(); ++i)
      EXPECT_EQ(static_cast<unsigned char*>(slots[i])[c.slot - 1], i & 0xff);
    std::set<void*> freed;
    for (size_t i = 0; i < slots.size(); i += 3) {
      freed.insert(slots[i]);
      pool.free(slots[i]);
    }
    std::set<void*> again;
    for (size_t i = 0; i < freed.size(); ++i) again.insert(pool.allocate());
    EXPECT_EQ(again, freed);
    for (size_t i = 0; i < slots.size(); ++i) pool.free(slots[i]);
    // Emptied, the slabs hand out their slots from the start again.
    std::vector<void*> fresh;
    for (int i = 0; i < 20; ++i) fresh.push_back(pool.allocate());
    for (size_t i = 1; i < fresh.size(); ++i) EXPECT_EQ(address(fresh[i]) - address(fresh[i - 1]), c.slot);
    for (void* p : fresh) pool.free(p);
  }
}

TEST(SlabPool, ASlotTooBigForSixteenInASlabIsRefused) {
  EXPECT_THROW(SlabPool(platform::kLargePageSize / 8), std::bad_alloc);
}

}  // namespace
}  // namespace game
