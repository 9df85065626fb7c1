#pragma once
// A fork-join loop for the CPU bakes: the body runs once for every index on
// up to eight threads (the caller among them) and the call returns only
// when every index is done. No pool and no background work: each call
// starts its own threads and joins them. Calls may nest.
#include <cstdint>
#include <functional>
#include <thread>

namespace game {

using ParallelBody = std::function<void(int32_t)>;

// Starts one worker thread into `out`; false when the platform refuses.
using ParallelThreadStart = std::function<bool(std::thread& out, std::function<void()> run)>;

// min(max(count, 1), hardware threads clamped to [1, 8]).
int32_t parallel_worker_count(int32_t count, uint32_t hardware_threads);

// Pins the hardware thread count that parallel_for sees (benchmarks compare
// one thread with eight); 0 returns to the platform's count.
void set_parallel_for_hardware_threads(uint32_t threads);

// Calls body(i) exactly once for every 0 <= i < count.
void parallel_for(int32_t count, const ParallelBody& body);

// The same loop with the hardware thread count and the thread start given;
// returns how many threads took part (the caller included). A refused start
// leaves the remaining indexes to the threads already running.
int32_t parallel_for_on(int32_t count, const ParallelBody& body, uint32_t hardware_threads,
                        const ParallelThreadStart& start);

}  // namespace game
