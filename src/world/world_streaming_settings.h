#pragma once
// project.json's "world_streaming" section: how much main-thread time a
// frame may spend requesting, attaching and detaching world cells.
#include <nlohmann/json_fwd.hpp>

#include "core/config_diagnostic.h"

namespace game {

inline constexpr double kDefaultAttachBudgetMs = 2.0;

// Sets `attach_budget_ms` (2 unless the section gives a number in (0, 1000]);
// true when it appended no finding to `diagnostics`.
bool read_world_streaming_settings(const nlohmann::json& root, double& attach_budget_ms,
                                   ConfigDiagnostics& diagnostics);

}  // namespace game
