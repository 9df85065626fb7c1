#pragma once
// The look of a 3D scene: ambient light, the colour the 3D pass clears to,
// fog, wind and wetness. A plain value record; the scene tree holds the live
// one and hands it to the renderer every frame.
#include <cstdint>

#include "core/math/vec2.h"  // Color

namespace game {

struct EnvironmentFogSettings {
  bool enabled = false;
  uint8_t mode = 1;  // 0 depth fog, 1 exponential fog
  Color color{0.518f, 0.553f, 0.608f, 1.0f};
  float density = 0.01f;
  float depth_begin = 10.0f;
  float depth_end = 100.0f;  // 0: the camera's far plane
  float curve = 1.0f;
  float height = 0.0f;
  float height_density = 0.0f;
  float sky_affect = 1.0f;
};

struct WindSettings {
  float direction_x = 1.0f;
  float direction_z = 0.0f;
  float strength = 0.0f;
  float gust_amplitude = 0.0f;
  float gust_frequency = 0.2f;
};

struct EnvironmentSettings {
  Color ambient_color{0.3f, 0.3f, 0.3f, 1.0f};
  float ambient_energy = 1.0f;
  bool background_color_set = false;
  Color background_color{26.0f / 255.0f, 31.0f / 255.0f, 41.0f / 255.0f, 1.0f};
  EnvironmentFogSettings fog{};
  WindSettings wind{};
  float wetness = 0.0f;
};

}  // namespace game
