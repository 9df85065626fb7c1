#pragma once
// The cloud layer of an atmosphere sky as one frame draws it: the clamped
// settings, the slab's geometry around the planet (km), the sampling
// offset of the drifting noise and the map's size. Rebuilt every frame
// (cloud_layer.h); the sky shader, the lighting bake and the cloud shadows
// all read it.
#include <array>
#include <cstdint>

namespace game {

struct CloudMap;

struct CloudLayer3D {
  uint8_t active = 0;
  uint8_t texture_mode = 0;
  float coverage_share = 0.5f;  // the authored coverage, clamped to [0, 1]
  float opacity = 1.0f;
  float density = 4.0f;    // per km
  float thickness = 1.0f;  // km
  float frequency = 0.15f;  // per km
  int32_t octaves = 5;
  float gain = 0.5f;
  int32_t steps = 8;
  double view_radius = 0.0, layer_radius = 0.0, radius_term = 0.0;  // km
  float horizon_cos = 0.0f;
  float offset_x = 0.0f, offset_z = 0.0f;  // km
  float rotation_cos = 1.0f, rotation_sin = 0.0f;
  std::array<double, 3> tint{1.0, 1.0, 1.0};
  int32_t map_width = 0, map_height = 0;

  // The remapped coverage in [0, 1] at horizontal position (x, z) km and
  // height y km relative to the camera, for a sample `footprint` km wide;
  // `map` is the loaded cloud map in texture mode (null otherwise).
  float coverage(const CloudMap* map, float x, float z, float y, float footprint) const;
  // The raw value (noise or map) to coverage: 0 below 1 - coverage_share.
  float remap(float raw) const;
};

}  // namespace game
