#pragma once
// Reader of the `input` section of project.json: the action map.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "core/config_diagnostic.h"
#include "core/input/input_action.h"

namespace game {

// Clears `actions` and fills it in ascending byte order of the action names,
// appending one diagnostic per finding and reading on after each. A root that
// is not an object, or has no `input`, is an empty section. True exactly when
// no diagnostic was appended.
bool parse_input_map(const nlohmann::json& root, std::vector<InputAction>& actions,
                     ConfigDiagnostics& diagnostics);

// Reads one element of an `events` array; `key_path` is its diagnostic key
// ("input.actions.NAME.events[i]"). Appends at most one binding.
void parse_input_event(const nlohmann::json& event, const std::string& key_path, InputAction& action,
                       ConfigDiagnostics& diagnostics);

}  // namespace game
