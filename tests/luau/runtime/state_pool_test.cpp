// The runtime state's block pool: values held in pooled blocks stay intact
// under heavy churn, blocks freed or made during the close are handled, and
// closing a state gives back both the pool and LuaJIT's own memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "luau/runtime/luau_state.h"

namespace {

using namespace game::luau;

// Runs Luau source on L and returns its one result as a string, or the error.
std::string eval(lua_State* L, const char* source) {
  std::string blob = luau_compile(source);
  if (luau_load(L, "=pool", blob.data(), blob.size(), 0) != 0 || game::luau::lua_pcall(L, 0, 1, 0) != 0) {
    std::string error = std::string("error: ") + lua_tostring(L, -1);
    lua_pop(L, 1);
    return error;
  }
  std::string out = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(not a string)";
  lua_pop(L, 1);
  return out;
}

// Vectors die by the hundred thousand while others stay referenced from
// tables across collections; 32-byte strings and tables churn alongside.
constexpr const char* kChurn = R"(
local kept = {}
for i = 1, 2000 do kept[i] = { p = vector.create(i, -i, i * 0.5), name = string.rep("k", i % 40) } end
local sx, sy, sz = 0, 0, 0
for round = 1, 50 do
  for i = 1, 2000 do
    local k = kept[i]
    local t = k.p * 2 + vector.one
    local h = t - t * 0.5
    sx, sy, sz = sx + h.x, sy + h.y, sz + h.z
    if round % 7 == 0 then kept[i] = { p = k.p + vector.zero, name = k.name .. "" } end
  end
  collectgarbage()
end
for i = 1, 2000 do
  local p = kept[i].p
  if p.x ~= i or p.y ~= -i or p.z ~= i * 0.5 or #kept[i].name ~= i % 40 then return "corrupt at " .. i end
end
return string.format("%.0f %.0f %.0f", sx, sy, sz)
)";

TEST(StatePool, ValuesSurviveChurnAndCollections) {
  lua_State* L = new_luau_state();
  ASSERT_NE(L, nullptr);
  // 50 rounds of sum_i (p_i + 0.5), all exact in floats
  EXPECT_EQ(eval(L, kChurn), "100100000 -100000000 50075000");
  close_luau_state(L);
}

// A finalizer that runs during the close and makes vectors: the pool must
// still answer then, and the close must still end with nothing left over.
int make_vectors_in_finalizer(lua_State* L) {
  for (int i = 0; i < 1000; ++i) {
    lua_pushvector(L, float(i), 0, 0);
    lua_pop(L, 1);
  }
  return 0;
}

size_t mapped_kib() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmSize:") {
      size_t kib = 0;
      status >> kib;
      return kib;
    }
  }
  return 0;
}

void churn_and_close(bool live_at_close) {
  lua_State* L = new_luau_state();
  ASSERT_NE(L, nullptr);
  EXPECT_EQ(eval(L, R"(
    local t = {}
    for i = 1, 20000 do t[i % 500 + 1] = vector.create(i, i, i) end
    return tostring(t[1].x)
  )"), "20000");
  if (live_at_close) {
    // vectors and a finalizing userdata still referenced when the state closes
    lua_newuserdata(L, 8);
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, make_vectors_in_finalizer);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    lua_setfield(L, LUA_REGISTRYINDEX, "pool.finalized");
    for (int i = 0; i < 100; ++i) lua_pushvector(L, 1, 2, 3);
  } else {
    lua_settop(L, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
  }
  close_luau_state(L);
}

TEST(StatePool, CloseGivesEverythingBack) {
  // valgrind's own bookkeeping grows the address space as blocks come and go
  const char* preload = std::getenv("LD_PRELOAD");
  if (preload && std::strstr(preload, "vgpreload")) GTEST_SKIP() << "address space is not the process's own under valgrind";
  for (bool live : {false, true}) {
    churn_and_close(live);  // the first state settles the process's own allocations
    const size_t before = mapped_kib();
    for (int i = 0; i < 200; ++i) churn_and_close(live);
    // a leaked pool reserve or LuaJIT arena would add tens of MiB here
    EXPECT_LT(mapped_kib(), before + 8 * 1024) << "live blocks at close: " << live;
  }
}

}  // namespace
