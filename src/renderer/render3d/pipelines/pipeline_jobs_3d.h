#pragma once
// Keyed build jobs for the 3D graphics pipelines: the build functions run on
// up to four worker threads of a pool of their own; the completion
// callbacks always run on the render thread (when a frame collects finished
// jobs, waits for one, or drains them all).
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "assets/job_pool.h"

namespace game {

// The default worker count: the job pool's default, at most 4; a set,
// non-empty TAVRIC_DEBUG_PIPELINE_WORKERS replaces it (clamped to [0, 4]).
uint32_t pipeline_worker_count();
// The same rule for a given default and variable text (null: unset).
uint32_t pipeline_worker_count_for(int32_t pool_default, const char* variable);

class PipelineJobs3D {
 public:
  struct Done {
    void* result = nullptr;
    double build_ms = 0.0;
    double wait_ms = 0.0;
    bool waited_for = false;
    bool cancelled = false;
  };
  using Build = std::function<void*()>;
  using OnDone = std::function<void(Done&)>;

  struct Job {
    std::mutex mutex;
    std::condition_variable condition;
    bool done = false;
    void* result = nullptr;
    double build_ms = 0.0;
    uint64_t pool_id = 0;
    Build build;
    OnDone on_done;
  };

  explicit PipelineJobs3D(uint32_t workers);
  ~PipelineJobs3D();
  PipelineJobs3D(const PipelineJobs3D&) = delete;
  PipelineJobs3D& operator=(const PipelineJobs3D&) = delete;

  // Dropped (neither function called) for key 0 or a key already pending.
  void submit(uint64_t key, Build build, OnDone on_done);
  size_t collect_finished();
  bool wait_for(uint64_t key);
  size_t wait_all();
  void drain();
  bool contains(uint64_t key) const { return jobs_.count(key) != 0; }
  uint32_t worker_count() const { return pool_ ? static_cast<uint32_t>(pool_->thread_count()) : 0; }
  size_t pending_count() const { return pending_keys_.size(); }

 private:
  void finish(uint64_t key, const std::shared_ptr<Job>& job, Done done);
  // Runs the still-queued build here, or waits for the worker that took it;
  // returns whether the job was done before the call.
  bool complete(const std::shared_ptr<Job>& job);

  std::unique_ptr<JobPool> pool_;
  std::unordered_map<uint64_t, std::shared_ptr<Job>> jobs_;
  std::vector<uint64_t> pending_keys_;
};

}  // namespace game
