#pragma once
// The look of a 3D scene: ambient light, the colour the 3D pass clears to,
// fog, wind, wetness, the sky and the screen-space effects (ambient
// occlusion, contact shadows, volumetric fog, reflection). A plain value
// record; the scene tree holds the live one and hands it to the renderer
// every frame. Copies are deep.
#include <cstdint>

#include "core/math/vec2.h"  // Color
#include "renderer/render3d/sky/sky_settings.h"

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

  bool operator==(const EnvironmentFogSettings&) const = default;
};

struct WindSettings {
  // The way the wind blows toward on the ground plane (x, z), a unit vector.
  float direction_x = 1.0f;
  float direction_z = 0.0f;
  float strength = 0.0f;
  float gust_amplitude = 0.0f;
  float gust_frequency = 0.2f;  // Hz of game time

  bool operator==(const WindSettings&) const = default;
};

// Where the background or the ambient light comes from. Unset: the sky when
// one is declared, the colour otherwise.
enum class EnvironmentSourceMode : uint8_t { Unset = 0, Sky = 1, Color = 2 };

struct SsaoSettings {
  bool enabled = false;
  float radius = 1.0f;  // metres
  float intensity = 1.0f;
  float power = 2.2f;
  float sharpness = 0.98f;
  float light_affect = 0.0f;
  float ao_channel_affect = 0.0f;

  bool operator==(const SsaoSettings&) const = default;
};

// Screen-space shadows of the frame's directional light.
struct ContactShadowSettings {
  bool enabled = false;
  float length = 0.3f;     // metres
  float thickness = 0.2f;  // metres

  bool operator==(const ContactShadowSettings&) const = default;
};

struct VolumetricFogSettings {
  bool enabled = false;
  float density = 0.05f;  // per metre
  Color albedo{1.0f, 1.0f, 1.0f, 1.0f};
  Color emission{0.0f, 0.0f, 0.0f, 1.0f};
  float emission_energy = 1.0f;
  float anisotropy = 0.2f;
  float length = 64.0f;  // metres
  float detail_spread = 2.0f;
  float ambient_inject = 0.0f;
  float sky_affect = 1.0f;
  bool temporal_reprojection_enabled = true;
  float temporal_reprojection_amount = 0.9f;

  bool operator==(const VolumetricFogSettings&) const = default;
};

struct SsrSettings {
  bool enabled = false;
  int32_t max_steps = 64;
  float fade_in = 0.15f;
  float fade_out = 2.0f;
  float depth_tolerance = 0.5f;  // metres

  bool operator==(const SsrSettings&) const = default;
};

struct EnvironmentSettings {
  Color ambient_color{0.3f, 0.3f, 0.3f, 1.0f};
  float ambient_energy = 1.0f;
  bool background_color_set = false;
  Color background_color{26.0f / 255.0f, 31.0f / 255.0f, 41.0f / 255.0f, 1.0f};
  EnvironmentFogSettings fog{};
  WindSettings wind{};
  float wetness = 0.0f;
  SkySettings sky{};
  EnvironmentSourceMode background_mode = EnvironmentSourceMode::Unset;
  EnvironmentSourceMode ambient_source = EnvironmentSourceMode::Unset;
  float background_blurriness = 0.0f;
  SsaoSettings ssao{};
  ContactShadowSettings contact_shadow{};
  VolumetricFogSettings volumetric_fog{};
  SsrSettings ssr{};

  bool operator==(const EnvironmentSettings&) const = default;
};

}  // namespace game
