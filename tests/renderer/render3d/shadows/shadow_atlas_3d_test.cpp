// The positional atlas on the CPU: grid and tile sizes per light limit,
// refused fits, slot assignment with its counters, near distances and the
// orientation of the cube faces.
#include <gtest/gtest.h>

#include <cmath>

#include "renderer/render3d/shadows/shadow_atlas_3d.h"

namespace game {
namespace {

// The tests build light records by hand and pass them to the atlas functions, with no device
// involved. The header comes first, as it turns the settings into a grid and a tile size; fitting
// one light then fills a slot with its matrices, planes and biases, and the assignment does this
// for a list of lights and counts the refusals. Records made here ask for a shadow and point
// straight down, with kind 0 for an omni and 1 for a spot.
LightRecord3D lamp(uint8_t kind, const Vec3d& at, float range = 10.0f, float angle = 45.0f) {
  LightRecord3D l;
  l.kind = kind;
  l.position = at;
  l.range = range;
  l.spot_angle = angle;
  l.shadow = 1;
  l.direction = {0, -1, 0};
  return l;
}

// The limit is clamped to 1 to 8 lights, and the grid is the smallest square with six tiles for
// each. A limit of 4 needs 24 tiles, so 5 x 5, and 2048 / 5 is cut down to 409 texels; a limit of
// 12 becomes 8, needs 48 tiles and gets 7 x 7.
TEST(ShadowAtlas, GridAndTileFollowTheLightLimit) {
  struct Case {
    int32_t max_lights, atlas;
    int32_t want_max, want_grid, want_tile;
  } cases[] = {
      {4, 2048, 4, 5, 409}, {1, 2048, 1, 3, 682}, {8, 2048, 8, 7, 292}, {6, 2048, 6, 6, 341},  // 36 tiles: 6 x 6
      {0, 2048, 1, 3, 682}, {-3, 1024, 1, 3, 341}, {12, 2048, 8, 7, 292},
  };
  for (const Case& c : cases) {
    Render3DSettings s;
    s.positional_max_lights = c.max_lights;
    s.positional_atlas_size = c.atlas;
    const ShadowAtlasHeader3D h = positional_atlas_header(s);
    EXPECT_EQ(h.max_lights, c.want_max) << c.max_lights;
    EXPECT_EQ(h.grid, c.want_grid) << c.max_lights;
    EXPECT_EQ(h.tile_size, c.want_tile) << c.max_lights;
  }
  const ShadowAtlasHeader3D h{2048, 4, 5, 409};
  // The argument is a view number, and positional views start at 4, so this is tile 7. With five
  // tiles to a row, 7 = 1 x 5 + 2 gives row 1, column 2.
  const ShadowRect3D r = positional_tile_rect(h, 4 + 7);
  EXPECT_EQ(r.x, 2 * 409);
  EXPECT_EQ(r.y, 409);
  EXPECT_EQ(r.width, 409);
}

TEST(ShadowAtlas, RefusedFitsAndTheirCounters) {
  struct Case {
    const char* name;
    LightRecord3D light;
    int32_t atlas;
    // A refused light still counts as requested. Only a spot's angle raises too_wide, and dropped
    // stays 0 because no light here is lost to the limit.
    int32_t used, requested, too_wide, dropped;
  } cases[] = {
      {"omni fits", lamp(0, {0, 1, 0}), 2048, 1, 1, 0, 0},
      {"spot of 89.9 degrees fits", lamp(1, {0, 1, 0}, 10.0f, 89.9f), 2048, 1, 1, 0, 0},
      {"spot of 90 degrees is too wide", lamp(1, {0, 1, 0}, 10.0f, 90.0f), 2048, 0, 1, 1, 0},
      {"zero range", lamp(0, {0, 1, 0}, 0.0f), 2048, 0, 1, 0, 0},
      {"infinite range", lamp(0, {0, 1, 0}, INFINITY), 2048, 0, 1, 0, 0},
      // 60 / 5 = 12 texels: nothing is left inside the border.
      {"tiles of 12 texels", lamp(0, {0, 1, 0}), 60, 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    Render3DSettings s;
    s.positional_atlas_size = c.atlas;
    std::array<LightRecord3D, kMaxForwardLights3D> lights{};
    lights[0] = c.light;
    PositionalShadows3D p;
    assign_positional_shadows(lights, 1, s, p);
    EXPECT_EQ(p.used, c.used) << c.name;
    EXPECT_EQ(p.requested, c.requested) << c.name;
    EXPECT_EQ(p.too_wide, c.too_wide) << c.name;
    EXPECT_EQ(p.dropped, c.dropped) << c.name;
    EXPECT_EQ(p.light_slot[0], c.used == 1 ? 0 : -1) << c.name;
  }
}

TEST(ShadowAtlas, AWideSpotFitsWithTheBorderWidenedFieldOfView) {
  Render3DSettings s;
  const ShadowAtlasHeader3D h = positional_atlas_header(s);
  ShadowSlot3D slot;
  ASSERT_TRUE(fit_positional_shadow(lamp(1, {0, 2, 0}, 10.0f, 89.9f), s, h, 0, slot));
  // The tangent is that of half the field of view. The spot's angle is also a half angle, so 89.9
  // degrees opens to 179.8, and the border makes the view slightly wider still.
  const double fov = 2.0 * std::atan(slot.tangent) * 180.0 / 3.14159265358979;
  EXPECT_GT(fov, 179.8);
  EXPECT_EQ(slot.faces, 1);
  // At one metre the view is 2 x tangent wide and is spread over 409 texels. With a tangent of
  // about 573 at 89.9 degrees, a texel covers roughly 2.8 m.
  EXPECT_NEAR(slot.texel_per_m, 2.0 * slot.tangent / 409.0, 1e-6);
}

TEST(ShadowAtlas, FourSlotsAndEightLightsDropTheFarthestFour) {
  Render3DSettings s;
  std::array<LightRecord3D, kMaxForwardLights3D> lights{};
  // Even indices are omnis and odd ones spots. The x position grows with the index, so the list
  // already runs from near to far.
  for (int i = 0; i < 8; ++i) lights[static_cast<size_t>(i)] = lamp(i % 2 ? 1 : 0, {double(i), 1, 0});
  PositionalShadows3D p;
  assign_positional_shadows(lights, 8, s, p);
  EXPECT_EQ(p.used, 4);
  EXPECT_EQ(p.requested, 8);
  EXPECT_EQ(p.dropped, 4);
  // The assignment is given no camera: the first four lights in the list take slots 0 to 3 in
  // order, and the rest get -1.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(p.light_slot[static_cast<size_t>(i)], i < 4 ? i : -1) << i;

  lights[2].shadow = 0;  // no shadow asked: neither requested nor dropped
  // The same result object is passed again, so the counts below also show that it is started
  // afresh: 7 requested, not 8 + 7.
  assign_positional_shadows(lights, 8, s, p);
  EXPECT_EQ(p.used, 4);
  EXPECT_EQ(p.requested, 7);
  EXPECT_EQ(p.dropped, 3);
  // Light 2 leaves no gap: lights 3 and 4 move up into slots 2 and 3, and lights 5 to 7 are the
  // three dropped.
  const int32_t want[8] = {0, 1, -1, 2, 3, -1, -1, -1};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(p.light_slot[static_cast<size_t>(i)], want[i]) << i;
  EXPECT_EQ(p.slots[3].light, 4);
  // Each slot reserves six tiles even when a spot uses one, so slot 3 starts at 3 x 6 = 18.
  EXPECT_EQ(p.slots[3].first_tile, 18);
  EXPECT_EQ(p.slots[1].faces, 1);  // a spot
  // Counts tiles in use, not tiles reserved: the omnis in slots 0 and 3 take six each and the two
  // spots one each, 14 in all.
  EXPECT_EQ(count_positional_tiles(p), 6 + 1 + 6 + 1);
}

TEST(ShadowAtlas, NearDistanceAndBiasesFollowTheRange) {
  Render3DSettings s;
  const ShadowAtlasHeader3D h = positional_atlas_header(s);
  struct Case {
    // The usual near distance is 0.025; for a range of 0.04 it is half the range, 0.02.
    float range, near_distance;
  } cases[] = {{0.04f, 0.02f}, {10.0f, 0.025f}};
  for (const Case& c : cases) {
    ShadowSlot3D slot;
    ASSERT_TRUE(fit_positional_shadow(lamp(0, {}, c.range), s, h, 0, slot));
    EXPECT_FLOAT_EQ(slot.near_distance, c.near_distance) << c.range;
    EXPECT_FLOAT_EQ(slot.far_distance, c.range);
    // The depth bias scales with the distance between near and far: for a range of 10 it is 0.0015
    // x 9.975, about 0.015. The normal bias depends on the tile size and is the same for both
    // ranges.
    EXPECT_NEAR(slot.depth_bias, 1.5 * 0.001 * (c.range - c.near_distance), 1e-7);
    EXPECT_NEAR(slot.normal_bias, 10.0 / 409.0, 1e-7);
  }
}

// Each face sees the points along its axis; faces 2 and 3 (along y) use
// up (0, 0, 1), which puts a point toward +z at the top of their tile.
TEST(ShadowAtlas, CubeFacesLookAlongTheAxesAndFillTheirTiles) {
  Render3DSettings s;
  const ShadowAtlasHeader3D h = positional_atlas_header(s);
  ShadowSlot3D slot;
  ASSERT_TRUE(fit_positional_shadow(lamp(0, {1, 2, 3}, 10.0f), s, h, 1, slot));
  // Slot index 1 was passed in, so its tiles start right after the six of slot 0.
  EXPECT_EQ(slot.first_tile, 6);
  const Vec3d axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (int j = 0; j < 6; ++j) {
    const Vec3d p = Vec3d{1, 2, 3} + axes[j] * 4.0;
    // After the division by w, x and y run from 0 to 1 over the whole atlas, not over one tile, so
    // multiplying by 2048 gives texels that can be compared with the tile's rectangle.
    const Vec4d c = slot.atlas_matrix[static_cast<size_t>(j)] * Vec4d{p.x, p.y, p.z, 1.0};
    const ShadowRect3D& r = slot.rects[static_cast<size_t>(j)];
    EXPECT_NEAR(c.x / c.w * 2048.0, r.x + r.width * 0.5, 0.01) << j;
    EXPECT_NEAR(c.y / c.w * 2048.0, r.y + r.height * 0.5, 0.01) << j;
    EXPECT_GT(c.z / c.w, 0.0);
    EXPECT_LT(c.z / c.w, 1.0);
    // Plane normals point out of the view volume, so a point inside lies at or below d on every
    // plane.
    for (const Plane& plane : slot.planes[static_cast<size_t>(j)]) EXPECT_LE(plane.normal.dot(p), plane.d + 1e-6);
  }
  for (int j : {2, 3}) {
    // A point on the axis lands at the tile's centre whichever way the face is turned, so it is
    // shifted by one toward +z to show the orientation.
    const Vec3d p = Vec3d{1, 2, 3} + axes[j] * 4.0 + Vec3d{0, 0, 1};
    const Vec4d c = slot.atlas_matrix[static_cast<size_t>(j)] * Vec4d{p.x, p.y, p.z, 1.0};
    const ShadowRect3D& r = slot.rects[static_cast<size_t>(j)];
    EXPECT_LT(c.y / c.w * 2048.0, r.y + r.height * 0.5) << j;  // above the centre: +z is up
  }
}

}  // namespace
}  // namespace game
