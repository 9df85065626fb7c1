// Resident terrain heights: region look-ups on shared edges, the far map,
// and the height / normal sampling everything on the CPU reads.
#include "scene3d/terrain/terrain_heights_3d.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

#include "../terrain_test_support.h"

namespace game {
namespace {

using testing_terrain::far_map;
using testing_terrain::region_of;

// Marks a missing height in the data and "no answer" in the expected columns. NaN is unequal even
// to itself, so the tests look for it with std::isnan and never with ==.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Heights that name the region and the local sample: tag · 100000 + index.
TerrainRegionRef tagged(int32_t n, int32_t rx, int32_t rz, float tag) {
  // A region of n cells a side stores n + 1 samples each way, because both of its border rows and
  // columns are included.
  std::vector<float> h(static_cast<size_t>(n + 1) * (n + 1));
  // With n = 256 the largest index is 257 · 257 − 1 = 66048, below 100000, so values of different
  // tags cannot collide. The largest value used is 566048, which a float holds exactly, and so the
  // tests can compare with ==.
  for (size_t i = 0; i < h.size(); ++i) h[i] = tag * 100000.0f + static_cast<float>(i);
  return make_terrain_region({rx, rz}, n, std::move(h), {});
}

// Adds the regions through add_region one at a time, so their order in the list does not matter.
// region_size must equal the size the regions were made with, or samples are not found.
TerrainHeights3D heights_of(int32_t n, std::initializer_list<TerrainRegionRef> regions) {
  TerrainHeights3D t;
  t.region_size = n;
  for (const TerrainRegionRef& r : regions) t.add_region(r);
  return t;
}

// Neighbouring regions both store their common edge, so a sample there has two possible owners and
// a corner has four. The cases remove the owners one by one to show which is asked next.
TEST(TerrainRegionSample, SharedEdgesAreAnsweredInCandidateOrder) {
  constexpr int32_t N = 256;
  auto r00 = tagged(N, 0, 0, 1), r10 = tagged(N, 1, 0, 2), r01 = tagged(N, 0, 1, 3), r11 = tagged(N, 1, 1, 4);
  auto rm10 = tagged(N, -1, 0, 5);
  // The expected value for a tag and a local sample, row by row along z. at(1, 256, 10) is 100000
  // + 10 · 257 + 256 = 102826.
  auto at = [](float tag, int64_t lx, int64_t lz) { return tag * 100000.0f + static_cast<float>(lz * (N + 1) + lx); };
  struct Case {
    const char* name;
    TerrainHeights3D heights;
    int64_t sx, sz;
    float expected;  // NaN: not found
  };
  // Sample 256 is lx 0 of region 1 and lx 256 of region 0. Sample -1 belongs to region -1 at lx
  // 255, so the division must round down and not towards zero. Sample 255 is no multiple of 256,
  // so the neighbour is not asked. 2^62 / 256 is 2^54, whose low 32 bits are zero: cutting it to
  // 32 bits would wrongly find region 0, which is resident in that case.
  const Case cases[] = {
      {"own region at lx 0", heights_of(N, {r00, r10}), 256, 10, at(2, 0, 10)},
      {"left neighbour at lx N", heights_of(N, {r00}), 256, 10, at(1, N, 10)},
      {"negative sample in the negative region", heights_of(N, {rm10, r00}), -1, 0, at(5, N - 1, 0)},
      {"lower neighbour at lz N", heights_of(N, {r00}), 10, 256, at(1, 10, N)},
      {"corner: own region first", heights_of(N, {r00, r10, r01, r11}), 256, 256, at(4, 0, 0)},
      {"corner: then the x neighbour", heights_of(N, {r00, r10, r01}), 256, 256, at(3, N, 0)},
      {"corner: then the z neighbour", heights_of(N, {r00, r10}), 256, 256, at(2, 0, N)},
      {"corner: then the diagonal", heights_of(N, {r00}), 256, 256, at(1, N, N)},
      {"inside a missing region", heights_of(N, {r00}), 300, 10, kNaN},
      {"no neighbour off an edge sample", heights_of(N, {r10}), 255, 10, kNaN},
      {"far beyond i32 regions", heights_of(N, {r00}), int64_t{1} << 62, 0, kNaN},
  };
  for (const Case& c : cases) {
    float h = -1.0f;
    const bool found = c.heights.region_sample(c.sx, c.sz, h);
    EXPECT_EQ(found, !std::isnan(c.expected)) << c.name;
    // The height is compared only on success; after a miss its content is left open.
    if (found) {
      EXPECT_EQ(h, c.expected) << c.name;
    }
  }
  // A default object has no region size to divide by, and the look-up must report a miss.
  TerrainHeights3D none;
  float h = 0.0f;
  EXPECT_FALSE(none.region_sample(0, 0, h)) << "no region size";
}

TEST(TerrainRegionSample, HoleFlagComesFromTheAnsweringRegion) {
  constexpr int32_t N = 2;
  std::vector<uint8_t> holes(9, 0);
  // Masks use the same row order as heights: lz · 3 + lx, here index 5.
  holes[1 * 3 + 2] = 1;  // (lx 2, lz 1)
  auto t = heights_of(N, {region_of(N, 0, 0, [](int64_t, int64_t) { return 1.0f; }, holes)});
  float h = 0.0f;
  bool hole = false;
  // A hole sample still counts as found. Callers that care about holes must pass the flag and test
  // it, since the return value does not tell them.
  ASSERT_TRUE(t.region_sample(2, 1, h, &hole));
  EXPECT_TRUE(hole);
  EXPECT_EQ(h, 1.0f) << "a hole keeps its height";
  ASSERT_TRUE(t.region_sample(1, 1, h, &hole));
  EXPECT_FALSE(hole);
  // The same sample as the right neighbour's lx 0 is solid there.
  t.add_region(region_of(N, 1, 0, [](int64_t, int64_t) { return 2.0f; }));
  // Sample 2 is now lx 0 of region (1, 0), which is asked before region (0, 0). Height and hole
  // flag both come from that region, so the hole in the left region no longer shows.
  ASSERT_TRUE(t.region_sample(2, 1, h, &hole));
  EXPECT_FALSE(hole);
  EXPECT_EQ(h, 2.0f);
}

// make_terrain_region checks the size, both array lengths and each height, and gives an empty
// reference on failure. The second half checks what it derives from a good payload.
TEST(TerrainRegion, MakeRefusesBadPayloads) {
  auto heights = [](size_t n) { return std::vector<float>(n, 1.0f); };
  struct Case {
    const char* name;
    int32_t size;
    std::vector<float> heights;
    std::vector<uint8_t> holes;
    bool made;
  };
  std::vector<float> with_inf = heights(9), with_nan = heights(9);
  with_inf[4] = std::numeric_limits<float>::infinity();
  with_nan[8] = kNaN;
  // N 1 comes with 4 heights, the right count for (1 + 1)², so the size itself is what gets
  // refused. For N 2 the right count is 9, tried with one less and one more.
  const Case cases[] = {
      {"N 1", 1, heights(4), {}, false},
      {"N 2049", 2049, heights(4), {}, false},
      {"one height short", 2, heights(8), {}, false},
      {"one height over", 2, heights(10), {}, false},
      {"an infinite height", 2, with_inf, {}, false},
      {"a NaN height", 2, with_nan, {}, false},
      {"holes of the wrong size", 2, heights(9), std::vector<uint8_t>(8, 0), false},
      {"N 2 without holes", 2, heights(9), {}, true},
      {"N 2 with holes", 2, heights(9), std::vector<uint8_t>(9, 0), true},
  };
  for (const Case& c : cases) {
    // The copies give the call vectors it may take over, while the table rows stay const.
    auto r = make_terrain_region({3, -4}, c.size, std::vector<float>(c.heights), std::vector<uint8_t>(c.holes));
    EXPECT_EQ(static_cast<bool>(r), c.made) << c.name;
  }

  // An all-zero mask is stored as an empty one, so an empty holes vector means "no holes" and must
  // not be indexed.
  auto zero_holes = make_terrain_region({0, 0}, 2, heights(9), std::vector<uint8_t>(9, 0));
  ASSERT_TRUE(zero_holes);
  EXPECT_TRUE(zero_holes->holes.empty()) << "all-zero holes are dropped";
  EXPECT_EQ(zero_holes->num_holes, 0);

  // The lowest height, -3, sits at index 1, which is also a hole. The mask byte 7 at index 8 shows
  // that any non-zero value marks a hole.
  std::vector<float> h = {5, -3, 2, 0, 0, 0, 9, 1, 1};
  std::vector<uint8_t> holes = {0, 1, 0, 0, 0, 0, 0, 0, 7};
  auto r = make_terrain_region({3, -4}, 2, std::move(h), std::move(holes));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->coord, (TerrainRegionCoord3D{3, -4}));
  EXPECT_EQ(r->min_height, -3.0f) << "holes count for the bounds";
  EXPECT_EQ(r->max_height, 9.0f);
  EXPECT_EQ(r->num_holes, 2);
  // holes_as_nan puts NaN at the hole samples and keeps the other heights. For a region without
  // holes it returns the heights as they are.
  const std::vector<float> nan_holes = holes_as_nan(*r);
  ASSERT_EQ(nan_holes.size(), 9u);
  EXPECT_TRUE(std::isnan(nan_holes[1]) && std::isnan(nan_holes[8]));
  EXPECT_EQ(nan_holes[0], 5.0f);
  EXPECT_EQ(holes_as_nan(*zero_holes), heights(9));
}

TEST(TerrainHeightsResidentSet, AddReplacesRemoveErasesAndTheListStaysSorted) {
  TerrainHeights3D t;
  t.region_size = 2;
  auto flat = [](float v) { return [v](int64_t, int64_t) { return v; }; };
  // Added out of order on purpose; the list must end up sorted by z, then x, whatever the order of
  // the calls.
  for (auto [x, z] : {std::pair{1, 0}, {0, 1}, {0, 0}, {-1, 1}}) t.add_region(region_of(2, x, z, flat(1)));
  t.add_region(region_of(2, 0, 0, flat(7)));  // replaces
  ASSERT_EQ(t.regions.size(), 4u);
  // The list and the by_key index describe the same set, so replacing a region must leave both at
  // four entries.
  EXPECT_EQ(t.by_key.size(), 4u);
  // Within the row z = 1, the negative x comes first: -1 before 0.
  const TerrainRegionCoord3D order[] = {{0, 0}, {1, 0}, {-1, 1}, {0, 1}};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(t.regions[i]->coord, order[i]) << i;
  ASSERT_TRUE(t.find_region({0, 0}));
  EXPECT_EQ(t.find_region({0, 0})->heights[0], 7.0f);
  EXPECT_FALSE(t.find_region({5, 5}));

  EXPECT_TRUE(t.remove_region({1, 0}));
  // Removing a region that is not resident returns false and changes nothing.
  EXPECT_FALSE(t.remove_region({1, 0}));
  EXPECT_EQ(t.regions.size(), 3u);
  EXPECT_FALSE(t.find_region({1, 0}));
  // A null reference is ignored, so a failed make_terrain_region can be passed on without adding
  // an entry.
  t.add_region(nullptr);
  EXPECT_EQ(t.regions.size(), 3u);
}

// A batch merges into the resident list as one add_region per entry would:
// sorted, one entry a coordinate, the batch's last entry of a coordinate
// winning over earlier ones and over the resident region.
TEST(TerrainHeightsResidentSet, ABatchAddEqualsAddingOneByOne) {
  auto flat = [](float v) { return [v](int64_t, int64_t) { return v; }; };
  struct Entry {
    int32_t x, z;
    float value;
  };
  const std::vector<Entry> resident = {{0, 0, 1}, {2, 0, 1}, {0, 2, 1}, {-3, 5, 1}};
  // The third batch holds (0, 0) twice, with 3 and then 4, over a resident 1: the 4 must remain.
  // Its new coordinates are (5, 9), (-7, -7) and (1, 1), so the list grows from four entries to
  // seven.
  const std::vector<std::vector<Entry>> batches = {
      {},
      {{1, 0, 2}},
      {{5, 9, 2}, {-7, -7, 2}, {0, 0, 3}, {1, 1, 2}, {0, 0, 4}, {2, 0, 5}},
      {{-3, 5, 6}, {-4, 5, 6}, {9, -9, 6}, {-3, 5, 8}},
  };
  for (size_t b = 0; b < batches.size(); ++b) {
    TerrainHeights3D one, batch;
    one.region_size = batch.region_size = 2;
    for (const Entry& e : resident) {
      // Both objects receive the same region, which lets the checks below compare references and
      // not just heights.
      const TerrainRegionRef r = region_of(2, e.x, e.z, flat(e.value));
      one.add_region(r);
      batch.add_region(r);
    }
    // The leading null checks that a batch skips empty entries, as a single add does.
    std::vector<TerrainRegionRef> added = {nullptr};
    for (const Entry& e : batches[b]) {
      TerrainRegionRef r = region_of(2, e.x, e.z, flat(e.value));
      // The single add must come first, because the move on the next line empties r.
      one.add_region(r);
      added.push_back(std::move(r));
    }
    batch.add_regions(std::move(added));
    // Sizes are asserted before the loop indexes both lists.
    ASSERT_EQ(batch.regions.size(), one.regions.size()) << "batch " << b;
    EXPECT_EQ(batch.by_key.size(), one.by_key.size()) << "batch " << b;
    for (size_t i = 0; i < one.regions.size(); ++i) {
      EXPECT_EQ(batch.regions[i], one.regions[i]) << "batch " << b << ", entry " << i;
      // Looking up by coordinate must lead to the same region as the list, so the index is checked
      // along with the order.
      EXPECT_EQ(batch.find_region(one.regions[i]->coord), one.regions[i]) << "batch " << b << ", entry " << i;
    }
  }
}

TEST(TerrainHeightsResidentSet, RegionsOfAnotherSizeAreNotSampled) {
  TerrainHeights3D t;
  t.region_size = 4;
  t.add_region(tagged(2, 0, 0, 1));  // 9 heights where the terrain's regions have 25
  float h = 0.0f;
  // In a terrain of size 4, sample (4, 4) reaches region (0, 0) as its corner, index 4 · 5 + 4 =
  // 24. The region has only 9 heights, so reading it would run past the end.
  EXPECT_FALSE(t.region_sample(4, 4, h));
}

TEST(TerrainFarSample, TexelsBilinearAndMissingNeighbours) {
  TerrainHeights3D t;
  EXPECT_TRUE(std::isnan(t.far_sample(0, 0)));
  // Without a far map the level is a value far above the levels in use, so the test "level below
  // far_level" always picks the regions.
  EXPECT_EQ(t.far_level(), 1048576);
  // 3 × 2 texels, step 4, origin (-8, 4); texel (2, 1) is missing.
  t.far = far_map(-8, 4, 4, 3, 2, {0, 8, 16, 4, 12, kNaN});
  // The far level is the base-2 logarithm of the step: 4 = 2².
  EXPECT_EQ(t.far_level(), 2);
  struct Case {
    int64_t sx, sz;
    float expected;  // NaN: NaN
  };
  // Texel columns lie at x -8, -4, 0 and rows at z 4, 8. (-6, 6) is the middle of the first cell:
  // (0 + 8 + 4 + 12) / 4 = 6. (-2, 4) lies between the present texels 8 and 16, yet is NaN because
  // the missing texel belongs to its cell. (0, 4) is exactly on a texel and needs no neighbour.
  // Samples beyond the outer texels, such as -9 or 4 in x, are not clamped to the edge.
  const Case cases[] = {
      {-8, 4, 0},      {-4, 4, 8},       {-6, 4, 4},      {-8, 6, 2},   {-6, 6, 6},
      {0, 8, kNaN},    {0, 4, 16},       {-2, 4, kNaN},   {-4, 8, 12},  {-7, 4, 2},   {-3, 4, kNaN},
      {-9, 4, kNaN},   {-8, 3, kNaN},    {4, 4, kNaN},    {-8, 12, kNaN},
  };
  for (const Case& c : cases) {
    const float h = t.far_sample(c.sx, c.sz);
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(h)) << c.sx << "," << c.sz << " = " << h;
    } else {
      EXPECT_FLOAT_EQ(h, c.expected) << c.sx << "," << c.sz;
    }
  }
  // Exactly on texel (1, 1) beside the missing (2, 1): that texel alone.
  EXPECT_FLOAT_EQ(t.far_sample(-4, 8), 12.0f);
  EXPECT_TRUE(std::isnan(t.far_sample(-3, 8))) << "a fraction towards the missing texel";

  // Three heights for 2 × 2 texels make the whole map unusable, even for texel (0, 0), whose
  // height is there.
  t.far = far_map(0, 0, 1, 2, 2, {1, 2, 3});  // fewer heights than texels
  EXPECT_TRUE(std::isnan(t.far_sample(0, 0)));
  // The distance from this origin to the sample does not fit in 64 signed bits, so a plain
  // subtraction would overflow.
  t.far = far_map(std::numeric_limits<int64_t>::min(), 0, 1, 2, 2, {1, 2, 3, 4});
  EXPECT_TRUE(std::isnan(t.far_sample(std::numeric_limits<int64_t>::max(), 0))) << "no wrap-around";
}

TEST(TerrainHeightAtLevel, RegionsServeTheLevelsFinerThanTheFarStep) {
  auto t = heights_of(2, {region_of(2, 0, 0, [](int64_t, int64_t) { return 1.0f; })});
  EXPECT_EQ(t.height_at_level(1, 1, 20), 1.0f) << "without a far map every level reads regions";
  // Step 2 gives far level 1. Level 0 still reads the region's 1 and level 1 switches to the far
  // map's 5, so the two values tell the source.
  t.far = far_map(0, 0, 2, 3, 3, std::vector<float>(9, 5.0f));
  EXPECT_EQ(t.far_level(), 1);
  EXPECT_EQ(t.height_at_level(0, 0, 0), 1.0f);
  EXPECT_EQ(t.height_at_level(0, 0, 1), 5.0f);
  // The region ends at sample 2, while the far map reaches sample 4.
  EXPECT_EQ(t.height_at_level(3, 0, 0), 5.0f) << "outside the regions the far map serves";
  t.far = far_map(0, 0, 1, 2, 2, {5, 5, 5, 5});
  EXPECT_EQ(t.far_level(), 0);
  EXPECT_EQ(t.height_at_level(0, 0, 0), 5.0f) << "step 1: even level 0 reads the far map";
}

TEST(TerrainSampleHeightNormal, RefusalsAndTheDiagonalSplit) {
  // One 2 × 2 region, flat at 3, with the sample (1, 1) a hole.
  std::vector<uint8_t> holes(9, 0);
  // Index 4, the middle of the 3 × 3 samples, is a corner of all four cells.
  holes[1 * 3 + 1] = 1;
  auto t = heights_of(2, {region_of(2, 0, 0, [](int64_t, int64_t) { return 3.0f; }, holes)});
  struct Case {
    const char* name;
    double x, z;
    float spacing;
    bool ok;
  };
  // A cell is split along tx + tz = 1, and only the three corners of the hit triangle must be
  // solid. (0.6, 0.5) sums to 1.1 and needs the hole at (1, 1); (0.5, 0.5) does not. (1.8, 1.6) is
  // in cell (1, 1) with sum 1.4 and avoids its lower-left corner. With spacing 2, (1, 1) becomes
  // (0.5, 0.5) in samples. 1e300 is finite but fits no 64-bit sample index.
  const Case cases[] = {
      {"spacing 0", 0.25, 0.25, 0.0f, false},
      {"spacing NaN", 0.25, 0.25, kNaN, false},
      {"spacing negative", 0.25, 0.25, -1.0f, false},
      {"x NaN", kNaN, 0.25, 1.0f, false},
      {"z infinite", 0.25, std::numeric_limits<double>::infinity(), 1.0f, false},
      {"x beyond every sample", 1e300, 0.25, 1.0f, false},
      {"lower-left triangle away from the hole", 0.25, 0.25, 1.0f, true},
      {"on the diagonal: still the lower-left triangle", 0.5, 0.5, 1.0f, true},
      {"upper-right triangle touches the hole", 0.6, 0.5, 1.0f, false},
      {"the hole is this cell's lower-left corner", 1.25, 1.5, 1.0f, false},
      {"this cell's upper-right triangle misses it", 1.8, 1.6, 1.0f, true},
      {"both triangles of this cell share the hole", 1.8, 0.6, 1.0f, false},
      {"outside the data", 5.0, 0.5, 1.0f, false},
      {"spacing 2 scales the cell", 1.0, 1.0, 2.0f, true},
  };
  for (const Case& c : cases) {
    float h = -1.0f;
    Vec3d n;
    EXPECT_EQ(t.sample_height_normal(c.x, c.z, c.spacing, h, n), c.ok) << c.name;
    if (c.ok) {
      EXPECT_FLOAT_EQ(h, 3.0f) << c.name;
    }
  }
}

// sample_height_normal reads the samples around a cell in one go (one region
// look-up inside a region); it must agree everywhere with the definition in
// terms of the single-sample operations: across region edges and corners,
// beside holes, and where only the far map answers.
TEST(TerrainSampleHeightNormal, AgreesWithTheSingleSampleDefinition) {
  constexpr int32_t N = 8;
  constexpr float kSpacing = 0.5f;
  // Defined on terrain-wide sample coordinates, so neighbours agree on their shared edges. The sx
  // · sz term bends the cells, which makes the two triangles of a cell differ and exposes a wrong
  // split.
  auto bumpy = [](int64_t sx, int64_t sz) {
    return static_cast<float>(std::sin(sx * 0.7) * 3.0 + std::cos(sz * 0.45) * 2.0 + 0.1 * sx * sz);
  };
  auto holes_at = [](std::initializer_list<std::pair<int, int>> cells) {
    std::vector<uint8_t> h(static_cast<size_t>(N + 1) * (N + 1), 0);
    for (auto [lx, lz] : cells) h[static_cast<size_t>(lz) * (N + 1) + lx] = 1;
    return h;
  };
  TerrainHeights3D t;
  t.region_size = N;
  // The hole at local (8, 2) is on the edge shared with region (1, 0), which answers there first
  // and is solid, so it must not show. The hole at (4, 4) is inside and must.
  t.add_region(region_of(N, 0, 0, bumpy, holes_at({{4, 4}, {8, 2}})));
  t.add_region(region_of(N, 1, 0, bumpy, holes_at({{0, 5}, {3, 3}})));
  t.add_region(region_of(N, 0, 1, bumpy));
  // Local (7, 7) is terrain sample (-1, -1). Region slots such as (1, 1) and (0, -1) stay empty,
  // so cells near them mix region heights with far heights.
  t.add_region(region_of(N, -1, -1, bumpy, holes_at({{7, 7}})));
  // A far map (step 2) under and around the regions, one texel missing.
  std::vector<float> far_heights;
  for (int j = 0; j < 20; ++j)
    for (int i = 0; i < 20; ++i) far_heights.push_back(i == 13 && j == 4 ? kNaN : bumpy(-12 + 2 * i, -12 + 2 * j) + 1);
  // The far heights lie 1 above the same formula, so reading the wrong source changes the result.
  // The map starts at sample -12, while the points below start at -7 m / 0.5 = -14, which gives
  // refusals outside all data.
  t.far = far_map(-12, -12, 2, 20, 20, far_heights);

  auto reference = [&](double x, double z, float& height, Vec3d& normal) {
    const double fx = x / kSpacing, fz = z / kSpacing;
    const int64_t ix = static_cast<int64_t>(std::floor(fx)), iz = static_cast<int64_t>(std::floor(fz));
    const float tx = static_cast<float>(fx - std::floor(fx)), tz = static_cast<float>(fz - std::floor(fz));
    // Holes are turned into NaN here because height_at_level alone would return the height a hole
    // keeps.
    auto corner = [&](int64_t sx, int64_t sz) {
      float h = 0.0f;
      bool hole = false;
      if (t.region_sample(sx, sz, h, &hole) && hole) return kNaN;
      return t.height_at_level(sx, sz, 0);
    };
    const float h00 = corner(ix, iz), h10 = corner(ix + 1, iz), h01 = corner(ix, iz + 1), h11 = corner(ix + 1, iz + 1);
    // Points on the diagonal belong to the lower-left triangle. The upper-right one is worked out
    // from its own corner h11, with weights counted back from 1, so h00 may be missing there.
    if (tx + tz <= 1.0f) {
      if (std::isnan(h00) || std::isnan(h10) || std::isnan(h01)) return false;
      height = h00 + (h10 - h00) * tx + (h01 - h00) * tz;
    } else {
      if (std::isnan(h11) || std::isnan(h01) || std::isnan(h10)) return false;
      height = h11 + (h01 - h11) * (1.0f - tx) + (h10 - h11) * (1.0f - tz);
    }
    auto n = [&](int64_t sx, int64_t sz) { return t.normal_at(sx, sz, 0, kSpacing); };
    // The normal is blended over all four corners whichever triangle gave the height, then
    // normalised, since a blend of unit vectors is shorter than one.
    const Vec3d a = n(ix, iz).lerp(n(ix + 1, iz), tx), b = n(ix, iz + 1).lerp(n(ix + 1, iz + 1), tx);
    normal = a.lerp(b, tz).normalized();
    return true;
  };
  // Counting both outcomes guards against a grid that tests only one of them.
  int answered = 0, refused = 0;
  // The uneven steps put the points at varying places inside the cells. The grid has 52 rows of 66
  // points, 3432 in total.
  for (double z = -7.0; z < 12.0; z += 0.37) {
    for (double x = -7.0; x < 12.0; x += 0.29) {
      float h = 0.0f, h_ref = 0.0f;
      Vec3d n, n_ref;
      const bool ok = t.sample_height_normal(x, z, kSpacing, h, n);
      // Answer and refusal must match before the values are compared, as a refusal leaves them
      // meaningless.
      ASSERT_EQ(ok, reference(x, z, h_ref, n_ref)) << x << "," << z;
      if (!ok) {
        ++refused;
        continue;
      }
      ++answered;
      EXPECT_NEAR(h, h_ref, 1e-4) << x << "," << z;
      EXPECT_NEAR(n.x, n_ref.x, 1e-9) << x << "," << z;
      EXPECT_NEAR(n.y, n_ref.y, 1e-9) << x << "," << z;
      EXPECT_NEAR(n.z, n_ref.z, 1e-9) << x << "," << z;
    }
  }
  EXPECT_GT(answered, 2000);
  EXPECT_GT(refused, 20);
}

TEST(TerrainSampleHeightNormal, PlanesGiveTheirHeightAndNormalEverywhere) {
  // h = 0.5·x − 0.25·z in metres with spacing 2, over two regions: the
  // normal stencils are one-sided at the data's edges and still exact.
  constexpr float kSpacing = 2.0f;
  auto plane = [](int64_t sx, int64_t sz) {
    return static_cast<float>(0.5 * (sx * kSpacing) - 0.25 * (sz * kSpacing));
  };
  auto t = heights_of(4, {region_of(4, 0, 0, plane), region_of(4, 1, 0, plane)});
  // A plane h = a·x + b·z has the normal (−a, 1, −b) before scaling, here (−0.5, 1, 0.25).
  const Vec3d expected = Vec3d{-0.5, 1.0, 0.25}.normalized();
  // The two regions span 16 by 8 metres. (8, 4) lies on their shared edge, sample 4, and (15.99,
  // 7.99) in the very last cell.
  for (auto [x, z] : {std::pair{0.0, 0.0}, {1.3, 0.7}, {7.9, 3.1}, {15.99, 7.99}, {8.0, 4.0}}) {
    float h = 0.0f;
    Vec3d n;
    ASSERT_TRUE(t.sample_height_normal(x, z, kSpacing, h, n)) << x << "," << z;
    EXPECT_NEAR(h, 0.5 * x - 0.25 * z, 1e-4) << x << "," << z;
    EXPECT_NEAR(n.x, expected.x, 1e-6) << x << "," << z;
    EXPECT_NEAR(n.y, expected.y, 1e-6) << x << "," << z;
    EXPECT_NEAR(n.z, expected.z, 1e-6) << x << "," << z;
  }
  // normal_at over 2^level samples agrees on a plane.
  const Vec3d n2 = t.normal_at(4, 0, 2, kSpacing);
  EXPECT_NEAR(n2.x, expected.x, 1e-6);
  EXPECT_NEAR(n2.z, expected.z, 1e-6);
}

TEST(TerrainSampleHeightNormal, FlatRegionsAndLoneSamplesAreLevel) {
  auto t = heights_of(2, {region_of(2, 0, 0, [](int64_t, int64_t) { return -4.0f; })});
  for (auto [x, z] : {std::pair{0.0, 0.0}, {0.5, 1.5}, {1.99, 1.99}, {1.0, 0.0}}) {
    float h = 0.0f;
    // Starts with a vector that is not a valid normal, so a call that fails to write it is
    // noticed.
    Vec3d n{9, 9, 9};
    ASSERT_TRUE(t.sample_height_normal(x, z, 1.0f, h, n));
    EXPECT_EQ(h, -4.0f);
    EXPECT_EQ(n, (Vec3d{0, 1, 0}));
  }
  TerrainHeights3D empty;
  // normal_at has no way to report failure; with no heights at all it falls back to straight up.
  EXPECT_EQ(empty.normal_at(0, 0, 0, 1.0f), (Vec3d{0, 1, 0})) << "no height anywhere";
}

TEST(TerrainSampleHeightNormal, FarMapAloneIsSampled) {
  TerrainHeights3D t;
  t.far = far_map(0, 0, 2, 2, 2, {0, 4, 0, 4});  // rises 4 m over 2 samples along x
  float h = 0.0f;
  Vec3d n;
  // x 1 is halfway between the texels at 0 and 2, so the height is halfway between 0 and 4.
  ASSERT_TRUE(t.sample_height_normal(1.0, 0.5, 1.0f, h, n));
  EXPECT_FLOAT_EQ(h, 2.0f);
  EXPECT_LT(n.x, 0.0) << "the normal leans away from the rise";
}

TEST(TerrainBounds, SampleAndHeightBoundsUniteRegionsAndFar) {
  TerrainHeights3D t;
  int64_t x0, z0, x1, z1;
  float lo, hi;
  // With no data both calls return false, and the uninitialised outputs must not be read.
  EXPECT_FALSE(t.sample_bounds(x0, z0, x1, z1));
  EXPECT_FALSE(t.height_bounds(lo, hi));

  auto f = far_map(-16, 0, 8, 3, 2, {});
  t.far = f;
  EXPECT_FALSE(t.height_bounds(lo, hi)) << "a far map without heights";
  ASSERT_TRUE(t.sample_bounds(x0, z0, x1, z1));
  // Bounds include the last texel: three columns of step 8 from -16 end at -16 + 2 · 8 = 0, not at
  // 8. Sample bounds need no heights, unlike height bounds.
  EXPECT_EQ((std::vector<int64_t>{x0, z0, x1, z1}), (std::vector<int64_t>{-16, 0, 0, 8}));

  t.region_size = 4;
  t.add_region(region_of(4, 1, -1, [](int64_t sx, int64_t) { return static_cast<float>(sx); }));
  ASSERT_TRUE(t.sample_bounds(x0, z0, x1, z1));
  // Region (1, -1) of size 4 covers x 4 to 8 and z -4 to 0, and the union takes the outer limit on
  // each side.
  EXPECT_EQ((std::vector<int64_t>{x0, z0, x1, z1}), (std::vector<int64_t>{-16, -4, 8, 8}));
  ASSERT_TRUE(t.height_bounds(lo, hi));
  EXPECT_EQ(lo, 4.0f);
  EXPECT_EQ(hi, 8.0f);

  auto g = far_map(-16, 0, 8, 3, 2, {-1, 2, kNaN, 0, 0, 0});
  // The test sets the map's stored minimum and maximum itself, matching the finite heights and
  // leaving out the NaN texel. Together with the region's 4 to 8 they give -1 to 8.
  g->min_height = -1;
  g->max_height = 2;
  t.far = g;
  ASSERT_TRUE(t.height_bounds(lo, hi));
  EXPECT_EQ(lo, -1.0f);
  EXPECT_EQ(hi, 8.0f);
}

TEST(TerrainHeightsCopy, ACopySharesPayloadsAndOutlivesChangesToTheOriginal) {
  auto t = heights_of(8, {region_of(8, 0, 0, [](int64_t sx, int64_t sz) { return static_cast<float>(sx + sz); })});
  // Copying the object copies references to the regions, not their heights, so it is cheap.
  // Replacing a region in one object leaves the other holding the old one.
  const TerrainHeights3D copy = t;
  EXPECT_EQ(copy.find_region({0, 0}).get(), t.find_region({0, 0}).get()) << "shared, not copied";

  // A worker samples the copy while the main thread changes the original.
  std::atomic<bool> all_ok{true};
  // The thread captures by reference, so copy and all_ok must outlive it, which the join ensures.
  // It reads only the copy, while the loop below changes only the original.
  std::thread worker([&] {
    for (int i = 0; i < 20000; ++i) {
      float h = 0.0f;
      Vec3d n;
      // x stays at or below 7.9 and z at or below 6.9, inside the region's 8 metres. The heights
      // form the plane x + z, which interpolation reproduces up to rounding.
      const double x = (i % 80) * 0.1, z = (i % 70) * 0.1;
      if (!copy.sample_height_normal(x, z, 1.0f, h, n) || std::fabs(h - (x + z)) > 1e-3) all_ok = false;
    }
  });
  for (int i = 0; i < 200; ++i) {
    t.remove_region({0, 0});
    // The replacement is all zeros, so a change leaking into the copy would give the worker wrong
    // heights.
    t.add_region(region_of(8, 0, 0, [](int64_t, int64_t) { return 0.0f; }));
  }
  // Joining first makes sure the worker has finished its checks before the flag is read.
  worker.join();
  EXPECT_TRUE(all_ok);
  // Index 1 is sample (1, 0) with height 1 in the first region; the replacements hold 0 there.
  EXPECT_EQ(copy.find_region({0, 0})->heights[1], 1.0f);
}

}  // namespace
}  // namespace game
