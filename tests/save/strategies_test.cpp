// Dirty tracker and the pass-through strategies.
#include <gtest/gtest.h>

#include <stdexcept>

#include "save/atomic_write_strategy.h"
#include "save/default_strategies.h"

using namespace game::save;

TEST(SaveDirtyTracker, IndexRange) {
  Bitflag64DirtyTracker t;
  // 64 is the first index past the top bit, so it pins the boundary itself. A bad index makes Set
  // throw, while IsDirty just answers false.
  for (int bad : {64, -1, 1000}) {
    EXPECT_THROW(t.Set(bad), std::out_of_range) << bad;
    EXPECT_FALSE(t.IsDirty(bad)) << bad;
  }
  EXPECT_FALSE(t.AnyDirty());
  t.Set(63);
  EXPECT_TRUE(t.IsDirty(63));
  EXPECT_EQ(t.TakeDirty(), uint64_t{1} << 63);
  // Taking the set also clears it, so the second call finds nothing.
  EXPECT_EQ(t.TakeDirty(), 0u);
  EXPECT_EQ(t.Capacity(), 64);
}

TEST(SaveDirtyTracker, ResetCounts) {
  struct Case {
    int count;
    uint64_t mask;
  };
  // Reset replaces the earlier marks instead of adding to them: bit 40 is set first, yet a count
  // of 3 leaves exactly 7, bits 0 to 2. Negative counts act as 0 and counts above 64 as 64.
  for (const Case& c : {Case{0, 0}, Case{-5, 0}, Case{3, 7}, Case{63, ~uint64_t{0} >> 1},
                        Case{64, ~uint64_t{0}}, Case{100, ~uint64_t{0}}}) {
    Bitflag64DirtyTracker t;
    t.Set(40);
    t.Reset(c.count);
    EXPECT_EQ(t.TakeDirty(), c.mask) << c.count;
  }
}

TEST(SaveDirtyTracker, MarkMaskRestoresATakenSetAndKeepsNewMarks) {
  Bitflag64DirtyTracker t;
  t.Set(1);
  t.Set(5);
  const uint64_t taken = t.TakeDirty();
  t.Set(9);
  // Bit 9 was marked after the take, so the restored mask has to be merged into the current marks;
  // overwriting them would lose it.
  t.MarkMask(taken);
  EXPECT_EQ(t.TakeDirty(), (uint64_t{1} << 1) | (uint64_t{1} << 5) | (uint64_t{1} << 9));
}

TEST(SaveStrategies, PassThroughReturnsTheSameBuffer) {
  Bytes a = {1};
  Bytes data = {2, 3};
  NoneChecksumStrategy checksum;
  NoneCompression compression;
  NoneEncryption encryption;
  // The addresses are compared, not the contents: the result must be data itself, neither a copy
  // nor the other buffer, a.
  EXPECT_EQ(&checksum.Apply(a, data), &data);
  EXPECT_EQ(&checksum.Verify(a, data), &data);
  EXPECT_EQ(&compression.Compress(a, data), &data);
  EXPECT_EQ(&compression.Decompress(a, data), &data);
  EXPECT_EQ(&encryption.Encrypt(a, data), &data);
  EXPECT_EQ(&encryption.Decrypt(a, data), &data);
  EXPECT_EQ((Bytes{2, 3}), data);
  EXPECT_FALSE(checksum.IsActive() || compression.IsActive() || encryption.IsActive());
  EXPECT_EQ(checksum.Kind() + encryption.Kind(), 0);
}

TEST(SaveStrategies, RefusedOperations) {
  JsonSectionSerializer s;
  Bytes b;
  EXPECT_FALSE(s.IsActive());
  try {
    s.Serialize(b);
    // Reached only when the call returns without throwing. The try block is used because the
    // message is checked too.
    FAIL();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(),
                 "not implemented: JsonSectionSerializer::Serialize (lua_save で override 提供)");
  }
  EXPECT_THROW(s.Deserialize(b), std::logic_error);
  AtomicWithBackupWriteStrategy w("a", "b", "c");
  try {
    w.WriteDirect("a", [](const uint8_t*, size_t) { return true; });
    FAIL();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "AtomicWithBackupWriteStrategy::WriteDirect: Phase 2");
  }
}
