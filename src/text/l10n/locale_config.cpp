/*
 * Turns the `locale` object of the project file into a LocaleConfig whose gaps are already filled
 * in. The checks run from the outside in: readable text, parsed object, `locale` object, non-empty
 * `source`. The first one that fails returns a config with `enabled` still false. Past them,
 * `supported` and `fallback` are derived from `source` where the block gives nothing usable.
 */
#include <nlohmann/json.hpp>

#include "assets/asset_read.h"
#include "core/json_depth.h"
#include "platform/log.h"
#include "text/l10n/locale_registry.h"

namespace game {

namespace {

// A member that is present but not a string counts as absent.
std::string string_member(const nlohmann::json& block, const char* name, const std::string& otherwise) {
  const auto it = block.find(name);
  if (it == block.end() || !it->is_string()) return otherwise;
  return it->get<std::string>();
}

// Accepts a lone string as well as a list. For an object the loop visits the values, not the keys,
// so {"a": "en"} appends "en". Elements that are not strings are skipped one by one and the rest
// are kept.
void append_strings(const nlohmann::json& value, std::vector<std::string>& out) {
  if (value.is_string()) {
    out.push_back(value.get<std::string>());
    return;
  }
  if (!value.is_array() && !value.is_object()) return;
  for (const nlohmann::json& element : value) {
    if (element.is_string()) out.push_back(element.get<std::string>());
  }
}

}  // namespace

LocaleConfig read_locale_block(const std::string& project_json_path) {
  LocaleConfig config;
  std::string text;
  if (!read_asset_text(project_json_path, text)) return config;
  const nlohmann::json root = parse_project_json<nlohmann::json>(text, false);
  if (root.is_discarded() || !root.is_object()) return config;
  const auto block = root.find("locale");
  if (block == root.end() || !block->is_object()) return config;

  const std::string source = string_member(*block, "source", "");
  if (source.empty()) {
    platform::log_error(
        "[l10n] project.json locale block is missing `source` — localization disabled (run tools/l10n_validate.py)");
    return config;
  }
  config.source = source;
  if (const auto supported = block->find("supported"); supported != block->end()) {
    append_strings(*supported, config.supported);
  }
  // Covers a missing list and one with no string in it: with `source` "en", both [] and [1, 2] end
  // as {"en"}. A list with entries is kept as written, even when `source` is not among them.
  if (config.supported.empty()) config.supported.push_back(source);
  config.fallback = string_member(*block, "fallback", "");
  if (config.fallback.empty()) config.fallback = source;
  config.initial = string_member(*block, "initial", "system");
  config.enabled = true;
  return config;
}

}  // namespace game
