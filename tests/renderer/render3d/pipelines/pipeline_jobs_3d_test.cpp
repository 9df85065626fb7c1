// The pipeline build jobs with fake builds: what each completing path hands
// its callback, the worker-count rule, and the keyed drop of duplicates.
#include "renderer/render3d/pipelines/pipeline_jobs_3d.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace game {
namespace {

// Stands in for a built pipeline. The numbers are compared as pointers and must not be
// dereferenced.
void* token(uintptr_t v) { return reinterpret_cast<void*>(v); }

// A gate a build waits at until the test opens it.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  bool entered = false;
  // Marks the build as entered before blocking, so wait_entered can prove that a worker is inside
  // it. Both sides share one condition variable, hence notify_all and a predicate on each wait.
  void pass() {
    std::unique_lock<std::mutex> lock(m);
    entered = true;
    cv.notify_all();
    cv.wait(lock, [&] { return open; });
  }
  void wait_entered() {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return entered; });
  }
  // open stays true from here on, so a build that arrives after the release passes straight
  // through.
  void release() {
    std::lock_guard<std::mutex> lock(m);
    open = true;
    cv.notify_all();
  }
};

TEST(PipelineWorkerCount, VariableReplacesTheDefaultClampedToFour) {
  struct Case {
    const char* text;
    int32_t pool_default;
    uint32_t want;
  };
  // The limit of four holds for the pool default and the variable alike, and the variable may also
  // raise a small default: "9" over 1 gives 4. Empty text counts as unset, negative or non-numeric
  // text gives 0, and "2x" is read up to the digit.
  const Case cases[] = {
      {nullptr, 6, 4}, {nullptr, 2, 2}, {"", 3, 3},    {"0", 6, 0}, {"9", 1, 4},
      {"-2", 6, 0},    {"-3", 6, 0},    {"abc", 6, 0}, {"2x", 6, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pipeline_worker_count_for(c.pool_default, c.text), c.want) << (c.text ? c.text : "(unset)");
  }
}

TEST(PipelineJobs3D, KeyZeroAndPendingKeysAreDroppedUncalled) {
  // Without workers nothing runs before wait_all, so key 7 is certain to be pending when it is
  // submitted again. The duplicate adds 100 instead of 1, so a wrong run would show clearly in the
  // counts.
  PipelineJobs3D jobs(0);
  int builds = 0, dones = 0;
  jobs.submit(0, [&] { ++builds; return token(1); }, [&](PipelineJobs3D::Done&) { ++dones; });
  jobs.submit(7, [&] { ++builds; return token(2); }, [&](PipelineJobs3D::Done&) { ++dones; });
  jobs.submit(7, [&] { builds += 100; return token(3); }, [&](PipelineJobs3D::Done&) { dones += 100; });
  EXPECT_EQ(jobs.pending_count(), 1u);
  EXPECT_FALSE(jobs.contains(0));
  // With no worker to do it, wait_all runs the build itself and returns how many jobs it finished.
  EXPECT_EQ(jobs.wait_all(), 1u);
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(dones, 1);
  EXPECT_EQ(jobs.pending_count(), 0u);
}

TEST(PipelineJobs3D, WaitForUnknownKeyRunsNothing) {
  PipelineJobs3D jobs(0);
  EXPECT_FALSE(jobs.wait_for(42));
  EXPECT_EQ(jobs.worker_count(), 0u);
}

TEST(PipelineJobs3D, WaitForAnUnstartedJobRunsItHereAndSaysItWaited) {
  PipelineJobs3D jobs(0);  // no worker ever takes it
  PipelineJobs3D::Done got;
  std::thread::id ran_on;
  jobs.submit(
      5,
      [&] {
        ran_on = std::this_thread::get_id();
        // The sleep gives the build a measurable length, so build_ms is above zero. The wait
        // covers the whole build here, so wait_ms cannot be shorter.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return token(9);
      },
      [&](PipelineJobs3D::Done& d) { got = d; });
  // Collecting hands over jobs that are already built and does not start any.
  EXPECT_EQ(jobs.collect_finished(), 0u);  // nothing ran yet
  ASSERT_TRUE(jobs.wait_for(5));
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  EXPECT_EQ(got.result, token(9));
  EXPECT_TRUE(got.waited_for);
  EXPECT_FALSE(got.cancelled);
  EXPECT_GT(got.build_ms, 0.0);
  EXPECT_GE(got.wait_ms, got.build_ms);
  EXPECT_FALSE(jobs.contains(5));
}

TEST(PipelineJobs3D, WaitForADoneJobReportsNoWait) {
  PipelineJobs3D jobs(1);
  PipelineJobs3D::Done got;
  // Preset to values the job must not report, so the checks below fail if the callback leaves them
  // untouched.
  got.waited_for = true;
  got.wait_ms = -1.0;
  Gate next;
  jobs.submit(3, [&] { return token(4); }, [&](PipelineJobs3D::Done& d) { got = d; });
  // The one worker takes the jobs in order: once the second build runs, the
  // first is done.
  jobs.submit(8, [&] { next.pass(); return token(8); }, [](PipelineJobs3D::Done&) {});
  next.wait_entered();
  ASSERT_TRUE(jobs.wait_for(3));
  EXPECT_EQ(got.result, token(4));
  EXPECT_FALSE(got.waited_for);
  EXPECT_EQ(got.wait_ms, 0.0);
  // Must come before wait_all, which would otherwise wait forever on the blocked build. Job 8 also
  // has to finish inside the test, because its build refers to a gate that is destroyed before
  // jobs.
  next.release();
  EXPECT_EQ(jobs.wait_all(), 1u);
}

TEST(PipelineJobs3D, CollectFinishedRunsCallbacksInSubmissionOrder) {
  PipelineJobs3D jobs(2);
  std::vector<uint64_t> order;
  // Job 1 holds one worker; the other runs 2 to 6 in order, and once job 7
  // starts they are all done.
  Gate first, last;
  for (uint64_t k = 1; k <= 7; ++k) {
    jobs.submit(
        k,
        [k, &first, &last] {
          if (k == 1) first.pass();
          if (k == 7) last.pass();
          return token(k);
        },
        [&order, k](PipelineJobs3D::Done& d) {
          EXPECT_EQ(d.result, token(k));
          EXPECT_FALSE(d.waited_for);
          EXPECT_EQ(d.wait_ms, 0.0);
          order.push_back(k);
        });
  }
  last.wait_entered();
  // Job 1 is still blocked, yet the five finished after it are handed over: an unfinished job does
  // not hold back later ones.
  EXPECT_EQ(jobs.collect_finished(), 5u);
  EXPECT_EQ(order, (std::vector<uint64_t>{2, 3, 4, 5, 6}));
  first.release();
  last.release();
  size_t finished = 5;
  // Polls with collect_finished because the callbacks expect waited_for to be false. The bound of
  // 2000 rounds, at least 1 ms each, turns a lost job into a failure and not a hang.
  for (int i = 0; i < 2000 && finished < 7; ++i) {
    finished += jobs.collect_finished();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(finished, 7u);
  EXPECT_EQ(order.size(), 7u);
  EXPECT_EQ(jobs.pending_count(), 0u);
}

TEST(PipelineJobs3D, DrainCancelsQueuedJobsWithoutBuilding) {
  PipelineJobs3D jobs(0);
  int builds = 0;
  std::vector<PipelineJobs3D::Done> got;
  for (uint64_t k = 1; k <= 3; ++k) {
    jobs.submit(k, [&] { ++builds; return token(1); }, [&](PipelineJobs3D::Done& d) { got.push_back(d); });
  }
  jobs.drain();
  EXPECT_EQ(builds, 0);
  ASSERT_EQ(got.size(), 3u);
  // Cancelled jobs still get their callback, with a null result and no build time, so a submitter
  // hears about every key.
  for (const PipelineJobs3D::Done& d : got) {
    EXPECT_TRUE(d.cancelled);
    EXPECT_EQ(d.result, nullptr);
    EXPECT_EQ(d.build_ms, 0.0);
  }
}

TEST(PipelineJobs3D, DrainWaitsForARunningJob) {
  PipelineJobs3D jobs(1);
  Gate gate;
  PipelineJobs3D::Done got;
  got.cancelled = true;
  jobs.submit(1, [&] { gate.pass(); return token(8); }, [&](PipelineJobs3D::Done& d) { got = d; });
  gate.wait_entered();
  // drain blocks the test's thread, so another thread has to open the gate. The sleep makes it
  // likely that drain is already waiting by then, but the checks hold either way.
  std::thread opener([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gate.release();
  });
  jobs.drain();
  opener.join();
  EXPECT_FALSE(got.cancelled);
  EXPECT_EQ(got.result, token(8));
  // Waiting inside drain does not count as waiting for the job, so the flag stays false.
  EXPECT_FALSE(got.waited_for);
}

TEST(PipelineJobs3D, DestructionFinishesEveryPendingJobOnce) {
  // The gate, the counter and the thread are declared outside the inner scope because the
  // destructor of jobs still runs builds and callbacks that use them.
  Gate gate;
  int dones = 0;
  std::thread opener;
  {
    PipelineJobs3D jobs(1);
    jobs.submit(1, [&] { gate.pass(); return token(1); }, [&](PipelineJobs3D::Done&) { ++dones; });
    // Queued behind the running one: cancelled, or run when the worker
    // takes it first; finished once either way.
    jobs.submit(2, [&] { return token(2); }, [&](PipelineJobs3D::Done& d) {
      EXPECT_TRUE(d.cancelled || d.result == token(2));
      ++dones;
    });
    gate.wait_entered();
    opener = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      gate.release();
    });
  }
  // Joined after the scope, so that job 1 can still be running when destruction starts. The join
  // itself is required: destroying a joinable std::thread ends the program.
  opener.join();
  EXPECT_EQ(dones, 2);
}

}  // namespace
}  // namespace game
