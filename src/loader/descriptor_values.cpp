#include "loader/descriptor_values.h"

#include <cmath>
#include <limits>

#include "core/scene3d_diag.h"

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
  return v.is_number_float() && beyond_float_range(v.get<double>());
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

// The members of a 2D descriptor that its key sets read as 32-bit floats
// (numbers, vectors, colours). Integer and boolean keys are left to their own
// readers, which have their own answer to such a number.
constexpr const char* kFloatKeys[] = {
    "position", "rotation", "scale", "opacity", "pivot", "offset", "modulate", "region", "motion_scale",
    "repeat_size", "scroll_offset", "autoscroll", "speed_scale", "zoom", "position_smoothing_speed",
    "limit_left", "limit_top", "limit_right", "limit_bottom", "drag_left_margin", "drag_top_margin",
    "drag_right_margin", "drag_bottom_margin", "color", "region_left", "region_right", "fade_left", "fade_right",
    "observer_override", "volume", "size", "friction", "mass", "gravity_scale", "restitution", "linear_damping",
    "linear_velocity", "angular_velocity", "angular_damping", "inertia", "up_direction", "floor_max_angle",
};

bool is_float_key(const std::string& key) {
  for (const char* k : kFloatKeys) {
    if (key == k) return true;
  }
  return false;
}

void report(const nlohmann::json& v, const std::string& path, const std::string& member,
            std::vector<FloatOverflow>& out) {
  out.push_back({path, member, v.dump()});
}

// Reports each number of an array beyond the float range; true when there was one.
bool array_overflows(const nlohmann::json& a, const std::string& path, const std::string& member,
                     std::vector<FloatOverflow>& out) {
  bool any = false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (beyond_float(a[i])) {
      report(a[i], path + "[" + std::to_string(i) + "]", member, out);
      any = true;
    }
  }
  return any;
}

// A member read as a float, a vector or a colour. A number or an array form
// holding an overflow is erased, so the key reads as absent; in the object
// form only the component goes, and the default's component stays.
void strip_float_member(nlohmann::json& parent, const std::string& key, const std::string& path,
                        const std::string& member, std::vector<FloatOverflow>& out) {
  auto it = parent.find(key);
  if (it == parent.end()) return;
  if (beyond_float(*it)) {
    report(*it, path, member, out);
    parent.erase(it);
  } else if (it->is_array()) {
    if (array_overflows(*it, path, member, out)) parent.erase(it);
  } else if (it->is_object()) {
    for (auto c = it->begin(); c != it->end();) {
      if (beyond_float(*c)) {
        report(*c, path + "." + c.key(), member, out);
        c = it->erase(c);
      } else {
        ++c;
      }
    }
  }
}

// The float keys of each animation: "fps" stays present (as null, which reads
// as the default rate) since it still rules out "durations"; "durations" are
// milliseconds, so only a second count beyond the range is one, and the list
// goes (the frames keep the default rate); a frame region holding one becomes
// null and is skipped like any malformed region, so the others keep their
// places and durations.
void strip_animations(nlohmann::json& animations, const std::string& prefix, const std::string& member,
                      std::vector<FloatOverflow>& out) {
  for (auto a = animations.begin(); a != animations.end(); ++a) {
    if (!a->is_object()) continue;
    const std::string path = prefix + "." + a.key();
    if (auto fps = a->find("fps"); fps != a->end() && beyond_float(*fps)) {
      report(*fps, path + ".fps", member, out);
      *fps = nullptr;
    }
    if (auto d = a->find("durations"); d != a->end() && d->is_array()) {
      bool any = false;
      for (size_t i = 0; i < d->size(); ++i) {
        const nlohmann::json& e = (*d)[i];
        if (e.is_number() && beyond_float(nlohmann::json(e.get<double>() / 1000.0))) {
          report(e, path + ".durations[" + std::to_string(i) + "]", member, out);
          any = true;
        }
      }
      if (any) a->erase(d);
    }
    if (auto frames = a->find("frames"); frames != a->end() && frames->is_array()) {
      for (size_t i = 0; i < frames->size(); ++i) {
        nlohmann::json& e = (*frames)[i];
        const std::string at = path + ".frames[" + std::to_string(i) + "]";
        if (beyond_float(e)) {
          report(e, at, member, out);
          e = nullptr;
        } else if (e.is_array() && array_overflows(e, at, member, out)) {
          e = nullptr;
        }
      }
    }
  }
}

}  // namespace

std::vector<FloatOverflow> strip_float_overflows(const nlohmann::json& d, nlohmann::json& cleaned) {
  std::vector<FloatOverflow> out;
  if (!d.is_object()) return out;
  bool suspect = false;
  for (auto it = d.begin(); it != d.end() && !suspect; ++it) {
    const bool read_here = is_float_key(it.key()) || it.key() == "shape" || it.key() == "stems" ||
                           it.key() == "animations";
    suspect = read_here && has_float_overflow(*it);
  }
  if (!suspect) return out;
  cleaned = d;
  for (auto it = d.begin(); it != d.end(); ++it) {
    if (is_float_key(it.key())) strip_float_member(cleaned, it.key(), it.key(), it.key(), out);
  }
  if (auto shape = cleaned.find("shape"); shape != cleaned.end() && shape->is_object()) {
    strip_float_member(*shape, "radius", "shape.radius", "shape", out);
    strip_float_member(*shape, "size", "shape.size", "shape", out);
  }
  if (auto stems = cleaned.find("stems"); stems != cleaned.end() && stems->is_array()) {
    for (size_t i = 0; i < stems->size(); ++i) {
      if ((*stems)[i].is_object()) {
        strip_float_member((*stems)[i], "volume", "stems[" + std::to_string(i) + "].volume", "stems", out);
      }
    }
  }
  if (auto anims = cleaned.find("animations"); anims != cleaned.end() && anims->is_object()) {
    strip_animations(*anims, "animations", "animations", out);
  }
  return out;
}

std::vector<FloatOverflow> strip_frames_overflows(const nlohmann::json& document, nlohmann::json& cleaned) {
  std::vector<FloatOverflow> out;
  if (!document.is_object() || !has_float_overflow(document)) return out;
  cleaned = document;
  if (auto anims = cleaned.find("animations"); anims != cleaned.end() && anims->is_object()) {
    strip_animations(*anims, "animations", "animations", out);
  }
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
