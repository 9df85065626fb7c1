#include "core/scene3d_diag.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace game {

namespace {

using Json = nlohmann::json;

const Json* lookup(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

}  // namespace

std::string diag_value_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

Scene3DDiag& make_scene3d_diag(Scene3DDiag& out, const char* code, std::string key, std::string detail,
                               std::string fix) {
  out.code = code;
  out.key = std::move(key);
  out.detail = std::move(detail);
  out.fix = std::move(fix);
  return out;
}

Scene3DDiag& make_invalid_value_diag(Scene3DDiag& out, const Json& object, const char* key,
                                     const std::string& expected) {
  const Json* v = lookup(object, key);
  const std::string value = v ? diag_value_text(*v) : "(absent)";
  const std::string k = key;
  const std::string code = "scene3d." + k + ".invalid";
  return make_scene3d_diag(out, code.c_str(), k, "'" + k + "' must be " + expected + ", got " + value,
                           "write '" + k + "' as " + expected);
}

JsonReadResult json_read_bool(const Json& object, const char* key, bool* out) {
  const Json* v = lookup(object, key);
  if (!v) return kJsonAbsent;
  if (!v->is_boolean()) return kJsonInvalid;
  *out = v->get<bool>();
  return kJsonRead;
}

JsonReadResult json_read_enum(const Json& object, const char* key, const std::vector<std::string>& names,
                              int32_t* out) {
  const Json* v = lookup(object, key);
  if (!v) return kJsonAbsent;
  if (!v->is_string()) return kJsonInvalid;
  const std::string& s = v->get_ref<const std::string&>();
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i] == s) {
      *out = static_cast<int32_t>(i);
      return kJsonRead;
    }
  }
  return kJsonInvalid;
}

JsonReadResult json_read_int_in_range(const Json& object, const char* key, int32_t* out, int32_t min, int32_t max) {
  const Json* v = lookup(object, key);
  if (!v) return kJsonAbsent;
  if (v->is_number_unsigned()) {
    const uint64_t u = v->get<uint64_t>();
    if (max < 0 || u > static_cast<uint64_t>(max) || static_cast<int64_t>(u) < min) return kJsonInvalid;
    *out = static_cast<int32_t>(u);
    return kJsonRead;
  }
  if (v->is_number_integer()) {
    const int64_t i = v->get<int64_t>();
    if (i < min || i > max) return kJsonInvalid;
    *out = static_cast<int32_t>(i);
    return kJsonRead;
  }
  return kJsonInvalid;
}

JsonReadResult json_read_float_in_range(const Json& object, const char* key, float* out, float min, float max) {
  const Json* v = lookup(object, key);
  if (!v) return kJsonAbsent;
  if (!v->is_number()) return kJsonInvalid;
  const double d = v->get<double>();
  // A double beyond float's range would narrow to an infinity.
  if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) return kJsonInvalid;
  const float f = static_cast<float>(d);
  if (!std::isfinite(f) || f < min || f > max) return kJsonInvalid;
  *out = f;
  return kJsonRead;
}

}  // namespace game
