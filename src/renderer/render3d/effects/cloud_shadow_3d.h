#pragma once
// The cloud shadow map: the cloud layer's coverage around the camera baked
// on the CPU into a 256 x 256 block of the decal atlas, and the 80 bytes
// that tell the lit surfaces and the volumetric fog how to move a point
// along the sun direction up to the layer and onto that block. The bake is
// keyed and centred where the sun ray through the camera meets the layer;
// only a changed key or size, or a centre move beyond a quarter of the
// map's side, bakes it again. Lengths are km unless a name says metres.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/vec3d.h"
#include "renderer/render3d/sky/cloud_layer_record.h"
#include "renderer/render3d/effects/decal_atlas.h"
#include "renderer/render3d/frame_environment_3d.h"
#include "renderer/render3d/sky/sky_settings.h"

namespace game {

struct CloudMap;

inline constexpr int32_t kCloudShadowResolution = 256;
inline constexpr uint32_t kCloudShadowOffset3D = 5824;
inline constexpr uint32_t kCloudShadowBytes3D = 80;

// Where the sun ray from the camera's height meets the layer.
struct SunRayToClouds {
  float distance = 0.0f;   // km along the sun direction
  float slope = 0.0f;      // change of the distance per km of extra height
  float layer_cos = 1.0f;  // the sun's zenith cosine at the layer, at least 0.05
};

struct CloudShadowBake {
  bool valid = false;
  float center_x = 0.0f, center_z = 0.0f;  // km
  float size = 0.0f;                       // km, the map's side
  std::string key;

  // False only when this bake still serves: valid, the same key and size,
  // and the centre within a quarter of the side on both axes.
  bool is_stale(const std::string& new_key, const std::array<float, 2>& center, float new_size) const;
};

using CloudShadowUniforms = std::array<float, 20>;

// Distance from radius r0 + h along zenith cosine mu to the sphere of
// radius r1; 0 when that sphere is not above.
double ray_to_shell_distance(double r0, double r1, double h, double mu);

SunRayToClouds sun_ray_to_clouds(const CloudLayer3D& layer, const Vec3d& sun_direction);

// The map's centre: relative to the camera for a cloud map, in the layer's
// offset frame for procedural clouds.
std::array<float, 2> cloud_shadow_center(const CloudLayer3D& layer, const Vec3d& sun_direction, float distance);

// Everything that changes the baked content (the position aside).
std::string cloud_shadow_key(const CloudLayer3D& layer, const CloudLayerSettings& settings,
                             const std::string& map_path);

// resolution x resolution coverage values, row-major, rows along +z; all 0
// when the layer is off or the size is not positive. Rows fan out over
// parallel_for.
std::vector<float> bake_cloud_coverage(const CloudLayer3D& layer, const CloudMap* map, const CloudShadowBake& bake,
                                       int32_t resolution);

// The grid as grey sRGB RGBA8 texels (alpha 255); `sum` gets the unclamped
// values' total.
std::vector<uint8_t> encode_cloud_texels(const std::vector<float>& grid, double& sum);

// Writes the 256 x 256 texels into level 0 at `rect` (with the gutter) and
// recomputes the smaller levels inside the block; the changed region of
// every level, level 0 first.
std::vector<DecalAtlasRect> write_cloud_block(std::vector<DecalAtlasLevel>& levels, const DecalAtlasRect& rect,
                                              const uint8_t* texels);

// The 20 floats at byte 5824 of the colour pass's block; all 0 unless the
// layer is active and the bake valid with a positive size.
CloudShadowUniforms make_cloud_shadow_uniforms(const CloudLayerSettings& settings, const CloudLayer3D& layer,
                                               const Vec3d& sun_direction, const Vec3d& camera_position,
                                               const SunRayToClouds& ray, const CloudShadowBake& bake,
                                               const std::array<float, 4>& atlas_uv, float mean,
                                               const ColorConverter3D& convert, const Vec3d& render_origin);

}  // namespace game
