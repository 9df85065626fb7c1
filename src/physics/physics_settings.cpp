/*
 * Turns two sections of the project JSON into typed settings and holds the process-wide copies
 * that the simulation reads. Each section reader starts from the defaults, overwrites a field only
 * when its value passes the checks, and adds a diagnostic for a bad one while still reading the
 * others. Reading and applying are separate steps: a reader fills the caller's struct, and the
 * globals change only when an apply function copies a struct in. The globals have no lock, so
 * applying must not overlap with reads on another thread.
 */
#include "physics/physics_settings.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "core/message_text.h"

namespace game {
namespace {

PhysicsConfig g_physics;
Physics3DConfig g_physics3d;

std::string compact(const nlohmann::json& v) { return value_for_message(v); }

// The type test has to come first, because get<double>() throws on a value such as a string.
bool finite_number(const nlohmann::json& v) { return v.is_number() && std::isfinite(v.get<double>()); }

}  // namespace

bool read_physics_int(const nlohmann::json& section, const char* key, int64_t lo, int64_t hi, int32_t& out,
                      ConfigDiagnostics& diags, const char* fix) {
  // An absent key counts as success and leaves `out` alone, so the default already stored there
  // stands. A rejected value leaves it alone too.
  auto it = section.find(key);
  if (it == section.end()) return true;
  const nlohmann::json& v = *it;
  bool ok = false;
  int64_t value = 0;
  // nlohmann also reports unsigned values as integers, so this case is taken first. Read as
  // int64_t, 18446744073709551615 would become -1; compared unsigned against hi = 1000 it is
  // rejected. The cast of hi needs hi >= 0. A value like 60.0 is stored as a float, matches
  // neither branch and stays not ok.
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    ok = u <= static_cast<uint64_t>(hi) && static_cast<int64_t>(u) >= lo;
    value = static_cast<int64_t>(u);
  } else if (v.is_number_integer()) {
    value = v.get<int64_t>();
    ok = value >= lo && value <= hi;
  }
  if (ok) {
    // Lossless only while [lo, hi] lies inside the int32_t range, which the callers' limits must
    // respect.
    out = static_cast<int32_t>(value);
    return true;
  }
  push_config_diagnostic(diags, std::string("project.physics.") + key + ".invalid", std::string("physics.") + key,
                         std::string(key) + " must be an integer in [" + std::to_string(lo) + ", " +
                             std::to_string(hi) + "], got " + compact(v),
                         fix);
  return false;
}

bool read_physics_settings(const nlohmann::json& root, PhysicsConfig& out, ConfigDiagnostics& diags) {
  // A root that is not an object, or one without the section, is valid input and simply yields
  // these defaults.
  out = PhysicsConfig{};
  if (!root.is_object()) return true;
  auto it = root.find("physics");
  if (it == root.end()) return true;
  // The list may already hold entries from other sections, so success means that it did not grow,
  // not that it is empty.
  const size_t before = diags.size();
  const nlohmann::json& section = *it;
  if (!section.is_object()) {
    push_config_diagnostic(diags, "project.physics.parse.error", "physics",
                           "'physics' must be an object, got " + compact(section),
                           "write \"physics\": { \"ticks_per_second\": 60 }");
    return false;
  }
  // Unknown keys are reported without stopping the read, so `out` can hold good values even when
  // the result is false.
  for (const auto& [key, value] : section.items()) {
    (void)value;
    if (key == "ticks_per_second" || key == "max_steps_per_frame" || key == "interpolation") continue;
    push_config_diagnostic(diags, "project.physics.unknown_key", "physics." + key,
                           "'physics." + key + "' is not a physics setting",
                           "remove it, or use one of: ticks_per_second, max_steps_per_frame, interpolation "
                           "(gravity lives in physics_3d.gravity)");
  }
  // The result can be dropped here: a failure adds a diagnostic, which the size comparison at the
  // end picks up.
  read_physics_int(section, "ticks_per_second", 1, 1000, out.ticks_per_second, diags,
                   "Godot's default is 60 (ticks per GAME second, shared by 2D and 3D)");
  read_physics_int(section, "max_steps_per_frame", 1, 100, out.max_steps_per_frame, diags,
                   "Godot's default is 8 (more ticks than this in one frame drops the rest)");
  if (auto in = section.find("interpolation"); in != section.end()) {
    if (in->is_boolean()) {
      out.interpolation = in->get<bool>();
    } else {
      push_config_diagnostic(diags, "project.physics.interpolation.invalid", "physics.interpolation",
                             "interpolation must be true or false, got " + compact(*in),
                             "true = draw what the physics ticks move between their last two tick poses "
                             "(godot physics/common/physics_interpolation); the default is false");
    }
  }
  return diags.size() == before;
}

bool read_physics3d_settings(const nlohmann::json& root, Physics3DConfig& out, ConfigDiagnostics& diags) {
  out = Physics3DConfig{};
  if (!root.is_object()) return true;
  auto it = root.find("physics_3d");
  if (it == root.end()) return true;
  const size_t before = diags.size();
  const nlohmann::json& section = *it;
  if (!section.is_object()) {
    push_config_diagnostic(diags, "project.physics_3d.parse.error", "physics_3d",
                           "'physics_3d' must be an object, got " + compact(section),
                           "write \"physics_3d\": { \"gravity\": [0, -9.8, 0] }");
    return false;
  }
  for (const auto& [key, value] : section.items()) {
    (void)value;
    if (key == "gravity" || key == "default_linear_damp" || key == "default_angular_damp") continue;
    push_config_diagnostic(diags, "project.physics_3d.unknown_key", "physics_3d." + key,
                           "'physics_3d." + key + "' is not a physics_3d setting",
                           "remove it, or use one of: gravity, default_linear_damp, default_angular_damp "
                           "(the tick rate is project.json physics.ticks_per_second)");
  }
  if (auto g = section.find("gravity"); g != section.end()) {
    bool ok = g->is_array() && g->size() == 3;
    for (size_t i = 0; ok && i < 3; ++i) ok = finite_number((*g)[i]);
    if (ok) {
      // Each component is rounded to float and widened again so that it matches the default
      // exactly: a written -9.8 becomes the same double as static_cast<double>(-9.8f), not the
      // nearest double to -9.8.
      out.gravity = Vec3d{static_cast<double>(static_cast<float>((*g)[0].get<double>())),
                          static_cast<double>(static_cast<float>((*g)[1].get<double>())),
                          static_cast<double>(static_cast<float>((*g)[2].get<double>()))};
    } else {
      push_config_diagnostic(diags, "project.physics_3d.gravity.invalid", "physics_3d.gravity",
                             "gravity must be [x, y, z] finite numbers (m/s^2), got " + compact(*g),
                             "Earth gravity pointing down: [0, -9.8, 0] (Y is up)");
    }
  }
  // Pairs each key with the field it fills, so both dampings share one check. The pointers lead
  // into the caller's `out`.
  const struct {
    const char* key;
    float* field;
  } damps[] = {{"default_linear_damp", &out.default_linear_damp}, {"default_angular_damp", &out.default_angular_damp}};
  for (const auto& d : damps) {
    auto v = section.find(d.key);
    if (v == section.end()) continue;
    if (finite_number(*v) && v->get<double>() >= 0.0) {
      *d.field = static_cast<float>(v->get<double>());
    } else {
      push_config_diagnostic(diags, std::string("project.physics_3d.") + d.key + ".invalid",
                             std::string("physics_3d.") + d.key,
                             std::string(d.key) + " must be a finite number >= 0 (1/s), got " + compact(*v),
                             "Godot's default is 0.1; 0 = no damping");
    }
  }
  return diags.size() == before;
}

// The reference is to the global itself, so a holder sees the new values after a later apply.
const PhysicsConfig& physics_settings() { return g_physics; }
const Physics3DConfig& physics3d_settings() { return g_physics3d; }
void apply_physics_settings(const PhysicsConfig& config) { g_physics = config; }
void apply_physics3d_settings(const Physics3DConfig& config) { g_physics3d = config; }

}  // namespace game
