/*
 * Turns three JSON modules of a particle resource (velocity, texture sheet, trails) into fields of
 * one ParticlesResource, and picks a sheet frame from those fields at run time. Each reader first
 * reports unknown keys and raises its has_ flag, then goes through the keys one by one, adding a
 * finding for a bad value and carrying on, so one pass can gather several findings. The readers
 * return nothing: a refused module shows only in the findings, and its flag stays set. The
 * velocity reader needs out.dimension to be set beforehand, since it decides how many axes are
 * read.
 */
#include <cmath>
#include <cstdint>
#include <string>

#include "particles/particles_resource.h"

namespace game {

namespace {

constexpr const char* kVelocityInvalid = "particles.velocity.invalid";
constexpr const char* kSheetInvalid = "particles.sheet.invalid";
constexpr const char* kTrailsInvalid = "particles.trails.invalid";

// A JSON integer (signed or unsigned) as a signed 64-bit value; unsigned
// values beyond the signed range saturate so range checks refuse them.
bool integer_value(const nlohmann::json& v, int64_t& out) {
  // The unsigned test has to come first, because nlohmann's is_number_integer is also true for
  // unsigned numbers and the plain int64_t read would then skip the saturation. For example 2^63
  // becomes INT64_MAX here.
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    out = u > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(u);
    return true;
  }
  // Numbers stored as floating point fail both tests, so 2.0 is refused just like a string.
  if (v.is_number_integer()) {
    out = v.get<int64_t>();
    return true;
  }
  return false;
}

}  // namespace

void read_particle_velocity(const nlohmann::json& module, ParticlesResource& out, ParticleDiags& findings) {
  report_unknown_particle_keys(module, {"linear", "space", "radial", "speed_modifier"}, "velocity_over_lifetime",
                               findings);
  out.has_velocity = true;
  const bool is_3d = out.dimension == ParticleDimension::D3;
  // An absent key leaves velocity_linear as it was. The array length must match the dimension
  // exactly: [x, y] is refused in a 3D resource and [x, y, z] in a 2D one.
  if (auto it = module.find("linear"); it != module.end()) {
    const size_t n = is_3d ? 3 : 2;
    if (!it->is_array() || it->size() != n) {
      findings.push_back({kVelocityInvalid,
                          is_3d ? "velocity_over_lifetime.linear must be a 3-element [x, y, z] array of MinMaxCurve "
                                  "in a 3D resource (m/s)"
                                : "velocity_over_lifetime.linear must be a 2-element [x, y] array of MinMaxCurve"});
    } else {
      // Each axis is read on its own under an indexed path, so a bad second element is reported
      // against velocity_over_lifetime.linear[1] and the other axes are still read.
      for (size_t i = 0; i < n; ++i) {
        read_particle_random_curve((*it)[i], "velocity_over_lifetime.linear[" + std::to_string(i) + "]",
                                   out.velocity_linear[i], findings);
      }
    }
  }
  if (auto it = module.find("space"); it != module.end()) {
    read_particle_space(*it, "velocity_over_lifetime.space", out.velocity_space, findings);
  }
  read_optional_particle_curve_key(module, "radial", "velocity_over_lifetime", out.velocity_radial, findings);
  // The curve is reset to the value 1 before the key is read. Moved after the read, the reset
  // would wipe out an authored curve.
  out.velocity_speed_modifier = ParticleCurve{};
  out.velocity_speed_modifier.value = 1.0f;
  read_optional_particle_curve_key(module, "speed_modifier", "velocity_over_lifetime", out.velocity_speed_modifier,
                                   findings);
}

void read_particle_texture_sheet(const nlohmann::json& module, ParticlesResource& out, ParticleDiags& findings) {
  report_unknown_particle_keys(module, {"tiles", "frame_over_time", "start_frame", "cycles"}, "texture_sheet_animation",
                               findings);
  out.has_sheet = true;
  auto tiles = module.find("tiles");
  int64_t tx = 0;
  int64_t ty = 0;
  // The order of the tests matters: presence, then array type, then size, and only then the two
  // elements, so neither index is used on a value that lacks it.
  if (tiles == module.end() || !tiles->is_array() || tiles->size() != 2 || !integer_value((*tiles)[0], tx) ||
      !integer_value((*tiles)[1], ty)) {
    findings.push_back({kSheetInvalid, "texture_sheet_animation.tiles must be a 2-integer [x, y] array"});
  } else {
    out.sheet_tiles_x = static_cast<int32_t>(tx);
    out.sheet_tiles_y = static_cast<int32_t>(ty);
    const int32_t x = out.sheet_tiles_x;
    const int32_t y = out.sheet_tiles_y;
    // The product is evaluated only once both factors are within 1 to 256, so it is at most 65536
    // and cannot overflow. A 1 x 1 sheet is refused because its product is below 2, while 1 x 2
    // passes.
    if (x < 1 || y < 1 || x > 256 || y > 256 || x * y < 2) {
      findings.push_back(
          {kSheetInvalid, "texture_sheet_animation.tiles elements must be in [1, 256] with at least 2 tiles total"});
    }
  }
  if (auto it = module.find("frame_over_time"); it == module.end()) {
    findings.push_back({kSheetInvalid,
                        "missing required field 'texture_sheet_animation.frame_over_time' (a MinMaxCurve in frames; "
                        "bake the tile count into the curve scale)"});
  } else {
    read_particle_random_curve(*it, "texture_sheet_animation.frame_over_time", out.sheet_frame_over_time, findings);
  }
  read_optional_particle_curve_key(module, "start_frame", "texture_sheet_animation", out.sheet_start_frame, findings);
  if (auto it = module.find("cycles"); it != module.end()) {
    int64_t c = 0;
    // The upper bound keeps the narrowing to int32_t exact. On failure sheet_cycles keeps its
    // earlier value.
    if (!integer_value(*it, c) || c < 1 || c > INT32_MAX) {
      findings.push_back({kSheetInvalid, "texture_sheet_animation.cycles must be an integer >= 1"});
    } else {
      out.sheet_cycles = static_cast<int32_t>(c);
    }
  }
}

void read_particle_trails(const nlohmann::json& module, ParticlesResource& out, ParticleDiags& findings) {
  report_unknown_particle_keys(module, {"lifetime", "sections", "width_over_trail", "color_over_trail"}, "trails",
                               findings);
  out.has_trails = true;
  // Width 1 and opaque white are put in place before the optional keys are looked up, so a trail
  // without those keys ends up with them.
  out.trail_width_over_trail = ParticleCurve{};
  out.trail_width_over_trail.value = 1.0f;
  out.trail_color_over_trail.color = {1.0f, 1.0f, 1.0f, 1.0f};
  if (auto it = module.find("lifetime"); it == module.end()) {
    findings.push_back({kTrailsInvalid, "missing required field 'trails.lifetime' (seconds of ribbon history)"});
  } else if (!it->is_number()) {
    findings.push_back({kTrailsInvalid, "trails.lifetime must be a number in (0, 10]"});
  } else {
    out.trail_lifetime = it->get<float>();
    const bool finite = check_particle_finite(out.trail_lifetime, "trails.lifetime", findings);
    // The lower end is open and the upper end closed: 0 is refused and 10 accepted. The value is
    // already stored by now, so a refused lifetime stays in the resource next to its finding.
    if (!finite || !(out.trail_lifetime > 0.0f && out.trail_lifetime <= 10.0f)) {
      findings.push_back({kTrailsInvalid, "trails.lifetime must be in (0, 10] seconds"});
    }
  }
  if (auto it = module.find("sections"); it != module.end()) {
    int64_t n = 0;
    if (!integer_value(*it, n) || n < 2 || n > 64) {
      findings.push_back({kTrailsInvalid, "trails.sections must be an integer in [2, 64]"});
    } else {
      out.trail_sections = static_cast<int32_t>(n);
    }
  }
  if (auto it = module.find("width_over_trail"); it != module.end()) {
    // min_value is consulted only when the curve was read successfully, so a malformed curve does
    // not also get a range finding based on leftover values.
    if (read_particle_random_curve(*it, "trails.width_over_trail", out.trail_width_over_trail, findings) &&
        out.trail_width_over_trail.min_value() < 0.0f) {
      findings.push_back({kTrailsInvalid, "trails.width_over_trail must stay >= 0 in every mode"});
    }
  }
  if (auto it = module.find("color_over_trail"); it != module.end()) {
    read_particle_gradient(*it, "trails.color_over_trail", out.trail_color_over_trail, findings);
  }
}

// Finds the tile index for t by repeating the frame curve sheet_cycles times, adding s, flooring,
// and wrapping into [0, n). With 4 x 2 tiles, 2 cycles and t = 0.75, u is 1.5 and the curve is
// sampled at 0.5; if curve plus s gives 9.3, the floor is 9 and the result is tile 1.
int32_t ParticlesResource::sheet_frame(float t, float s, float r) const {
  // The product is widened to 64 bits before multiplying. Returning early for n <= 1 also keeps
  // the modulo below from dividing by zero when a tile count is 0.
  const int64_t n = static_cast<int64_t>(sheet_tiles_x) * sheet_tiles_y;
  if (n <= 1) return 0;
  const float u = static_cast<float>(sheet_cycles) * t;
  const float phase = u - std::floor(u);
  const float g = sheet_frame_over_time.evaluate(phase, r);
  const double f_real = std::floor(g + s);
  // Converting a NaN or an out-of-range floating value to an integer is undefined, so such values
  // keep this fallback, which still wraps to a valid tile: with n = 3 the remainder is -2 and the
  // result 1.
  int64_t f = INT32_MIN;
  if (f_real >= static_cast<double>(INT32_MIN) && f_real <= static_cast<double>(INT32_MAX)) {
    f = static_cast<int64_t>(f_real);
  }
  int64_t m = f % n;
  // The C++ remainder takes the sign of the dividend, so negative frames need this shift: with 8
  // tiles, frame -1 gives -1 and then 7.
  if (m < 0) m += n;
  return static_cast<int32_t>(m);
}

}  // namespace game
