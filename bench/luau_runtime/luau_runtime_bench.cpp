// Script-side hot loops on the runtime: vector arithmetic and method calls on
// tagged userdata. Each reports ns per step and allocations per step (counted
// by the state's allocator over the whole timed run).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "luau/runtime/luau_state.h"

namespace {

using namespace game::luau;

// Passed to the state as allocator data, so it has to outlive the state, including the frees made
// by lua_close.
struct AllocCounter {
  long long allocations = 0;
};

// Follows the Lua allocator contract: a new size of zero frees the block and returns null; any
// other size allocates or resizes.
void* counting_alloc(void* ud, void* ptr, size_t osize, size_t nsize) {
  auto* counter = static_cast<AllocCounter*>(ud);
  if (nsize == 0) {
    std::free(ptr);
    return nullptr;
  }
  // Counts new blocks and growth, not shrinking: null to 16 bytes and 32 to 64 bytes count, 64 to
  // 32 does not. The test on ptr counts a new block whatever osize holds.
  if (nsize > osize || !ptr) ++counter->allocations;
  // With a null ptr realloc acts as malloc. On failure it returns null and leaves the old block
  // intact, as Lua expects.
  return std::realloc(ptr, nsize);
}

// Passed to the scripts as their loop count and used again as the divisor of the per-step figures,
// so both must come from this constant.
constexpr int kSteps = 1000000;

struct Handle {
  int id;
};

// Called as h:add(i), so the handle is argument 1 and the number argument 2. The tag 2 must match
// the one in make_handle and in the metatable registration.
int handle_add(lua_State* L) {
  auto* h = static_cast<Handle*>(luaL_checkuserdatatagged(L, 1, 2, "NodeHandle"));
  lua_pushnumber(L, h->id + game::luau::luaL_checknumber(L, 2));
  return 1;
}

int make_handle(lua_State* L) {
  // Takes the metatable registered for tag 2, so run_script registers it before any script can
  // call this.
  static_cast<Handle*>(lua_newuserdatataggedwithmetatable(L, sizeof(Handle), 2))->id = 1;
  return 1;
}

// Loads `source` (which returns a function of the step count) and runs it
// once per benchmark iteration.
void run_script(benchmark::State& state, const char* source, bool with_handles) {
  AllocCounter counter;
  lua_State* L = new_luau_state(counting_alloc, &counter);
  if (!L) {
    state.SkipWithError("no state");
    return;
  }
  if (with_handles) {
    // The outer table becomes the metatable, the inner one its __index. The first setfield puts
    // add into the inner table, the second moves that table into the metatable, and
    // lua_setuserdatametatable takes the metatable off the stack.
    lua_createtable(L, 0, 1);
    lua_createtable(L, 0, 1);
    lua_pushcclosurek(L, handle_add, "NodeHandle.add", 0, nullptr);
    lua_setfield(L, -2, "add");
    lua_setfield(L, -2, "__index");
    lua_setuserdatametatable(L, 2);
    lua_pushcclosurek(L, make_handle, "make_handle", 0, nullptr);
    lua_setfield(L, LUA_GLOBALSINDEX, "make_handle");
  }
  // Sandboxing makes the globals read-only, so make_handle has to be registered before this call.
  luaL_sandbox(L);
  // The variable only has to exist; its value is not read. The switch comes before the script is
  // loaded, so the whole run is interpreted.
  if (std::getenv("TAVRIC_BENCH_JIT_OFF")) luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
  std::string blob = luau_compile(source);
  // The chunk runs only if loading succeeded, and it leaves the step function as its result.
  if (luau_load(L, "=bench", blob.data(), blob.size(), 0) != 0 || game::luau::lua_pcall(L, 0, 1, 0) != 0) {
    // The message belongs to the state, so it is passed on before lua_close.
    state.SkipWithError(lua_tostring(L, -1));
    lua_close(L);
    return;
  }
  // lua_ref leaves the value on the stack, unlike luaL_ref, hence the pop that follows.
  int fn = lua_ref(L, -1);
  lua_pop(L, 1);
  // Taken after loading, so that setting up the state and the libraries does not count towards the
  // steps.
  long long before = counter.allocations;
  for (auto _ : state) {
    lua_getref(L, fn);
    lua_pushinteger(L, kSteps);
    if (game::luau::lua_pcall(L, 1, 1, 0) != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
    lua_pop(L, 1);
  }
  long long allocations = counter.allocations - before;
  state.SetItemsProcessed(state.iterations() * kSteps);
  state.counters["allocs_per_step"] =
      benchmark::Counter(static_cast<double>(allocations) / (static_cast<double>(state.iterations()) * kSteps));
  // A rate divides the total steps by the time, and kInvert turns that into time per step:
  // 1,000,000 steps in 5 ms give 5 ns.
  state.counters["ns_per_step"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSteps,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  lua_close(L);
}

// Each step computes w * s and then the sum, so up to two new vectors arise per step;
// allocs_per_step shows how many of them reach the allocator.
void BM_VectorAddScaled(benchmark::State& state) {
  run_script(state, R"(
return function(n)
  local v, w, s = vector.zero, vector.create(1, 2, 3), 0.5
  for _ = 1, n do v = v + w * s end
  return v
end)", false);
}
BENCHMARK(BM_VectorAddScaled)->Unit(benchmark::kMillisecond);

// The same arithmetic on three plain numbers, for comparison.
void BM_ScalarAddScaled(benchmark::State& state) {
  run_script(state, R"(
return function(n)
  local x, y, z, s = 0, 0, 0, 0.5
  for _ = 1, n do x = x + 1 * s y = y + 2 * s z = z + 3 * s end
  return x + y + z
end)", false);
}
BENCHMARK(BM_ScalarAddScaled)->Unit(benchmark::kMillisecond);

// The vector never changes, so the loop measures the two library calls and not the making of
// vectors.
void BM_VectorLibraryCalls(benchmark::State& state) {
  run_script(state, R"(
return function(n)
  local v, acc = vector.create(1, 2, 3), 0
  for i = 1, n do acc = acc + vector.magnitude(v) + vector.dot(v, v) end
  return acc
end)", false);
}
BENCHMARK(BM_VectorLibraryCalls)->Unit(benchmark::kMillisecond);

// The handle is created once, outside the loop, so a step is the lookup of add, the tag check and
// the call into handle_add. With id 1, step i adds i + 1.
void BM_TaggedUserdataMethodCall(benchmark::State& state) {
  run_script(state, R"(
return function(n)
  local h, acc = make_handle(), 0
  for i = 1, n do acc = acc + h:add(i) end
  return acc
end)", true);
}
BENCHMARK(BM_TaggedUserdataMethodCall)->Unit(benchmark::kMillisecond);

// Array reads and lengths of a plain table, and the same reads of a frozen
// one (whose elements sit behind the read-only shell's __index).
constexpr const char* kArrayRead = R"(
return function(n)
  local t = {}
  for i = 1, 256 do t[i] = i end
  if FROZEN then table.freeze(t) end
  local acc = 0
  for i = 1, n do acc = acc + t[i % 256 + 1] end
  return acc
end)";
// Takes the length of an unchanging table of 256 elements in each step, which leaves little but
// the length operator to measure.
constexpr const char* kArrayLength = R"(
return function(n)
  local t = {}
  for i = 1, 256 do t[i] = i end
  if FROZEN then table.freeze(t) end
  local acc = 0
  for i = 1, n do acc = acc + #t end
  return acc
end)";

// The prefix defines FROZEN as a local on a line of its own, ahead of the shared text. The joined
// string is a temporary that lives until run_script returns, so its c_str() stays valid for the
// whole run.
void BM_ArrayRead(benchmark::State& state) {
  run_script(state, (std::string("local FROZEN = false\n") + kArrayRead).c_str(), false);
}
BENCHMARK(BM_ArrayRead)->Unit(benchmark::kMillisecond);

// Same reads as BM_ArrayRead with the table frozen after filling; the difference between the two
// is the price of the frozen form. The index i % 256 + 1 stays within 1 to 256, so no read misses.
void BM_FrozenArrayRead(benchmark::State& state) {
  run_script(state, (std::string("local FROZEN = true\n") + kArrayRead).c_str(), false);
}
BENCHMARK(BM_FrozenArrayRead)->Unit(benchmark::kMillisecond);

void BM_ArrayLength(benchmark::State& state) {
  run_script(state, (std::string("local FROZEN = false\n") + kArrayLength).c_str(), false);
}
BENCHMARK(BM_ArrayLength)->Unit(benchmark::kMillisecond);

void BM_FrozenArrayLength(benchmark::State& state) {
  run_script(state, (std::string("local FROZEN = true\n") + kArrayLength).c_str(), false);
}
BENCHMARK(BM_FrozenArrayLength)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The cost of crossing into a C function at all, for comparison with the method call.
int plain_noop(lua_State* L) {
  // lua_tonumber gives 0 for a value that is not a number and raises no error, so this function
  // does less checking than handle_add.
  lua_pushnumber(L, lua_tonumber(L, 1));
  return 1;
}

// Builds its state directly and not through run_script, so the sandbox call and the
// TAVRIC_BENCH_JIT_OFF check made there play no part here.
void BM_PlainCFunctionCall(benchmark::State& state) {
  AllocCounter counter;
  lua_State* L = new_luau_state(counting_alloc, &counter);
  lua_pushcfunction(L, plain_noop);
  lua_setfield(L, LUA_GLOBALSINDEX, "noop");
  // The script keeps noop in a local, so the lookup of the global happens once and the loop times
  // just the call.
  std::string blob = luau_compile("return function(n) local f, acc = noop, 0 for i = 1, n do acc = acc + f(i) end return acc end");
  luau_load(L, "=bench", blob.data(), blob.size(), 0);
  game::luau::lua_pcall(L, 0, 1, 0);
  int fn = lua_ref(L, -1);
  lua_pop(L, 1);
  for (auto _ : state) {
    lua_getref(L, fn);
    lua_pushinteger(L, kSteps);
    game::luau::lua_pcall(L, 1, 1, 0);
    lua_pop(L, 1);
  }
  state.counters["ns_per_step"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSteps,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  lua_close(L);
}
BENCHMARK(BM_PlainCFunctionCall)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// A binding that returns a vector (lua_pushvector from C) and one that reads one.
int push_position(lua_State* L) {
  lua_pushvector(L, 1.0f, 2.0f, 3.0f);
  return 1;
}
int read_position(lua_State* L) {
  // Points at the three floats of the vector at argument 1, which stays on the stack while they
  // are read.
  const float* v = luaL_checkvector(L, 1);
  lua_pushnumber(L, v[0] + v[1] + v[2]);
  return 1;
}

// Each step crosses into C twice, once to make a vector and once to read it, and adds 1 + 2 + 3 =
// 6. The vector has to exist as a value between the two calls.
void BM_VectorThroughC(benchmark::State& state) {
  AllocCounter counter;
  lua_State* L = new_luau_state(counting_alloc, &counter);
  lua_pushcclosurek(L, push_position, "position", 0, nullptr);
  lua_setfield(L, LUA_GLOBALSINDEX, "position");
  lua_pushcclosurek(L, read_position, "sum", 0, nullptr);
  lua_setfield(L, LUA_GLOBALSINDEX, "sum");
  // Comes after both functions are set as globals, since the sandbox closes the global table to
  // writes.
  luaL_sandbox(L);
  std::string blob = luau_compile(
      "return function(n) local acc = 0 for i = 1, n do acc = acc + sum(position()) end return acc end");
  luau_load(L, "=bench", blob.data(), blob.size(), 0);
  game::luau::lua_pcall(L, 0, 1, 0);
  int fn = lua_ref(L, -1);
  lua_pop(L, 1);
  // Starting the count here leaves out the allocations of set-up and loading.
  long long before = counter.allocations;
  for (auto _ : state) {
    lua_getref(L, fn);
    lua_pushinteger(L, kSteps);
    game::luau::lua_pcall(L, 1, 1, 0);
    lua_pop(L, 1);
  }
  // Allocations in the timed loop divided by all steps: with three iterations and 3,000,000
  // allocations the counter shows 1.
  state.counters["allocs_per_step"] = benchmark::Counter(
      static_cast<double>(counter.allocations - before) / (static_cast<double>(state.iterations()) * kSteps));
  state.counters["ns_per_step"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSteps,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  lua_close(L);
}
BENCHMARK(BM_VectorThroughC)->Unit(benchmark::kMillisecond);

}  // namespace
