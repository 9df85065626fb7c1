/*
 * Reads the main and emission modules of a particle resource from JSON into ParticlesResource and
 * reports broken rules as findings. read_particle_main fills in timing, start values, gravity,
 * pool size and seed; read_particle_emission fills in the rates and passes each burst to
 * read_burst. out.dimension must be set before read_particle_main runs, since gravity and the
 * particle limit depend on it. Many values are stored even when a check refuses them, so the
 * resource is only known to meet these rules if no finding was added.
 */
#include <cstdint>
#include <string>

#include "particles/particles_resource.h"

namespace game {

namespace {

constexpr const char* kMainInvalid = "particles.main.invalid";
constexpr const char* kEmissionInvalid = "particles.emission.invalid";

bool is_integer(const nlohmann::json& v) { return v.is_number_integer(); }  // signed or unsigned

// Call this only after is_integer: get() throws on a value that is not a number, and a fraction
// would be cut off silently.
int64_t as_int64(const nlohmann::json& v) {
  return v.is_number_unsigned() ? static_cast<int64_t>(v.get<uint64_t>()) : v.get<int64_t>();
}

// The dimension picks both the array length and the target field, so a 2-number gravity is an
// error in a 3D resource.
void read_gravity(const nlohmann::json& value, ParticlesResource& out, ParticleDiags& findings) {
  if (out.dimension == ParticleDimension::D3) {
    if (!read_particle_vec3(value, out.gravity_3d)) {
      findings.push_back({kMainInvalid,
                          "main.gravity must be a 3-number [x, y, z] array in a 3D resource (m/s^2, +Y up, world "
                          "space; rain [0, -9.8, 0])"});
    }
    return;
  }
  // The size test must come before the element tests, because indexing past the end of a const
  // JSON array is undefined. Both elements are checked before either is stored, so a bad array
  // leaves gravity_2d untouched.
  if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number()) {
    findings.push_back({kMainInvalid, "main.gravity must be a 2-number [x, y] array (px/s^2, Y-down positive)"});
    return;
  }
  out.gravity_2d[0] = value[0].get<float>();
  out.gravity_2d[1] = value[1].get<float>();
}

void read_max_particles(const nlohmann::json& module, ParticlesResource& out, ParticleDiags& findings) {
  auto it = module.find("max_particles");
  if (it == module.end()) {
    findings.push_back({kMainInvalid,
                        "missing required field 'main.max_particles' (the pool / budget size; make the cost "
                        "visible in the manifest)"});
    return;
  }
  // An unsigned value above the signed range wraps negative and is refused.
  if (!is_integer(*it) || as_int64(*it) < 1 || as_int64(*it) > 65536) {
    findings.push_back({kMainInvalid, "main.max_particles must be an integer in [1, 65536]"});
    return;
  }
  out.max_particles = static_cast<int32_t>(as_int64(*it));
  if (out.dimension == ParticleDimension::D3 && out.max_particles > kParticles3DMaxAlive) {
    findings.push_back({kMainInvalid,
                        "main.max_particles must be <= " + std::to_string(kParticles3DMaxAlive) +
                            " in a 3D resource (the frame budget every Particles3D shares, "
                            "docs/hd2d-look.md「3D パーティクル」): lower it, or split the effect so the emitters "
                            "together stay within the budget"});
    // The refused size is replaced with 0 so that no count above the 3D limit stays in the
    // resource.
    out.max_particles = 0;
  }
}

// Reads one burst and appends it even when its fields have findings; only an element that is not
// an object is skipped. After such a skip, positions in out.bursts no longer match the JSON array,
// but labels do, because they use the JSON index, as in emission.bursts[2].
void read_burst(const nlohmann::json& element, size_t index, ParticlesResource& out, ParticleDiags& findings) {
  const std::string label = "emission.bursts[" + std::to_string(index) + "]";
  if (!element.is_object()) {
    findings.push_back({kEmissionInvalid, label + " must be an object"});
    return;
  }
  report_unknown_particle_keys(element, {"time", "count", "cycles", "interval", "probability"}, label, findings);
  ParticleBurst burst;
  read_particle_number_field(element, "time", label, burst.time, findings);
  if (burst.time < 0.0f) findings.push_back({kEmissionInvalid, label + ".time must be >= 0"});
  if (auto it = element.find("count"); it == element.end()) {
    findings.push_back({kEmissionInvalid, "missing required field '" + label + ".count'"});
  } else {
    read_particle_random_curve(*it, label + ".count", burst.count, findings);
  }
  if (auto it = element.find("cycles"); it != element.end()) {
    // The INT32_MAX bound keeps the cast below from changing the value. A refused count leaves the
    // default cycles in place, and the interval check then uses that default.
    if (!is_integer(*it) || as_int64(*it) < 1 || as_int64(*it) > INT32_MAX) {
      findings.push_back({kEmissionInvalid, label + ".cycles must be an integer >= 1"});
    } else {
      burst.cycles = static_cast<int32_t>(as_int64(*it));
    }
  }
  read_particle_number_field(element, "interval", label, burst.interval, findings);
  // Firing k happens at time + k * interval, so with several cycles an interval of 0 would put
  // them all at one instant. With a single cycle k is only 0 and the interval has no effect.
  if (burst.cycles > 1 && burst.interval <= 0.0f) {
    findings.push_back({kEmissionInvalid, label + ".interval must be > 0 when cycles > 1"});
  }
  read_particle_number_field(element, "probability", label, burst.probability, findings);
  if (burst.probability < 0.0f || burst.probability > 1.0f) {
    findings.push_back({kEmissionInvalid, label + ".probability must be within [0, 1]"});
  }
  out.bursts.push_back(std::move(burst));
}

}  // namespace

// Field order matters here: duration, looping and prewarm are read first because the prewarm and
// start_delay checks look at their final values.
void read_particle_main(const nlohmann::json& module, ParticlesResource& out, ParticleDiags& findings) {
  report_unknown_particle_keys(module,
                               {"duration", "looping", "prewarm", "start_delay", "start_lifetime", "start_speed",
                                "start_size", "start_rotation_deg", "start_color", "gravity", "space",
                                "max_particles", "seed"},
                               "main", findings);
  read_particle_number_field(module, "duration", "main", out.duration, findings);
  // The test covers the value already in out when the key is absent. Writing it as a negated >=
  // also refuses NaN.
  if (!(out.duration >= 0.01f)) findings.push_back({kMainInvalid, "main.duration must be >= 0.01 (seconds)"});
  read_particle_bool_field(module, "looping", "main", out.looping, findings);
  read_particle_bool_field(module, "prewarm", "main", out.prewarm, findings);
  // The two prewarm conditions are tested separately, so a one-shot lasting 90 seconds gets both
  // findings.
  if (out.prewarm) {
    if (!out.looping) {
      findings.push_back({kMainInvalid,
                          "main.prewarm requires main.looping (a one-shot has no steady state to pre-simulate)"});
    }
    if (out.duration > 60.0f) {
      findings.push_back({kMainInvalid,
                          "main.prewarm requires main.duration <= 60 (seconds): pre-simulating a longer cycle "
                          "would stall load; shorten the cycle or drop prewarm"});
    }
  }
  if (auto it = module.find("start_delay"); it != module.end()) {
    if (read_particle_random_curve(*it, "main.start_delay", out.start_delay, findings)) {
      out.has_start_delay = true;
      if (out.start_delay.min_value() < 0.0f) {
        findings.push_back({kMainInvalid, "main.start_delay must stay >= 0 in every mode"});
      }
      // This needs out.prewarm, which is why the delay is read after it. The conflict is reported
      // even for a delay of 0, since the key's presence is what counts.
      if (out.prewarm) {
        findings.push_back({kMainInvalid,
                            "main.start_delay cannot be combined with main.prewarm (Unity semantics: prewarm "
                            "skips the delay)"});
      }
    }
  }
  if (auto it = module.find("start_lifetime"); it == module.end()) {
    findings.push_back({kMainInvalid, "missing required field 'main.start_lifetime'"});
  } else if (read_particle_random_curve(*it, "main.start_lifetime", out.start_lifetime, findings) &&
             out.start_lifetime.min_value() <= 0.0f) {
    findings.push_back({kMainInvalid, "main.start_lifetime must stay > 0 in every mode"});
  }
  read_optional_particle_curve_key(module, "start_speed", "main", out.start_speed, findings);
  if (auto it = module.find("start_size"); it != module.end()) {
    if (read_particle_random_curve(*it, "main.start_size", out.start_size, findings)) {
      // The flag records that a size was written, so later code can tell an explicit size from the
      // default.
      out.has_start_size = true;
      if (out.start_size.min_value() <= 0.0f) {
        findings.push_back({kMainInvalid, "main.start_size must stay > 0 in every mode"});
      }
    }
  }
  read_optional_particle_curve_key(module, "start_rotation_deg", "main", out.start_rotation_deg, findings);
  if (auto it = module.find("start_color"); it != module.end()) {
    read_particle_gradient(*it, "main.start_color", out.start_color, findings);
  }
  if (auto it = module.find("gravity"); it != module.end()) read_gravity(*it, out, findings);
  if (auto it = module.find("space"); it != module.end()) read_particle_space(*it, "main.space", out.space, findings);
  read_max_particles(module, out, findings);
  if (auto it = module.find("seed"); it != module.end()) {
    // The JSON parser stores non-negative integers as unsigned, so this one test refuses -1, 1.0
    // and strings alike.
    if (!it->is_number_unsigned()) {
      findings.push_back({kMainInvalid, "main.seed must be a non-negative integer"});
    } else {
      out.has_seed = true;
      // Only the low 32 bits are kept, so 4294967297 gives the same seed as 1.
      out.seed = static_cast<uint32_t>(it->get<uint64_t>());
    }
  }
}

// Each part of the module is optional. Bursts are appended without clearing out.bursts first, so
// out should start with an empty list, or the old bursts stay in front.
void read_particle_emission(const nlohmann::json& module, ParticlesResource& out, ParticleDiags& findings) {
  report_unknown_particle_keys(module, {"rate_over_time", "rate_over_distance", "bursts"}, "emission", findings);
  // The sign check sits behind the read result, so min_value() is not asked of a curve that failed
  // to read.
  if (read_optional_particle_curve_key(module, "rate_over_time", "emission", out.rate_over_time, findings) &&
      out.rate_over_time.min_value() < 0.0f) {
    findings.push_back({kEmissionInvalid, "emission.rate_over_time must stay >= 0 in every mode"});
  }
  if (auto it = module.find("rate_over_distance"); it != module.end()) {
    if (read_particle_random_curve(*it, "emission.rate_over_distance", out.rate_over_distance, findings)) {
      // Unlike rate_over_time, the distance rate has a presence flag, which is set before the sign
      // check and so also for a negative curve.
      out.has_rate_over_distance = true;
      if (out.rate_over_distance.min_value() < 0.0f) {
        findings.push_back({kEmissionInvalid, "emission.rate_over_distance must stay >= 0 in every mode"});
      }
    }
  }
  auto it = module.find("bursts");
  if (it == module.end()) return;
  if (!it->is_array()) {
    findings.push_back({kEmissionInvalid, "emission.bursts must be an array"});
    return;
  }
  // A bad element does not stop the loop, so the bursts after it are still read and checked.
  for (size_t i = 0; i < it->size(); ++i) read_burst((*it)[i], i, out, findings);
}

}  // namespace game
