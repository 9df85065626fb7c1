// Hot loops over the runtime's own library stay on LuaJIT's trace compiler:
// a trace abort there (a tail call into a builtin, a loop inside a vararg
// function, a branch on the operand's value) gets the library function
// blacklisted, and from then on every compiled loop that calls it falls back
// to the interpreter. The script side is unchanged Luau; the trace events are
// read from C.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "runtime_fixture.h"

namespace {

struct TraceLog {
  int stops = 0;
  struct Abort {
    std::string reason;
    std::string at;  // where the trace started
  };
  std::vector<Abort> aborts;  // of root traces: enough of them at one start blacklist it
  // How the finished traces that start in the script end: "loop", "stitch", "return"...
  // (a library function can get a trace of its own, ending in "return", when
  // its hot counter is shared with a hot loop's)
  std::map<std::string, int> links;
  struct Started {
    int number = 0;
    int parent = 0;  // the trace whose side exit it starts from; 0 for a root trace
    int line = 0;    // the script line it starts at
    std::string at;  // the start point: chunk, the function's first line, the line
  };
  std::map<int, Started> started;  // by trace number (reused after an abort)
  std::vector<Started> finished;   // in the order they were compiled
};

// jit.util.funcinfo(func, pc).currentline
int start_line(lua_State* L, int func, int pc) {
  lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
  lua_getfield(L, -1, "jit.util");
  if (!lua_istable(L, -1)) {
    lua_pop(L, 2);
    return 0;
  }
  lua_getfield(L, -1, "funcinfo");
  lua_pushvalue(L, func);
  lua_pushvalue(L, pc);
  lua_call(L, 2, 1);
  int line = 0;
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "currentline");
    line = static_cast<int>(lua_tonumber(L, -1));
    lua_pop(L, 1);
  }
  lua_pop(L, 3);
  return line;
}

// jit.util.traceinfo(tr).linktype
std::string link_type(lua_State* L, int tr) {
  lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
  lua_getfield(L, -1, "jit.util");
  if (!lua_istable(L, -1)) {
    lua_pop(L, 2);
    return "?";
  }
  lua_getfield(L, -1, "traceinfo");
  lua_pushnumber(L, tr);
  lua_call(L, 1, 1);
  std::string link = "?";
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "linktype");
    if (lua_isstring(L, -1)) link = lua_tostring(L, -1);
    lua_pop(L, 1);
  }
  lua_pop(L, 3);
  return link;
}

// "chunk:first line" of the function at `index`; "?" when it is none.
std::string function_at(lua_State* L, int index) {
  lua_Debug ar;
  lua_pushvalue(L, index);
  if (lua_isfunction(L, -1) && lua_getinfo(L, ">S", &ar)) return std::string(ar.short_src) + ":" + std::to_string(ar.linedefined);
  lua_pop(L, 1);
  return "?";
}

TraceLog* g_log = nullptr;

// jit.attach callback: (what, trace, func, pc, parent or code, exit or info).
// A side trace that gives up only sends that exit back to the interpreter, so
// only root traces count.
int on_trace(lua_State* L) {
  const char* what = lua_tostring(L, 1);
  if (!g_log || !what) return 0;
  int tr = static_cast<int>(lua_tonumber(L, 2));
  if (std::string(what) == "start") {
    int line = start_line(L, 3, 4);
    g_log->started[tr] = {tr, static_cast<int>(lua_tonumber(L, 5)), line,
                          function_at(L, 3) + " line " + std::to_string(line)};
  }
  if (std::string(what) == "stop") {
    ++g_log->stops;
    g_log->finished.push_back(g_log->started[tr]);
    if (g_log->started[tr].at.rfind("[C]", 0) != 0) ++g_log->links[link_type(L, tr)];
  }
  if (std::string(what) == "abort" && g_log->started[tr].parent == 0) {
    std::string reason = "error " + std::to_string(static_cast<int>(lua_tonumber(L, 5)));
    if (lua_type(L, 6) == LUA_TSTRING || lua_type(L, 6) == LUA_TNUMBER) reason += std::string(" (") + lua_tostring(L, 6) + ")";
    const std::string in = function_at(L, 3);
    if (in != "?") reason += " in " + in;
    g_log->aborts.push_back({reason, g_log->started[tr].at});
  }
  return 0;
}

// Calls jit.attach(fn, "trace") (fn nil: detach); false when LuaJIT runs without its JIT.
bool attach(lua_State* L, bool on) {
  lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
  lua_getfield(L, -1, "jit");
  if (!lua_istable(L, -1)) {
    lua_pop(L, 2);
    return false;
  }
  lua_getfield(L, -1, "status");
  lua_call(L, 0, 1);
  bool jit_on = lua_toboolean(L, -1);
  lua_pop(L, 1);
  lua_getfield(L, -1, "flush");
  lua_call(L, 0, 0);
  lua_getfield(L, -1, "attach");
  lua_pushcfunction(L, on_trace);
  if (on) {
    lua_pushliteral(L, "trace");
    lua_call(L, 2, 0);
  } else {
    lua_call(L, 1, 0);
  }
  lua_pop(L, 2);
  return jit_on;
}

// The aborts that count. LuaJIT's hot counters are hashed by bytecode
// address, so code that runs only a few times (a short loop, a one-off copy)
// can share a counter with a hot loop and start a trace that gives up once;
// that costs nothing. A fault in the library aborts every time its loop gets
// hot again, until the start is blacklisted: those are the aborts reported.
std::string repeated_aborts(const TraceLog& log) {
  std::map<std::string, int> at;
  for (const TraceLog::Abort& a : log.aborts) ++at[a.at];
  std::string reasons;
  for (const TraceLog::Abort& a : log.aborts) {
    if (at[a.at] > 1) reasons += a.reason + ", started at " + a.at + "\n";
  }
  return reasons;
}

class LibraryTraces : public testkit_luau::RuntimeTest {
 protected:
  // Runs the script with trace events collected; the script prints "done".
  TraceLog traced(const std::string& source) {
    TraceLog log;
    g_log = &log;
    jit_ = attach(L(), true);
    std::string out = run(source);
    attach(L(), false);
    g_log = nullptr;
    EXPECT_EQ(out, "done") << source;
    return log;
  }
  bool jit_ = false;
};

struct LoopCase {
  const char* name;
  const char* body;       // runs inside `for i = 1, 20000 do ... end`
  bool own_loop = false;  // the body is a loop of its own (a loop in a loop aborts once by design)
};

const LoopCase kLoops[] = {
    {"vector arithmetic", "v = v + w * 0.5 - w / 3; v = -v * w"},
    {"vector library",
     "acc += vector.dot(v, w) + vector.magnitude(w) + vector.normalize(w).x + vector.cross(v, w).y"
     " + vector.create(i, 2, 3).z + vector.floor(w).x + vector.abs(w).y + vector.max(v, w).z + vector.min(v, w).x"},
    {"bit32 with every sign and width",
     "local x = i * 2654435761; acc += bit32.band(x, 0xffff) + bit32.bor(x, 1) + bit32.bxor(x, i, 7)"
     " + bit32.rrotate(x, 7) + bit32.lrotate(x, 3) + bit32.lshift(x, 4) + bit32.rshift(x, 3) + bit32.arshift(x, 2)"
     " + bit32.bnot(x) + bit32.extract(x, 4, 8) + bit32.replace(x, 5, 8, 4) + (if bit32.btest(x, 8) then 1 else 0)"
     " + bit32.countlz(x) + bit32.countrz(x) + bit32.byteswap(x)"},
    {"buffer reads and writes",
     "local o = (i % 60) * 4; buffer.writei16(b, o, i - 10000); buffer.writeu32(b, o, i * 99991)"
     "; buffer.writef32(b, o, i / 7); buffer.writef64(b, o + 8, i / 3); buffer.writeu8(b, o, i)"
     "; acc += buffer.readi16(b, o) + buffer.readu16(b, o) + buffer.readu32(b, o) + buffer.readi32(b, o)"
     " + buffer.readf32(b, o) + buffer.readf64(b, o + 8) + buffer.readi8(b, o) + buffer.readu8(b, o) + buffer.len(b)"},
    {"string.byte, char and sub", "local c = string.byte(s, i % 26 + 1); acc += #string.char(c, 65) + #string.sub(s, 2, c % 20)"},
    // (inserting or removing at the front runs LuaJIT's own shifting loop, left out here)
    {"next as the iterator, on a plain and a frozen table",
     "for _, x in next, big do acc += x end for _, x in next, table.freeze(big) do acc += x end", true},
    {"table.insert and remove", "table.insert(t, i); table.insert(t, i + 1); acc += table.remove(t) + table.remove(t, #t)"},
};

TEST_F(LibraryTraces, HotLoopsOverTheLibraryCompileWithoutAborts) {
  for (const LoopCase& c : kLoops) {
    std::string src =
        "local v, w = vector.create(1, 2, 3), vector.create(0.5, -1.5, 2)\n"
        "local b = buffer.create(256)\n"
        "local s = 'abcdefghijklmnopqrstuvwxyz'\n"
        "local t = {1, 2, 3}\n"
        "local big = table.create(20000, 1)\n"
        "local acc = 0\n" +
        (c.own_loop ? std::string(c.body) : "for i = 1, 20000 do\n" + std::string(c.body) + "\nend") +
        "\nprint('done')\n";
    TraceLog log = traced(src);
    if (!jit_) GTEST_SKIP() << "LuaJIT runs without its JIT here";
    EXPECT_GT(log.stops, 0) << c.name;
    EXPECT_EQ(repeated_aborts(log), "") << c.name;
  }
}

// The library's functions called hot from code that is not compiled (here:
// a loop that makes a closure each time round) are later inlined into a
// compiled loop without it being given up.
TEST_F(LibraryTraces, LibraryFunctionsCalledFromTheInterpreterStayCompilable) {
  TraceLog log = traced(
      "local b = buffer.create(64)\n"
      "local v, w = vector.create(1, 2, 3), vector.create(3, 2, 1)\n"
      "for i = 1, 3000 do\n"
      "  local f = function() return i end\n"
      "  bit32.band(i, f()); bit32.rrotate(i, 3); bit32.extract(i, 2, 3); buffer.readu8(b, i % 64)\n"
      "  local _ = vector.dot(v, w) + vector.normalize(v).x + (v + w * 2).y\n"
      "end\n"
      "local acc = 0\n"
      "for i = 1, 20000 do\n"
      "  acc += bit32.band(i, 7) + bit32.rrotate(i, 3) + bit32.extract(i, 2, 3) + buffer.readu8(b, i % 64)"
      " + vector.dot(v, w) + vector.normalize(v).x + (v + w * 2).y\n"
      "end\n"
      "print('done')\n");
  if (!jit_) GTEST_SKIP() << "LuaJIT runs without its JIT here";
  // the closure loop itself cannot be compiled (LuaJIT makes no closures in traces: bytecode 51)
  std::erase_if(log.aborts, [](const TraceLog::Abort& a) { return a.reason.find("(51)") != std::string::npos; });
  EXPECT_EQ(repeated_aborts(log), "");
}

// A loop that takes one value at a time from a wrap function compiles across
// the resume: the trace is stitched there and carries on after it, rather
// than ending at the resume and leaving for the interpreter on every value.
TEST_F(LibraryTraces, GeneratorLoopsStitchAcrossTheResume) {
  TraceLog log = traced(
      "local g = coroutine.wrap(function() local i = 0 while true do i += 1 coroutine.yield(i) end end)\n"
      "local acc = 0\n"
      "for i = 1, 20000 do local v = g() acc += v end\n"
      "print(if acc == 20000 * 20001 / 2 then 'done' else acc)\n");
  if (!jit_) GTEST_SKIP() << "LuaJIT runs without its JIT here";
  std::string links;
  for (const auto& [link, n] : log.links) links += link + " " + std::to_string(n) + "\n";
  EXPECT_GT(log.links["stitch"], 0) << links;
  EXPECT_EQ(log.links["return"], 0) << links;
  EXPECT_EQ(repeated_aborts(log), "");
}

// Audio-style mixing: samples of both signs, mixed with a fraction, written
// back. A value changing sign does not leave the compiled loop (no side
// trace of it), and the compiled writes cut toward zero and keep the low bits
// (the check reads back a few samples).
TEST_F(LibraryTraces, BufferWritesOfChangingSignStayInTheLoopAndCutTowardZero) {
  TraceLog log = traced(
      "local n = 20000\n"
      "local src, mix = buffer.create(n * 2), buffer.create(n * 4)\n"
      "for i = 0, n - 1 do buffer.writei16(src, i * 2, (i * 7919) % 65536 - 32768) end\n"
      "local function mixed(i)\n"
      "  local a, b = buffer.readi16(src, i * 2), buffer.readi16(src, (n - 1 - i) * 2)\n"
      "  return a + b - a * b / 32768\n"
      "end\n"
      "for i = 0, n - 1 do\n"
      "  local v = mixed(i)\n"
      "  buffer.writei16(mix, i * 4, v)\n"
      "  buffer.writeu8(mix, i * 4 + 2, -v)\n"
      "  buffer.writei8(mix, i * 4 + 3, v / 3)\n"
      "end\n"
      "local function whole(v) return if v >= 0 then math.floor(v) else math.ceil(v) end\n"
      "local bad = {}\n"
      "for k = 1, 40 do\n"
      "  local i = n - 1 - k * 487\n"
      "  local v = mixed(i)\n"
      "  if buffer.readi16(mix, i * 4) ~= (whole(v) + 32768) % 65536 - 32768 then table.insert(bad, v) end\n"
      "  if buffer.readu8(mix, i * 4 + 2) ~= whole(-v) % 256 then table.insert(bad, -v) end\n"
      "  if buffer.readi8(mix, i * 4 + 3) ~= (whole(v / 3) + 128) % 256 - 128 then table.insert(bad, v / 3) end\n"
      "end\n"
      "print(if #bad == 0 then 'done' else table.concat(bad, ' '))\n");
  if (!jit_) GTEST_SKIP() << "LuaJIT runs without its JIT here";
  // side traces grown from the mixing loop (line 8); the check's own may come and go
  std::set<int> from_mix;
  int loops = 0, side = 0;
  for (const TraceLog::Started& t : log.finished) {
    if (t.parent == 0 && t.line == 8) {
      ++loops;
      from_mix.insert(t.number);
    } else if (from_mix.count(t.parent)) {
      ++side;
      from_mix.insert(t.number);
    }
  }
  EXPECT_EQ(loops, 1);
  EXPECT_EQ(side, 0);
  EXPECT_EQ(repeated_aborts(log), "");
}

TEST_F(LibraryTraces, VectorArithmeticAllocatesNothingPerStepInACompiledLoop) {
  lua_gc(L(), LUA_GCSTOP, 0);  // scripts cannot stop the collector themselves
  std::string out = run(
      "local v, w, s = vector.create(0, 0, 0), vector.create(1, 2, 3), 0.5\n"
      "for i = 1, 1000 do v = v + w * s end\n"
      "local before = collectgarbage('count')\n"
      "for i = 1, 1000000 do v = v + w * s end\n"
      "local grown = collectgarbage('count') - before\n"
      "print(v.x, grown < 64)\n");
  lua_gc(L(), LUA_GCRESTART, 0);
  EXPECT_EQ(out, "500500\ttrue");
}

}  // namespace
