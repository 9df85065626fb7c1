#pragma once
// The "physics" and "physics_3d" sections of project.json and their
// process-wide copies, written once by the start-up and read once after.
#include <nlohmann/json_fwd.hpp>

#include "core/config_diagnostic.h"
#include "core/math/vec3d.h"
#include "physics/physics_clock.h"

namespace game {

struct Physics3DConfig {
  // Held in single precision and widened: the default y is -9.8f.
  Vec3d gravity{0.0, static_cast<double>(-9.8f), 0.0};
  float default_linear_damp = 0.1f;
  float default_angular_damp = 0.1f;
};

// Both reset `out` to the defaults first; true when no diagnostic was added.
bool read_physics_settings(const nlohmann::json& root, PhysicsConfig& out, ConfigDiagnostics& diags);
bool read_physics3d_settings(const nlohmann::json& root, Physics3DConfig& out, ConfigDiagnostics& diags);

// An integer in [lo, hi] under `key` of the physics section; floats are refused.
bool read_physics_int(const nlohmann::json& section, const char* key, int64_t lo, int64_t hi, int32_t& out,
                      ConfigDiagnostics& diags, const char* fix);

const PhysicsConfig& physics_settings();
const Physics3DConfig& physics3d_settings();
void apply_physics_settings(const PhysicsConfig& config);
void apply_physics3d_settings(const Physics3DConfig& config);

}  // namespace game
