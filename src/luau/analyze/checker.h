#pragma once
// The checks of one script against an environment: its first syntax error,
// or the globals it reads that nothing defines and the types its
// annotations name that nothing declares.
#include <string_view>
#include <vector>

#include "luau/analyze/environment.h"

namespace game::luau {

enum class CheckMode { NoCheck, NonStrict, Strict };

// The mode the hot comments before the first statement choose
// (`--!nocheck`, `--!nonstrict`, `--!strict`); non-strict without one.
CheckMode read_check_mode(std::string_view source);

// The findings of one script, in position order. `module` is the script's
// path as its lines print it (it names the script's types in a mismatch).
std::vector<Finding> check_script(std::string_view source, const Environment& env, std::string_view module = {});

}  // namespace game::luau
