// The cloud shadow map on the CPU: where the sun ray meets the layer, when a
// bake is still good, the block's texels and levels, and the 20 floats that
// project a surface point onto the block, checked against the coverage
// where that point's sun ray meets the layer.
#include "renderer/render3d/effects/cloud_shadow_3d.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "renderer/render3d/sky/cloud_map.h"
#include "renderer/render3d/effects/decal_atlas.h"
#include "renderer/render3d/parallel_for.h"

namespace game {
namespace {

// Checks the cloud shadow from the sun ray to the bytes in the atlas. Helpers build a procedural
// or a map-driven layer and a bake centred for a given sun; the tests then follow the ray to the
// layer, the decision to bake again, the coverage grid, its encoding and its copy into the atlas
// levels. Layer and bake distances are in kilometres while cameras, points and the shadow size
// setting are in metres, hence the many factors of 0.001. The layer, sun and ray given to the
// uniforms must match those the bake was centred with.
constexpr double kViewRadius = 6360.002, kLayerRadius = 6363.0;

CloudLayer3D procedural_layer(double camera_x_m = 0.0, double camera_z_m = 0.0) {
  CloudLayer3D l;
  l.active = 1;
  l.texture_mode = 0;
  l.coverage_share = 0.6f;
  l.frequency = 0.15f;
  l.view_radius = kViewRadius;
  l.layer_radius = kLayerRadius;
  // The difference of the squared radii, written as a product so that two large, nearly equal
  // squares are not subtracted: 2.998 * 12723.002 is about 38143.6.
  l.radius_term = (kLayerRadius - kViewRadius) * (kLayerRadius + kViewRadius);
  // The offsets carry the camera position, so moving the camera moves the sampled part of the
  // noise.
  l.offset_x = static_cast<float>(camera_x_m * 0.001 - 0.7);  // minus a wind drift
  l.offset_z = static_cast<float>(camera_z_m * 0.001 + 0.3);
  return l;
}

CloudLayer3D map_layer(double camera_x_m = 0.0, double camera_z_m = 0.0) {
  CloudLayer3D l = procedural_layer(camera_x_m, camera_z_m);
  l.texture_mode = 1;
  l.coverage_share = 1.0f;
  // Replaces the procedural offsets with the bare camera position, without the drift.
  l.offset_x = static_cast<float>(camera_x_m * 0.001);
  l.offset_z = static_cast<float>(camera_z_m * 0.001);
  return l;
}

// A map whose coverage grid holds one value everywhere.
CloudMap flat_map(float value) {
  CloudMap m;
  m.width = m.grid_width = 8;
  m.height = m.grid_height = 4;
  // 32 is 8 * 4, one value for each grid cell.
  m.grid.assign(32, value);
  return m;
}

CloudShadowBake bake_at(const CloudLayer3D& layer, const Vec3d& sun, float size_km) {
  const SunRayToClouds ray = sun_ray_to_clouds(layer, sun);
  // The centre comes from the same layer and sun as the ray, as the projection expects. A size of
  // 0 is allowed and gives the empty bake one test needs.
  const std::array<float, 2> c = cloud_shadow_center(layer, sun, ray.distance);
  CloudShadowBake b;
  b.valid = true;
  b.center_x = c[0];
  b.center_z = c[1];
  b.size = size_km;
  b.key = "k";
  return b;
}

TEST(CloudShadowGeometry, SunOverheadBelowTheHorizonAndCameraAboveTheLayer) {
  struct Case {
    const char* name;
    Vec3d sun;
    bool texture;
    bool above;  // the camera above the layer
  };
  const Case cases[] = {
      {"overhead procedural", {0, 1, 0}, false, false},
      {"overhead map", {0, 1, 0}, true, false},
      {"below the horizon", {0.8, -0.3, 0.5}, false, false},
      {"camera above procedural", {0.3, 0.8, 0.2}, false, true},
      {"camera above map", {0.3, 0.8, 0.2}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloudLayer3D layer = c.texture ? map_layer(1500, -800) : procedural_layer(1500, -800);
    // Lifts the camera half a kilometre over the layer, so an upward ray has nothing to hit.
    if (c.above) layer.view_radius = kLayerRadius + 0.5;
    const SunRayToClouds ray = sun_ray_to_clouds(layer, c.sun);
    const std::array<float, 2> centre = cloud_shadow_center(layer, c.sun, ray.distance);
    // In map mode the centre is expected at 0, 0 although the layer's own offsets are 1.5 and
    // -0.8; the procedural centre includes them.
    const std::array<float, 2> offset = c.texture ? std::array<float, 2>{0, 0}
                                                  : std::array<float, 2>{layer.offset_x, layer.offset_z};
    CloudShadowBake bake = bake_at(layer, c.sun, 6.0f);
    CloudLayerSettings settings;
    const CloudShadowUniforms u = make_cloud_shadow_uniforms(settings, layer, c.sun, {1500, 2, -800}, ray, bake,
                                                             {0, 0, 1, 1}, 0.4f, nullptr, {1500, 2, -800});
    if (c.above) {
      // With no hit the ray length is 0, and the centre falls back to the one for a vertical sun.
      EXPECT_EQ(ray.distance, 0.0f);
      EXPECT_EQ(ray.slope, 0.0f);
      EXPECT_FLOAT_EQ(centre[0], offset[0]);
      EXPECT_FLOAT_EQ(centre[1], offset[1]);
    } else if (c.sun.y > 0.99) {
      EXPECT_NEAR(ray.distance, kLayerRadius - kViewRadius, 1e-4);
      EXPECT_NEAR(ray.slope, -1.0f, 1e-3);
      // Floats 1 and 5 multiply a point's height in the projection. Under a vertical sun height
      // must not shift the lookup, so both are exactly 0.
      EXPECT_EQ(u[1], 0.0f);
      EXPECT_EQ(u[5], 0.0f);
      EXPECT_FLOAT_EQ(centre[0], offset[0]);
      EXPECT_FLOAT_EQ(centre[1], offset[1]);
    } else {
      // mu held at 0.02: a long but finite ray, and 1 / layer_cos at most 20.
      const double mu = 0.02;
      // The sun's height of -0.3 is raised to 0.02. With r * mu = 127.2 the length is sqrt(127.2^2
      // + 38143.6) - 127.2, about 105.9 km, where a truly horizontal or lower sun would stretch
      // the ray further.
      const double expected = ray_to_shell_distance(kViewRadius, kLayerRadius, 0.0, mu);
      EXPECT_NEAR(ray.distance, expected, 1e-3 * expected);
      EXPECT_TRUE(std::isfinite(ray.distance));
      EXPECT_GT(ray.distance, 50.0f);
      EXPECT_LE(u[13], 20.0f);
      // The geometric cosine at the layer would be about 233.1 / 6363 = 0.037, so 0.05 is a held
      // minimum; it is what keeps the reciprocal in float 13 from passing 20.
      EXPECT_GE(ray.layer_cos, 0.05f);
    }
    // Stays 1 in each of these cases, even above the layer, while a missing layer or bake zeroes
    // the whole block.
    EXPECT_EQ(u[15], 1.0f);
  }
}

TEST(CloudShadowGeometry, RayToShellIsZeroWithoutAShellAbove) {
  // A shell of radius 9 lies below the start at 10. In the next check the height of 1 puts the
  // start on the shell itself, which also counts as no distance.
  EXPECT_EQ(ray_to_shell_distance(10.0, 9.0, 0.0, 0.5), 0.0);
  EXPECT_EQ(ray_to_shell_distance(10.0, 11.0, 1.0, 1.0), 0.0);
  EXPECT_NEAR(ray_to_shell_distance(10.0, 11.0, 0.0, 1.0), 1.0, 1e-12);
  // Horizontal ray: sqrt(11^2 - 10^2).
  EXPECT_NEAR(ray_to_shell_distance(10.0, 11.0, 0.0, 0.0), std::sqrt(21.0), 1e-12);
}

TEST(CloudShadowBakeStaleness, CentreMovesKeysAndSizes) {
  const Vec3d sun = Vec3d{0.3, 0.7, -0.2}.normalized();
  CloudLayerSettings settings;
  settings.shadow_size = 6000.0f;
  struct Case {
    const char* name;
    bool texture;
    double move_x_m;  // camera move along x
    float new_size_m;
    bool stale;
  };
  // For a 6 km procedural bake the allowed drift lies between 1.4 and 1.6 km. The map bake
  // survives a 40 km move because its centre does not follow the camera. The rows that stay fresh
  // also show that camera offsets are not part of the key.
  const Case cases[] = {
      {"procedural 1.4 km", false, 1400.0, 6000.0f, false},
      {"procedural 1.6 km", false, 1600.0, 6000.0f, true},
      {"map 40 km", true, 40000.0, 6000.0f, false},
      {"size 6001", false, 0.0, 6001.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CloudLayer3D before = c.texture ? map_layer() : procedural_layer();
    const CloudLayer3D after = c.texture ? map_layer(c.move_x_m) : procedural_layer(c.move_x_m);
    // One ray serves both layers, since the move changes their offsets and not their radii.
    const SunRayToClouds ray = sun_ray_to_clouds(before, sun);
    CloudShadowBake stored;
    stored.valid = true;
    const std::array<float, 2> c0 = cloud_shadow_center(before, sun, ray.distance);
    stored.center_x = c0[0];
    stored.center_z = c0[1];
    stored.size = settings.shadow_size * 0.001f;
    stored.key = cloud_shadow_key(before, settings, c.texture ? "clouds/map.png" : "");
    CloudLayerSettings now = settings;
    now.shadow_size = c.new_size_m;
    const std::string key = cloud_shadow_key(after, now, c.texture ? "clouds/map.png" : "");
    EXPECT_EQ(stored.is_stale(key, cloud_shadow_center(after, sun, ray.distance), now.shadow_size * 0.001f),
              c.stale);
  }
  CloudShadowBake invalid;
  // Validity is tested apart from the key, centre and size: a bake that was not made must be asked
  // for.
  EXPECT_TRUE(invalid.is_stale("", {0, 0}, 0.0f));
}

TEST(CloudShadowBakeStaleness, MultiplierAndTintChangeOnlyTheBlock) {
  const CloudLayer3D layer = procedural_layer();
  const Vec3d sun{0.2, 0.9, 0.1};
  CloudLayerSettings a;
  CloudLayerSettings b = a;
  b.shadow_multiplier = 0.4f;
  b.shadow_tint = {0.2f, 0.3f, 0.5f, 1.0f};
  // Equal keys mean that changing the multiplier or the tint does not force a new bake; the new
  // values reach the shader through the uniforms.
  EXPECT_EQ(cloud_shadow_key(layer, a, ""), cloud_shadow_key(layer, b, ""));
  const SunRayToClouds ray = sun_ray_to_clouds(layer, sun);
  const CloudShadowBake bake = bake_at(layer, sun, 6.0f);
  const CloudShadowUniforms ua = make_cloud_shadow_uniforms(a, layer, sun, {}, ray, bake, {}, 0.5f, nullptr, {});
  const CloudShadowUniforms ub = make_cloud_shadow_uniforms(b, layer, sun, {}, ray, bake, {}, 0.5f, nullptr, {});
  EXPECT_FLOAT_EQ(ua[14], 1.0f);
  EXPECT_FLOAT_EQ(ub[14], 0.4f);
  EXPECT_FLOAT_EQ(ub[16], 0.2f);
  EXPECT_FLOAT_EQ(ub[18], 0.5f);
  // The first 14 floats hold no multiplier or tint, so they must match exactly; the multiplier is
  // float 14 and the tint starts at 16.
  for (int i = 0; i < 14; ++i) EXPECT_EQ(ua[static_cast<size_t>(i)], ub[static_cast<size_t>(i)]) << "float " << i;
  // The key follows the bake's inputs: a map path, a coverage, the rotation.
  CloudLayer3D other = layer;
  other.coverage_share = 0.7f;
  EXPECT_NE(cloud_shadow_key(other, a, ""), cloud_shadow_key(layer, a, ""));
  CloudLayerSettings turned = a;
  turned.rotation = 10.0f;
  EXPECT_NE(cloud_shadow_key(layer, turned, ""), cloud_shadow_key(layer, a, ""));
  // The path is left out of the key in procedural mode, so setting an unused map does not trigger
  // a bake; in map mode it must count.
  EXPECT_EQ(cloud_shadow_key(layer, a, "x.png"), cloud_shadow_key(layer, a, ""));  // procedural: no path
  EXPECT_NE(cloud_shadow_key(map_layer(), a, "x.png"), cloud_shadow_key(map_layer(), a, "y.png"));
}

TEST(CloudShadowUniformsOff, ZeroWithoutAnActiveLayerOrAValidBake) {
  const CloudLayer3D layer = procedural_layer();
  const Vec3d sun{0, 1, 0};
  const SunRayToClouds ray = sun_ray_to_clouds(layer, sun);
  CloudLayerSettings s;
  CloudLayer3D off = layer;
  off.active = 0;
  CloudShadowBake invalid = bake_at(layer, sun, 6.0f);
  invalid.valid = false;
  // A valid bake of size 0 has no extent to project onto, so it must turn the shadow off just as
  // an invalid one does.
  CloudShadowBake empty = bake_at(layer, sun, 0.0f);
  const CloudShadowUniforms zero{};
  // Each of the three calls breaks one condition and keeps the others good, so each check is
  // tested alone.
  EXPECT_EQ(make_cloud_shadow_uniforms(s, off, sun, {}, ray, bake_at(layer, sun, 6), {1, 1, 1, 1}, 1, nullptr, {}),
            zero);
  EXPECT_EQ(make_cloud_shadow_uniforms(s, layer, sun, {}, ray, invalid, {1, 1, 1, 1}, 1, nullptr, {}), zero);
  EXPECT_EQ(make_cloud_shadow_uniforms(s, layer, sun, {}, ray, empty, {1, 1, 1, 1}, 1, nullptr, {}), zero);
}

// The shader's u, v for a surface point land on the grid texel whose
// coverage is the one where the point's sun ray meets the layer, whatever
// the render origin, the camera height and the mode.
TEST(CloudShadowProjection, APointReadsTheCoverageWhereItsSunRayMeetsTheLayer) {
  struct Case {
    const char* name;
    bool texture;
    Vec3d sun;
    Vec3d camera;  // metres
    Vec3d origin;  // the render origin
  };
  const Case cases[] = {
      {"procedural oblique", false, Vec3d{0.5, 0.6, -0.4}.normalized(), {1200, 1.7, 300}, {1200, 1.7, 300}},
      {"procedural, origin away from the camera", false, Vec3d{-0.3, 0.8, 0.5}.normalized(), {1200, 40, 300},
       {100, 0, -50}},
      {"map oblique", true, Vec3d{0.4, 0.7, 0.3}.normalized(), {-800, 5, 2500}, {-800, 5, 2500}},
  };
  CloudMap map = flat_map(0.0f);
  // A smooth ramp across the map's columns, so a misplaced lookup shows.
  for (int r = 0; r < map.grid_height; ++r) {
    // Column k holds k / 8, from 0 to 0.875.
    for (int k = 0; k < map.grid_width; ++k) map.grid[static_cast<size_t>(r * map.grid_width + k)] = k / 8.0f;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloudLayer3D layer = c.texture ? map_layer(c.camera.x, c.camera.z) : procedural_layer(c.camera.x, c.camera.z);
    layer.frequency = 0.3f;
    const CloudMap* m = c.texture ? &map : nullptr;
    const SunRayToClouds ray = sun_ray_to_clouds(layer, c.sun);
    const CloudShadowBake bake = bake_at(layer, c.sun, 6.0f);
    // Baked once per case; the points below are looked up in this grid and compared with coverage
    // computed directly.
    const std::vector<float> grid = bake_cloud_coverage(layer, m, bake, kCloudShadowResolution);
    CloudLayerSettings s;
    const CloudShadowUniforms u =
        make_cloud_shadow_uniforms(s, layer, c.sun, c.camera, ray, bake, {0, 0, 1, 1}, 0.5f, nullptr, c.origin);
    const double altitude = layer.layer_radius - layer.view_radius;
    int checked = 0;
    // One point below the camera, one above and one level with it, so the height terms of the
    // projection are exercised as well as x and z.
    for (const Vec3d point : {Vec3d{c.camera.x + 300, c.camera.y - 1.5, c.camera.z - 200},
                              Vec3d{c.camera.x - 900, c.camera.y + 30, c.camera.z + 400},
                              Vec3d{c.camera.x + 50, c.camera.y, c.camera.z + 1200}}) {
      // The uniforms expect positions relative to the render origin, which the second case places
      // far from the camera.
      const Vec3d p = point - c.origin;
      // Float 0 scales x, float 1 shifts the lookup along the sun for the point's height, and
      // float 3 places the block; v does the same with floats 6, 5 and 7.
      const double su = u[0] * p.x + u[1] * p.y + u[3];
      const double sv = u[6] * p.z + u[5] * p.y + u[7];
      // These are asserts because su and sv index the grid below: inside 0..1 they give columns
      // and rows 0 to 255, outside they would read past it.
      ASSERT_GT(su, 0.0);
      ASSERT_LT(su, 1.0);
      ASSERT_GT(sv, 0.0);
      ASSERT_LT(sv, 1.0);
      // The ray from the point: its height above the camera, km.
      const double h = (point.y - c.camera.y) * 0.001;
      // The same lower limit on the sun's height that the low sun case of the geometry test
      // expects.
      const double mu = std::max(0.02, c.sun.y);
      const double d = ray_to_shell_distance(layer.view_radius, layer.layer_radius, h, mu);
      // The hit is the point's offset from the camera plus the ray's horizontal run, in
      // kilometres; coverage adds the camera through the layer's offsets.
      const double hx = (point.x - c.camera.x) * 0.001 + c.sun.x * d;  // relative to the camera
      const double hz = (point.z - c.camera.z) * 0.001 + c.sun.z * d;
      // The last argument is the width of one texel, 6 / 256 or about 0.023 km.
      const float expected = layer.coverage(m, static_cast<float>(hx), static_cast<float>(hz),
                                            static_cast<float>(altitude), bake.size / 256.0f);
      const int col = static_cast<int>(su * 256.0), row = static_cast<int>(sv * 256.0);
      // The point can fall anywhere within its texel of about 23 m, so the two values agree
      // closely but not exactly.
      EXPECT_NEAR(grid[static_cast<size_t>(row * 256 + col)], expected, 0.04) << "texel " << col << "," << row;
      ++checked;
    }
    EXPECT_EQ(checked, 3);
  }
}

TEST(CloudShadowBakeGrid, FullAndHalfCoverageTexelsAndMean) {
  struct Case {
    float coverage;
    uint8_t byte;
    double mean;
  };
  // The bytes are sRGB encoded while the mean stays linear: 0.5 encodes to about 0.735, and 0.735
  // * 255 rounds to 188.
  for (const Case c : {Case{1.0f, 255, 1.0}, Case{0.5f, 188, 0.5}, Case{0.0f, 0, 0.0}}) {
    SCOPED_TRACE(c.coverage);
    const CloudMap map = flat_map(c.coverage);
    const CloudLayer3D layer = map_layer();
    const CloudShadowBake bake = bake_at(layer, {0.2, 0.9, 0.1}, 6.0f);
    const std::vector<float> grid = bake_cloud_coverage(layer, &map, bake, kCloudShadowResolution);
    ASSERT_EQ(grid.size(), 65536u);
    double sum = 0.0;
    // Also fills sum with the total of the linear coverage, which the next check divides by the
    // 65536 texels.
    const std::vector<uint8_t> texels = encode_cloud_texels(grid, sum);
    ASSERT_EQ(texels.size(), 65536u * 4);
    EXPECT_NEAR(sum / 65536.0, c.mean, 1e-5);
    size_t wrong = 0;
    for (size_t i = 0; i < texels.size(); i += 4) {
      // Colour repeats in three channels and alpha stays 255. Mismatches are counted, so a broken
      // encoder reports one failure and not thousands.
      wrong += texels[i] != c.byte || texels[i + 1] != c.byte || texels[i + 2] != c.byte || texels[i + 3] != 255;
    }
    EXPECT_EQ(wrong, 0u);
  }
  // An inactive layer or an empty bake: all zero.
  CloudLayer3D off = procedural_layer();
  off.active = 0;
  const std::vector<float> none = bake_cloud_coverage(off, nullptr, bake_at(off, {0, 1, 0}, 6.0f), 256);
  EXPECT_EQ(std::count(none.begin(), none.end(), 0.0f), 65536);
}

TEST(CloudShadowBakeGrid, EightThreadsGiveTheOneThreadGrid) {
  const CloudLayer3D layer = procedural_layer(300, 900);
  const CloudShadowBake bake = bake_at(layer, Vec3d{0.3, 0.8, 0.4}.normalized(), 6.0f);
  set_parallel_for_hardware_threads(1);
  const std::vector<float> one = bake_cloud_coverage(layer, nullptr, bake, 256);
  set_parallel_for_hardware_threads(8);
  const std::vector<float> eight = bake_cloud_coverage(layer, nullptr, bake, 256);
  // Sets the thread count back to 0 so that later tests do not inherit the 8.
  set_parallel_for_hardware_threads(0);
  // Exact equality: how the work is split among threads must not change a single bit of any texel.
  EXPECT_EQ(one, eight);
  // Not a flat field: the noise is sampled across the map.
  const auto [lo, hi] = std::minmax_element(one.begin(), one.end());
  // Two constant grids would also compare equal, so the field has to vary by more than 0.2.
  EXPECT_GT(*hi - *lo, 0.2f);
}

TEST(CloudShadowBlock, LevelZeroTakesTheBlockAndSmallerLevelsFollowInsideItsRegions) {
  const DecalAtlasSize only{kDecalCloudBlockSide, kDecalCloudBlockSide};
  const DecalAtlasPacking packing = pack_decal_atlas(std::span<const DecalAtlasSize>(&only, 1));
  ASSERT_TRUE(packing.ok);
  ASSERT_EQ(packing.width, 512);
  // The slot has no image; it reserves space that write_cloud_block fills later.
  const std::vector<std::shared_ptr<const DecalImage3D>> entries = {nullptr};
  std::vector<DecalAtlasLevel> levels = build_atlas_levels(packing, entries);
  ASSERT_EQ(levels.size(), 6u);
  // Mark every level outside the block so a write outside it shows.
  for (DecalAtlasLevel& level : levels) std::fill(level.texels.begin(), level.texels.end(), 7);
  std::vector<uint8_t> texels(256 * 256 * 4);
  // The four bytes of a texel share one value. 251 does not divide the row length of 256, so
  // swapped axes show: row 10, column 20 holds 70, while row 20, column 10 holds 110.
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<uint8_t>((i / 4) % 251);
  const DecalAtlasRect rect = packing.rects[0];
  const std::vector<DecalAtlasRect> regions = write_cloud_block(levels, rect, texels.data());
  ASSERT_EQ(regions.size(), 6u);
  // 288 is the 256 texel block plus a gutter of 16 on both sides. The region halves with each
  // level, down to 288 / 32 = 9.
  EXPECT_EQ(regions[0], (DecalAtlasRect{0, 0, 288, 288}));
  EXPECT_EQ(regions[1], (DecalAtlasRect{0, 0, 144, 144}));
  EXPECT_EQ(regions[5], (DecalAtlasRect{0, 0, 9, 9}));
  // Level 0: the texels at the rect, the gutter repeating the edges.
  const DecalAtlasLevel& l0 = levels[0];
  EXPECT_EQ(l0.texels[(static_cast<size_t>(rect.y + 10) * l0.width + rect.x + 20) * 4], texels[(10 * 256 + 20) * 4]);
  // Five texels left of the rect lies in the gutter, which repeats the first texel of that row.
  EXPECT_EQ(l0.texels[(static_cast<size_t>(rect.y) * l0.width + rect.x - 5) * 4], texels[0]);
  for (size_t i = 1; i < levels.size(); ++i) {
    SCOPED_TRACE(i);
    const DecalAtlasLevel& level = levels[i];
    size_t wrong = 0;
    for (int32_t y = 0; y < level.height; ++y) {
      for (int32_t x = 0; x < level.width; ++x) {
        const DecalAtlasRect& r = regions[i];
        const bool inside = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
        const size_t at = (static_cast<size_t>(y) * level.width + x) * 4;
        // Inside its region a level must equal the downsample of the level above it, so the levels
        // have to be built in order; outside, the marker 7 must survive.
        const std::array<uint8_t, 4> want = inside ? levels[i - 1].downsample_texel(x, y)
                                                   : std::array<uint8_t, 4>{7, 7, 7, 7};
        for (size_t k = 0; k < 4; ++k) wrong += level.texels[at + k] != want[k];
      }
    }
    EXPECT_EQ(wrong, 0u);
  }
}

}  // namespace
}  // namespace game
