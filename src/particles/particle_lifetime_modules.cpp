/*
 * Reads the JSON modules that change particles during their life into ParticlesResource, and
 * reports what breaks the rules as findings. The readers share one pattern: report unknown keys,
 * read each field, then check its range. They do not stop at the first problem, so one pass can
 * report several. A has_ flag is set once its curve or gradient reads successfully, even if a
 * range check then adds a finding, so a set flag alone does not mean the module is valid.
 * speed_window_fraction is the runtime counterpart that maps a speed into a two-value range.
 */
#include <algorithm>
#include <cstdint>
#include <string>

#include "particles/particles_resource.h"

namespace game {

namespace {

// Accepts JSON integers only, so 2.0 is refused. On failure out may already hold the rejected
// value (0 against [1, 4] is stored, then refused), so callers should pass a temporary. The
// unsigned branch expects hi to be non-negative, because hi is cast to uint64_t there.
bool integer_in(const nlohmann::json& v, int64_t lo, int64_t hi, int64_t& out) {
  // The unsigned test has to come first: is_number_integer() is also true for unsigned values, and
  // reading a huge one as int64_t would wrap it to a negative number.
  if (v.is_number_unsigned()) {
    const uint64_t u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(hi)) return false;
    out = static_cast<int64_t>(u);
  } else if (v.is_number_integer()) {
    out = v.get<int64_t>();
  } else {
    return false;
  }
  return out >= lo && out <= hi;
}

}  // namespace

// Drag and the speed cap are independent halves; either is enough, but speed and dampen only count
// as a pair.
void read_particle_limit_velocity(const nlohmann::json& module, ParticlesResource& out, ParticleDiags& findings) {
  constexpr const char* kCode = "particles.limit_velocity.invalid";
  report_unknown_particle_keys(module, {"drag", "speed", "dampen"}, "limit_velocity_over_lifetime", findings);
  if (auto it = module.find("drag"); it != module.end()) {
    if (read_particle_random_curve(*it, "limit_velocity_over_lifetime.drag", out.limit_drag, findings)) {
      out.has_drag = true;
      // The minimum is checked instead of one sample because the value may vary over life or
      // between particles.
      if (out.limit_drag.min_value() < 0.0f) {
        findings.push_back({kCode, "limit_velocity_over_lifetime.drag must stay >= 0 in every mode"});
      }
    }
  }
  auto speed = module.find("speed");
  auto dampen = module.find("dampen");
  const bool has_speed = speed != module.end();
  const bool has_dampen = dampen != module.end();
  // Unequal flags mean exactly one of the two keys was written. Neither value is read then, so
  // has_speed_limit is not set by a lone speed.
  if (has_speed != has_dampen) {
    findings.push_back({kCode,
                        "'limit_velocity_over_lifetime.speed' and '.dampen' must be written together (a cap without a "
                        "dampen fraction is a no-op)"});
  } else if (has_speed) {
    if (read_particle_random_curve(*speed, "limit_velocity_over_lifetime.speed", out.limit_speed, findings)) {
      out.has_speed_limit = true;
      if (out.limit_speed.min_value() < 0.0f) {
        findings.push_back({kCode, "limit_velocity_over_lifetime.speed must stay >= 0 in every mode"});
      }
    }
    // Dampen is checked even if the speed curve failed, so both mistakes show up in one pass.
    if (dampen->is_number()) {
      out.limit_dampen = dampen->get<float>();
      // The range is open at 0 and closed at 1: 0 is refused, while 0.01 and 1 pass. The value is
      // stored before the test, so a refused number stays in limit_dampen.
      if (!(out.limit_dampen > 0.0f && out.limit_dampen <= 1.0f)) {
        findings.push_back({kCode,
                            "'limit_velocity_over_lifetime.dampen' must be in (0, 1] (0 is a no-op — omit the "
                            "speed/dampen pair instead)"});
      }
    } else {
      findings.push_back({kCode, "'limit_velocity_over_lifetime.dampen' must be a number in (0, 1]"});
    }
  }
  // This tests for the presence of keys, not for successful reads. A malformed drag is therefore
  // not also reported as missing, and a lone speed or dampen gets only the pairing message above.
  if (!module.contains("drag") && !has_speed && !has_dampen) {
    findings.push_back({kCode, "'limit_velocity_over_lifetime' needs 'drag' or the 'speed' + 'dampen' pair"});
  }
}

void read_particle_color_over_lifetime(const nlohmann::json& module, ParticlesResource& out, ParticleDiags& findings) {
  report_unknown_particle_keys(module, {"color"}, "color_over_lifetime", findings);
  if (auto it = module.find("color"); it == module.end()) {
    findings.push_back({"particles.color.invalid", "missing required field 'color_over_lifetime.color'"});
  } else if (read_particle_gradient(*it, "color_over_lifetime.color", out.color_over_lifetime, findings)) {
    out.has_color_over_lifetime = true;
  }
}

// The size curve is the module's only field and has no sign check here, unlike start_size in the
// main module.
void read_particle_size_over_lifetime(const nlohmann::json& module, ParticlesResource& out, ParticleDiags& findings) {
  report_unknown_particle_keys(module, {"size"}, "size_over_lifetime", findings);
  if (auto it = module.find("size"); it == module.end()) {
    findings.push_back({"particles.size.invalid", "missing required field 'size_over_lifetime.size'"});
  } else if (read_particle_random_curve(*it, "size_over_lifetime.size", out.size_over_lifetime, findings)) {
    out.has_size_over_lifetime = true;
  }
}

void read_particle_rotation_over_lifetime(const nlohmann::json& module, ParticlesResource& out,
                                          ParticleDiags& findings) {
  report_unknown_particle_keys(module, {"angular_velocity_deg"}, "rotation_over_lifetime", findings);
  if (auto it = module.find("angular_velocity_deg"); it == module.end()) {
    findings.push_back(
        {"particles.rotation.invalid", "missing required field 'rotation_over_lifetime.angular_velocity_deg'"});
  } else if (read_particle_random_curve(*it, "rotation_over_lifetime.angular_velocity_deg", out.angular_velocity_deg,
                                        findings)) {
    out.has_rotation_over_lifetime = true;
  }
}

// Strength and frequency are required; the other fields are optional and keep the values already
// in out when absent. Only strength decides has_noise, so a bad frequency leaves the flag set and
// is known only from the findings.
void read_particle_noise(const nlohmann::json& module, ParticlesResource& out, ParticleDiags& findings) {
  constexpr const char* kCode = "particles.noise.invalid";
  report_unknown_particle_keys(
      module, {"strength", "frequency", "scroll_speed", "octaves", "octave_multiplier", "octave_scale"}, "noise",
      findings);
  if (auto it = module.find("strength"); it == module.end()) {
    findings.push_back({kCode, "missing required field 'noise.strength' (px/s)"});
  } else if (read_particle_random_curve(*it, "noise.strength", out.noise_strength, findings)) {
    out.has_noise = true;
  }
  if (auto it = module.find("frequency"); it == module.end()) {
    findings.push_back(
        {kCode, "missing required field 'noise.frequency' (field cycles per px — no natural px default exists)"});
  } else if (!it->is_number()) {
    findings.push_back({kCode, "'noise.frequency' must be a number > 0"});
  } else {
    out.noise_frequency = it->get<float>();
    const bool finite = check_particle_finite(out.noise_frequency, "noise.frequency", findings);
    // Infinity is greater than 0, so the sign test alone would let it through; the finite result
    // has to be part of the condition.
    if (!finite || !(out.noise_frequency > 0.0f)) {
      findings.push_back(
          {kCode, "'noise.frequency' must be > 0 (0 samples one field point forever — a constant push, not noise)"});
    }
  }
  if (read_particle_number_field(module, "scroll_speed", "noise", out.noise_scroll_speed, findings)) {
    check_particle_finite(out.noise_scroll_speed, "noise.scroll_speed", findings);
  }
  if (auto it = module.find("octaves"); it != module.end()) {
    // The integer goes through a local so that a refused count, such as 5, never replaces the
    // value in noise_octaves.
    int64_t n = 0;
    if (!integer_in(*it, 1, 4, n)) {
      findings.push_back(
          {kCode, "'noise.octaves' must be an integer in [1, 4] (each layer costs a full field sample per particle per frame)"});
    } else {
      out.noise_octaves = static_cast<int32_t>(n);
    }
  }
  if (read_particle_number_field(module, "octave_multiplier", "noise", out.noise_octave_multiplier, findings)) {
    check_particle_finite(out.noise_octave_multiplier, "noise.octave_multiplier", findings);
  }
  // The short-circuit order matters: the sign is tested only on a value that was read and is
  // finite. A non-finite scale therefore does not get the > 0 finding as well, unlike frequency.
  if (read_particle_number_field(module, "octave_scale", "noise", out.noise_octave_scale, findings) &&
      check_particle_finite(out.noise_octave_scale, "noise.octave_scale", findings) &&
      !(out.noise_octave_scale > 0.0f)) {
    findings.push_back({kCode, "'noise.octave_scale' must be > 0"});
  }
}

void read_particle_color_by_speed(const nlohmann::json& module, ParticlesResource& out, ParticleDiags& findings) {
  constexpr const char* kCode = "particles.color_by_speed.invalid";
  report_unknown_particle_keys(module, {"color", "range"}, "color_by_speed", findings);
  if (auto it = module.find("color"); it == module.end()) {
    findings.push_back({kCode, "missing required field 'color_by_speed.color'"});
  } else if (read_particle_gradient(*it, "color_by_speed.color", out.color_by_speed, findings)) {
    out.has_color_by_speed = true;
  }
  // The range is read whether or not the gradient was accepted, so faults in both are found
  // together.
  read_particle_speed_range(module, "color_by_speed", kCode, out.color_by_speed_range, findings);
}

void read_particle_size_by_speed(const nlohmann::json& module, ParticlesResource& out, ParticleDiags& findings) {
  constexpr const char* kCode = "particles.size_by_speed.invalid";
  report_unknown_particle_keys(module, {"size", "range"}, "size_by_speed", findings);
  if (auto it = module.find("size"); it == module.end()) {
    findings.push_back({kCode, "missing required field 'size_by_speed.size'"});
  } else if (read_particle_random_curve(*it, "size_by_speed.size", out.size_by_speed, findings)) {
    out.has_size_by_speed = true;
  }
  // Passing kCode along lets the shared range reader report under this module's own code instead
  // of the one for color_by_speed.
  read_particle_speed_range(module, "size_by_speed", kCode, out.size_by_speed_range, findings);
}

void read_particle_wind(const nlohmann::json& module, ParticlesResource& out, ParticleDiags& findings) {
  constexpr const char* kCode = "particles.wind.invalid";
  report_unknown_particle_keys(module, {"speed"}, "wind", findings);
  if (auto it = module.find("speed"); it == module.end()) {
    findings.push_back({kCode,
                        "missing required field 'wind.speed' (m/s the particle drifts along environment.wind at "
                        "strength 1; 0 = ignore the wind)"});
  } else if (read_particle_random_curve(*it, "wind.speed", out.wind_speed, findings)) {
    // The flag is set before the sign check, so a negative wind speed is stored and flagged as
    // present, with the finding as the only sign of the error.
    out.has_wind = true;
    if (out.wind_speed.min_value() < 0.0f) {
      findings.push_back({kCode, "wind.speed must stay >= 0 in every mode (the drift along the wind's direction)"});
    }
  }
}

// Maps speed linearly onto [0, 1] and holds the ends. With range {2, 6}, a speed of 3 gives 0.25,
// 1 gives 0 and 10 gives 1.
float speed_window_fraction(const float range[2], float speed) {
  const float width = range[1] - range[0];
  // An empty or reversed range gives 0 for every speed, which avoids a division by zero.
  if (!(width > 0.0f)) return 0.0f;
  return std::clamp((speed - range[0]) / width, 0.0f, 1.0f);
}

}  // namespace game
