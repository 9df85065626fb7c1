#pragma once
// The small readers behind the entry lists of a MultiMeshInstance3D
// ("instances", "lods", "scatter"): the unknown-key check of one entry
// object and the number, range, colour and custom-vector forms its keys take.
#include <span>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/math/vec2.h"
#include "core/scene3d_diag.h"

namespace game {

// True when every key of `object` is in `allowed`. Otherwise fills `diag`
// for the first unlisted key in byte order: code "scene3d.<list>.invalid",
// key "<label>.<key>", detail "'<key>' is not a key of a <list> entry" with
// the vocabulary hint of context `list_name` in parentheses when there is
// one, fix "use one of: " and the allowed names in their given order.
bool check_entry_keys(const nlohmann::json& object, std::span<const std::string_view> allowed,
                      std::string_view list_name, std::string_view label, Scene3DDiag& diag);

// A JSON number (integer, unsigned or floating) that is finite and fits a
// float; false for anything else, `out` untouched.
bool json_number_to_float(const nlohmann::json& value, float& out);

// An absent key is true with `out` unchanged. Present: an array of exactly
// two numbers with low <= min <= max <= high, stored min then max.
bool read_float_range(const nlohmann::json& object, const char* key, float low, float high, float (&out)[2]);

// One colour in the form "color" takes: [r, g, b, a] or {r, g, b, a}, with
// r, g, b >= 0 and a in [0, 1].
bool read_color_value(const nlohmann::json& value, Color& out);

// An array of 1 to 4 numbers; the missing components are 0. `out` is
// written only on success.
bool read_custom_vec4(const nlohmann::json& value, float (&out)[4]);

}  // namespace game
