#pragma once
// The stereo placement of the positional players as plain arithmetic:
// channel gains from a listener and a source, and the balance (volume and
// pan) that gives those gains under the mixer's balance panning.
#include <cstdint>

#include "core/math/transform2d.h"
#include "core/math/transform3d.h"
#include "core/math/vec2.h"

namespace game {

struct StereoGains {
  float left = 0.0f;
  float right = 0.0f;
};

// What every voice gets: volume = the louder channel's gain, pan such that
// the balance pan leaves the quieter channel at its gain.
struct VoiceBalance {
  float volume = 0.0f;
  float pan = 0.0f;
};

VoiceBalance balance_from_gains(StereoGains g);

struct Spatial2DParams {
  float max_distance = 2000.0f;
  float attenuation = 1.0f;
  float panning_strength = 1.0f;
  float volume = 1.0f;
};

// `canvas` maps world to screen (the identity without a 2D camera);
// `viewport` is the screen's size in pixels (0 without a tree).
StereoGains spatial_gains_2d(const Spatial2DParams& p, Vec2 source, const Transform2D& canvas, Vec2 viewport);

enum AttenuationModel : uint8_t {
  kAttenuationInverse = 0,
  kAttenuationInverseSquare = 1,
  kAttenuationLogarithmic = 2,
  kAttenuationDisabled = 3,
};

struct Spatial3DParams {
  float unit_size = 10.0f;
  float max_db = 3.0f;
  float max_distance = 0.0f;
  uint8_t attenuation_model = kAttenuationInverse;
  float panning_strength = 1.0f;
  float volume = 1.0f;
};

// `listener` is the camera's global transform with an orthonormal basis.
StereoGains spatial_gains_3d(const Spatial3DParams& p, const Transform3D& listener, const Vec3d& source);

}  // namespace game
