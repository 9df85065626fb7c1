/*
 * Builds the findings and the value and key texts that the block readers share. A reader hands
 * over its object and its allowed keys, and the unknown-key check words one finding per stray key
 * and appends it through the same function that serves invalid values. Nothing here clears diags,
 * so findings pile up in call order.
 */
#include "scene3d/environment/environment_keys.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "core/vocab/vocab_hint.h"

namespace game {

void push_environment_diag(std::vector<Scene3DDiag>& diags, const char* code, std::string key, std::string detail,
                           std::string fix) {
  Scene3DDiag d;
  make_scene3d_diag(d, code, std::move(key), std::move(detail), std::move(fix));
  diags.push_back(std::move(d));
}

std::string environment_value_text(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) return "(absent)";
  const auto it = object.find(std::string(key));
  return it == object.end() ? "(absent)" : diag_value_text(*it);
}

bool ends_with_lowercase(std::string_view text, std::string_view lower_suffix) {
  // For a text shorter than the suffix the subtraction below would wrap, and substr would throw
  // out_of_range.
  if (text.size() < lower_suffix.size()) return false;
  const std::string_view tail = text.substr(text.size() - lower_suffix.size());
  for (size_t i = 0; i < tail.size(); ++i) {
    // The cast matters because tolower is undefined for a negative char, which bytes above 127 are
    // where char is signed. Only `text` is lowered, so the suffix must already be in lower case.
    if (std::tolower(static_cast<unsigned char>(tail[i])) != static_cast<unsigned char>(lower_suffix[i])) return false;
  }
  return true;
}

std::string join_key_list(std::span<const std::string_view> names) {
  std::string out;
  for (const std::string_view n : names) {
    if (!out.empty()) out += ", ";
    out += n;
  }
  return out;
}

void push_unknown_environment_keys(const nlohmann::json& object, std::string_view path,
                                   std::span<const std::string_view> allowed, std::string_view what,
                                   std::string_view hint_context, std::vector<Scene3DDiag>& diags) {
  // items() would also walk an array, with its indexes as keys, so a non-object leaves early and
  // without a finding; reporting the wrong type is up to the caller.
  if (!object.is_object()) return;
  for (const auto& item : object.items()) {
    const std::string& key = item.key();
    if (std::find(allowed.begin(), allowed.end(), std::string_view(key)) != allowed.end()) continue;
    const std::string full = std::string(path) + "." + key;
    std::string detail = "'" + full + "' is not " + std::string(what);
    if (!hint_context.empty()) {
      const std::string hint = vocab_hint(hint_context, key);
      if (!hint.empty()) detail += " (" + hint + ")";
    }
    push_environment_diag(diags, kEnvironmentUnknownKey, full, std::move(detail),
                          "use one of: " + join_key_list(allowed));
  }
}

}  // namespace game
