/*
 * Splits an index loop over short-lived threads that take their next index from one shared atomic
 * counter, so a slow index holds up one thread while the others go on. parallel_for picks the
 * thread count and hands over to parallel_for_on, which runs the loop inline when one worker is
 * enough.
 */
#include "renderer/render3d/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <vector>

namespace game {
namespace {

std::atomic<uint32_t> g_pinned_threads{0};

bool start_std_thread(std::thread& out, std::function<void()> run) {
  try {
    out = std::thread(std::move(run));
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace

int32_t parallel_worker_count(int32_t count, uint32_t hardware_threads) {
  // hardware_concurrency may report 0 when it cannot tell; the clamp makes that one worker.
  const int32_t hw = static_cast<int32_t>(std::clamp<uint32_t>(hardware_threads, 1u, 8u));
  return std::min(std::max(count, 1), hw);
}

int32_t parallel_for_on(int32_t count, const ParallelBody& body, uint32_t hardware_threads,
                        const ParallelThreadStart& start) {
  if (count <= 0) return 1;
  const int32_t workers = parallel_worker_count(count, hardware_threads);
  if (workers <= 1) {
    for (int32_t i = 0; i < count; ++i) body(i);
    return 1;
  }
  std::atomic<int32_t> next{0};
  auto loop = [&next, &body, count] {
    // fetch_add gives each index to one thread; a thread stops at its first value of count or
    // more.
    for (int32_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) body(i);
  };
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(workers - 1));
  for (int32_t w = 1; w < workers; ++w) {
    std::thread t;
    // A refused start is not fatal: the threads already running (and the
    // caller) share out the remaining indexes.
    const bool ok = start ? start(t, loop) : start_std_thread(t, loop);
    if (!ok || !t.joinable()) break;
    threads.push_back(std::move(t));
  }
  loop();
  // The loop refers to next and body, so the joins must come before this function returns.
  for (std::thread& t : threads) t.join();
  return static_cast<int32_t>(threads.size()) + 1;
}

void set_parallel_for_hardware_threads(uint32_t threads) { g_pinned_threads.store(threads); }

void parallel_for(int32_t count, const ParallelBody& body) {
  const uint32_t pinned = g_pinned_threads.load(std::memory_order_relaxed);
  parallel_for_on(count, body, pinned != 0 ? pinned : std::thread::hardware_concurrency(), {});
}

}  // namespace game
