#pragma once
// Luau parser: source text → syntax tree with resolved locals, or the first
// syntax error in Luau's wording and at Luau's line.
#include <memory>
#include <string>
#include <string_view>

#include "luau/ast.h"

namespace game::luau {

struct ParseResult {
  bool ok = false;
  // Always set; after a syntax error it holds what was parsed before it (the
  // root block's earlier statements), which the declaration scan still reads.
  std::unique_ptr<Ast> ast;
  std::string message;       // the error text, without position
  int line = 0;              // the error's line (1-based)
};

ParseResult parse(std::string_view source);

}  // namespace game::luau
