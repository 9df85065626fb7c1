// math.random and math.randomseed on Luau's generator (PCG32), so seeded
// sequences match Luau's.
#include <cmath>
#include <cstdint>
#include <ctime>

#include "luau/runtime/luau_state.h"

namespace game::luau {
namespace {

// Advances the 64-bit state by one linear congruential step and makes the 32-bit result from the
// state before that step. The increment 105 is already odd, so | 1 leaves it as it is; with an odd
// increment the state visits all 2^64 values before it repeats.
uint32_t pcg32_random(uint64_t* state) {
  uint64_t old = *state;
  *state = old * 6364136223846793005ULL + (105 | 1);
  uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
  uint32_t rot = static_cast<uint32_t>(old >> 59u);
  // Rotates right by rot, the top five bits of the old state. The & 31 keeps the left shift at 0
  // when rot is 0, where a shift by 32 would be undefined.
  return (xorshifted >> rot) | (xorshifted << ((-static_cast<int32_t>(rot)) & 31));
}

void pcg32_seed(uint64_t* state, uint64_t seed) {
  *state = 0;
  pcg32_random(state);
  *state += seed;
  pcg32_random(state);
}

uint64_t* rng(lua_State* L) { return static_cast<uint64_t*>(lua_touserdata(L, lua_upvalueindex(1))); }

int math_random(lua_State* L) {
  uint64_t* state = rng(L);
  switch (lua_gettop(L)) {
    case 0: {
      uint32_t lo = pcg32_random(state);
      uint32_t hi = pcg32_random(state);
      lua_pushnumber(L, std::ldexp(static_cast<double>(lo | (static_cast<uint64_t>(hi) << 32)), -64));
      return 1;
    }
    case 1: {
      int u = game::luau::luaL_checkinteger(L, 1);
      if (u < 1) game::luau::luaL_argerror(L, 1, "interval is empty");
      // The high word of range times draw is the offset: for u = 6 and a draw of 2^31 it is 3, so
      // the result is 4.
      uint64_t x = static_cast<uint64_t>(u) * pcg32_random(state);
      lua_pushinteger(L, static_cast<int>(1 + (x >> 32)));
      return 1;
    }
    case 2: {
      int l = game::luau::luaL_checkinteger(L, 1);
      int u = game::luau::luaL_checkinteger(L, 2);
      if (l > u) game::luau::luaL_argerror(L, 2, "interval is empty");
      // Unsigned subtraction cannot overflow: -3 to 3 gives 6. The full int range gives
      // UINT32_MAX, which is refused because span + 1 would wrap to 0.
      uint32_t span = static_cast<uint32_t>(u) - static_cast<uint32_t>(l);
      if (span >= UINT32_MAX) game::luau::luaL_argerror(L, 2, "interval is too large");
      uint64_t x = static_cast<uint64_t>(span + 1) * pcg32_random(state);
      lua_pushinteger(L, static_cast<int>(static_cast<int64_t>(l) + static_cast<int64_t>(x >> 32)));
      return 1;
    }
    default:
      return luaL_error(L, "wrong number of arguments");
  }
}

int math_randomseed(lua_State* L) {
  int seed = game::luau::luaL_checkinteger(L, 1);
  pcg32_seed(rng(L), static_cast<uint64_t>(static_cast<int64_t>(seed)));
  return 0;
}

}  // namespace

namespace detail {

// Sets math.random and math.randomseed, sharing one generator state, into the
// table on top of the stack.
void add_random_functions(lua_State* L) {
  auto* state = static_cast<uint64_t*>(lua_newuserdata(L, sizeof(uint64_t)));
  pcg32_seed(state, reinterpret_cast<uintptr_t>(L) ^ static_cast<uint64_t>(std::time(nullptr)) ^
                        static_cast<uint64_t>(std::clock()));
  // Creating a closure pops its upvalue, so the first one takes this copy and the second the
  // original. Both then hold the same userdata, which lets randomseed affect random.
  lua_pushvalue(L, -1);
  lua_pushcclosurek(L, math_random, "random", 1, nullptr);
  lua_setfield(L, -3, "random");
  lua_pushcclosurek(L, math_randomseed, "randomseed", 1, nullptr);
  lua_setfield(L, -2, "randomseed");
}

}  // namespace detail
}  // namespace game::luau
