#pragma once
// What the analyser knows before it reads a script: Luau's builtins and the
// declaration files, in load order. A later declaration of a name replaces
// an earlier one.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "luau/ast.h"

namespace game::luau {

// The module name that declaration files carry in the analyser's messages.
inline constexpr std::string_view kDefinitionsModule = "@tavric";

// One finding: a position in a file, a kind ("SyntaxError", "TypeError") and
// a message in Luau's words.
struct Finding {
  int line = 0;
  int col = 0;
  std::string kind;
  std::string message;
};

class Environment {
 public:
  // Starts with Luau's builtins loaded.
  Environment();

  // Reads one declaration file's text. A syntax error gives its finding (and
  // false); what the file declared before the error still counts.
  bool load_definitions(std::string_view source, Finding* error);

  // A declared global value or function: its declaration, or null.
  const Declaration* global(std::string_view name) const;
  bool has_global(std::string_view name) const;
  // A declared type (a class, a builtin or a declared alias).
  bool has_type(std::string_view name) const;

 private:
  std::vector<std::unique_ptr<Ast>> asts_;
  std::unordered_map<std::string, const Declaration*> globals_;
  std::unordered_map<std::string, const void*> types_;  // a Declaration (class), a Stat (alias) or null (builtin)
};

}  // namespace game::luau
