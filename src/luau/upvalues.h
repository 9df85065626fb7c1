#pragma once
// LuaJIT allows 60 upvalues per function where Luau allows 200. Functions
// over LuaJIT's limit get some captured locals moved into a per-block table
// (a "box"), so a closure captures one table instead of many locals.
#include <string>

#include "luau/ast.h"

namespace game::luau {

struct UpvaluePlan {
  bool ok = true;
  std::string message;  // Luau's compile error when a function needs more than 200
  int line = 0;
};

// Marks boxed locals (Local::box_slot) and their blocks (Block::has_box) so
// that no function captures more than `limit` values.
UpvaluePlan plan_upvalues(Ast& ast, int limit);

}  // namespace game::luau
