/*
 * Follows a bake from its input checks to its result: bad sources and oversized grids are refused
 * first, then settings are turned into whole voxel counts, with a warning where rounding loses
 * something, and then Recast runs. The result carries a code, a detail and a fix text on failure,
 * or a tile with counts on success. The voxel conversion and the grid count are also called
 * directly, so their numbers can be checked without baking. The last test covers the context that
 * collects Recast's error text.
 */
#include "physics/navigation/navmesh_bake.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "navmesh_fixtures.h"

namespace game {
namespace {

TEST(NavmeshBakeTest, RejectsSourcesBeforeRecastSeesThem) {
  NavmeshSource two_vertices;
  two_vertices.vertices = {{0, 0, 0}, {1, 0, 0}};
  // There are enough indices for a triangle here, so the refusal comes from the vertex count
  // alone.
  two_vertices.indices = {0, 1, 0};
  NavmeshSource two_indices;
  two_indices.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  two_indices.indices = {0, 1};
  // With three vertices the valid indices are 0 to 2, so 3 is the first one out of range.
  NavmeshSource index_at_count = two_indices;
  index_at_count.indices = {0, 1, 3};
  NavmeshSource negative_index = two_indices;
  // Becomes 4294967295, which an unsigned comparison with the vertex count catches without a
  // separate test for negatives.
  negative_index.indices = {0, static_cast<uint32_t>(-1), 2};
  NavmeshSource bad_second_triangle = navtest::floor_source();
  // Spoils the last index of the second triangle; a check that stopped after the first triangle
  // would miss it.
  bad_second_triangle.indices[5] = 4;

  struct Case {
    const char* name;
    // A reference, so the sources above have to stay alive while the table is in use.
    const NavmeshSource& source;
    const char* code;
    const char* detail;
  };
  const Case cases[] = {
      {"two vertices", two_vertices, "navmesh.bake.no_source",
       "the region has no source triangles (nothing under it to walk on)"},
      {"three vertices, two indices", two_indices, "navmesh.bake.no_source",
       "the region has no source triangles (nothing under it to walk on)"},
      {"index equal to the vertex count", index_at_count, "navmesh.bake.bad_source", "a source index is out of range"},
      {"-1 stored as u32", negative_index, "navmesh.bake.bad_source", "a source index is out of range"},
      {"second triangle", bad_second_triangle, "navmesh.bake.bad_source", "a source index is out of range"},
  };
  for (const Case& c : cases) {
    const NavmeshBakeResult r = bake_navmesh(c.source, NavmeshBakeSettings{});
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.code, c.code) << c.name;
    EXPECT_EQ(r.detail, c.detail) << c.name;
    // Callers can rely on this shape of a failure: a fix text is present, the tile is empty and
    // the time is still filled in.
    EXPECT_FALSE(r.fix.empty()) << c.name;
    EXPECT_TRUE(r.tile.empty()) << c.name;
    EXPECT_GE(r.milliseconds, 0.0) << c.name;
  }
}

TEST(NavmeshBakeTest, AFloorBakesOnlyWithItsFrontFaceUp) {
  const NavmeshBakeResult up = bake_navmesh(navtest::floor_source(true), NavmeshBakeSettings{});
  ASSERT_TRUE(up.ok) << up.code << ": " << up.detail;
  EXPECT_FALSE(up.tile.empty());
  EXPECT_GT(up.polygons, 0);
  EXPECT_GE(up.vertices, 4);
  EXPECT_GT(up.detail_triangles, 0);
  EXPECT_TRUE(up.warnings.empty());
  EXPECT_TRUE(up.code.empty());

  // Same floor, opposite winding: the triangles face down, count as unwalkable, and leave no
  // polygons.
  const NavmeshBakeResult down = bake_navmesh(navtest::floor_source(false), NavmeshBakeSettings{});
  EXPECT_FALSE(down.ok);
  EXPECT_EQ(down.code, "navmesh.bake.empty");
  EXPECT_EQ(down.detail, "the source has no walkable surface for this agent (2 source triangles, 0 polygons)");
  EXPECT_EQ(down.fix,
            "check agent_max_slope (floors steeper are cut), agent_radius (narrow floors erode away) and agent_height "
            "(low ceilings), or the floor's winding (front faces up)");
  EXPECT_EQ(down.polygons, 0);
  EXPECT_TRUE(down.tile.empty());
}

TEST(NavmeshBakeTest, EveryPartitionAndFilterBakesAFloor) {
  for (uint8_t partition : {0, 1, 2}) {
    NavmeshBakeSettings s;
    s.sample_partition_type = partition;
    // The chained assignment gives all three filters the value of partition == 1, so the middle
    // bake runs with them on and the other two with them off.
    s.filter_low_hanging_obstacles = s.filter_ledge_spans = s.filter_walkable_low_height_spans = partition == 1;
    const NavmeshBakeResult r = bake_navmesh(navtest::floor_source(), s);
    EXPECT_TRUE(r.ok) << int(partition) << " " << r.detail;
  }
}

TEST(NavmeshBakeTest, VoxelConfigAndPrecisionWarnings) {
  struct Case {
    const char* name;
    NavmeshBakeSettings settings;
    std::vector<std::string> warnings;
  };
  NavmeshBakeSettings radius;
  // The agent radius of 0.5 covers 0.5 / 0.3 = 1.67 cells and is ceiled to 2, hence the warning.
  radius.cell_size = 0.3f;
  NavmeshBakeSettings detail;
  // The sample distance is six cells, as the 1.8 at a cell size of 0.3 below shows. Here that
  // gives 0.06, under the floor of 0.1.
  detail.cell_size = 0.01f;
  NavmeshBakeSettings layers;
  layers.sample_partition_type = 2;
  layers.region_merge_size = 0.5f;
  NavmeshBakeSettings border;
  // 0.3 / 0.25 = 1.2 cells, ceiled to 2.
  border.border_size = 0.3f;
  NavmeshBakeSettings vpp;
  vpp.vertices_per_polygon = 5.5f;
  NavmeshBakeSettings climb;
  // 0.3 / 0.25 = 1.2 cells, floored to 1. Rounding up would let the agent climb higher than was
  // asked.
  climb.agent_max_climb = 0.3f;
  NavmeshBakeSettings border_near;
  // 0.5001 / 0.25 = 2.0004, off a whole number by 2e-4 relatively. That is more than the 1e-5
  // tolerance which lets the next case pass without a warning.
  border_near.border_size = 0.5001f;  // 0.0001 past two cells
  NavmeshBakeSettings large_area;
  large_area.region_min_size = 1000.0001f;  // squared, 0.25 off a whole number: within 1e-5 of it relatively
  const Case cases[] = {
      {"defaults", NavmeshBakeSettings{}, {}},
      // agent_height 1.5 stays whole at cell_height 0.25: only the radius warns.
      {"cell_size 0.3", radius, {"agent_radius is ceiled to cell_size voxel units and loses precision"}},
      {"cell_size 0.01", detail,
       {"detail_sample_distance is clamped to 0.1 world units as the resulting value from multiplying with cell_size "
        "is too low"}},
      {"layers with merge 0.5", layers, {"region_merge_size is converted to int and loses precision"}},
      {"border 0.3", border, {"border_size is ceiled to cell_size voxel units and loses precision"}},
      {"5.5 vertices", vpp, {"vertices_per_polygon is converted to int and loses precision"}},
      {"climb 0.3", climb, {"agent_max_climb is floored to cell_height voxel units and loses precision"}},
      {"border 0.5001", border_near, {"border_size is ceiled to cell_size voxel units and loses precision"}},
      {"min region 1000.0001", large_area, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> warnings;
    navmesh_voxel_config(c.settings, &warnings);
    // Compares whole lists, so an extra warning fails the case just as a missing one does.
    EXPECT_EQ(warnings, c.warnings) << c.name;
  }

  // Null means that the caller does not want the warnings; the numbers are worked out all the
  // same.
  const NavmeshVoxelConfig r = navmesh_voxel_config(radius, nullptr);
  EXPECT_EQ(r.walkable_radius, 2);
  // 1.5 / 0.25 = 6 exactly. The region area below is a side length squared: 2 x 2 = 4 cells.
  EXPECT_EQ(r.walkable_height, 6);
  EXPECT_EQ(r.walkable_climb, 1);
  EXPECT_EQ(r.min_region_area, 4);
  EXPECT_EQ(r.merge_region_area, 400);
  EXPECT_EQ(r.max_vertices_per_polygon, 6);
  EXPECT_FLOAT_EQ(r.detail_sample_distance, 1.8f);
  EXPECT_FLOAT_EQ(r.detail_sample_max_error, 0.25f);
  EXPECT_FLOAT_EQ(navmesh_voxel_config(detail, nullptr).detail_sample_distance, 0.1f);
  EXPECT_EQ(navmesh_voxel_config(border, nullptr).border_size, 2);
  EXPECT_EQ(navmesh_voxel_config(border, nullptr).border_size, 2);
  EXPECT_EQ(navmesh_voxel_config(climb, nullptr).walkable_climb, 1) << "floored, not ceiled";
}

TEST(NavmeshBakeTest, GridSizeLimitIsCountedInDouble) {
  struct Case {
    const char* name;
    float bmin[3];
    float bmax[3];
    float cs;
    bool ok;
    double width;
    double height;
  };
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // The limit is inclusive: 6000 x 5000 is exactly 30,000,000 and passes, while one more row makes
  // 30,006,000. Near 30,000,000 floats are 2 apart, so the half cell in the third row would vanish
  // in float arithmetic; in double the span of 30,000,000.5 counts as 30,000,001.
  const Case cases[] = {
      {"6000 x 5000", {0, 0, 0}, {6000, 0, 5000}, 1.0f, true, 6000, 5000},
      {"30,000,000 x 1", {0, 0, 0}, {30000000, 0, 1}, 1.0f, true, 30000000, 1},
      {"30,000,001 x 1", {-0.5f, 0, 0}, {30000000, 0, 1}, 1.0f, false, 30000001, 1},
      {"6000 x 5001", {0, 0, 0}, {6000, 0, 5001}, 1.0f, false, 6000, 5001},
      {"far-off vertex", {0, 0, 0}, {3e38f, 0, 3e38f}, 0.001f, false, 0, 0},
      {"infinite vertex", {0, 0, 0}, {kInf, 0, 1}, 1.0f, false, 0, 0},
      {"zero cell size", {0, 0, 0}, {1, 0, 1}, 0.0f, false, 0, 0},
  };
  for (const Case& c : cases) {
    double w = 0;
    double h = 0;
    EXPECT_EQ(navmesh_grid_size(c.bmin, c.bmax, c.cs, w, h), c.ok) << c.name;
    // A width of 0 marks the rows whose size is not pinned; there the return value is the sole
    // check.
    if (c.width > 0) {
      EXPECT_EQ(w, c.width) << c.name;
      EXPECT_EQ(h, c.height) << c.name;
    }
  }
}

TEST(NavmeshBakeTest, TooLargeFailsBeforeAnyAllocation) {
  NavmeshSource wide;
  // Spans 30,000,000.5 m in x and 1 m in z, which at a cell size of 1 is the 30,000,001 x 1 grid
  // of the table above.
  wide.vertices = {{-0.5, 0, 0}, {30000000, 0, 0}, {0, 0, 1}};
  wide.indices = {0, 2, 1};
  NavmeshBakeSettings s;
  s.cell_size = 1.0f;
  s.agent_radius = 1.0f;
  const NavmeshBakeResult r = bake_navmesh(wide, s);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.code, "navmesh.bake.too_large");
  EXPECT_EQ(r.detail, "the source spans 30000001 x 1 cells (godot stops above 30,000,000)");
  EXPECT_EQ(r.fix, "raise navigation_mesh.cell_size (and cell_height), or bake a smaller region");
  // A height field of 30 million columns would take far longer than this.
  EXPECT_LT(r.milliseconds, 200.0);

  NavmeshSource broken = navtest::floor_source();
  broken.vertices[1].x = std::numeric_limits<double>::quiet_NaN();
  // A vertex that is not finite gives no usable grid size and ends in the same code as an
  // oversized source; bad_source in these tests stands for indices out of range.
  EXPECT_EQ(bake_navmesh(broken, NavmeshBakeSettings{}).code, "navmesh.bake.too_large");
  NavmeshSource far = navtest::floor_source();
  far.vertices[1].x = 1e300;  // infinite once it is a float
  EXPECT_EQ(bake_navmesh(far, NavmeshBakeSettings{}).code, "navmesh.bake.too_large");
}

TEST(NavmeshBakeTest, FailuresKeepTheirWarnings) {
  NavmeshBakeSettings s;
  s.cell_size = 0.3f;
  const NavmeshBakeResult r = bake_navmesh(navtest::floor_source(false), s);
  EXPECT_EQ(r.code, "navmesh.bake.empty");
  // The voxel conversion comes before the build, so its warning survives although the downward
  // floor then yields nothing.
  EXPECT_EQ(r.warnings, std::vector<std::string>{"agent_radius is ceiled to cell_size voxel units and loses precision"});
  EXPECT_GE(r.milliseconds, 0.0);
}

TEST(NavmeshBakeTest, BadSettingsFailWithoutCrashing) {
  NavmeshBakeSettings zero;
  zero.cell_size = 0.0f;
  // A cell size of zero gives no finite cell count, so the grid check stops it before Recast
  // starts.
  EXPECT_EQ(bake_navmesh(navtest::floor_source(), zero).code, "navmesh.bake.too_large");
  NavmeshBakeSettings flat;
  flat.cell_height = 0.0f;
  EXPECT_FALSE(bake_navmesh(navtest::floor_source(), flat).ok);
  NavmeshBakeSettings seven;
  // Detour polygons hold at most six vertices, so a mesh of seven-sided ones cannot become a tile.
  seven.vertices_per_polygon = 7.0f;
  const NavmeshBakeResult r = bake_navmesh(navtest::floor_source(), seven);
  EXPECT_FALSE(r.ok);
}

}  // namespace
}  // namespace game

#include "physics/navigation/nav_bake_context.h"

namespace game {
namespace {

// The context keeps the last error's text for the "Recast failed at" message
// and ignores Recast's progress and warning lines.
TEST(NavmeshBakeTest, ContextKeepsTheLastErrorText) {
  NavBakeContext context;
  EXPECT_TRUE(context.error_text().empty());
  context.log(RC_LOG_ERROR, "rcBuildContours: Bad outline for region %d, contour simplification is likely too aggressive.", 7);
  context.log(RC_LOG_WARNING, "a warning");
  context.log(RC_LOG_PROGRESS, "progress");
  // The warning and the progress line came after the error and have not replaced it; the %d has
  // been filled in.
  EXPECT_EQ(context.error_text(),
            "rcBuildContours: Bad outline for region 7, contour simplification is likely too aggressive.");
  context.log(RC_LOG_ERROR, "rcBuildPolyMesh: Too many vertices %d.", 65536);
  // A later error replaces the earlier text instead of being added to it.
  EXPECT_EQ(context.error_text(), "rcBuildPolyMesh: Too many vertices 65536.");
}

}  // namespace
}  // namespace game
