// The shared probe atlas: section sizes for volume and reflection counts,
// each probe's tiles, the box the probes cover and the reflection probe's
// own frame and far plane.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "renderer/render3d/effect_records_3d.h"
#include "renderer/render3d/probes/probe_atlas_3d.h"
#include "renderer/render3d/probes/probe_grid_3d.h"

namespace {

using game::AABB;
using game::Basis;
using game::ProbeAtlasLayout;
using game::ProbeGrid3D;
using game::ProbeTileRect;
using game::ReflectionProbeRecord3D;
using game::Vec3d;

TEST(ProbeAtlas3D, SectionsForVolumeAndReflectionCounts) {
  struct Case {
    const char* name;
    int32_t gi, reflections;
    uint32_t width, height;
    int32_t gi_columns, gi_rows, distance_y, reflection_columns, reflection_y;
  };
  const Case cases[] = {
      {"nothing", 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {"negative counts read as none", -5, -1, 0, 0, 0, 0, 0, 0, 0},
      {"the default volume", 1331, 0, 666, 1008, 37, 36, 360, 0, 0},
      // Three tiles are wider than the GI section: the width grows to them.
      {"default volume and three reflections", 1331, 3, 1164, 1272, 37, 36, 360, 3, 1008},
      {"five reflections alone", 0, 5, 1552, 528, 0, 0, 0, 4, 0},
      {"one reflection alone", 0, 1, 388, 264, 0, 0, 0, 1, 0},
      // The largest grid: 91 x 91 tiles, wide enough for four reflections a row.
      {"the largest grid and sixteen reflections", 8192, 16, 1638, 2548 + 4 * 264, 91, 91, 910, 4, 2548},
      {"one probe", 1, 0, 18, 28, 1, 1, 10, 0, 0},
  };
  for (const Case& c : cases) {
    const ProbeAtlasLayout a = game::layout_probe_atlas(c.gi, c.reflections);
    EXPECT_EQ(a.width, c.width) << c.name;
    EXPECT_EQ(a.height, c.height) << c.name;
    EXPECT_EQ(a.gi_columns, c.gi_columns) << c.name;
    EXPECT_EQ(a.gi_rows, c.gi_rows) << c.name;
    EXPECT_EQ(a.irradiance_y, 0) << c.name;
    EXPECT_EQ(a.distance_y, c.distance_y) << c.name;
    EXPECT_EQ(a.reflection_columns, c.reflection_columns) << c.name;
    EXPECT_EQ(a.reflection_y, c.reflection_y) << c.name;
    EXPECT_EQ(a.reflection_tile_width, c.reflections > 0 ? 388 : 0) << c.name;
    EXPECT_EQ(a.reflection_tile_height, c.reflections > 0 ? 264 : 0) << c.name;
  }
}

TEST(ProbeAtlas3D, TilesOfAProbe) {
  const ProbeAtlasLayout a = game::layout_probe_atlas(1331, 3);
  struct Case {
    const char* name;
    ProbeTileRect got, want;
  };
  const Case cases[] = {
      {"first irradiance", a.irradiance_tile(0), {0, 0, 10, 10}},
      {"irradiance wraps after 37", a.irradiance_tile(38), {10, 10, 10, 10}},
      {"last irradiance (1330 = 35 x 37 + 35)", a.irradiance_tile(1330), {35 * 10, 35 * 10, 10, 10}},
      {"first distance", a.distance_tile(0), {0, 360, 18, 18}},
      {"distance wraps after 37", a.distance_tile(37), {0, 378, 18, 18}},
      {"last distance", a.distance_tile(1330), {35 * 18, 360 + 35 * 18, 18, 18}},
      {"first reflection", a.reflection_tile(0), {0, 1008, 388, 264}},
      {"third reflection", a.reflection_tile(2), {776, 1008, 388, 264}},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
  // Every tile stays inside the atlas.
  const ProbeTileRect last = a.distance_tile(1330);
  EXPECT_LE(static_cast<uint32_t>(last.x + last.width), a.width);
  EXPECT_LE(static_cast<uint32_t>(last.y + last.height), static_cast<uint32_t>(a.reflection_y));
  const ProbeAtlasLayout five = game::layout_probe_atlas(0, 5);
  EXPECT_EQ(five.reflection_tile(4), (ProbeTileRect{0, 264, 388, 264}));
}

ReflectionProbeRecord3D reflection(Vec3d origin, Vec3d size, Basis basis = {}) {
  ReflectionProbeRecord3D r;
  r.transform.origin = origin;
  r.transform.basis = basis;
  r.size = size;
  return r;
}

TEST(ProbeAtlas3D, BoundsCoverTheGridAndTheReflectionBoxes) {
  game::ProbeGIRecord3D volume;
  volume.transform.origin = {10, 0, 0};
  ProbeGrid3D grid;
  ASSERT_TRUE(ProbeGrid3D::layout(volume, grid, nullptr));
  // The grid (0..20 on x, -10..10 on y and z) grown by one spacing.
  EXPECT_EQ(game::probe_bounds(grid, {}), (AABB{{-2, -12, -12}, {24, 24, 24}}));
  EXPECT_EQ(game::probe_bounds(ProbeGrid3D{}, {}), AABB{});

  // A 2 x 2 x 4 box turned a quarter about y lies 4 wide on x.
  const Basis quarter = Basis::from_axis_angle({0, 1, 0}, M_PI / 2);
  const AABB turned = game::probe_bounds(ProbeGrid3D{}, {reflection({0, 0, 0}, {2, 2, 4}, quarter)});
  EXPECT_NEAR(turned.position.x, -2.0, 1e-9);
  EXPECT_NEAR(turned.size.x, 4.0, 1e-9);
  EXPECT_NEAR(turned.size.z, 2.0, 1e-9);

  // Only the first 16 reflection probes count.
  std::vector<ReflectionProbeRecord3D> many(16, reflection({0, 0, 0}, {2, 2, 2}));
  many.push_back(reflection({1000, 0, 0}, {2, 2, 2}));
  EXPECT_EQ(game::probe_bounds(ProbeGrid3D{}, many), (AABB{{-1, -1, -1}, {2, 2, 2}}));
  // With a grid both are merged.
  const AABB both = game::probe_bounds(grid, {reflection({0, 30, 0}, {2, 2, 2})});
  EXPECT_EQ(both.position, (Vec3d{-2, -12, -12}));
  EXPECT_EQ(both.end(), (Vec3d{22, 31, 12}));
}

TEST(ReflectionProbeRecord3D, FrameAndFarPlane) {
  struct Case {
    const char* name;
    Vec3d size;
    float max_distance;
    float far;
  };
  const Case cases[] = {
      // 4 x 34.64 = 138.6 stays below the 200 m floor.
      {"a 20 m box", {20, 20, 20}, 0.0f, 200.0f},
      {"a 100 m box", {100, 100, 100}, 0.0f, static_cast<float>(4.0 * std::sqrt(30000.0))},
      {"a set far plane wins", {100, 100, 100}, 50.0f, 50.0f},
  };
  for (const Case& c : cases) {
    ReflectionProbeRecord3D r = reflection({}, c.size);
    r.max_distance = c.max_distance;
    EXPECT_FLOAT_EQ(r.capture_far(), c.far) << c.name;
  }
  EXPECT_NEAR(reflection({}, {100, 100, 100}).capture_far(), 692.8f, 0.05f);

  // The capture point is offset in the box's own frame.
  ReflectionProbeRecord3D turned = reflection({5, 0, 0}, {20, 20, 20}, Basis::from_axis_angle({0, 1, 0}, M_PI / 2));
  turned.origin_offset = {1, 0, 0};
  const Vec3d p = turned.capture_position();
  EXPECT_NEAR(p.x, 5.0, 1e-9);
  EXPECT_NEAR(p.z, -1.0, 1e-9);

  // A flattened basis cannot orient a box: the identity stands in.
  ReflectionProbeRecord3D flat = reflection({}, {20, 20, 20}, Basis({1, 0, 0}, {1, 0, 0}, {0, 0, 1}));
  EXPECT_EQ(flat.basis(), Basis{});
  // A scaled one is orthonormalised.
  ReflectionProbeRecord3D scaled = reflection({}, {20, 20, 20}, Basis({3, 0, 0}, {0, 2, 0}, {0, 0, 5}));
  EXPECT_EQ(scaled.basis(), Basis{});
  EXPECT_EQ(scaled.capture_position(), Vec3d{});
}

}  // namespace
