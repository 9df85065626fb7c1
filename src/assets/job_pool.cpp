/*
 * Runs queued jobs on worker threads, or on a calling thread that takes one out. The queue is
 * ordered by negated priority and then id, and a second index maps each id to its priority key so
 * a job can be found by id alone. One mutex guards both maps, the id counter and the stop flag.
 * Jobs run with that mutex released, so a job may itself submit or cancel.
 */
#include "assets/job_pool.h"

#include <SDL.h>

#include <algorithm>
#include <system_error>

namespace game {

int32_t worker_count_for_processors(uint32_t processors) {
  // Subtracting in signed 64 bits keeps 0 or 1 processors from wrapping: 0 gives -2 and clamps to
  // 1, 6 gives 4, 16 gives 14 and clamps to 8.
  const int64_t c = static_cast<int64_t>(processors) - 2;
  return static_cast<int32_t>(std::clamp<int64_t>(c, 1, 8));
}

int32_t default_worker_count() { return worker_count_for_processors(std::thread::hardware_concurrency()); }

JobPool::JobPool(int32_t thread_count, bool normal_priority)
    : thread_count_(std::clamp<int32_t>(thread_count, 0, 64)), normal_priority_(normal_priority) {
  workers_.reserve(static_cast<size_t>(thread_count_));
  try {
    for (int32_t i = 0; i < thread_count_; ++i) workers_.emplace_back([this] { worker_loop(); });
  } catch (...) {
    // The destructor does not run when a constructor throws, and destroying a joinable std::thread
    // ends the process, so the started workers are joined here.
    stop_and_join();
    throw;
  }
}

JobPool::~JobPool() { stop_and_join(); }

void JobPool::stop_and_join() {
  std::map<JobKey, Job> dropped;
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
    dropped.swap(queue_);
    index_.clear();
  }
  // Captured state of dropped jobs is released outside the lock, so a job's
  // destructor may touch the pool without deadlocking.
  dropped.clear();
  wake_.notify_all();
  for (std::thread& t : workers_) {
    if (t.joinable()) t.join();
  }
  workers_.clear();
}

uint64_t JobPool::submit(int32_t priority, Job job) {
  uint64_t id;
  {
    std::lock_guard<std::mutex> guard(lock_);
    id = next_id_++;
    // Widened before negating, so the lowest int32_t priority does not overflow. Priority 5
    // becomes -5 and sorts ahead of priority 1 at -1.
    const int64_t key = -static_cast<int64_t>(priority);
    queue_.emplace(JobKey{key, id}, std::move(job));
    index_.emplace(id, key);
  }
  wake_.notify_one();
  return id;
}

bool JobPool::cancel(uint64_t id) {
  // Declared outside the locked block, so the job's captures are destroyed after the mutex is
  // released.
  Job dropped;
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = index_.find(id);
    if (it == index_.end()) return false;
    auto q = queue_.find(JobKey{it->second, id});
    if (q != queue_.end()) {
      dropped = std::move(q->second);
      queue_.erase(q);
    }
    index_.erase(it);
  }
  return true;
}

bool JobPool::reprioritize(uint64_t id, int32_t priority) {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = index_.find(id);
  if (it == index_.end()) return false;
  const int64_t key = -static_cast<int64_t>(priority);
  if (it->second == key) return true;
  // Extracting the node changes the key without copying the job. The id stays, so among jobs of
  // equal priority it still runs in submission order.
  auto node = queue_.extract(JobKey{it->second, id});
  if (node.empty()) return false;
  node.key() = JobKey{key, id};
  queue_.insert(std::move(node));
  it->second = key;
  return true;
}

JobPool::Job JobPool::take_job(uint64_t id) {
  if (queue_.empty()) return {};
  auto q = queue_.begin();
  if (id != 0) {
    auto it = index_.find(id);
    if (it == index_.end()) return {};
    q = queue_.find(JobKey{it->second, id});
    if (q == queue_.end()) return {};
  }
  index_.erase(q->first.id);
  Job job = std::move(q->second);
  queue_.erase(q);
  return job;
}

bool JobPool::try_run_now(uint64_t id) {
  // 0 means "the first job" to take_job, so it must not get through as an id.
  if (id == 0) return false;
  Job job;
  {
    std::lock_guard<std::mutex> guard(lock_);
    job = take_job(id);
  }
  if (!job) return false;
  job();
  return true;
}

bool JobPool::run_next_now() {
  Job job;
  {
    std::lock_guard<std::mutex> guard(lock_);
    job = take_job(0);
  }
  if (!job) return false;
  job();
  return true;
}

void JobPool::worker_loop() {
  if (!normal_priority_) SDL_SetThreadPriority(SDL_THREAD_PRIORITY_LOW);
  std::unique_lock<std::mutex> guard(lock_);
  for (;;) {
    wake_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
    // Stopping wins over queued work, so a worker leaves even if jobs remain.
    if (stopping_) return;
    Job job = take_job(0);
    guard.unlock();
    if (job) job();
    // Destroys the captures before the mutex is retaken, since their destructors may call into the
    // pool.
    job = nullptr;
    guard.lock();
  }
}

}  // namespace game
