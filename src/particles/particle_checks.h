#pragma once
// The checks every reader of a particles document shares. Each problem
// becomes one ParticleDiag appended to the caller's list; nothing throws for
// bad data, and reading goes on so a document reports all it gets wrong.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/math/vec3d.h"

namespace game {

struct ParticleDiag {
  std::string code;     // dotted, always "particles.*"
  std::string message;  // one sentence naming the offending key path
};

using ParticleDiags = std::vector<ParticleDiag>;

enum class ParticleSpace : int32_t { Local = 0, World = 1 };

// False (with a "must be a finite number" finding under name) for NaN or an
// infinity; checked on the 32-bit value the caller keeps.
bool check_particle_finite(float x, std::string_view name, ParticleDiags& findings);

// One "particles.unknown_key" finding per key of object outside allowed, in
// the object's (sorted) key order.
void report_unknown_particle_keys(const nlohmann::json& object,
                                  const std::vector<std::string_view>& allowed,
                                  std::string_view module_name, ParticleDiags& findings);

// A key bound to the other dimension: is_3d_key says which way.
void report_particle_dimension_key(ParticleDiags& findings, std::string_view key, bool is_3d_key,
                                   std::string_view reason);

// The [min, max] speed window of the by-speed modules; out keeps its value
// unless the window is accepted.
void read_particle_speed_range(const nlohmann::json& module, std::string_view name,
                               std::string_view code, float out[2], ParticleDiags& findings);

// The shell thickness of a 3D shape with a radius, read into member.
void check_shape_radius_thickness(const nlohmann::json& shape, float& radius_thickness,
                                  ParticleDiags& findings);

// Unknown keys of a 3D shape; rotation_deg is left to the dimension check.
void report_unknown_shape_3d_keys(const nlohmann::json& shape,
                                  const std::vector<std::string_view>& allowed,
                                  std::string_view shape_type, ParticleDiags& findings);

// Field readers: an absent key returns true with out unchanged; a present key
// of the wrong kind appends "particles.parse.error" and leaves out unchanged.
bool read_particle_number_field(const nlohmann::json& module, std::string_view key,
                                std::string_view module_name, float& out, ParticleDiags& diags);
bool read_particle_bool_field(const nlohmann::json& module, std::string_view key,
                              std::string_view module_name, bool& out, ParticleDiags& diags);
bool read_particle_space(const nlohmann::json& value, std::string_view name, ParticleSpace& out,
                         ParticleDiags& diags);
// Exactly three numbers finite as floats, narrowed then widened; no finding.
bool read_particle_vec3(const nlohmann::json& value, Vec3d& out);

}  // namespace game
