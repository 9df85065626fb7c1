#pragma once
// The type checks of a script against what the declarations and the
// script's own annotations state: members of declared classes and tables,
// read-only properties, calls (what is called, how many arguments), values
// of a plainly wrong type, and values that may be nil where no refinement
// has narrowed them. Whatever the checker does not model is `any`, and a use
// of `any` is never reported: a miss rather than a false line.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "luau/analyze/environment.h"

namespace game::luau {

struct ModuleType;

// Finds the module a literal `require` names. Null: the result is `any`
// (unresolvable, a cycle, a module the analyser cannot read).
class ModuleResolver {
 public:
  virtual ~ModuleResolver() = default;
  virtual const ModuleType* require(std::string_view name) = 0;
};

struct StrictInput {
  const Ast* ast = nullptr;
  // The script's path as its lines print it; it names the script's own types
  // when a mismatch must tell two types of one name apart (empty: such a
  // message is left out).
  std::string_view module;
  // The globals the script assigns somewhere.
  const std::unordered_set<std::string>* assigned_globals = nullptr;
  ModuleResolver* resolver = nullptr;
  // False: the types are worked out (for the modules that require this one)
  // but nothing is reported.
  bool report = true;
};

// Appends the findings of the script to `out` and gives what the module
// returns to its requirers (defined in strict_types.h). The type refers into
// the syntax tree: the tree must live as long as it.
std::unique_ptr<ModuleType> check_strict(const StrictInput& in, const Environment& env, std::vector<Finding>& out);

}  // namespace game::luau
