#pragma once
// The shared voice of the environment block readers: appending one finding,
// and the unknown-key finding for every key of a block outside its list
// (with the foreign-vocabulary hint where the block has a hint context).
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/scene3d_diag.h"

namespace game {

inline constexpr const char* kEnvironmentInvalid = "scene3d.environment.invalid";
inline constexpr const char* kEnvironmentUnknownKey = "scene3d.environment.unknown_key";

void push_environment_diag(std::vector<Scene3DDiag>& diags, const char* code, std::string key, std::string detail,
                           std::string fix);

// The compact JSON text of object[key]; "(absent)" when there is none.
std::string environment_value_text(const nlohmann::json& object, std::string_view key);

// True when `text` ends with `lower_suffix`, compared lower-cased (".HDR"
// matches ".hdr").
bool ends_with_lowercase(std::string_view text, std::string_view lower_suffix);

// The names joined by ", ".
std::string join_key_list(std::span<const std::string_view> names);

// For every key of `object`, in the object's order, that is not in
// `allowed`: code "scene3d.environment.unknown_key", key `path` + "." + key,
// detail "'<path>.<key>' is not <what>" with " (<hint>)" when
// `hint_context` is not empty and has a hint for the key, fix "use one of: "
// + the list.
void push_unknown_environment_keys(const nlohmann::json& object, std::string_view path,
                                   std::span<const std::string_view> allowed, std::string_view what,
                                   std::string_view hint_context, std::vector<Scene3DDiag>& diags);

}  // namespace game
