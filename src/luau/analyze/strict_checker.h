#pragma once
// The type checks of a `--!strict` script against what the declarations and
// the script's own annotations state: members of declared classes and
// tables, read-only properties, calls (what is called, how many arguments)
// and values of a plainly wrong type. Whatever the checker does not model is
// `any`, and a use of `any` is never reported: a miss rather than a false line.
#include <string_view>
#include <vector>

#include "luau/analyze/environment.h"

namespace game::luau {

// Appends the findings of the script (its parsed main block) to `out`.
// `module` is the script's name in messages that must tell two types of one
// name apart (empty: such a message is left out).
void check_strict(const Ast& ast, const Environment& env, std::string_view module, std::vector<Finding>& out);

}  // namespace game::luau
