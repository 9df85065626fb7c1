#pragma once
// What a script declares at its top level, read from its syntax alone
// (without running it): the script host derives a class name from it.
#include <string>
#include <string_view>
#include <vector>

namespace game::luau {

struct TopLevelDeclarations {
  // False when the source has a syntax error; the lists then hold what the
  // root block declared before the error.
  bool parsed = false;
  std::vector<std::string> type_aliases;    // every `type` / `export type` name of the root block, in order
  std::vector<std::string> exported_types;  // the `export type` names only, in order
  // Name of the local variable that the last root-level `return` hands back
  // as its first value; empty when none does (a later return replaces an earlier one).
  std::string returned_local;
  std::vector<std::string> locals;  // names declared by root-level `local` and `local function`, in order
};

TopLevelDeclarations scan_top_level_declarations(std::string_view source);

// The layer name of a `--@layer <name>` line in the leading run of comment
// and blank lines, or "".
std::string scan_layer_annotation(std::string_view source);
// The class name of a "nodes" script without M.class: the returned local
// that is also an exported type; "" when none.
std::string derive_class_name(std::string_view source);

}  // namespace game::luau
