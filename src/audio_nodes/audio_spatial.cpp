/*
 * Turns a source position into left and right gains, then into the volume and pan a voice takes.
 * Both spatial functions work out loudness from distance and balance from direction separately and
 * multiply them at the end. Nothing is kept between calls.
 */
#include "audio_nodes/audio_spatial.h"

#include <algorithm>
#include <cmath>

namespace game {

// Gains of 0.2 left and 0.8 right give volume 0.8 and pan 1 - 0.2 / 0.8 = 0.75. Two zero gains
// return early with pan 0, avoiding 0 / 0.
VoiceBalance balance_from_gains(StereoGains g) {
  const float peak = std::max(g.left, g.right);
  VoiceBalance b;
  b.volume = peak;
  if (peak == 0.0f) return b;
  b.pan = g.right >= g.left ? 1.0f - g.left / peak : -(1.0f - g.right / peak);
  return b;
}

StereoGains spatial_gains_2d(const Spatial2DParams& p, Vec2 source, const Transform2D& canvas, Vec2 viewport) {
  const float w = viewport.x;
  const float h = viewport.y;
  const Vec2 listener = canvas.affine_inverse().xform(Vec2{w / 2.0f, h / 2.0f});
  const Vec2 delta = source - listener;
  const float d = std::sqrt(delta.x * delta.x + delta.y * delta.y);
  const float sx = canvas.xform(source).x;
  // The falloff reaches 0 at max_distance itself; only beyond it is the
  // source out of range.
  if (p.max_distance <= 0.0f || d > p.max_distance) return {};
  const float g = std::pow(1.0f - d / p.max_distance, p.attenuation) * p.volume;
  const float o = w > 0.0f ? (sx - w / 2.0f) / w : 0.0f;
  // At the right screen edge `o` is 0.5, so strength 1 gives u = 0.625.
  const float u = std::clamp(0.5f + 0.25f * p.panning_strength * std::clamp(o, -1.0f, 1.0f), 0.0f, 1.0f);
  return {g * (1.0f - u), g * u};
}

StereoGains spatial_gains_3d(const Spatial3DParams& p, const Transform3D& listener, const Vec3d& source) {
  const Vec3d local = listener.affine_inverse().xform(source);
  const double d = local.length();
  const double unit = p.unit_size <= 0.0f ? 1.0 : static_cast<double>(p.unit_size);
  const double t = d / unit;
  double attenuation = 0.0;
  switch (p.attenuation_model) {
    // The small constant keeps the logarithm finite at distance 0; max_db then caps the result.
    case kAttenuationInverse: attenuation = 20.0 * std::log10(1.0 / (t + 0.00001)); break;
    case kAttenuationInverseSquare: attenuation = 20.0 * std::log10(1.0 / (t * t + 0.00001)); break;
    case kAttenuationLogarithmic: attenuation = -20.0 * std::log(t + 0.00001); break;
    default: break;
  }
  double gain = 0.0;
  if (p.volume > 0.0f) {
    const double db = std::min(static_cast<double>(p.max_db), attenuation + 20.0 * std::log10(p.volume));
    gain = std::pow(10.0, db / 20.0);
  }
  if (p.max_distance > 0.0f) {
    const double max_d = p.max_distance;
    if (d > max_d) gain = 0.0;
    gain *= std::max(1.0 - d / max_d, 0.0);
  }
  double horizontal = std::sqrt(local.x * local.x + local.z * local.z);
  if (horizontal == 0.0) horizontal = 1.0;
  const double s = std::clamp(local.x / horizontal, -1.0, 1.0);
  // Strength 0 gives dd = 1 and equal channels. Strength 1 gives dd = 0.25, so a source fully to
  // the right has e = 0.6 and channel factors of about 0.45 and 0.89.
  const double narrow = 1.0 - 0.5 * std::max(static_cast<double>(p.panning_strength), 0.0);
  const double dd = std::clamp(narrow * narrow, 0.0, 1.0);
  const double e = (1.0 - dd) / (1.0 + dd) * s;
  return {static_cast<float>(std::sqrt((1.0 - e) / 2.0) * gain), static_cast<float>(std::sqrt((1.0 + e) / 2.0) * gain)};
}

}  // namespace game
