#pragma once
// The Luau C API shapes the script host and the bindings are written against,
// built on LuaJIT's C API. This header is the Lua boundary: it includes lua.hpp,
// so only the script host and binding code include it.
//
// Functions whose Luau name does not exist in LuaJIT (lua_setreadonly,
// lua_pushvector, ...) can be called unqualified after
// `using namespace game::luau;`. Those whose name LuaJIT already has with the
// same parameters (luaL_checknumber, lua_pcall, ...) must be called qualified,
// as luau::luaL_checknumber: LuaJIT's own version words its errors differently.
#include <cstddef>
#include <string>
#include <string_view>

#include <lua.hpp>

#include "luau/runtime/lua_clock.h"

#ifndef LUA_OK
#define LUA_OK 0
#endif

namespace game::luau {

// ---- state ----------------------------------------------------------------

// A new state with exactly Luau's libraries (open_luau_libs); null when the
// state or its libraries cannot be created.
lua_State* new_luau_state();
// The same over a caller's allocator (benchmarks count allocations with it).
lua_State* new_luau_state(lua_Alloc alloc, void* ud);
// Closes a state from new_luau_state (null is ignored). States from it must be
// closed here, not with lua_close: the state's block pool is freed after the
// close, once LuaJIT has freed every block in it.
void close_luau_state(lua_State* L);

// Opens base, coroutine, table, os, string, math, debug, utf8, bit32, buffer
// and vector with Luau's contents, and nothing else of LuaJIT's: no io, ffi,
// package, jit, load/loadstring/dofile, string.dump, os.execute/getenv/..., no
// debug functions beyond info and traceback. `print` writes to stdout.
// False (and logged) when the libraries could not be built.
bool open_luau_libs(lua_State* L);

// ---- compile and load -------------------------------------------------------

struct CompileOptions {
  int optimization_level = 1;
  int debug_level = 1;
  int type_info_level = 0;
  int coverage_level = 0;
  // Globals whose reads must not be folded as constants. Kept for the shape:
  // the translated chunk always reads globals at run time.
  const char* const* mutable_globals = nullptr;
};

// Luau source in, a blob for luau_load out. A syntax error travels inside the
// blob (first byte 0, then ":<line>: <message>") and surfaces at load time.
std::string luau_compile(std::string_view source, const CompileOptions& options = {});

// Loads a blob from luau_compile as a function. `chunkname` "=path" makes
// messages start with "path:<line>:". env 0 = the thread's globals, otherwise
// the stack index of the environment table. Returns 0 and pushes the function,
// or 1 and pushes the message ("path:<line>: <message>").
int luau_load(lua_State* L, const char* chunkname, const char* data, size_t size, int env);

// Loads a plain Lua chunk of the engine's own (not Luau, never a script's):
// its environment holds LuaJIT's original base functions (rawget, type, ...)
// and `ffi`, so it can be JIT-compiled work over script values. Returns 0
// and pushes the function, or 1 and pushes the message.
int load_engine_chunk(lua_State* L, const char* source, size_t size, const char* chunkname);

// Makes debug.info describe the function at stack index `fn` (an engine
// chunk's function put in the place of a C function) as the C function at
// index `original`, so a script sees the same source, lines and arity.
void set_stand_in(lua_State* L, int fn, int original);

// Protected call whose error message is in Luau's wording (LuaJIT's own
// library functions say "bad argument"; this says "invalid argument" /
// "missing argument"). Same results as lua_pcall.
int lua_pcall(lua_State* L, int nargs, int nresults, int errfunc);

// Resumes co with nargs values from its stack. `from` is the resuming thread
// (kept for the shape). Returns LUA_OK when the body returned, LUA_YIELD when
// it yielded, an error code with the message (in Luau's wording) on co's top.
int lua_resume(lua_State* co, lua_State* from, int nargs);

// Rewrites LuaJIT's wording of argument errors, calls of nil globals/fields and
// table.concat's bad value into Luau's, leaving other texts alone. (Indexing,
// arithmetic, concatenation and length errors already come out in Luau's words.)
std::string luau_error_text(std::string_view message);

// ---- read-only tables and the sandbox ---------------------------------------

// A read-only table refuses every write, to any key, with "attempt to modify a
// readonly table"; reads, pairs, next, # and ipairs work. Only string keys
// beginning "__" stay in the table itself, because the VM reads metatables
// raw; overwriting one of those in place is not caught. Raw C access
// (lua_rawget, lua_rawgeti, lua_objlen, lua_next, lua_rawset) sees only those
// keys while the table is read-only: use lua_getfield, lua_rawgetfield,
// lua_pushtablecontents, or lift the flag first.
void lua_setreadonly(lua_State* L, int idx, int enabled);
int lua_getreadonly(lua_State* L, int idx);

// Raw field access that sees the contents of read-only tables too (LuaJIT's
// lua_rawget sees only their array part). rawgetfield pushes the value and
// returns its type; rawsetfield pops the value and raises on a read-only table.
int lua_rawgetfield(lua_State* L, int idx, const char* k);
void lua_rawsetfield(lua_State* L, int idx, const char* k);

// Pushes the table that holds the fields of the table at idx: its backing table
// when idx is read-only, else the table itself. Iterate that with lua_next.
void lua_pushtablecontents(lua_State* L, int idx);

// Makes every table stored in a global, the string metatable and the globals
// table read-only.
void luaL_sandbox(lua_State* L);

// ---- vectors ------------------------------------------------------------------

void lua_pushvector(lua_State* L, float x, float y, float z);
int lua_isvector(lua_State* L, int idx);
// Pointer to x, y, z (three floats) or null when the value is not a vector.
const float* lua_tovector(lua_State* L, int idx);

// ---- userdata -----------------------------------------------------------------

constexpr int LUA_UTAG_LIMIT = 17;  // tags 0..16

// A full userdata of `size` bytes carrying `tag`.
void* lua_newuserdatatagged(lua_State* L, size_t size, int tag);
// As above and with the metatable set by lua_setuserdatametatable for the tag.
void* lua_newuserdatataggedwithmetatable(lua_State* L, size_t size, int tag);
// The tag of the userdata at idx, or -1 when it is not a tagged userdata.
int lua_userdatatag(lua_State* L, int idx);
// The block when the value is a userdata with exactly that tag, else null.
void* lua_touserdatatagged(lua_State* L, int idx, int tag);
// Pops a table and keeps it as the metatable of new userdata with that tag.
void lua_setuserdatametatable(lua_State* L, int tag);
// Pushes the metatable kept for the tag (nil when none).
void lua_getuserdatametatable(lua_State* L, int tag);

// The pointer of a light userdata, else null.
inline void* lua_tolightuserdata(lua_State* L, int idx) {
  return lua_type(L, idx) == LUA_TLIGHTUSERDATA ? lua_touserdata(L, idx) : nullptr;
}

// ---- references and threads ---------------------------------------------------

// A registry reference to the value at idx (the value stays on the stack);
// -1 for nil.
int lua_ref(lua_State* L, int idx);
void lua_unref(lua_State* L, int ref);
inline void lua_getref(lua_State* L, int ref) { lua_rawgeti(L, LUA_REGISTRYINDEX, ref); }

// Per-thread data. A new thread starts with the data of the thread that made it.
void lua_setthreaddata(lua_State* L, void* data);
void* lua_getthreaddata(lua_State* L);

// The state's main thread, from any of its threads.
lua_State* lua_mainthread(lua_State* L);

// ---- named C closures and argument checks -------------------------------------

using lua_Continuation = int (*)(lua_State* L, int status);

// A C closure with nup upvalues (popped) that carries `debugname` (a string that
// lives as long as the state) for argument errors. lua_upvalueindex(1..nup)
// are the caller's; two more upvalues (light userdata) follow them and hold the
// name. Continuations are not supported and must be null.
void lua_pushcclosurek(lua_State* L, lua_CFunction fn, const char* debugname, int nup,
                       lua_Continuation cont);
// The debug name of the running C closure, else the name LuaJIT infers, else null.
const char* current_function_name(lua_State* L);

// Luau's type name of a value: "vector", "buffer", __type of a userdata's
// metatable for typeof, else the basic type name.
const char* luau_typename(lua_State* L, int idx);

[[noreturn]] void luaL_typeerror(lua_State* L, int narg, const char* tname);
[[noreturn]] void luaL_argerror(lua_State* L, int narg, const char* extramsg);
void luaL_checktype(lua_State* L, int narg, int t);
void luaL_checkany(lua_State* L, int narg);
double luaL_checknumber(lua_State* L, int narg);
double luaL_optnumber(lua_State* L, int narg, double def);
int luaL_checkinteger(lua_State* L, int narg);
unsigned luaL_checkunsigned(lua_State* L, int narg);
int luaL_checkboolean(lua_State* L, int narg);
const char* luaL_checklstring(lua_State* L, int narg, size_t* len);
const char* luaL_optlstring(lua_State* L, int narg, const char* def, size_t* len);
const float* luaL_checkvector(lua_State* L, int narg);
void* luaL_checkuserdatatagged(lua_State* L, int narg, int tag, const char* tname);

// Luau's tostring of the value at idx (honouring __tostring and __name, numbers
// in Luau's form); pushes the text and returns it.
const char* luaL_tolstring(lua_State* L, int idx, size_t* len);

// Where `print` sends its line (without the line feed). Default: stdout.
using PrintSink = void (*)(void* context, std::string_view line);
void set_print_sink(lua_State* L, PrintSink sink, void* context);

}  // namespace game::luau
