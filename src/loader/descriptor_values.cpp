#include "loader/descriptor_values.h"

#include <cmath>
#include <limits>

namespace game {

namespace {

bool number_array(const nlohmann::json& v, size_t n) {
  if (!v.is_array() || v.size() != n) return false;
  for (const auto& e : v) {
    if (!e.is_number()) return false;
  }
  return true;
}

float as_float(const nlohmann::json& v) { return to_float(v); }

void replace_component(const nlohmann::json& obj, const char* key, float& out) {
  auto it = obj.find(key);
  if (it != obj.end() && it->is_number()) out = as_float(*it);
}

}  // namespace

float to_float(double v) {
  if (v > static_cast<double>(std::numeric_limits<float>::max())) return std::numeric_limits<float>::infinity();
  if (v < -static_cast<double>(std::numeric_limits<float>::max())) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

float to_float(const nlohmann::json& number) { return to_float(number.get<double>()); }

const nlohmann::json* find_member(const nlohmann::json& d, const char* key) {
  if (!d.is_object()) return nullptr;
  auto it = d.find(key);
  return it == d.end() ? nullptr : &*it;
}

std::string string_member(const nlohmann::json& d, const char* key) {
  const nlohmann::json* v = find_member(d, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}

bool read_bool_key(const nlohmann::json& d, const char* key, bool def) {
  const nlohmann::json* v = find_member(d, key);
  return v && v->is_boolean() ? v->get<bool>() : def;
}

float read_float_key(const nlohmann::json& d, const char* key, float def) {
  const nlohmann::json* v = find_member(d, key);
  return v && v->is_number() ? as_float(*v) : def;
}

Vec2 read_vec2_key(const nlohmann::json& d, const char* key, Vec2 def) {
  const nlohmann::json* v = find_member(d, key);
  if (!v) return def;
  if (number_array(*v, 2)) return {as_float((*v)[0]), as_float((*v)[1])};
  if (v->is_object()) {
    replace_component(*v, "x", def.x);
    replace_component(*v, "y", def.y);
  }
  return def;
}

Color read_color_key(const nlohmann::json& d, const char* key, Color def) {
  const nlohmann::json* v = find_member(d, key);
  if (!v) return def;
  if (number_array(*v, 4)) return {as_float((*v)[0]), as_float((*v)[1]), as_float((*v)[2]), as_float((*v)[3])};
  if (v->is_object()) {
    replace_component(*v, "r", def.r);
    replace_component(*v, "g", def.g);
    replace_component(*v, "b", def.b);
    replace_component(*v, "a", def.a);
  }
  return def;
}

std::optional<int32_t> read_int32_key(const nlohmann::json& d, const char* key, bool& out_of_range) {
  out_of_range = false;
  const nlohmann::json* v = find_member(d, key);
  if (!v) return std::nullopt;
  if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
  if (v->is_number_unsigned()) return static_cast<int32_t>(static_cast<uint32_t>(v->get<uint64_t>()));
  if (v->is_number_integer()) return static_cast<int32_t>(static_cast<uint32_t>(v->get<int64_t>()));
  if (v->is_number_float()) {
    // Converting a double outside the target range is undefined: check first.
    const double t = std::trunc(v->get<double>());
    if (!std::isfinite(t) || t < -2147483648.0 || t > 2147483647.0) {
      out_of_range = true;
      return std::nullopt;
    }
    return static_cast<int32_t>(t);
  }
  return std::nullopt;
}

}  // namespace game
