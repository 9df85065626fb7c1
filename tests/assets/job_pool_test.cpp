/*
 * Pins down the job pool's queue order, clamping, cancellation and shutdown. Pools built with no
 * workers run a job only when the test asks, so the ordering tests get an exact sequence on one
 * thread. Pools with workers are steered through promises, so a job is known to be running before
 * the next step. Expected ids are literals, which relies on each new pool numbering its jobs from
 * 1 in submission order.
 */
#include "assets/job_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <vector>

namespace game {
namespace {

TEST(JobPool, ThreadCountIsClamped) {
  struct Case {
    int32_t asked, got;
  };
  for (const Case& c : {Case{-3, 0}, Case{0, 0}, Case{2, 2}, Case{100, 64}}) {
    JobPool pool(c.asked, true);
    EXPECT_EQ(pool.thread_count(), c.got) << c.asked;
  }
}

TEST(JobPool, DefaultWorkerCountRule) {
  struct Case {
    uint32_t processors;
    int32_t workers;
  };
  // The rule is processors minus 2, held within 1 to 8: 6 gives 4 and 16 gives 8. The 0 case
  // matters because 0 - 2 wraps in uint32_t, and an upper limit alone would turn that into 8.
  for (const Case& c : {Case{0, 1}, Case{2, 1}, Case{3, 1}, Case{6, 4}, Case{10, 8}, Case{16, 8}}) {
    EXPECT_EQ(worker_count_for_processors(c.processors), c.workers) << c.processors;
  }
  EXPECT_GE(default_worker_count(), 1);
  EXPECT_LE(default_worker_count(), 8);
}

// With no workers the queue order is observable through run_next_now.
std::vector<uint64_t> drain(JobPool& pool, std::vector<uint64_t>& order) {
  while (pool.run_next_now()) {
  }
  return order;
}

TEST(JobPool, HigherPriorityFirstThenOldest) {
  JobPool pool(0, true);
  std::vector<uint64_t> order;
  for (int32_t p : {1, 5, 5, 3}) {
    // The id exists only once submit returns, so the job shares a cell that is filled afterwards.
    // With no workers, nothing reads it before then.
    auto id = std::make_shared<uint64_t>(0);
    *id = pool.submit(p, [&order, id] { order.push_back(*id); });
  }
  EXPECT_EQ(drain(pool, order), (std::vector<uint64_t>{2, 3, 4, 1}));
}

TEST(JobPool, ReprioritizeKeepsSubmissionRank) {
  struct Case {
    uint64_t id;
    int32_t priority;
    std::vector<uint64_t> expected;
  };
  // A changed job keeps its submission rank: job 4 raised to 5 ties with 2 and 3 yet runs after
  // them.
  const Case cases[] = {
      {4, 5, {2, 3, 4, 1}},
      {1, 9, {1, 2, 3, 4}},
      {2, 5, {2, 3, 4, 1}},  // unchanged priority: still true, nothing moves
      {3, -7, {2, 4, 1, 3}},
  };
  for (const Case& c : cases) {
    JobPool pool(0, true);
    std::vector<uint64_t> order;
    for (int32_t p : {1, 5, 5, 3}) {
      auto id = std::make_shared<uint64_t>(0);
      *id = pool.submit(p, [&order, id] { order.push_back(*id); });
    }
    EXPECT_TRUE(pool.reprioritize(c.id, c.priority));
    EXPECT_EQ(drain(pool, order), c.expected) << "job " << c.id << " to " << c.priority;
  }
}

TEST(JobPool, OperationsOnTakenOrUnknownIdsAnswerFalse) {
  JobPool pool(0, true);
  int runs = 0;
  uint64_t a = pool.submit(0, [&] { ++runs; });
  uint64_t b = pool.submit(0, [&] { ++runs; });
  EXPECT_TRUE(pool.try_run_now(b));
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(pool.try_run_now(b));
  EXPECT_FALSE(pool.reprioritize(b, 3));
  EXPECT_FALSE(pool.cancel(b));
  EXPECT_FALSE(pool.cancel(0));
  EXPECT_FALSE(pool.try_run_now(999));
  EXPECT_TRUE(pool.cancel(a));
  EXPECT_FALSE(pool.run_next_now());
  EXPECT_EQ(runs, 1);
}

TEST(JobPool, CancelDestroysCapturedStateUnrun) {
  JobPool pool(0, true);
  auto token = std::make_shared<int>(1);
  std::weak_ptr<int> watch = token;
  bool ran = false;
  uint64_t id = pool.submit(0, [token, &ran] { ran = true; });
  // Now the queued job holds the last reference, so the expiry below shows that cancel itself
  // destroys the callable, before the pool goes away.
  token.reset();
  EXPECT_FALSE(watch.expired());
  EXPECT_TRUE(pool.cancel(id));
  EXPECT_TRUE(watch.expired());
  EXPECT_FALSE(ran);
}

TEST(JobPool, WorkersRunJobsAndJobsMaySubmit) {
  std::atomic<int> done{0};
  std::promise<void> all;
  {
    JobPool pool(4, true);
    for (int i = 0; i < 100; ++i) {
      pool.submit(i % 7, [&] {
        // fetch_add returns the old count, so exactly one job sees 101 (100 plus the nested one)
        // and the promise is set once.
        if (done.fetch_add(1) + 1 == 101) all.set_value();
      });
    }
    // A job submitting into its own pool must not deadlock.
    pool.submit(0, [&] {
      pool.submit(0, [&] {
        if (done.fetch_add(1) + 1 == 101) all.set_value();
      });
    });
    ASSERT_EQ(all.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  }
  EXPECT_EQ(done.load(), 101);
}

TEST(JobPool, CancellingARunningJobAnswersFalseAndItCompletes) {
  std::promise<void> started, release, finished;
  JobPool pool(1, true);
  uint64_t id = pool.submit(0, [&] {
    started.set_value();
    release.get_future().wait();
    finished.set_value();
  });
  // Until the worker has taken the job, cancel could still find it queued and answer true.
  started.get_future().wait();
  EXPECT_FALSE(pool.cancel(id));
  release.set_value();
  EXPECT_EQ(finished.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

TEST(JobPool, DestructionDropsQueuedJobsAndWaitsForRunningOnes) {
  std::promise<void> started;
  std::atomic<bool> running_finished{false};
  std::atomic<int> queued_ran{0};
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  std::thread releaser;
  {
    JobPool pool(1, true);
    pool.submit(10, [&, gate] {
      started.set_value();
      gate.wait();
      running_finished = true;
    });
    started.get_future().wait();
    for (int i = 0; i < 5; ++i) pool.submit(0, [&] { ++queued_ran; });
    // The pool's destructor blocks this thread, so another one must open the gate. The delay lets
    // destruction begin while the only worker is still held and the five jobs are queued.
    releaser = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      release.set_value();
    });
  }  // destructor joins the worker only after the running job ends
  EXPECT_TRUE(running_finished.load());
  EXPECT_EQ(queued_ran.load(), 0);
  releaser.join();
}

}  // namespace
}  // namespace game
