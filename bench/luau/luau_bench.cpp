// Front-end throughput on a large generated script, and classic script
// benchmarks run through the front end on LuaJIT beside the same programs
// written by hand in Lua.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "luau/compile.h"

namespace {

// A script of about `units` * 20 lines mixing the constructs game scripts use.
std::string generated_script(int units) {
  std::string s = "--!strict\nexport type Vec = { x: number, y: number }\n";
  for (int i = 0; i < units; ++i) {
    std::string n = std::to_string(i);
    // Each unit sits in its own do block. Without it the three locals per unit would pile up in
    // one function and pass Lua's limit of 200 locals after 66 units. A unit is 21 lines long, so
    // 100 units give 2,102 lines with the two at the top.
    s += "do\n";
    s += "type Item" + n + " = { id: number, name: string, tags: { string }?, pos: Vec }\n";
    s += "local function update" + n + "(items: { Item" + n + " }, dt: number): number\n";
    s += "  local total: number = 0\n";
    s += "  for index, item in ipairs(items) do\n";
    s += "    if item.id % 2 == 0 then continue end\n";
    s += "    item.pos.x += dt * 2\n";
    s += "    total += if item.tags then #item.tags else 0\n";
    s += "    local label = `item {item.name} at {item.pos.x}`\n";
    s += "    total //= 1\n";
    s += "  end\n";
    s += "  local t = { a = 1, b = \"two\", [3] = { nested = true }, fn = function(x) return x :: any end }\n";
    s += "  while total > 100 do total -= 100 end\n";
    // The source is only compiled in this benchmark, never run, so the loops cost parsing and code
    // generation and no execution.
    s += "  repeat total += 1 until total > 0\n";
    s += "  return total\n";
    s += "end\n";
    s += "local m" + n + " = { value = " + n + " }\n";
    s += "function m" + n + ":get(): number return self.value end\n";
    s += "local v" + n + " = m" + n + ":get() + update" + n + "({}, 0.016)\n";
    s += "print(v" + n + " .. \"\")\n";
    s += "end\n";
  }
  return s;
}

// Counts newline characters, so a last line without one is not counted and an empty string gives
// 0.
int count_lines(const std::string& s) {
  int n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

void BM_FrontEndThroughput(benchmark::State& state) {
  // The source is generated once per run, before timing starts. The benchmark argument is the
  // number of units, not of lines.
  std::string src = generated_script(int(state.range(0)));
  int lines = count_lines(src);
  for (auto _ : state) {
    game::luau::CompileResult r = game::luau::compile(src, "bench.luau");
    // The return leaves the timed loop at once, so a source that does not compile gives an error
    // and no throughput figure.
    if (!r.ok) {
      state.SkipWithError(r.error.c_str());
      return;
    }
    // Uses the generated Lua text so that the compiler cannot drop the work as unused.
    benchmark::DoNotOptimize(r.lua.data());
  }
  state.counters["lines"] = lines;
  state.counters["lines/s"] = benchmark::Counter(double(lines), benchmark::Counter::kIsIterationInvariantRate);
  // The library turns the total of source bytes over all iterations into bytes per second.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
// Two sizes a factor of ten apart show whether the time grows in step with the length of the
// source: lines/s should stay about level if it does.
BENCHMARK(BM_FrontEndThroughput)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// ---- script benchmarks: each chunk returns a function run once per iteration ----

struct Program {
  // Goes through the front end first; the Lua text it yields is what LuaJIT loads.
  const char* luau;
  // Handed to LuaJIT as it stands. Both texts must do the same work and return a function without
  // parameters, or the pair cannot be compared.
  const char* lua;
};

// Measures plain calls and integer-valued arithmetic. With the base case n < 2, fib(27) makes
// 635,621 calls. The type annotations are the one difference between the two texts.
const Program kFib = {
    R"(local function fib(n: number): number
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
return function() return fib(27) end
)",
    R"(local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
return function() return fib(27) end
)"};

// Five bodies form 10 pairs, and 200,000 steps make 2,000,000 pair updates per run. The inner loop
// starts at i + 1, so a pair is visited once and changes both velocities there. The velocity of bi
// stays in locals and is written back after the inner loop; its position can move right away
// because later rounds read only bodies with a higher index. The bodies are made anew in each run,
// so every iteration does the same work.
const Program kNBody = {
    R"(type Body = { x: number, y: number, z: number, vx: number, vy: number, vz: number, mass: number }
local PI = math.pi
local SOLAR_MASS = 4 * PI * PI
local DAYS = 365.24
local function make(): { Body }
  return {
    { x = 0, y = 0, z = 0, vx = 0, vy = 0, vz = 0, mass = SOLAR_MASS },
    { x = 4.84, y = -1.16, z = -0.10, vx = 0.00166 * DAYS, vy = 0.00769 * DAYS, vz = -0.0000690 * DAYS, mass = 0.000954 * SOLAR_MASS },
    { x = 8.34, y = 4.12, z = -0.40, vx = -0.00276 * DAYS, vy = 0.00499 * DAYS, vz = 0.0000230 * DAYS, mass = 0.000285 * SOLAR_MASS },
    { x = 12.89, y = -15.11, z = -0.22, vx = 0.00296 * DAYS, vy = 0.00237 * DAYS, vz = -0.0000296 * DAYS, mass = 0.0000436 * SOLAR_MASS },
    { x = 15.37, y = -25.91, z = 0.17, vx = 0.00268 * DAYS, vy = 0.00162 * DAYS, vz = -0.0000951 * DAYS, mass = 0.0000515 * SOLAR_MASS },
  }
end
local function advance(bodies: { Body }, n: number, dt: number)
  for i = 1, n do
    local bi = bodies[i]
    local bix, biy, biz, bimass = bi.x, bi.y, bi.z, bi.mass
    local bivx, bivy, bivz = bi.vx, bi.vy, bi.vz
    for j = i + 1, n do
      local bj = bodies[j]
      local dx, dy, dz = bix - bj.x, biy - bj.y, biz - bj.z
      local d2 = dx * dx + dy * dy + dz * dz
      local mag = dt / (d2 * math.sqrt(d2))
      local bm = bj.mass * mag
      bivx -= dx * bm
      bivy -= dy * bm
      bivz -= dz * bm
      bm = bimass * mag
      bj.vx += dx * bm
      bj.vy += dy * bm
      bj.vz += dz * bm
    end
    bi.vx, bi.vy, bi.vz = bivx, bivy, bivz
    bi.x = bix + dt * bivx
    bi.y = biy + dt * bivy
    bi.z = biz + dt * bivz
  end
end
return function()
  local bodies = make()
  for _ = 1, 200000 do advance(bodies, #bodies, 0.01) end
  return bodies[1].x
end
)",
    R"(local PI = math.pi
local SOLAR_MASS = 4 * PI * PI
local DAYS = 365.24
local function make()
  return {
    { x = 0, y = 0, z = 0, vx = 0, vy = 0, vz = 0, mass = SOLAR_MASS },
    { x = 4.84, y = -1.16, z = -0.10, vx = 0.00166 * DAYS, vy = 0.00769 * DAYS, vz = -0.0000690 * DAYS, mass = 0.000954 * SOLAR_MASS },
    { x = 8.34, y = 4.12, z = -0.40, vx = -0.00276 * DAYS, vy = 0.00499 * DAYS, vz = 0.0000230 * DAYS, mass = 0.000285 * SOLAR_MASS },
    { x = 12.89, y = -15.11, z = -0.22, vx = 0.00296 * DAYS, vy = 0.00237 * DAYS, vz = -0.0000296 * DAYS, mass = 0.0000436 * SOLAR_MASS },
    { x = 15.37, y = -25.91, z = 0.17, vx = 0.00268 * DAYS, vy = 0.00162 * DAYS, vz = -0.0000951 * DAYS, mass = 0.0000515 * SOLAR_MASS },
  }
end
local function advance(bodies, n, dt)
  for i = 1, n do
    local bi = bodies[i]
    local bix, biy, biz, bimass = bi.x, bi.y, bi.z, bi.mass
    local bivx, bivy, bivz = bi.vx, bi.vy, bi.vz
    for j = i + 1, n do
      local bj = bodies[j]
      local dx, dy, dz = bix - bj.x, biy - bj.y, biz - bj.z
      local d2 = dx * dx + dy * dy + dz * dz
      local mag = dt / (d2 * math.sqrt(d2))
      local bm = bj.mass * mag
      bivx = bivx - dx * bm
      bivy = bivy - dy * bm
      bivz = bivz - dz * bm
      bm = bimass * mag
      bj.vx = bj.vx + dx * bm
      bj.vy = bj.vy + dy * bm
      bj.vz = bj.vz + dz * bm
    end
    bi.vx, bi.vy, bi.vz = bivx, bivy, bivz
    bi.x = bix + dt * bivx
    bi.y = biy + dt * bivy
    bi.z = biz + dt * bivz
  end
end
return function()
  local bodies = make()
  for _ = 1, 200000 do advance(bodies, #bodies, 0.01) end
  return bodies[1].x
end
)"};

// Covers two ways of building strings: 100,000 short pieces joined once by table.concat, and 2,000
// appends to one string, which copy the text again each time as it grows to 6,893 characters. The
// Luau text uses interpolation, an if expression and ..= where the Lua text spells out the
// concatenation. The result depends on both strings, so neither part is idle.
const Program kStrings = {
    R"(return function()
  local parts: { string } = {}
  for i = 1, 100000 do
    parts[#parts + 1] = `item {i}: {if i % 2 == 0 then "even" else "odd"}`
  end
  local s = ""
  for i = 1, 2000 do s ..= tostring(i) end
  return #table.concat(parts, ",") + #s
end
)",
    R"(return function()
  local parts = {}
  for i = 1, 100000 do
    parts[#parts + 1] = "item " .. tostring(i) .. ": " .. (i % 2 == 0 and "even" or "odd")
  end
  local s = ""
  for i = 1, 2000 do s = s .. tostring(i) end
  return #table.concat(parts, ",") + #s
end
)"};

// Sets Luau forms against their usual Lua spelling: iteration without pairs, continue against an
// inverted test, and // against math.floor. 7919 shares no factor with 1000, so t holds each value
// from 0 to 999 exactly 200 times, in mixed order for the sort. The 20,000 increments fall on 500
// keys, 40 each, so buckets ends at 500 * 4 = 2,000.
const Program kTables = {
    R"(return function()
  local t: { number } = {}
  for i = 1, 200000 do t[i] = (i * 7919) % 1000 end
  local sum = 0
  for _, v in t do
    if v % 3 == 0 then continue end
    sum += v
  end
  local map: { [string]: number } = {}
  for i = 1, 20000 do
    local k = "k" .. (i % 500)
    map[k] = (map[k] or 0) + 1
  end
  local buckets = 0
  for _, c in pairs(map) do buckets += c // 10 end
  table.sort(t)
  return sum + buckets + t[1]
end
)",
    R"(return function()
  local t = {}
  for i = 1, 200000 do t[i] = (i * 7919) % 1000 end
  local sum = 0
  for _, v in pairs(t) do
    if v % 3 ~= 0 then sum = sum + v end
  end
  local map = {}
  for i = 1, 20000 do
    local k = "k" .. (i % 500)
    map[k] = (map[k] or 0) + 1
  end
  local buckets = 0
  for _, c in pairs(map) do buckets = buckets + math.floor(c / 10) end
  table.sort(t)
  return sum + buckets + t[1]
end
)"};

// Loads a program and leaves its run function in the registry.
struct Loaded {
  // Owned by this object and closed in the destructor.
  lua_State* L = nullptr;
  int ref = LUA_NOREF;
  // Running the chunk once gives the function that the benchmark calls later, so work at the top
  // level of a program, such as defining fib, is not timed.
  explicit Loaded(const std::string& lua) {
    L = luaL_newstate();
    luaL_openlibs(L);
    // The chunk is called only if loading succeeded. In both failures the message is on top of the
    // stack, where the throw reads it.
    if (luaL_loadbuffer(L, lua.data(), lua.size(), "=bench") != 0 || lua_pcall(L, 0, 1, 0) != 0)
      throw std::runtime_error(lua_tostring(L, -1));
    // Takes the function off the stack and keeps it in the registry, which also protects it from
    // garbage collection.
    ref = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  ~Loaded() { lua_close(L); }
  // The stack is balanced over a call: the function is pushed, replaced by its one result, and the
  // result is popped. Without the pop the stack would grow with each iteration.
  void run() {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    if (lua_pcall(L, 0, 1, 0) != 0) throw std::runtime_error(lua_tostring(L, -1));
    lua_pop(L, 1);
  }
};

// Shared body of the script benchmarks. The front end runs once, before the timed loop, so the
// Luau and Lua figures differ by the quality of the code it produces and not by the time it takes
// to compile.
void run_program(benchmark::State& state, const Program& p, bool through_front_end) {
  std::string lua = p.lua;
  if (through_front_end) {
    game::luau::CompileResult r = game::luau::compile(p.luau, "bench.luau");
    if (!r.ok) {
      state.SkipWithError(r.error.c_str());
      return;
    }
    lua = r.lua;
  }
  // Loading and running report errors by exception; catching them here marks one benchmark as
  // failed and lets the others go on.
  try {
    // One Lua state serves all iterations, so machine code that LuaJIT made in earlier rounds can
    // be used again in later ones, and garbage from one round may be collected in another.
    Loaded loaded(lua);
    for (auto _ : state) loaded.run();
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

// The benchmarks come in pairs on the same Program; the flag chooses the Luau text through the
// front end or the handwritten Lua.
void BM_Fib_Luau(benchmark::State& s) { run_program(s, kFib, true); }
void BM_Fib_Lua(benchmark::State& s) { run_program(s, kFib, false); }
void BM_NBody_Luau(benchmark::State& s) { run_program(s, kNBody, true); }
void BM_NBody_Lua(benchmark::State& s) { run_program(s, kNBody, false); }
void BM_Strings_Luau(benchmark::State& s) { run_program(s, kStrings, true); }
void BM_Strings_Lua(benchmark::State& s) { run_program(s, kStrings, false); }
void BM_Tables_Luau(benchmark::State& s) { run_program(s, kTables, true); }
void BM_Tables_Lua(benchmark::State& s) { run_program(s, kTables, false); }
BENCHMARK(BM_Fib_Luau)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fib_Lua)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NBody_Luau)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NBody_Lua)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Strings_Luau)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Strings_Lua)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tables_Luau)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Tables_Lua)->Unit(benchmark::kMillisecond);

}  // namespace
