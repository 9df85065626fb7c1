/*
 * Validates values of a particles JSON document and copies accepted ones into the caller's
 * variables, appending findings whose text is mostly joined by cat. The key checks only report,
 * while the field readers also return whether the value was acceptable. read_particle_speed_range
 * and check_shape_radius_thickness return nothing, so a refusal shows only in the findings list.
 * Value kinds are tested before get is called, because get throws on a mismatch.
 */
#include "particles/particle_checks.h"

#include <algorithm>
#include <cmath>

namespace game {

namespace {

constexpr const char* kParseError = "particles.parse.error";

std::string cat(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (std::string_view p : parts) s += p;
  return s;
}

bool allowed_key(const std::vector<std::string_view>& allowed, const std::string& key) {
  return std::find(allowed.begin(), allowed.end(), std::string_view(key)) != allowed.end();
}

}  // namespace

bool check_particle_finite(float x, std::string_view name, ParticleDiags& findings) {
  if (std::isfinite(x)) return true;
  findings.push_back({kParseError, cat({name, " must be a finite number"})});
  return false;
}

void report_unknown_particle_keys(const nlohmann::json& object,
                                  const std::vector<std::string_view>& allowed,
                                  std::string_view module_name, ParticleDiags& findings) {
  // Iterator key() throws for anything but an object, so other kinds return here with no finding.
  if (!object.is_object()) return;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (allowed_key(allowed, it.key())) continue;
    findings.push_back({"particles.unknown_key", cat({"unknown key '", it.key(), "' in ", module_name})});
  }
}

void report_particle_dimension_key(ParticleDiags& findings, std::string_view key, bool is_3d_key,
                                   std::string_view reason) {
  // Both directions share one code, so only the message tells which kind of resource the key
  // belongs to.
  if (is_3d_key) {
    findings.push_back({"particles.dimension.unsupported",
                        cat({"'", key, "' is a 3D key (a \"dimension\": \"3d\" resource for a Particles3D node): ",
                             reason})});
  } else {
    findings.push_back({"particles.dimension.unsupported",
                        cat({"'", key, "' is not available in a 3D resource (\"dimension\": \"3d\"): ", reason})});
  }
}

void read_particle_speed_range(const nlohmann::json& module, std::string_view name,
                               std::string_view code, float out[2], ParticleDiags& findings) {
  // find gives end() on a non-object too, so a module of the wrong kind is reported as lacking its
  // range.
  auto it = module.find("range");
  if (it == module.end()) {
    findings.push_back({std::string(code),
                        cat({"missing required field '", name, ".range' ([min, max] px/s speed window)"})});
    return;
  }
  const nlohmann::json& range = *it;
  // The size test has to come before the indexing, as reading past the end of a const array is
  // undefined.
  if (!range.is_array() || range.size() != 2 || !range[0].is_number() || !range[1].is_number()) {
    findings.push_back({std::string(code), cat({name, ".range must be a 2-number [min, max] array (px/s)"})});
    return;
  }
  const float lo = range[0].get<float>();
  const float hi = range[1].get<float>();
  // These test the narrowed values: 1e39 is finite as a double but infinite as a float. The ||
  // stops at the first failure, so two bad bounds give one finding.
  if (!check_particle_finite(lo, name, findings) || !check_particle_finite(hi, name, findings)) return;
  // Compared after narrowing, so [16777216, 16777217] is refused: both ends become the same float.
  // An equal pair such as [5, 5] fails as well, while [0, 5] passes.
  if (!(lo >= 0.0f && lo < hi)) {
    findings.push_back({std::string(code), cat({name, ".range needs 0 <= min < max (speeds are magnitudes)"})});
    return;
  }
  out[0] = lo;
  out[1] = hi;
}

void check_shape_radius_thickness(const nlohmann::json& shape, float& radius_thickness,
                                  ParticleDiags& findings) {
  // The range test below runs whatever the reader returned. After a value of the wrong kind it
  // sees the caller's earlier number, which must already lie in [0, 1] to avoid a second finding.
  // A value of 1.5 is stored and then reported, not clamped.
  read_particle_number_field(shape, "radius_thickness", "shape", radius_thickness, findings);
  if (radius_thickness < 0.0f || radius_thickness > 1.0f) {
    findings.push_back({"particles.shape.invalid",
                        "shape.radius_thickness must be within [0, 1] (0 = the surface / rim only, 1 = the "
                        "whole volume / disc)"});
  }
}

void report_unknown_shape_3d_keys(const nlohmann::json& shape,
                                  const std::vector<std::string_view>& allowed,
                                  std::string_view shape_type, ParticleDiags& findings) {
  if (!shape.is_object()) return;
  for (auto it = shape.begin(); it != shape.end(); ++it) {
    if (it.key() == "rotation_deg" || allowed_key(allowed, it.key())) continue;
    findings.push_back({"particles.unknown_key",
                        cat({"unknown key '", it.key(), "' in shape (a 3D ", shape_type, " shape)"})});
  }
}

bool read_particle_number_field(const nlohmann::json& module, std::string_view key,
                                std::string_view module_name, float& out, ParticleDiags& diags) {
  auto it = module.find(key);
  if (it == module.end()) return true;
  // A number finite as a double but beyond float range would be stored as
  // an infinity, so it is refused as well.
  if (it->is_number() && std::isfinite(it->get<double>()) && std::isfinite(it->get<float>())) {
    out = it->get<float>();
    return true;
  }
  diags.push_back({kParseError, cat({"field '", module_name, ".", key, "' must be a finite number"})});
  return false;
}

bool read_particle_bool_field(const nlohmann::json& module, std::string_view key,
                              std::string_view module_name, bool& out, ParticleDiags& diags) {
  auto it = module.find(key);
  if (it == module.end()) return true;
  if (it->is_boolean()) {
    out = it->get<bool>();
    return true;
  }
  diags.push_back({kParseError, cat({"field '", module_name, ".", key, "' must be a boolean"})});
  return false;
}

bool read_particle_space(const nlohmann::json& value, std::string_view name, ParticleSpace& out,
                         ParticleDiags& diags) {
  if (value.is_string()) {
    const std::string& s = value.get_ref<const std::string&>();
    if (s == "local") { out = ParticleSpace::Local; return true; }
    if (s == "world") { out = ParticleSpace::World; return true; }
    // Matching is exact, so "World" lands here and is quoted back; a non-string has no text to
    // quote and gets the shorter message below.
    diags.push_back({kParseError, cat({name, " must be \"local\" or \"world\", got \"", s, "\""})});
    return false;
  }
  diags.push_back({kParseError, cat({name, " must be \"local\" or \"world\""})});
  return false;
}

bool read_particle_vec3(const nlohmann::json& value, Vec3d& out) {
  if (!value.is_array() || value.size() != 3) return false;
  float f[3];
  for (size_t i = 0; i < 3; ++i) {
    if (!value[i].is_number() || !std::isfinite(value[i].get<double>())) return false;
    f[i] = value[i].get<float>();
    // Beyond float range it would be an infinity in the simulation, refused
    // as the number fields refuse it.
    if (!std::isfinite(f[i])) return false;
  }
  // Written only once all three pass, so [1, 2, "x"] leaves out as it was. The components keep
  // float precision: 0.1 arrives as about 0.1000000015.
  out = Vec3d{f[0], f[1], f[2]};
  return true;
}

}  // namespace game
