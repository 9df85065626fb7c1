#pragma once
// Luau source in, Lua 5.1 source out (as LuaJIT runs it), every statement on
// its source line so that run-time error positions stay right.
#include <string>
#include <string_view>

namespace game::luau {

struct CompileResult {
  bool ok = false;
  std::string lua;    // the translated chunk when ok
  std::string error;  // when !ok: "<chunkname>:<line>: <message>", as Luau reports syntax errors
  int line = 0;       // the line of the error when !ok
};

// `chunkname` is the name errors carry (a script's project path); a leading
// '=' or '@' is not shown, and an empty name gives ":<line>: <message>".
//
// When a script needs them, line 1 of the translation starts with small
// helper functions, and the script then runs as a function of its own. When
// the chunk runs they read these globals of its environment: math.floor, type,
// getmetatable, rawget, rawequal, rawlen (when present), tonumber, tostring,
// next, pairs, error. Through them the environment decides: tostring writes numbers
// for interpolation and `..`; rawlen gives the length of a read-only table;
// getmetatable exposes __idiv (for `//`), __len (for `#`) and __iter (for
// `for ... in t`). Where the strings' shared metatable carries the runtime's
// table (`("").__lt_rt`), `#`, `for ... in t` and `for ... in next, t` take
// the runtime's own functions instead.
CompileResult compile(std::string_view source, std::string_view chunkname);

}  // namespace game::luau
