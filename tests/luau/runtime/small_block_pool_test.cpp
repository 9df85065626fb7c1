// The 32-byte block pool in front of LuaJIT's allocator: where its blocks come
// from once a collection has handed them back in scattered order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "luau/runtime/small_block_pool.h"

namespace {

using game::luau::detail::close_with_small_block_pool;
using game::luau::detail::install_small_block_pool;

constexpr size_t kBlock = 32;

class SmallBlockPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L_ = luaL_newstate();
    ASSERT_NE(L_, nullptr);
    ASSERT_TRUE(install_small_block_pool(L_));
    alloc_ = lua_getallocf(L_, &ud_);
  }
  void TearDown() override {
    for (void* p : held_) alloc_(ud_, p, kBlock, 0);
    close_with_small_block_pool(L_);
  }
  void* take() {
    void* p = alloc_(ud_, nullptr, 0, kBlock);
    held_.push_back(p);
    return p;
  }
  void give(void* p) {
    held_.erase(std::find(held_.begin(), held_.end(), p));
    alloc_(ud_, p, kBlock, 0);
  }
  // Blocks taken one after the other until the pool moves on to another
  // region: the ones that share the first block's run of neighbours.
  std::vector<uintptr_t> take_run(size_t max) {
    std::vector<uintptr_t> run;
    for (size_t i = 0; i < max; ++i) {
      auto p = reinterpret_cast<uintptr_t>(take());
      if (!run.empty() && p != run.back() + kBlock) {
        give(reinterpret_cast<void*>(p));
        break;
      }
      run.push_back(p);
    }
    return run;
  }

  lua_State* L_ = nullptr;
  lua_Alloc alloc_ = nullptr;
  void* ud_ = nullptr;
  std::vector<void*> held_;
};

TEST_F(SmallBlockPoolTest, AnEmptiedRegionHandsItsBlocksOutInAddressOrderAgain) {
  std::vector<uintptr_t> first = take_run(100000);
  ASSERT_GT(first.size(), 64u);
  // the pool is on its next region now; keep a block of it so that region stays in use
  take();
  // give the first region back in a scattered order, as a sweep does
  for (size_t step = 0; step < 7; ++step)
    for (size_t i = step; i < first.size(); i += 7) give(reinterpret_cast<void*>(first[i]));
  // use up the current region, then the pool comes back to the emptied one
  std::vector<uintptr_t> again;
  for (size_t i = 0; i < 100000 && again.empty(); ++i) {
    auto p = reinterpret_cast<uintptr_t>(take());
    if (p == first.front()) again.push_back(p);
  }
  ASSERT_EQ(again.size(), 1u) << "the emptied region was not used again";
  for (size_t i = 1; i < first.size(); ++i) again.push_back(reinterpret_cast<uintptr_t>(take()));
  EXPECT_EQ(again, first);
}

TEST_F(SmallBlockPoolTest, ARegionStillInUseReusesTheBlocksGivenBack) {
  std::vector<uintptr_t> first = take_run(100000);
  ASSERT_GT(first.size(), 64u);
  take();
  // all but one given back: the region is not empty, and its free blocks serve
  for (size_t i = 1; i < first.size(); ++i) give(reinterpret_cast<void*>(first[i]));
  std::vector<uintptr_t> seen;
  for (size_t i = 0; i < 100000; ++i) {
    auto p = reinterpret_cast<uintptr_t>(take());
    if (p >= first[1] && p <= first.back()) seen.push_back(p);
    if (seen.size() == first.size() - 1) break;
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, std::vector<uintptr_t>(first.begin() + 1, first.end()));
}

}  // namespace
