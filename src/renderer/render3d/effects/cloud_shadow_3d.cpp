/*
 * Bakes cloud coverage into an atlas block and builds the transform that finds it again from a lit
 * point. The sun ray comes first, because its distance places the map's centre; the centre, key
 * and size then decide whether the last bake is stale. A new bake goes from coverage grid to sRGB
 * texels to the atlas levels. The uniforms need the ray together with the centre and size that
 * were really baked, not the newest wanted centre.
 */
#include "renderer/render3d/effects/cloud_shadow_3d.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "renderer/render3d/sky/cloud_layer.h"
#include "renderer/render3d/sky/cloud_map.h"
#include "renderer/render3d/parallel_for.h"

namespace game {
namespace {

// Limits how long the ray to the layer grows when the sun is near or below the horizon.
constexpr double kMinSunHeight = 0.02;
constexpr double kMinLayerCos = 0.05;
constexpr double kHeightStep = 0.01;  // km, for the slope

float srgb_encode(float c) { return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f; }

}  // namespace

bool CloudShadowBake::is_stale(const std::string& new_key, const std::array<float, 2>& center, float new_size) const {
  if (!valid || key != new_key || size != new_size) return true;
  const float limit = new_size * 0.25f;
  // An 8 km map tolerates a move of up to 2 km per axis. The negated test makes a NaN centre count
  // as stale.
  return !(std::fabs(center[0] - center_x) <= limit && std::fabs(center[1] - center_z) <= limit);
}

double ray_to_shell_distance(double r0, double r1, double h, double mu) {
  const double r = r0 + h;
  // The difference of squares is factored because the two radii can be nearly equal, and squaring
  // them first would lose digits.
  const double d = (r1 - r) * (r1 + r);
  if (d <= 0.0) return 0.0;
  const double e = std::max(r * r * mu * mu + d, 0.0);
  const double s = std::sqrt(e) + r * mu;
  // The positive root of the ray and sphere equation, in the form that adds rather than subtracts
  // for an upward ray. With r = 3, r1 = 5 and mu = 1, d is 16 and s is 8, so the distance is 2.
  return s > 1e-12 ? d / s : 0.0;
}

SunRayToClouds sun_ray_to_clouds(const CloudLayer3D& layer, const Vec3d& sun_direction) {
  const Vec3d n = sun_direction.normalized();
  const double mu = std::max(kMinSunHeight, n.y);
  const double distance = ray_to_shell_distance(layer.view_radius, layer.layer_radius, 0.0, mu);
  const double higher = ray_to_shell_distance(layer.view_radius, layer.layer_radius, kHeightStep, mu);
  SunRayToClouds out;
  out.distance = static_cast<float>(distance);
  // A finite difference over 10 m of height. It is about -1 with the sun overhead and steeper for
  // a lower sun.
  out.slope = static_cast<float>((higher - distance) / kHeightStep);
  const double cos_at_layer =
      layer.layer_radius > 0.0 ? (mu * layer.view_radius + distance) / layer.layer_radius : mu;
  out.layer_cos = static_cast<float>(std::max(kMinLayerCos, cos_at_layer));
  return out;
}

std::array<float, 2> cloud_shadow_center(const CloudLayer3D& layer, const Vec3d& sun_direction, float distance) {
  const Vec3d n = sun_direction.normalized();
  std::array<float, 2> c = {static_cast<float>(distance * n.x), static_cast<float>(distance * n.z)};
  // A drifting procedural offset moves the centre, so it counts towards the quarter-side limit of
  // the staleness test and does not belong in the key.
  if (layer.texture_mode == 0) {
    c[0] += layer.offset_x;
    c[1] += layer.offset_z;
  }
  return c;
}

std::string cloud_shadow_key(const CloudLayer3D& layer, const CloudLayerSettings& settings,
                             const std::string& map_path) {
  char buffer[384];
  // Nine significant digits tell any two different floats apart, so even the smallest change of a
  // float setting changes the key.
  std::snprintf(buffer, sizeof buffer, "%d|%.9g|%.9g|%d|%.9g|%.9g|%.9g|%.9g|%d|", layer.texture_mode != 0 ? 1 : 0,
                static_cast<double>(layer.coverage_share), static_cast<double>(layer.frequency), layer.octaves,
                static_cast<double>(layer.gain), static_cast<double>(settings.rotation),
                static_cast<double>(settings.shadow_size), layer.layer_radius - layer.view_radius,
                kCloudShadowResolution);
  std::string key = buffer;
  // Appended outside the fixed buffer, so a long path is not cut off. Procedural clouds leave it
  // out and do not rebake when only the path changes.
  if (layer.texture_mode != 0) key += map_path;
  return key;
}

std::vector<float> bake_cloud_coverage(const CloudLayer3D& layer, const CloudMap* map, const CloudShadowBake& bake,
                                       int32_t resolution) {
  const int32_t n = std::max(resolution, 0);
  std::vector<float> grid(static_cast<size_t>(n) * static_cast<size_t>(n), 0.0f);
  if (layer.active == 0 || !(bake.size > 0.0f) || n == 0) return grid;
  const float altitude = static_cast<float>(layer.layer_radius - layer.view_radius);
  const float size = bake.size;
  const float texel = size / static_cast<float>(n);
  const bool texture = layer.texture_mode != 0;
  // Takes out the offset that the centre already contains for procedural clouds.
  const float shift_x = texture ? 0.0f : layer.offset_x, shift_z = texture ? 0.0f : layer.offset_z;
  const float inv = 1.0f / static_cast<float>(n);
  // Each row is one work item and writes only its own row.
  parallel_for(n, [&](int32_t row) {
    // Samples at texel centres: for a size of 8 km and 256 rows, row 0 lies 3.984 km before the
    // centre. Rows can run at the same time, so the coverage call must not change shared state.
    const float z = ((static_cast<float>(row) + 0.5f) * inv - 0.5f) * size + bake.center_z;
    float* out = grid.data() + static_cast<size_t>(row) * static_cast<size_t>(n);
    for (int32_t j = 0; j < n; ++j) {
      const float x = ((static_cast<float>(j) + 0.5f) * inv - 0.5f) * size + bake.center_x;
      out[j] = layer.coverage(map, x - shift_x, z - shift_z, altitude, texel);
    }
  });
  return grid;
}

std::vector<uint8_t> encode_cloud_texels(const std::vector<float>& grid, double& sum) {
  // Filling with 255 sets alpha, since the loop writes only the three colour bytes.
  std::vector<uint8_t> texels(grid.size() * 4, 255);
  sum = 0.0;
  for (size_t i = 0; i < grid.size(); ++i) {
    const float v = grid[i];
    sum += static_cast<double>(v);
    // A coverage of 0.5 encodes to about 0.735 and is stored as 188.
    const float c = srgb_encode(std::clamp(v, 0.0f, 1.0f));
    const auto byte = static_cast<uint8_t>(std::min(std::max(c * 255.0f + 0.5f, 0.0f), 255.0f));
    texels[4 * i] = texels[4 * i + 1] = texels[4 * i + 2] = byte;
  }
  return texels;
}

std::vector<DecalAtlasRect> write_cloud_block(std::vector<DecalAtlasLevel>& levels, const DecalAtlasRect& rect,
                                              const uint8_t* texels) {
  std::vector<DecalAtlasRect> regions;
  if (levels.empty()) return regions;
  DecalAtlasLevel& base = levels[0];
  base.copy_image(rect, texels, kCloudShadowResolution, kCloudShadowResolution);
  const int32_t block = ((kCloudShadowResolution + 63) / kDecalAtlasCell) * kDecalAtlasCell;
  DecalAtlasRect r;
  // The region starts one gutter before the image, so the border texels are part of the reported
  // change; the limits keep it inside the atlas.
  r.x = std::max(rect.x - kDecalAtlasGutter, 0);
  r.y = std::max(rect.y - kDecalAtlasGutter, 0);
  r.w = std::max(std::min(block, base.width - r.x), 0);
  r.h = std::max(std::min(block, base.height - r.y), 0);
  regions.push_back(r);
  // Runs from large to small because each level is averaged from the one just finished. A region
  // at 32 with width 256 becomes 16 and 128, then 8 and 64.
  for (size_t i = 1; i < levels.size(); ++i) {
    const DecalAtlasLevel& above = levels[i - 1];
    DecalAtlasLevel& level = levels[i];
    DecalAtlasRect next;
    next.x = r.x / 2;
    next.y = r.y / 2;
    next.w = std::max(std::min(std::max(r.w / 2, 1), level.width - next.x), 0);
    next.h = std::max(std::min(std::max(r.h / 2, 1), level.height - next.y), 0);
    for (int32_t y = next.y; y < next.y + next.h; ++y) {
      for (int32_t x = next.x; x < next.x + next.w; ++x) {
        const std::array<uint8_t, 4> t = above.downsample_texel(x, y);
        std::copy(t.begin(), t.end(), level.texels.begin() + (static_cast<ptrdiff_t>(y) * level.width + x) * 4);
      }
    }
    regions.push_back(next);
    r = next;
  }
  return regions;
}

CloudShadowUniforms make_cloud_shadow_uniforms(const CloudLayerSettings& settings, const CloudLayer3D& layer,
                                               const Vec3d& sun_direction, const Vec3d& camera_position,
                                               const SunRayToClouds& ray, const CloudShadowBake& bake,
                                               const std::array<float, 4>& atlas_uv, float mean,
                                               const ColorConverter3D& convert, const Vec3d& render_origin) {
  CloudShadowUniforms u{};
  if (layer.active == 0 || !bake.valid || !(bake.size > 0.0f)) return u;
  const Vec3d n = sun_direction.normalized();
  const Vec3d cam = camera_position * 0.001;
  const Vec3d& o = render_origin;
  const double size = static_cast<double>(bake.size);
  const double size_m = size * 1000.0;
  const double slope = static_cast<double>(ray.slope);
  const bool texture = layer.texture_mode != 0;
  const double off_x = texture ? 0.0 : static_cast<double>(layer.offset_x);
  const double off_z = texture ? 0.0 : static_cast<double>(layer.offset_z);
  // The first eight floats are two rows that take a point in metres, relative to the render
  // origin, to map coordinates. An 8 km map gives 1/8000 per metre; the y terms add the sideways
  // shift caused by the ray distance changing with height.
  u[0] = u[6] = static_cast<float>(1.0 / size_m);
  u[1] = static_cast<float>(n.x * slope / size_m);
  u[5] = static_cast<float>(n.z * slope / size_m);
  // The ray distance extrapolated to height 0, so that the y terms can add the slope from there.
  const double a = static_cast<double>(ray.distance) - slope * cam.y;
  // The origin terms make up for points arriving relative to the render origin. At the camera,
  // with the map centred on its own sun ray, the row gives exactly 0.5.
  u[3] = static_cast<float>((a * n.x + off_x - cam.x + (o.y * n.x * slope + o.x) * 0.001 -
                             static_cast<double>(bake.center_x)) /
                                size +
                            0.5);
  u[7] = static_cast<float>((a * n.z + off_z - cam.z + (o.y * n.z * slope + o.z) * 0.001 -
                             static_cast<double>(bake.center_z)) /
                                size +
                            0.5);
  for (int k = 0; k < 4; ++k) u[8 + k] = atlas_uv[static_cast<size_t>(k)];
  u[12] = layer.density * layer.thickness;
  // Lengthens the vertical depth in the float before it for a slanted ray; the layer cosine's
  // floor of 0.05 limits the factor to 20.
  u[13] = 1.0f / ray.layer_cos;
  u[14] = std::clamp(settings.shadow_multiplier, 0.0f, 1.0f) * layer.opacity;
  // Distinguishes a filled block from the all-zero one returned early.
  u[15] = 1.0f;
  const Color authored{settings.shadow_tint.r, settings.shadow_tint.g, settings.shadow_tint.b, 1.0f};
  // Without a converter the authored tint is used unchanged.
  const Color tint = convert ? convert(authored) : authored;
  u[16] = std::clamp(tint.r, 0.0f, 1.0f);
  u[17] = std::clamp(tint.g, 0.0f, 1.0f);
  u[18] = std::clamp(tint.b, 0.0f, 1.0f);
  u[19] = std::clamp(mean, 0.0f, 1.0f);
  return u;
}

}  // namespace game
