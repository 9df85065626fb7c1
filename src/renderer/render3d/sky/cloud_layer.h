#pragma once
// The cloud layer of an atmosphere sky: a thin spherical slab around the
// planet at a chosen altitude, seen from below. Its geometry, the drift of
// the noise with the wind, the 128 x 5 table of what the air does to the
// layer (view transmittance, the share of in-scattering in front of it,
// sunlight and sky light at the layer), the coverage lookup, the CPU
// shading of one view direction and its composite into the equirect
// panorama that lights the world. Lengths are km. Pure functions; the
// table and the composite fan out through parallel_for.
#include <array>
#include <cstdint>

#include "core/math/vec3d.h"
#include "renderer/render3d/sky/cloud_layer_record.h"
#include "renderer/render3d/sky/cloud_map.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/sky/sky_atmosphere.h"

namespace game {

inline constexpr int32_t kCloudLutWidth = 128, kCloudLutHeight = 5;

struct CloudLayerGeometry {
  double view_radius = 0.0;
  double layer_radius = 0.0;
  double radius_term = 0.0;  // layer_radius^2 - view_radius^2
  float horizon_cos = 0.0f;  // the view cosine that grazes the ground
};

struct CloudSample {
  bool hit = false;
  float coverage = 0.0f;  // remapped
  float alpha = 0.0f;
  Rgb3d view_transmittance{1.0, 1.0, 1.0};
  Rgb3d front_fraction{};
  Rgb3d radiance{};
  float distance = 0.0f;  // km
};

// View and layer altitudes in km (both clamped into the atmosphere).
CloudLayerGeometry cloud_layer_geometry(const AtmosphereModel& model, float view_altitude, float layer_altitude);

// How far the pattern moved along the wind after `time` seconds of game
// time (gusts speed it up and slow it down); (x, z) in km.
std::array<double, 2> cloud_drift(const WindSettings& wind, float wind_speed, double time);

// `camera` in metres; `drift` from cloud_drift (ignored for a map).
CloudLayer3D build_cloud_layer(const CloudLayerSettings& settings, const CloudLayerGeometry& geometry,
                               const Vec3d& camera, const std::array<double, 2>& drift,
                               const ColorConverter3D& convert);

// 128 x 5: rows 0-1 by view cosine, rows 2-4 by sun cosine.
RgbFloatImage bake_cloud_lut(const AtmosphereModel& model, const RgbFloatImage& transmittance,
                             const RgbFloatImage& multiscattering, const CloudLayerGeometry& geometry);

// Distance from the camera to the layer along view cosine `mu`; 0 when the
// layer is not above the camera.
float distance_to_cloud_layer(const CloudLayerGeometry& geometry, float mu);
float distance_to_cloud_layer(const CloudLayer3D& layer, float mu);

// The raw coverage (noise or map value) at (x, z) km, height y km relative
// to the camera; `footprint` in km.
float sample_cloud_coverage(const CloudLayer3D& layer, const CloudMap* map, float x, float z, float y,
                            float footprint, bool table_only);

// One view direction: what the layer hides of the sky behind it and the
// light it sends toward the camera. `illuminance` is the sun's above the
// air; `pixel_angle` the angular size of the sample in radians.
CloudSample cloud_shade(const CloudLayer3D& layer, const RgbFloatImage& table, const CloudMap* map,
                        const Rgb3d& view_direction, const Rgb3d& sun_direction, const Rgb3d& illuminance,
                        float pixel_angle);

// Composites the layer into an equirect panorama in place; nothing when the
// layer is not active or the panorama is empty.
void composite_clouds_equirect(RgbFloatImage& panorama, const CloudLayer3D& layer, const RgbFloatImage& table,
                               const CloudMap* map, const Rgb3d& sun_direction, const Rgb3d& illuminance);

}  // namespace game
