#pragma once
// Luau parser: source text → syntax tree with resolved locals, or the first
// syntax error in Luau's wording and at Luau's line.
#include <memory>
#include <string>
#include <string_view>

#include "luau/ast.h"

namespace game::luau {

struct ParseOptions {
  // `.d.luau` files: `declare` statements are read into Ast::declarations.
  bool definitions = false;
  // The limits of the compiler (200 locals per function) and its check of
  // repeat conditions that a continue jumps over: off for analysis, which
  // judges the syntax alone.
  bool compiler_checks = true;
};

struct ParseResult {
  bool ok = false;
  // Always set; after a syntax error it holds what was parsed before it (the
  // root block's earlier statements), which the declaration scan still reads.
  std::unique_ptr<Ast> ast;
  std::string message;       // the error text, without position
  int line = 0;              // the error's line (1-based)
  int column = 0;            // the error's 1-based byte column
};

ParseResult parse(std::string_view source, const ParseOptions& options = {});

}  // namespace game::luau
