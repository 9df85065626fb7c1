#pragma once
// The checks of one script against an environment: its first syntax error,
// or the globals it reads that nothing defines and the types its
// annotations name that nothing declares.
#include <memory>
#include <string_view>
#include <vector>

#include "luau/analyze/environment.h"
#include "luau/analyze/strict_checker.h"
#include "luau/parser.h"

namespace game::luau {

enum class CheckMode { NoCheck, NonStrict, Strict };

// The mode the hot comments before the first statement choose
// (`--!nocheck`, `--!nonstrict`, `--!strict`); non-strict without one.
CheckMode read_check_mode(std::string_view source);

// The findings of one script, in position order. `module` is the script's
// path as its lines print it (it names the script's types in a mismatch).
std::vector<Finding> check_script(std::string_view source, const Environment& env, std::string_view module = {});

// The same for a script parsed already, whose `require`s the resolver
// answers. `type` (when given) receives what the module returns to its
// requirers; it stays null for a script with a syntax error or `--!nocheck`.
std::vector<Finding> check_parsed(std::string_view source, const ParseResult& parsed, const Environment& env,
                                  std::string_view module, ModuleResolver* resolver, std::unique_ptr<ModuleType>* type);

}  // namespace game::luau
