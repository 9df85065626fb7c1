/*
 * Turns the JSON forms an entry key can take into floats, colours and vectors, parsing ranges and
 * vectors into locals first so that a refused one leaves the caller's value alone;
 * json_number_to_float is the shared gate for the numbers of both.
 */
#include "scene3d/meshes/multimesh_entry_readers.h"

#include <string>

#include <nlohmann/json.hpp>

#include "core/scene3d_block_keys.h"
#include "core/vocab/vocab_hint.h"

namespace game {

bool check_entry_keys(const nlohmann::json& object, std::span<const std::string_view> allowed,
                      std::string_view list_name, std::string_view label, Scene3DDiag& diag) {
  const std::string key = find_unknown_key(object, allowed);
  if (key.empty()) return true;
  std::string names;
  for (std::string_view name : allowed) {
    if (!names.empty()) names += ", ";
    names += name;
  }
  const std::string list(list_name);
  std::string detail = "'" + key + "' is not a key of a " + list + " entry";
  if (const std::string hint = vocab_hint(list_name, key); !hint.empty()) detail += " (" + hint + ")";
  const std::string code = "scene3d." + list + ".invalid";
  make_scene3d_diag(diag, code.c_str(), std::string(label) + "." + key, std::move(detail), "use one of: " + names);
  return false;
}

bool json_number_to_float(const nlohmann::json& value, float& out) {
  // is_number has to come first: get<double> throws on a string, an array or an object.
  return value.is_number() && narrow_to_float(value.get<double>(), &out);
}

bool read_float_range(const nlohmann::json& object, const char* key, float low, float high, float (&out)[2]) {
  if (!object.is_object()) return true;
  const auto it = object.find(key);
  if (it == object.end()) return true;
  if (!it->is_array() || it->size() != 2) return false;
  float lo = 0.0f, hi = 0.0f;
  if (!json_number_to_float((*it)[0], lo) || !json_number_to_float((*it)[1], hi)) return false;
  // With bounds 0 and 1, [0.5, 0.5] passes, while [0.8, 0.2] fails the order test and [0.2, 1.5]
  // the upper bound.
  if (!(lo <= hi) || lo < low || hi > high) return false;
  out[0] = lo;
  out[1] = hi;
  return true;
}

bool read_color_value(const nlohmann::json& value, Color& out) {
  // json_read_color looks a colour up by key, so the bare value is wrapped in a one-key object.
  nlohmann::json holder = nlohmann::json::object();
  holder["c"] = value;
  return json_read_color(holder, "c", &out) == kJsonRead;
}

bool read_custom_vec4(const nlohmann::json& value, float (&out)[4]) {
  if (!value.is_array() || value.empty() || value.size() > 4) return false;
  // Starting from zeros pads short input: [0.5, 2] ends as 0.5, 2, 0, 0.
  float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  for (size_t i = 0; i < value.size(); ++i) {
    if (!json_number_to_float(value[i], v[i])) return false;
  }
  for (int i = 0; i < 4; ++i) out[i] = v[i];
  return true;
}

}  // namespace game
