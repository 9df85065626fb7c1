#pragma once
// One animation channel of a clip and its sampling. The import guarantees
// what sampling relies on: key times strictly increasing, finite and not
// negative, and a value count that matches them.
#include <cstdint>
#include <vector>

#include "core/math/quat.h"
#include "core/math/vec3d.h"

namespace game {

struct ClipTrack3D {
  int32_t bone = -1;          // index into the skin's bones
  uint8_t path = 0;           // 0 translation, 1 rotation, 2 scale
  uint8_t interpolation = 0;  // 0 linear, 1 step, 2 cubic spline
  std::vector<float> times;   // seconds
  // components() floats a key; cubic spline keys hold three of those:
  // in-tangent, value, out-tangent.
  std::vector<float> values;

  uint32_t components() const { return path == 1 ? 4u : 3u; }
  // Writes components() floats of the track at `time` (clamped to the first
  // and last key; zeros for a track without keys).
  void sample(float time, float* out) const;
};
// The name the clip records use for the same track.
using SkinTrack3D = ClipTrack3D;

// A rotation track at `time`, unit length (identity for a zero quaternion).
Quat sample_rotation_track(const ClipTrack3D& track, float time);
// A translation or scale track at `time`.
Vec3d sample_vector_track(const ClipTrack3D& track, float time);

}  // namespace game
