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

bool beyond_float(const nlohmann::json& v) {
  return v.is_number_float() && std::fabs(v.get<double>()) > static_cast<double>(std::numeric_limits<float>::max());
}

bool has_float_overflow(const nlohmann::json& v) {
  if (beyond_float(v)) return true;
  if (v.is_structured()) {
    for (const auto& e : v) {
      if (has_float_overflow(e)) return true;
    }
  }
  return false;
}

// Every overflow under `v` (at `path`), which is left as it is.
void collect_overflows(const nlohmann::json& v, const std::string& path, const std::string& member,
                       std::vector<FloatOverflow>& out) {
  if (beyond_float(v)) {
    out.push_back({path, member, v.dump()});
  } else if (v.is_array()) {
    for (size_t i = 0; i < v.size(); ++i) collect_overflows(v[i], path + "[" + std::to_string(i) + "]", member, out);
  } else if (v.is_object()) {
    for (auto it = v.begin(); it != v.end(); ++it) collect_overflows(*it, path + "." + it.key(), member, out);
  }
}

// Erases, from the objects under `object`, each member whose number or array
// holds an overflow, and collects the overflows.
void strip_object(nlohmann::json& object, const std::string& prefix, const std::string& member,
                  std::initializer_list<const char*> skipped, std::vector<FloatOverflow>& out) {
  for (auto it = object.begin(); it != object.end();) {
    bool skip = false;
    for (const char* s : skipped) skip = skip || it.key() == s;
    if (skip || !has_float_overflow(*it)) {
      ++it;
      continue;
    }
    const std::string path = prefix.empty() ? it.key() : prefix + "." + it.key();
    const std::string& top = member.empty() ? it.key() : member;
    if (it->is_object()) {
      strip_object(*it, path, top, {}, out);
      ++it;
      continue;
    }
    collect_overflows(*it, path, top, out);
    it = object.erase(it);
  }
}

}  // namespace

std::vector<FloatOverflow> strip_float_overflows(const nlohmann::json& d, nlohmann::json& cleaned,
                                                 std::initializer_list<const char*> skipped) {
  std::vector<FloatOverflow> out;
  if (!d.is_object() || !has_float_overflow(d)) return out;
  cleaned = d;
  strip_object(cleaned, "", "", skipped, out);
  return out;
}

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
