/*
 * Turns a bad key or value inside a block into one diagnostic record. The key check first searches
 * for an unlisted name and words a finding only when there is one, so an accepted block leaves the
 * record untouched. Both builders pass their finished texts to make_scene3d_diag, which replaces
 * all four fields.
 */
#include "core/scene3d_block_keys.h"

#include <nlohmann/json.hpp>

#include "core/vocab/vocab_hint.h"

namespace game {

namespace {

bool listed(std::string_view key, std::span<const std::string_view> allowed) {
  for (std::string_view name : allowed) {
    if (name == key) return true;
  }
  return false;
}

}  // namespace

bool make_prefixed_invalid_diag(Scene3DDiag& target, const nlohmann::json& block, std::string_view prefix,
                                std::string_view code_override, std::string_view key, std::string_view expected) {
  const std::string full_key = std::string(prefix) + std::string(key);
  // The default code drops the prefix while the reported key keeps it: prefix "a." with key "size"
  // gives code "scene3d.size.invalid" and key "a.size".
  const std::string code =
      code_override.empty() ? "scene3d." + std::string(key) + ".invalid" : std::string(code_override);
  // Stays in place both when the key is missing and when the block is not an object.
  std::string value = "(absent)";
  if (block.is_object()) {
    if (auto it = block.find(key); it != block.end()) value = diag_value_text(*it);
  }
  const std::string exp(expected);
  make_scene3d_diag(target, code.c_str(), full_key, "'" + full_key + "' must be " + exp + ", got " + value,
                    "fix " + full_key + " (" + exp + ")");
  return false;
}

std::string find_unknown_key(const nlohmann::json& object, std::span<const std::string_view> allowed) {
  if (!object.is_object()) return {};
  // nlohmann::json keeps members sorted by their names' bytes.
  for (const auto& item : object.items()) {
    // The returned name is a copy, so it does not depend on the object's lifetime.
    if (!listed(item.key(), allowed)) return item.key();
  }
  return {};
}

bool check_block_keys(const nlohmann::json& block, std::span<const std::string_view> allowed,
                      std::string_view block_name, Scene3DDiag& target) {
  const std::string key = find_unknown_key(block, allowed);
  if (key.empty()) return true;
  std::string list;
  for (std::string_view name : allowed) {
    if (!list.empty()) list += ", ";
    list += name;
  }
  const std::string block_text(block_name);
  std::string detail = "'" + key + "' is not a key of this " + block_text + " block";
  // The hint is looked up by block name and key together; an empty one adds no parentheses.
  if (const std::string hint = vocab_hint(block_name, key); !hint.empty()) detail += " (" + hint + ")";
  const std::string code = "scene3d." + block_text + ".invalid";
  make_scene3d_diag(target, code.c_str(), block_text + "." + key, std::move(detail), "use one of: " + list);
  return false;
}

}  // namespace game
