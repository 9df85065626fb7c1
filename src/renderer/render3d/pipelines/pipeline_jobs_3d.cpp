/*
 * Runs pipeline builds on a small worker pool while the bookkeeping and the completion callbacks
 * stay on the calling thread. submit files a job under its key and queues a closure that builds,
 * then publishes result, time and done flag under the job's mutex. Collecting, waiting and
 * draining differ in how they bring a job to its end; each then goes through finish, which
 * unregisters the key and runs the callback. The job map and the pending list have no lock, so one
 * thread must make all these calls.
 */
#include "renderer/render3d/pipelines/pipeline_jobs_3d.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace game {
namespace {

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

uint32_t pipeline_worker_count_for(int32_t pool_default, const char* variable) {
  int64_t n = std::min<int32_t>(pool_default, 4);
  if (variable != nullptr && variable[0] != '\0') {
    // Leading digits only (an optional sign first); anything else reads 0.
    n = std::strtoll(variable, nullptr, 10);
  }
  // A non-empty text wins over the pool default even when it is no number: "9" gives 4, "-2" and
  // "abc" give 0.
  return static_cast<uint32_t>(std::clamp<int64_t>(n, 0, 4));
}

uint32_t pipeline_worker_count() {
  return pipeline_worker_count_for(default_worker_count(), std::getenv("TAVRIC_DEBUG_PIPELINE_WORKERS"));
}

PipelineJobs3D::PipelineJobs3D(uint32_t workers)
    : pool_(std::make_unique<JobPool>(static_cast<int32_t>(std::min<uint32_t>(workers, 4)), true)) {}

PipelineJobs3D::~PipelineJobs3D() {
  // Drained while the pool still exists: drain cancels through it, and callbacks still need the
  // members they reach.
  drain();
  pool_.reset();
}

void PipelineJobs3D::submit(uint64_t key, Build build, OnDone on_done) {
  if (key == 0 || jobs_.count(key) != 0) return;
  auto job = std::make_shared<Job>();
  job->build = std::move(build);
  job->on_done = std::move(on_done);
  // The map owns the job and the closure only a weak reference, so the job does not depend on the
  // pool dropping its closure.
  std::weak_ptr<Job> weak = job;
  job->pool_id = pool_->submit(0, [weak] {
    std::shared_ptr<Job> j = weak.lock();
    if (!j) return;
    const auto start = std::chrono::steady_clock::now();
    void* result = j->build ? j->build() : nullptr;
    const double ms = ms_since(start);
    {
      std::lock_guard<std::mutex> lock(j->mutex);
      j->result = result;
      j->build_ms = ms;
      j->done = true;
    }
    j->condition.notify_all();
  });
  jobs_.emplace(key, std::move(job));
  pending_keys_.push_back(key);
}

void PipelineJobs3D::finish(uint64_t key, const std::shared_ptr<Job>& job, Done done) {
  // Unregistered before the callback runs, so the callback finds the key free and may submit it
  // again.
  pending_keys_.erase(std::remove(pending_keys_.begin(), pending_keys_.end(), key), pending_keys_.end());
  OnDone on_done = std::move(job->on_done);
  jobs_.erase(key);
  if (on_done) on_done(done);
}

size_t PipelineJobs3D::collect_finished() {
  // Gathered first, because finish erases from pending_keys_ and would invalidate the loop over
  // it.
  std::vector<std::pair<uint64_t, std::shared_ptr<Job>>> ready;
  for (uint64_t key : pending_keys_) {
    auto it = jobs_.find(key);
    if (it == jobs_.end()) continue;  // cannot happen: every pending key has its job
    std::lock_guard<std::mutex> lock(it->second->mutex);
    if (it->second->done) ready.emplace_back(key, it->second);
  }
  for (auto& [key, job] : ready) {
    Done d;
    {
      std::lock_guard<std::mutex> lock(job->mutex);
      d.result = job->result;
      d.build_ms = job->build_ms;
    }
    finish(key, job, d);
  }
  return ready.size();
}

bool PipelineJobs3D::complete(const std::shared_ptr<Job>& job) {
  bool was_done;
  {
    std::lock_guard<std::mutex> lock(job->mutex);
    was_done = job->done;
  }
  // A build still queued runs on this thread instead of waiting behind others. Otherwise a worker
  // has taken it, and the condition tells when it is done.
  if (!was_done && !pool_->try_run_now(job->pool_id)) {
    std::unique_lock<std::mutex> lock(job->mutex);
    job->condition.wait(lock, [&] { return job->done; });
  }
  return was_done;
}

bool PipelineJobs3D::wait_for(uint64_t key) {
  auto it = jobs_.find(key);
  if (it == jobs_.end()) return false;
  std::shared_ptr<Job> job = it->second;
  const auto start = std::chrono::steady_clock::now();
  const bool was_done = complete(job);
  Done d;
  {
    std::lock_guard<std::mutex> lock(job->mutex);
    d.result = job->result;
    d.build_ms = job->build_ms;
  }
  d.wait_ms = was_done ? 0.0 : ms_since(start);
  d.waited_for = !was_done;
  finish(key, job, d);
  return true;
}

size_t PipelineJobs3D::wait_all() {
  size_t n = 0;
  // Reads the front afresh each round, so jobs submitted by a callback are waited for as well.
  while (!pending_keys_.empty()) {
    const uint64_t key = pending_keys_.front();
    std::shared_ptr<Job> job = jobs_.at(key);
    complete(job);
    Done d;
    {
      std::lock_guard<std::mutex> lock(job->mutex);
      d.result = job->result;
      d.build_ms = job->build_ms;
    }
    finish(key, job, d);
    ++n;
  }
  return n;
}

void PipelineJobs3D::drain() {
  while (!pending_keys_.empty()) {
    const uint64_t key = pending_keys_.front();
    std::shared_ptr<Job> job = jobs_.at(key);
    Done d;
    // A job that can no longer be cancelled has to be waited out, since its result must still
    // reach the callback for release.
    if (pool_->cancel(job->pool_id)) {
      d.cancelled = true;
    } else {
      std::unique_lock<std::mutex> lock(job->mutex);
      job->condition.wait(lock, [&] { return job->done; });
      d.result = job->result;
      d.build_ms = job->build_ms;
    }
    finish(key, job, d);
  }
}

}  // namespace game
