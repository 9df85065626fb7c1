#pragma once
// Syntax tree → Lua 5.1 source for LuaJIT. Every token lands on the line it
// came from (the output never has more lines before a token than the source),
// so LuaJIT's run-time error positions are the Luau script's.
#include <string>

#include "luau/ast.h"

namespace game::luau {

struct Translation {
  bool ok = true;
  std::string lua;
  std::string message;  // a Luau compile error (limits) when !ok
  int line = 0;
};

Translation translate(Ast& ast);

// The name a Luau identifier gets in the Lua output: LuaJIT reserves `goto`,
// and names starting with the translator's own prefix are moved aside.
std::string lua_identifier(std::string_view name);

}  // namespace game::luau
