#pragma once
// What the analyser knows before it reads a script: Luau's builtins and the
// declaration files, in load order. A later declaration of a name replaces
// an earlier one.
#include <memory>
#include <string>
#include <string_view>
#include <functional>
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
  struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  template <class V>
  using NameMap = std::unordered_map<std::string, V, NameHash, std::equal_to<>>;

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
  // Declared by Luau's builtins rather than by a declaration file.
  bool is_builtin(const Declaration* d) const;
  // A declared class, or null.
  const Declaration* class_type(std::string_view name) const;
  // A declared alias (its Alias node), or null.
  const Type* alias_type(std::string_view name) const;

 private:
  // The syntax trees point into their sources: both live as long as this.
  std::vector<std::unique_ptr<std::string>> sources_;
  std::vector<std::unique_ptr<Ast>> asts_;
  NameMap<const Declaration*> globals_;
  NameMap<const void*> types_;
  NameMap<const Declaration*> classes_;  // the class entries of types_
  NameMap<const Type*> aliases_;         // the alias entries of types_  // a Declaration (class), a Stat (alias) or null (builtin)
};

}  // namespace game::luau
