/*
 * Checks that the parallel loop runs each index exactly once, whatever the number of threads. The
 * loop takes its hardware thread count and its way of starting threads as arguments, so a counting
 * hook can watch or refuse the starts. The calling thread is one of the workers, so a loop with n
 * workers starts n - 1 threads.
 */
#include "renderer/render3d/parallel_for.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace game {
namespace {

// A thread start that counts its calls and refuses from call `refuse_from` on.
struct CountingStart {
  std::atomic<int> calls{0};
  int refuse_from = 1 << 30;
  ParallelThreadStart hook() {
    return [this](std::thread& out, std::function<void()> run) {
      // fetch_add returns the count before this call, so refuse_from 0 refuses the very first
      // start. Refused calls are counted too.
      if (calls.fetch_add(1) >= refuse_from) return false;
      out = std::thread(std::move(run));
      return true;
    };
  }
};

TEST(ParallelFor, WorkerCountsAndEveryIndexOnce) {
  struct Case {
    int32_t count;
    uint32_t hardware;
    int32_t workers;
  };
  // Workers are limited by the count, by the hardware threads and by 8, but never fall below 1: 5
  // on 4 gives 4, 512 on 16 gives 8. Hardware 0 is what the standard library reports when the
  // number is unknown.
  const Case cases[] = {{0, 16, 1}, {-4, 16, 1}, {1, 16, 1}, {3, 16, 3}, {512, 16, 8},
                        {512, 0, 1}, {512, 1, 1}, {5, 4, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "count " << c.count << " on " << c.hardware << " threads");
    EXPECT_EQ(parallel_worker_count(c.count, c.hardware), c.workers);
    CountingStart start;
    std::vector<std::atomic<int>> hits(static_cast<size_t>(c.count > 0 ? c.count : 0));
    const int32_t used = parallel_for_on(
        c.count, [&](int32_t i) { hits[static_cast<size_t>(i)].fetch_add(1); }, c.hardware, start.hook());
    EXPECT_EQ(used, c.workers);
    EXPECT_EQ(start.calls.load(), c.workers - 1) << "threads started besides the caller";
    for (size_t i = 0; i < hits.size(); ++i) EXPECT_EQ(hits[i].load(), 1) << "index " << i;
  }
}

TEST(ParallelFor, OneThreadRunsIndexesInOrderOnTheCaller) {
  std::vector<int32_t> order;
  const std::thread::id caller = std::this_thread::get_id();
  bool elsewhere = false;
  parallel_for_on(
      6,
      [&](int32_t i) {
        order.push_back(i);
        elsewhere |= std::this_thread::get_id() != caller;
      },
      1, {});
  // The unlocked push_back is sound only because a single worker runs on the caller.
  EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_FALSE(elsewhere);
}

TEST(ParallelFor, RefusedThreadStartStillCompletesTheLoop) {
  for (const int refuse_from : {0, 2}) {
    CountingStart start;
    start.refuse_from = refuse_from;
    std::vector<std::atomic<int>> hits(100);
    const int32_t used =
        parallel_for_on(100, [&](int32_t i) { hits[static_cast<size_t>(i)].fetch_add(1); }, 8, start.hook());
    // The started threads plus the caller: 0 + 1 or 2 + 1. They take over the indexes of the
    // missing workers.
    EXPECT_EQ(used, refuse_from + 1);
    for (size_t i = 0; i < hits.size(); ++i) EXPECT_EQ(hits[i].load(), 1) << "index " << i;
  }
}

TEST(ParallelFor, NestedCallsComplete) {
  std::vector<std::atomic<int>> cells(16 * 32);
  // Inner loops run inside outer workers, so waiting for an inner loop must not depend on a free
  // outer worker.
  parallel_for(16, [&](int32_t row) {
    parallel_for(32, [&](int32_t col) { cells[static_cast<size_t>(row * 32 + col)].fetch_add(1); });
  });
  for (size_t i = 0; i < cells.size(); ++i) EXPECT_EQ(cells[i].load(), 1) << "cell " << i;
}

}  // namespace
}  // namespace game
