#pragma once
// Worker threads over one keyed priority queue. Every queued job keeps its id,
// so its owner can still cancel it, re-prioritise it, or take it out and run
// it on the calling thread (which is how a pool of zero workers progresses).
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace game {

// Logical processors minus 2, clamped to [1, 8].
int32_t default_worker_count();
// The same rule for a given processor count (0 when unknown).
int32_t worker_count_for_processors(uint32_t processors);

class JobPool {
 public:
  using Job = std::function<void()>;

  // Clamps `thread_count` to [0, 64] and starts that many workers; with
  // `normal_priority` false each worker lowers its own thread priority.
  // Throws std::system_error when a thread cannot be started (the workers
  // already started are stopped and joined first).
  JobPool(int32_t thread_count, bool normal_priority);
  // Drops queued jobs unrun, lets running ones finish, joins every worker.
  // Must not run on one of the pool's own workers.
  ~JobPool();
  JobPool(const JobPool&) = delete;
  JobPool& operator=(const JobPool&) = delete;

  // Queues `job` (must not be empty); ids start at 1 and are never reused.
  uint64_t submit(int32_t priority, Job job);
  // False when `id` is not queued (unknown, taken or cancelled).
  bool cancel(uint64_t id);
  // True when the job was queued (also when the priority is unchanged).
  bool reprioritize(uint64_t id, int32_t priority);
  // Runs the still-queued job `id` on the calling thread; false otherwise.
  bool try_run_now(uint64_t id);
  // Runs the first queued job on the calling thread; false when none.
  bool run_next_now();
  int32_t thread_count() const { return thread_count_; }

 private:
  struct JobKey {
    int64_t priority_key;  // minus the priority: ascending order runs the highest first
    uint64_t id;
    bool operator<(const JobKey& o) const {
      return priority_key != o.priority_key ? priority_key < o.priority_key : id < o.id;
    }
  };

  // Under the lock: moves the job out of the queue (by id, or the first when
  // `id` is 0). Returns an empty job when nothing was taken.
  Job take_job(uint64_t id);
  void worker_loop();
  void stop_and_join();

  const int32_t thread_count_;
  const bool normal_priority_;
  std::mutex lock_;
  std::condition_variable wake_;
  std::map<JobKey, Job> queue_;
  std::unordered_map<uint64_t, int64_t> index_;
  uint64_t next_id_ = 1;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace game
