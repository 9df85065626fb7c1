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

// `chunkname` is the name errors carry (a script's project path).
CompileResult compile(std::string_view source, std::string_view chunkname);

}  // namespace game::luau
