/*
 * Reads typed values out of JSON objects and words the findings about them. The keyed readers
 * share one path: lookup separates absent from present, the kind and range are tested next, and
 * the output is assigned last, so a refused value leaves the caller's default standing. Colours
 * and vectors go through a common component collector that accepts the array and the object form,
 * then through a converter for float or double. The diagnostic builders all end in
 * make_scene3d_diag.
 */
#include "core/scene3d_diag.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include <nlohmann/json.hpp>

namespace game {

namespace {

using Json = nlohmann::json;

// Null means absent or not an object; a member holding JSON null still gives a pointer. The
// pointer refers into the caller's object, so it must not outlive or survive a change to it.
const Json* lookup(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

constexpr const char* kRgba[] = {"r", "g", "b", "a"};
constexpr const char* kXy[] = {"x", "y"};
constexpr const char* kXyz[] = {"x", "y", "z"};

// The n number values of an array or of an object with exactly the n names,
// in name order; false when the form is wrong.
bool number_components(const Json& value, std::span<const char* const> names, const Json** parts) {
  if (value.is_array()) {
    if (value.size() != names.size()) return false;
    for (size_t i = 0; i < names.size(); ++i) {
      if (!value[i].is_number()) return false;
      parts[i] = &value[i];
    }
    return true;
  }
  if (value.is_object()) {
    // Equal size plus finding each distinct name rules out extra keys: {"x", "y", "z"} read as a
    // two-component vector fails here.
    if (value.size() != names.size()) return false;
    for (size_t i = 0; i < names.size(); ++i) {
      auto it = value.find(names[i]);
      if (it == value.end() || !it->is_number()) return false;
      // Pointers are stored in the order of the names, whatever order the object uses.
      parts[i] = &*it;
    }
    return true;
  }
  return false;
}

// Size of the stack arrays in the two array readers, which refuse longer name lists before
// anything is collected.
constexpr size_t kMaxComponents = 4;

}  // namespace

bool narrow_to_float(double d, float* out) {
  constexpr double kMax = static_cast<double>(std::numeric_limits<float>::max());
  // Half a unit in the last place above the maximum: from there on the
  // nearest float is an infinity (the tie goes to the even one, infinity).
  constexpr double kRoundsToInfinity = kMax + 0x1p103;
  // 3.4028235e38 is above the float maximum but below this limit, so it is accepted and stored as
  // the maximum; 3.5e38 is refused.
  if (!std::isfinite(d) || !(std::fabs(d) < kRoundsToInfinity)) return false;
  // A double beyond the float range must not reach the conversion itself.
  *out = beyond_float_range(d) ? static_cast<float>(std::copysign(kMax, d)) : static_cast<float>(d);
  return true;
}

bool beyond_float_range(double d) { return std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()); }

bool json_is_finite_number(const Json& value) {
  // The kind is tested first because get<double>() throws on a value such as a string.
  return value.is_number() && std::isfinite(value.get<double>());
}

// The replace handler matters: the default one throws on invalid UTF-8.
std::string diag_value_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

Scene3DDiag& make_scene3d_diag(Scene3DDiag& out, const char* code, std::string key, std::string detail,
                               std::string fix) {
  // Every field is overwritten, so nothing of an earlier finding remains in a reused record.
  out.code = code;
  out.key = std::move(key);
  out.detail = std::move(detail);
  out.fix = std::move(fix);
  return out;
}

Scene3DDiag& make_meshlib_diag(Scene3DDiag& out, const std::string& key, const std::string& detail,
                               const std::string& fix) {
  return make_scene3d_diag(out, "meshlib.invalid", key, detail, fix);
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

JsonReadResult json_read_blend_mode(const Json& object, const char* key, uint32_t* out) {
  // The position in this list is the number handed out, so reordering the names changes what
  // callers receive.
  static const std::vector<std::string> kModes = {"normal", "additive", "multiply", "screen"};
  int32_t index = 0;
  const JsonReadResult r = json_read_enum(object, key, kModes, &index);
  if (r == kJsonRead) *out = static_cast<uint32_t>(index);
  return r;
}

JsonReadResult json_read_u32(const Json& object, const char* key, uint32_t* out) {
  const Json* v = lookup(object, key);
  if (!v) return kJsonAbsent;
  constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
  // Unsigned must be tested before integer, since is_number_integer() is true for both kinds and a
  // value above the int64 maximum would not survive the signed read.
  if (v->is_number_unsigned()) {
    const uint64_t u = v->get<uint64_t>();
    if (u > kMax) return kJsonInvalid;
    *out = static_cast<uint32_t>(u);
    return kJsonRead;
  }
  if (v->is_number_integer()) {
    const int64_t i = v->get<int64_t>();
    if (i < 0 || static_cast<uint64_t>(i) > kMax) return kJsonInvalid;
    *out = static_cast<uint32_t>(i);
    return kJsonRead;
  }
  if (v->is_number_float()) {
    const double d = v->get<double>();
    // The range is checked before the cast, because converting an out-of-range double to an
    // integer is undefined. 3.5 fails the floor test, as floor gives 3.
    if (!std::isfinite(d) || d < 0.0 || d > static_cast<double>(kMax) || std::floor(d) != d) return kJsonInvalid;
    *out = static_cast<uint32_t>(d);
    return kJsonRead;
  }
  return kJsonInvalid;
}

JsonReadResult json_read_color(const Json& object, const char* key, Color* out) {
  const Json* v = lookup(object, key);
  if (!v) return kJsonAbsent;
  float c[4];
  // Read into a local array because a failing array reader may already have stored some
  // components.
  if (!read_json_float_array(*v, kRgba, c)) return kJsonInvalid;
  // NaN cannot get here: the array reader refuses every non-finite component.
  if (c[0] < 0.0f || c[1] < 0.0f || c[2] < 0.0f || c[3] < 0.0f || c[3] > 1.0f) return kJsonInvalid;
  *out = Color{c[0], c[1], c[2], c[3]};
  return kJsonRead;
}

JsonReadResult json_read_vec2(const Json& object, const char* key, Vec2* out) {
  const Json* v = lookup(object, key);
  if (!v) return kJsonAbsent;
  float c[2];
  if (!read_json_float_array(*v, kXy, c)) return kJsonInvalid;
  *out = Vec2{c[0], c[1]};
  return kJsonRead;
}

JsonReadResult json_read_vec3(const Json& object, const char* key, Vec3d* out) {
  const Json* v = lookup(object, key);
  if (!v) return kJsonAbsent;
  double c[3];
  if (!read_json_double_array(*v, kXyz, c)) return kJsonInvalid;
  *out = Vec3d{c[0], c[1], c[2]};
  return kJsonRead;
}

bool read_json_float_array(const Json& value, std::span<const char* const> names, float* out) {
  const Json* parts[kMaxComponents];
  // The length test must come first; it keeps the collector from writing past the end of the
  // pointer array.
  if (names.size() > kMaxComponents || !number_components(value, names, parts)) return false;
  for (size_t i = 0; i < names.size(); ++i) {
    if (!narrow_to_float(parts[i]->get<double>(), &out[i])) return false;
  }
  return true;
}

bool read_json_double_array(const Json& value, std::span<const char* const> names, double* out) {
  const Json* parts[kMaxComponents];
  if (names.size() > kMaxComponents || !number_components(value, names, parts)) return false;
  for (size_t i = 0; i < names.size(); ++i) {
    const double d = parts[i]->get<double>();
    if (!std::isfinite(d)) return false;
    out[i] = d;
  }
  return true;
}

bool json_value_int_in_range(const Json& value, int64_t min, int64_t max, int32_t* out) {
  int64_t i = 0;
  if (value.is_number_unsigned()) {
    const uint64_t u = value.get<uint64_t>();
    // Beyond int64 it is out of every range.
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
    // Fits after the test above, so the shared range check below can work on signed values alone.
    i = static_cast<int64_t>(u);
  } else if (value.is_number_integer()) {
    i = value.get<int64_t>();
  } else {
    return false;
  }
  // The output is 32-bit: a wider range must not wrap it.
  if (i < min || i > max || i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max()) {
    return false;
  }
  *out = static_cast<int32_t>(i);
  return true;
}

std::string format_diag_number(float value) {
  char buf[64];
  // The longest result, the negative float maximum, has 47 characters (sign, 39 digits, point, 6
  // decimals), so the buffer holds any float.
  std::snprintf(buf, sizeof buf, "%f", static_cast<double>(value));
  std::string s = buf;
  while (s.size() > 1 && s.back() == '0') s.pop_back();
  // The zero stripping stops at the point, which protects zeros of the whole part: 100 goes from
  // "100.000000" to "100." and then "100".
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

JsonReadResult json_read_enum(const Json& object, const char* key, const std::vector<std::string>& names,
                              int32_t* out) {
  const Json* v = lookup(object, key);
  if (!v) return kJsonAbsent;
  if (!v->is_string()) return kJsonInvalid;
  // Borrowed by reference, so comparing against the names copies no string.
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
    // A negative maximum is refused first, since cast to unsigned it would become a huge limit.
    // Once the value is known not to exceed the maximum, the signed cast for the lower bound
    // cannot overflow.
    if (max < 0 || u > static_cast<uint64_t>(max) || static_cast<int64_t>(u) < min) return kJsonInvalid;
    *out = static_cast<int32_t>(u);
    return kJsonRead;
  }
  if (v->is_number_integer()) {
    const int64_t i = v->get<int64_t>();
    // Both bounds are 32-bit, so a value that passes also fits the output.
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
  float f = 0.0f;
  // The bounds apply to the rounded value: with a maximum of 1, the double 1.00000001 narrows to 1
  // and is accepted.
  if (!narrow_to_float(v->get<double>(), &f) || f < min || f > max) return kJsonInvalid;
  *out = f;
  return kJsonRead;
}

}  // namespace game
