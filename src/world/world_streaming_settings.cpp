/*
 * Reads one optional section of the project JSON into a frame budget in milliseconds and reports
 * problems as diagnostics. The default is stored first, so the output is usable on each return
 * path. A missing section is accepted silently, one of the wrong type ends the read, and an
 * unknown key is reported while reading goes on.
 */
#include "world/world_streaming_settings.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "core/scene3d_diag.h"

namespace game {

bool read_world_streaming_settings(const nlohmann::json& root, double& attach_budget_ms,
                                   ConfigDiagnostics& diagnostics) {
  attach_budget_ms = kDefaultAttachBudgetMs;
  if (!root.is_object()) return true;
  auto section = root.find("world_streaming");
  if (section == root.end()) return true;
  // The list may already hold findings from elsewhere, so success means no growth from this size.
  // An unknown key makes the result false even though a valid budget beside it is still stored.
  const size_t before = diagnostics.size();
  if (!section->is_object()) {
    push_config_diagnostic(diagnostics, "project.world_streaming.parse.error", "world_streaming",
                           "'world_streaming' must be an object, got " + diag_value_text(*section),
                           "write \"world_streaming\": { \"attach_budget_ms\": 2 } (docs/open-world.md「WORLD」)");
    return false;
  }
  for (const auto& item : section->items()) {
    if (item.key() == "attach_budget_ms") continue;
    push_config_diagnostic(diagnostics, "project.world_streaming.unknown_key", "world_streaming." + item.key(),
                           "'world_streaming." + item.key() + "' is not a world streaming setting",
                           "remove it, or use attach_budget_ms (docs/open-world.md「WORLD」)");
  }
  if (auto it = section->find("attach_budget_ms"); it != section->end()) {
    // The type test comes first because get<double>() throws on a string; 0 and 1000.5 are
    // refused, 1000 is accepted.
    const bool valid = it->is_number() && std::isfinite(it->get<double>()) && it->get<double>() > 0.0 &&
                       it->get<double>() <= 1000.0;
    if (valid) {
      attach_budget_ms = it->get<double>();
    } else {
      push_config_diagnostic(diagnostics, "project.world_streaming.attach_budget_ms.invalid",
                             "world_streaming.attach_budget_ms",
                             "attach_budget_ms must be a number in (0, 1000], got " + diag_value_text(*it),
                             "milliseconds of main-thread time a frame may spend requesting / attaching / detaching "
                             "world cells (default 2; one operation always goes)");
    }
  }
  return diagnostics.size() == before;
}

}  // namespace game
