// The C side of the base, os and math libraries: tostring, print, os.clock,
// math.noise, and the error rewording the Lua side calls.
#include <cmath>
#include <cstdio>
#include <string>

#include "luau/compile.h"
#include "luau/runtime/lua_clock.h"
#include "luau/runtime/luau_state.h"
#include "luau/runtime/runtime_internal.h"

namespace game::luau {
namespace {

using namespace detail;

struct PrintTarget {
  PrintSink sink;
  void* context;
};

void stdout_sink(void*, std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

int c_translate(lua_State* L) {
  if (lua_type(L, 1) != LUA_TSTRING) {
    lua_settop(L, 1);
    return 1;
  }
  size_t len = 0;
  const char* s = lua_tolstring(L, 1, &len);
  std::string worded = luau_error_text(std::string_view(s, len));
  lua_pushlstring(L, worded.data(), worded.size());
  return 1;
}

// (source, chunkname) -> the Lua text of the chunk, or nil and the syntax
// error as ":<line>: <message>" (the caller puts the chunk's short name first).
int c_compile(lua_State* L) {
  size_t len = 0;
  const char* s = lua_tolstring(L, 1, &len);
  CompileResult r = compile(std::string_view(s ? s : "", len), "");
  if (!r.ok) {
    lua_pushnil(L);
    lua_pushlstring(L, r.error.data(), r.error.size());
    return 2;
  }
  lua_pushlstring(L, r.lua.data(), r.lua.size());
  return 1;
}

// (n) -> whether n values fit on the stack with room left for the call they
// usually feed (their copy as arguments).
int c_stack_room(lua_State* L) {
  double n = lua_tonumber(L, 1);
  lua_pushboolean(L, n >= 0 && n < 1e6 && lua_checkstack(L, static_cast<int>(n) * 2 + LUA_MINSTACK));
  return 1;
}

int c_nested_depth(lua_State* L) {
  lua_pushinteger(L, nested_call_depth());
  return 1;
}

// The same count for the FFI: coroutine.wrap asks on every call, and an FFI
// call costs a fraction of a call through the C API.
extern "C" int tavric_luau_nested_depth() { return nested_call_depth(); }

// A script function that a library function calls back (string.gsub's
// replacement), counted as a nested call while it runs: recursion through the
// library stops at Luau's limit instead of running off the C stack. Its errors
// pass through as they are; the flag tells the library's wrapper whether the
// last callback ended in an error, so that error is the script's, not the library's.
thread_local bool g_callback_raised = false;

int c_counted_callback(lua_State* L) {
  // set on every way out, the raise at the nesting limit included (the
  // unwinding of a script error runs destructors)
  struct ExitMark {
    bool returned = false;
    ~ExitMark() { g_callback_raised = !returned; }
  } mark;
  NestedCall nested(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  mark.returned = true;
  return lua_gettop(L);
}

// (f) -> f counted while it runs (see c_counted_callback).
int c_counted(lua_State* L) {
  lua_settop(L, 1);
  lua_pushcclosure(L, c_counted_callback, 1);
  return 1;
}

// () -> whether the last error came out of a counted callback; clears it.
int c_take_callback_raised(lua_State* L) {
  lua_pushboolean(L, g_callback_raised);
  g_callback_raised = false;
  return 1;
}

int c_tostring(lua_State* L) {
  game::luau::luaL_checkany(L, 1);
  game::luau::luaL_tolstring(L, 1, nullptr);
  return 1;
}

int c_print(lua_State* L) {
  int n = lua_gettop(L);
  std::string line;
  for (int i = 1; i <= n; ++i) {
    size_t len = 0;
    const char* s = game::luau::luaL_tolstring(L, i, &len);
    if (i > 1) line += '\t';
    line.append(s, len);
    lua_pop(L, 1);
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, kSlotPrintSink);
  auto* target = static_cast<PrintTarget*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  if (target && target->sink) {
    target->sink(target->context, line);
  } else {
    stdout_sink(nullptr, line);
  }
  return 0;
}

int c_clock(lua_State* L) {
  lua_pushnumber(L, lua_clock() - lua_clock_origin());
  return 1;
}

// Ken Perlin's improved noise in float arithmetic.
const unsigned char kPerm[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,
    69,  142, 8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,
    94,  252, 219, 203, 117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136,
    171, 168, 68,  175, 74,  165, 71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122,
    60,  211, 133, 230, 220, 105, 92,  41,  55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161,
    1,   216, 80,  73,  209, 76,  132, 187, 208, 89,  18,  169, 200, 196, 135, 130, 116, 188, 159, 86,
    164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250, 124, 123, 5,   202, 38,  147, 118, 126,
    255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189, 28,  42,  223, 183, 170, 213,
    119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,   129, 22,  39,  253,
    19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,  242, 193,
    238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,
    222, 114, 67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

inline int perm(int i) { return kPerm[i & 255]; }
inline float fade(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }
inline float lerp(float t, float a, float b) { return a + t * (b - a); }
inline float grad(int hash, float x, float y, float z) {
  int h = hash & 15;
  float u = h < 8 ? x : y;
  float v = h < 4 ? y : (h == 12 || h == 14) ? x : z;
  return ((h & 1) ? -u : u) + ((h & 2) ? -v : v);
}

float perlin(float x, float y, float z) {
  float fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
  int xi = static_cast<int>(fx) & 255, yi = static_cast<int>(fy) & 255, zi = static_cast<int>(fz) & 255;
  x -= fx;
  y -= fy;
  z -= fz;
  float u = fade(x), v = fade(y), w = fade(z);
  int a = perm(xi) + yi, aa = perm(a) + zi, ab = perm(a + 1) + zi;
  int b = perm(xi + 1) + yi, ba = perm(b) + zi, bb = perm(b + 1) + zi;
  return lerp(w,
              lerp(v, lerp(u, grad(perm(aa), x, y, z), grad(perm(ba), x - 1, y, z)),
                   lerp(u, grad(perm(ab), x, y - 1, z), grad(perm(bb), x - 1, y - 1, z))),
              lerp(v, lerp(u, grad(perm(aa + 1), x, y, z - 1), grad(perm(ba + 1), x - 1, y, z - 1)),
                   lerp(u, grad(perm(ab + 1), x, y - 1, z - 1), grad(perm(bb + 1), x - 1, y - 1, z - 1))));
}

int c_noise(lua_State* L) {
  float x = static_cast<float>(game::luau::luaL_checknumber(L, 1));
  float y = static_cast<float>(game::luau::luaL_optnumber(L, 2, 0.0));
  float z = static_cast<float>(game::luau::luaL_optnumber(L, 3, 0.0));
  lua_pushnumber(L, perlin(x, y, z));
  return 1;
}

void add(lua_State* L, const char* name, lua_CFunction fn) {
  lua_pushcclosurek(L, fn, name, 0, nullptr);
  lua_setfield(L, -2, name);
}

}  // namespace

void set_print_sink(lua_State* L, PrintSink sink, void* context) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, kSlotPrintSink);
  auto* target = static_cast<PrintTarget*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  if (!target) {
    target = static_cast<PrintTarget*>(lua_newuserdata(L, sizeof(PrintTarget)));
    lua_rawseti(L, LUA_REGISTRYINDEX, kSlotPrintSink);
  }
  target->sink = sink;
  target->context = context;
}

namespace detail {

void push_c_helpers(lua_State* L) {
  lua_createtable(L, 0, 8);
  add(L, "translate", c_translate);
  add(L, "compile", c_compile);
  add(L, "stack_room", c_stack_room);
  add(L, "nested_depth", c_nested_depth);
  lua_pushlightuserdata(L, reinterpret_cast<void*>(&tavric_luau_nested_depth));
  lua_setfield(L, -2, "nested_depth_fn");
  add(L, "counted", c_counted);
  add(L, "take_callback_raised", c_take_callback_raised);
  add(L, "tostring", c_tostring);
  add(L, "print", c_print);
  add(L, "clock", c_clock);
  add(L, "noise", c_noise);
  add_random_functions(L);
  add_pack_functions(L);
  add_os_time_functions(L);
}

}  // namespace detail
}  // namespace game::luau
