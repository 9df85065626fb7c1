// The ProbeGI grid: probe counts per axis, the exact limit, and the totals
// the refusal reports.
#include <gtest/gtest.h>

#include <string>

#include "renderer/render3d/effect_records_3d.h"
#include "renderer/render3d/probes/probe_grid_3d.h"

namespace {

using game::ProbeGIRecord3D;
using game::ProbeGrid3D;
using game::Vec3d;

ProbeGIRecord3D record(Vec3d size, float spacing, Vec3d origin = {}) {
  ProbeGIRecord3D r;
  r.size = size;
  r.spacing = spacing;
  r.transform.origin = origin;
  return r;
}

TEST(ProbeGrid3D, CountsStepsAndCorner) {
  struct Case {
    const char* name;
    Vec3d size;
    float spacing;
    int cx, cy, cz;
    Vec3d step;
  };
  const Case cases[] = {
      {"default box", {20, 20, 20}, 2.0f, 11, 11, 11, {2, 2, 2}},
      // round(0.5) = 1 on every axis: two probes a side, one metre apart.
      {"smaller than the spacing", {1, 1, 1}, 2.0f, 2, 2, 2, {1, 1, 1}},
      // round(0.1) = 0: still two probes, as far apart as the box is wide.
      {"thin slab", {0.2, 10, 10}, 2.0f, 2, 6, 6, {static_cast<float>(0.2), 2, 2}},
      {"exactly the limit", {31, 15, 15}, 1.0f, 32, 16, 16, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    ProbeGrid3D grid;
    std::string error;
    ASSERT_TRUE(ProbeGrid3D::layout(record(c.size, c.spacing, {1, 2, 3}), grid, &error)) << c.name << ": " << error;
    EXPECT_EQ(grid.counts[0], c.cx) << c.name;
    EXPECT_EQ(grid.counts[1], c.cy) << c.name;
    EXPECT_EQ(grid.counts[2], c.cz) << c.name;
    EXPECT_EQ(grid.total, c.cx * c.cy * c.cz) << c.name;
    EXPECT_EQ(grid.spacing, c.step) << c.name;
    EXPECT_EQ(grid.origin, (Vec3d{1 - c.size.x / 2, 2 - c.size.y / 2, 3 - c.size.z / 2})) << c.name;
  }
}

TEST(ProbeGrid3D, RefusalsSayWhyAndZeroTheGrid) {
  struct Case {
    const char* name;
    Vec3d size;
    float spacing;
    const char* error;
  };
  const Case cases[] = {
      {"one probe more per axis", {32, 16, 16}, 1.0f, "size / spacing makes 9537 probes, more than 8192"},
      {"the 20 m box at half a metre", {100, 100, 100}, 0.5f, "size / spacing makes 8120601 probes, more than 8192"},
      // One axis alone is over: the count stops there.
      {"one axis past the limit", {10000, 1, 1}, 1.0f, "size / spacing makes 8193 probes, more than 8192"},
      {"an axis far past the limit", {1e300, 1, 1}, 0.05f, "size / spacing makes 8193 probes, more than 8192"},
      {"zero spacing", {20, 20, 20}, 0.0f, "the box's size and the spacing must be > 0"},
      {"a flat box", {20, 0, 20}, 2.0f, "the box's size and the spacing must be > 0"},
  };
  for (const Case& c : cases) {
    ProbeGrid3D grid;
    grid.total = 99;
    std::string error;
    EXPECT_FALSE(ProbeGrid3D::layout(record(c.size, c.spacing), grid, &error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    EXPECT_EQ(grid.total, 0) << c.name;
    EXPECT_EQ(grid.counts[0], 0) << c.name;
    // Without an error text the answer is the same.
    EXPECT_FALSE(ProbeGrid3D::layout(record(c.size, c.spacing), grid, nullptr)) << c.name;
  }
}

// Every part of the bake (atlas, shaders, cache) walks the probes in one
// order: x fastest, then y, then z.
TEST(ProbeGrid3D, ProbeOrderAndDistances) {
  ProbeGrid3D grid;
  ASSERT_TRUE(ProbeGrid3D::layout(record({4, 2, 6}, 2.0f, {0, 1, 3}), grid, nullptr));
  ASSERT_EQ(grid.counts[0], 3);
  ASSERT_EQ(grid.counts[1], 2);
  ASSERT_EQ(grid.counts[2], 4);
  struct Case {
    int32_t index;
    Vec3d position;
  };
  const Case cases[] = {
      {0, {-2, 0, 0}},  // the minimum corner
      {1, {0, 0, 0}},   // next along x
      {3, {-2, 2, 0}},  // a row of three done: y steps
      {6, {-2, 0, 2}},  // a layer of six done: z steps
      {23, {2, 2, 6}},  // the last probe: the far corner
  };
  for (const Case& c : cases) EXPECT_EQ(grid.probe_position(c.index), c.position) << c.index;

  ProbeGrid3D uneven;
  ASSERT_TRUE(ProbeGrid3D::layout(record({0.2, 10, 10}, 2.0f), uneven, nullptr));
  // The smallest spacing (0.2 on x) sets the bias, the largest (2) the reach.
  EXPECT_FLOAT_EQ(uneven.bias_distance(0.3f), 0.2f * 0.75f * 0.3f);
  EXPECT_EQ(uneven.bias_distance(-1.0f), 0.0f);
  EXPECT_FLOAT_EQ(uneven.max_distance(), 8.0f);
  // A zeroed grid still reaches 4 cm, never 0.
  EXPECT_FLOAT_EQ(ProbeGrid3D{}.max_distance(), 0.04f);
}

}  // namespace
