#pragma once
// The sky of a 3D scene as data: which sky is drawn (an .hdr panorama, a
// procedural gradient sky or a physically based atmosphere), its brightness
// and rotation, the procedural colours, and the atmosphere with its cloud
// layer. Plain value records; copies are deep (the paths are strings).
#include <cstdint>
#include <string>

#include "core/math/vec2.h"  // Color
#include "core/math/vec3d.h"

namespace game {

enum class SkyType : uint8_t { None = 0, Panorama = 1, Procedural = 2, Atmosphere = 3 };

// The type's name as scene files and reports write it; "none" for any value
// that is not a sky.
constexpr const char* sky_type_name(SkyType type) {
  switch (type) {
    case SkyType::Panorama: return "panorama";
    case SkyType::Procedural: return "procedural";
    case SkyType::Atmosphere: return "atmosphere";
    default: return "none";
  }
}

struct CloudLayerSettings {
  bool declared = false;  // the layer exists only once "cloud_layer" was an object
  std::string texture;    // the cloud map; empty: procedural clouds
  uint64_t texture_stamp = 0;
  float coverage = 0.5f;
  float density = 4.0f;     // per km
  float thickness = 1.0f;   // km
  float altitude = 3.0f;    // km, the slab's middle
  float frequency = 0.15f;  // per km
  int32_t fractal_octaves = 5;
  float fractal_gain = 0.5f;
  float rotation = 0.0f;  // degrees about +Y
  Color tint{1.0f, 1.0f, 1.0f, 1.0f};
  float opacity = 1.0f;
  float wind_speed = 0.0f;  // m/s
  int32_t steps = 8;
  bool cast_shadows = false;
  float shadow_multiplier = 1.0f;
  Color shadow_tint{0.0f, 0.0f, 0.0f, 1.0f};
  float shadow_size = 6000.0f;  // metres

  bool operator==(const CloudLayerSettings&) const = default;
};

// Lengths in km, coefficients per km.
struct AtmosphereSettings {
  float planet_radius = 6360.0f;
  float atmosphere_height = 100.0f;
  Vec3d rayleigh_scattering{static_cast<double>(0.005802f), static_cast<double>(0.013558f),
                            static_cast<double>(0.0331f)};
  float rayleigh_scale_height = 8.0f;
  float mie_scattering = 0.003996f;
  float mie_absorption = 0.000444f;
  float mie_scale_height = 1.2f;
  float mie_eccentricity = 0.8f;
  Vec3d ozone_absorption{static_cast<double>(0.00065f), static_cast<double>(0.001881f),
                         static_cast<double>(0.000085f)};
  Color ground_color{0.58f, 0.58f, 0.58f, 1.0f};
  float sun_disk_scale = 1.0f;
  bool sun_transmittance = false;
  float aerial_perspective_distance_scale = 1.0f;
  CloudLayerSettings cloud_layer{};

  bool operator==(const AtmosphereSettings&) const = default;
};

struct SkySettings {
  SkyType type = SkyType::None;
  std::string path;  // panorama: the project-relative .hdr
  float energy = 1.0f;
  Vec3d rotation{};  // degrees, Euler YXZ
  Color sky_top_color{0.385f, 0.454f, 0.55f, 1.0f};
  Color sky_horizon_color{0.6463f, 0.6558f, 0.6708f, 1.0f};
  float sky_curve = 0.15f;
  Color ground_bottom_color{0.2f, 0.169f, 0.133f, 1.0f};
  Color ground_horizon_color{0.6463f, 0.6558f, 0.6708f, 1.0f};
  float ground_curve = 0.02f;
  float sun_angle_max = 30.0f;  // degrees
  float sun_curve = 0.15f;
  AtmosphereSettings atmosphere{};
  uint64_t panorama_stamp = 0;

  bool operator==(const SkySettings&) const = default;
};

}  // namespace game
