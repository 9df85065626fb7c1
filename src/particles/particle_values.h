#pragma once
// The scalar and colour values of particle and trail resources. A value is a
// constant, a random pair, or a curve / gradient sampled once at load into 64
// entries, so evaluating it per particle per frame is a clamp and a blend.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "particles/particle_checks.h"

namespace game {

using ParticleRgba = std::array<float, 4>;

inline constexpr int kParticleSampleCount = 64;

// Segment lookup of the 64-entry tables: integer part of t * 63 (t clamped),
// at most 62, and the fraction past it.
inline void particle_table_position(float t, int& i, float& f) {
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);  // NaN stays NaN: caught below
  const float x = t * 63.0f;
  i = x >= 0.0f ? static_cast<int>(x) : 0;
  if (i > 62) i = 62;
  f = x - static_cast<float>(i);
}

struct ParticleCurve {
  int32_t mode = 0;   // 0 constant, 1 random pair, 2 curve, 3 random curves
  float value = 0.0f;    // mode 0: the constant; mode 1: b of the pair
  float value_a = 0.0f;  // mode 1: a of the pair
  std::vector<float> samples;      // mode 2: the curve; mode 3: the max curve
  std::vector<float> min_samples;  // mode 3: the min curve

  // t is the normalised time (clamped), r the particle's random factor.
  // Inline: every particle evaluates several of these every step.
  float evaluate(float t, float r) const {
    if (mode == 0) return value;
    if (mode == 1) return value_a + (value - value_a) * r;
    if (mode != 2 && mode != 3) return 0.0f;
    int i = 0;
    float f = 0.0f;
    particle_table_position(t, i, f);
    const float v = samples[i] + (samples[i + 1] - samples[i]) * f;
    if (mode == 2) return v;
    const float m = min_samples[i] + (min_samples[i + 1] - min_samples[i]) * f;
    return m + (v - m) * r;
  }
  // The smallest value the curve can produce in its mode (after scale).
  float min_value() const;
};

struct ParticleGradient {
  int32_t mode = 0;  // 0 colour, 1 random pair, 2 gradient
  ParticleRgba color{1.0f, 1.0f, 1.0f, 1.0f};    // mode 0 colour; mode 1 c1
  ParticleRgba color_a{1.0f, 1.0f, 1.0f, 1.0f};  // mode 1 c0
  std::vector<ParticleRgba> samples;             // mode 2

  ParticleRgba evaluate(float t, float r) const {
    ParticleRgba c = color;
    if (mode == 1) {
      for (int k = 0; k < 4; ++k) c[k] = color_a[k] + (color[k] - color_a[k]) * r;
    } else if (mode == 2) {
      int i = 0;
      float f = 0.0f;
      particle_table_position(t, i, f);
      const ParticleRgba& a = samples[i];
      const ParticleRgba& b = samples[i + 1];
      for (int k = 0; k < 4; ++k) c[k] = a[k] + (b[k] - a[k]) * f;
    }
    return c;
  }
};

struct ParticleCurveKey {
  float t = 0.0f;
  float value = 0.0f;
  float in_slope = 0.0f;
  float out_slope = 0.0f;
};

struct ParticleGradientKey {
  float t = 0.0f;
  ParticleRgba color{};
};

// Blend ids shared by particle renderers and the 2D shape nodes.
enum class BlendMode : int32_t { Normal = 0, Additive = 1, Multiply = 2, Screen = 3 };

bool read_particle_random_curve(const nlohmann::json& value, std::string_view name, ParticleCurve& out,
                                ParticleDiags& findings);
bool read_optional_particle_curve_key(const nlohmann::json& module, std::string_view key,
                                      std::string_view module_name, ParticleCurve& out,
                                      ParticleDiags& findings);
bool read_particle_curve_property(const nlohmann::json& value, std::string_view name, ParticleCurve& out,
                                  ParticleDiags& findings);
bool read_particle_gradient_property(const nlohmann::json& value, std::string_view name,
                                     ParticleGradient& out, ParticleDiags& findings);
bool read_particle_curve(const nlohmann::json& value, std::string_view name,
                         std::vector<ParticleCurveKey>& keys, float& scale, ParticleDiags& findings);
void bake_particle_curve(const std::vector<ParticleCurveKey>& keys, float scale, std::vector<float>& table);
bool read_particle_gradient(const nlohmann::json& value, std::string_view name, ParticleGradient& out,
                            ParticleDiags& findings);
bool read_particle_color(const nlohmann::json& value, std::string_view name, ParticleRgba& out,
                         ParticleDiags& findings);
bool parse_particle_blend_mode(std::string_view text, BlendMode& out);

}  // namespace game
