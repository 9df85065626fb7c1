// Levels of detail and visibility ranges as pure functions: which LOD sets
// are accepted, which level a draw's screen error chooses, the band test of
// chunks and the fade of a visibility range with its hysteresis.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "renderer/render3d/meshes/mesh_lod_3d.h"

namespace game {
namespace {

MeshLodSet3D set_of(uint32_t indices, std::vector<MeshLodLevel3D> levels) {
  MeshLodSet3D s;
  for (uint32_t i = 0; i < indices; ++i) s.indices.push_back(i % 3);
  s.levels = std::move(levels);
  return s;
}

TEST(MeshLodSet, ValidityTable) {
  struct Case {
    const char* name;
    MeshLodSet3D set;
    uint32_t vertices;
    bool valid;
  };
  MeshLodSet3D past_vertex = set_of(6, {{0, 6, 0.1f}});
  past_vertex.indices[4] = 3;  // equal to the vertex count
  MeshLodSet3D many;
  many.indices = {0, 1, 2};
  many.levels.assign(256, MeshLodLevel3D{0, 3, 0.1f});
  MeshLodSet3D most = many;
  most.levels.resize(255);
  const std::vector<Case> cases = {
      {"two good levels", set_of(9, {{0, 6, 0.01f}, {6, 3, 0.1f}}), 3, true},
      {"index count 4", set_of(9, {{0, 4, 0.01f}}), 3, false},
      {"index count 0", set_of(9, {{0, 0, 0.01f}}), 3, false},
      {"an index equal to the vertex count", past_vertex, 3, false},
      {"past its own list", set_of(9, {{6, 6, 0.1f}}), 3, false},
      // 0xFFFFFFFD + 6 wraps to 3 in 32 bits, inside a list of 9.
      {"a range that wraps in 32 bits", set_of(9, {{0xFFFFFFFDu, 6, 0.1f}}), 3, false},
      {"256 levels", many, 3, false},
      {"255 levels", most, 3, true},
  };
  for (const Case& c : cases) EXPECT_EQ(mesh_lod_set_valid(c.set, c.vertices), c.valid) << c.name;
}

// A unit box at `distance` metres straight ahead of a camera at the origin,
// with a view 1 m wide one metre ahead (width_at_unit 1) and a 100 pixel
// viewport: 100 / distance pixels per metre.
LodView3D view_100px(bool orthographic = false) {
  LodView3D v;
  v.orthographic = orthographic;
  v.width_at_unit = 1.0f;
  v.threshold_fraction = 1.0f / 100.0f;  // 1 px of 100
  return v;
}

Transform3D at(double z, double scale = 1.0) {
  Transform3D t;
  t.basis = Basis(Vec3d{scale, 0, 0}, Vec3d{0, scale, 0}, Vec3d{0, 0, scale});
  t.origin = {0.0, 0.0, -z};
  return t;
}

const AABB kUnit{{-0.5, -0.5, -0.5}, {1.0, 1.0, 1.0}};
const std::vector<MeshLodLevel3D> kLevels = {{0, 3, 0.005f}, {3, 3, 0.05f}, {6, 3, 0.2f}};

TEST(MeshLodLevel, ErrorsAgainstTheThreshold) {
  // Nearest point 1 m away: 100 px a metre; 0.005 is 0.5 px (kept), 0.05 is 5 px (stop).
  EXPECT_EQ(mesh_lod_level(kLevels, view_100px(), at(1.5), kUnit, 1.0f), 1u);
  // 25 m: 0.05 is 0.2 px, 0.2 is 0.8 px: every level kept.
  EXPECT_EQ(mesh_lod_level(kLevels, view_100px(), at(25.5), kUnit, 1.0f), 3u);
  // 10 m: 0.2 is 2 px.
  EXPECT_EQ(mesh_lod_level(kLevels, view_100px(), at(10.5), kUnit, 1.0f), 2u);
  // A node scaled 4 times counts 4 times the error.
  EXPECT_EQ(mesh_lod_level(kLevels, view_100px(), at(42.0, 4.0), kUnit, 1.0f), 2u);
  EXPECT_EQ(mesh_lod_level(kLevels, view_100px(), at(42.0, 1.0), kUnit, 1.0f), 3u);
  // A node stretched 4 times along any one axis counts its longest axis.
  for (int axis = 0; axis < 3; ++axis) {
    Transform3D t = at(42.0);
    double d[3] = {1, 1, 1};
    d[axis] = 4;
    t.basis = Basis(Vec3d{d[0], 0, 0}, Vec3d{0, d[1], 0}, Vec3d{0, 0, d[2]});
    EXPECT_EQ(mesh_lod_level(kLevels, view_100px(), t, kUnit, 1.0f), 2u) << "axis " << axis;
  }
  // Inside the box: full detail.
  EXPECT_EQ(mesh_lod_level(kLevels, view_100px(), at(0.0), kUnit, 1.0f), 0u);
  // A view of no width: full detail.
  LodView3D none = view_100px();
  none.width_at_unit = 0.0f;
  EXPECT_EQ(mesh_lod_level(kLevels, none, at(20.5), kUnit, 1.0f), 0u);
}

TEST(MeshLodLevel, BiasScalesTheSwitchDistances) {
  // Bias 0 makes every error vanish: the coarsest level, even up close.
  EXPECT_EQ(mesh_lod_level(kLevels, view_100px(), at(1.5), kUnit, 0.0f), 3u);
  // 0.2 switches in at 20 m with bias 1 and at 40 m with bias 2.
  EXPECT_EQ(mesh_lod_level(kLevels, view_100px(), at(30.5), kUnit, 1.0f), 3u);
  EXPECT_EQ(mesh_lod_level(kLevels, view_100px(), at(30.5), kUnit, 2.0f), 2u);
  EXPECT_EQ(mesh_lod_level(kLevels, view_100px(), at(39.0), kUnit, 2.0f), 2u);
  EXPECT_EQ(mesh_lod_level(kLevels, view_100px(), at(50.5), kUnit, 2.0f), 3u);
}

TEST(MeshLodLevel, OrthographicViewsChooseByWidthAlone) {
  LodView3D ortho = view_100px(true);
  ortho.width_at_unit = 10.0f;  // 10 m across 100 px: 10 px a metre
  for (double z : {1.5, 50.0, 500.0}) {
    // 0.005 is 0.05 px, 0.05 is 0.5 px, 0.2 is 2 px: level 2 at any distance.
    EXPECT_EQ(mesh_lod_level(kLevels, ortho, at(z), kUnit, 1.0f), 2u) << z;
  }
}

TEST(LodIndexRange, LevelsAboveZeroReadTheLodList) {
  GpuMesh3D mesh;
  mesh.index_buffer = gpu::Buffer{1, 1};
  mesh.index_count = 36;
  mesh.lod_index_buffer = gpu::Buffer{2, 1};
  mesh.lod_levels = {{0, 12, 0.1f}, {12, 6, 0.2f}};
  const LodIndexRange3D r0 = lod_index_range(mesh, 0);
  EXPECT_EQ(r0.buffer.index, 1u);
  EXPECT_EQ(r0.count, 36u);
  const LodIndexRange3D r1 = lod_index_range(mesh, 1);
  EXPECT_EQ(r1.buffer.index, 2u);
  EXPECT_EQ(r1.first, 0u);
  EXPECT_EQ(r1.count, 12u);
  const LodIndexRange3D r2 = lod_index_range(mesh, 2);
  EXPECT_EQ(r2.first, 12u);
  EXPECT_EQ(r2.count, 6u);
  // A level the mesh does not have is full detail.
  EXPECT_EQ(lod_index_range(mesh, 3).count, 36u);
  mesh.lod_index_buffer = {};
  EXPECT_EQ(lod_index_range(mesh, 1).count, 36u);
}

TEST(BandReaches, SidesAndMargins) {
  VisibilityRange3D band{10.0f, 2.0f, 100.0f, 5.0f, VisibilityFadeMode3D::Disabled};
  struct Case {
    float nearest, farthest;
    bool fading, reaches;
  };
  const Case cases[] = {
      {2, 9, false, false},     // wholly nearer than begin
      {2, 9, true, true},       // the begin margin reaches it
      {2, 7, true, false},      // nearer than begin - margin
      {99, 120, false, true},   // straddles the end
      {100, 120, false, false}, // beyond the end
      {100, 120, true, true},   // the end margin reaches it
      {106, 120, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(band_reaches(band, c.fading, c.nearest, c.farthest), c.reaches) << c.nearest << " " << c.farthest;
  }
  // Open sides: a band of zeros reaches everything.
  EXPECT_TRUE(band_reaches(VisibilityRange3D{}, false, 1e6f, 2e6f));
}

TEST(RangeFadeFactor, RampsAndHardEdges) {
  const VisibilityRange3D r{10.0f, 2.0f, 100.0f, 10.0f, VisibilityFadeMode3D::Self};
  EXPECT_FLOAT_EQ(range_fade_factor(r, 10.0f), -0.5f);  // fading in, half
  EXPECT_FLOAT_EQ(range_fade_factor(r, 50.0f), 1.0f);
  EXPECT_FLOAT_EQ(range_fade_factor(r, 100.0f), 0.5f);  // fading out, half
  EXPECT_FLOAT_EQ(range_fade_factor(r, 8.0f), -2.0f);
  EXPECT_FLOAT_EQ(range_fade_factor(r, 110.0f), -2.0f);
  const VisibilityRange3D hard{10.0f, 0.0f, 100.0f, 0.0f, VisibilityFadeMode3D::Self};
  EXPECT_FLOAT_EQ(range_fade_factor(hard, 9.99f), -2.0f);
  EXPECT_FLOAT_EQ(range_fade_factor(hard, 10.0f), 1.0f);
  EXPECT_FLOAT_EQ(range_fade_factor(hard, 100.0f), -2.0f);
}

TEST(VisibilityRangeFade, HysteresisFadesAndParents) {
  const VisibilityRange3D disabled{0.0f, 0.0f, 100.0f, 10.0f, VisibilityFadeMode3D::Disabled};
  struct Case {
    float x;
    bool drawn_last_frame;
    uint8_t hidden;
  };
  // Drawn nodes stay drawn out to the outer edge, hidden ones return only
  // past the inner edge.
  const Case cases[] = {{105, true, 0}, {110, true, 0}, {110.5f, true, 1}, {95, false, 1}, {90, false, 0}, {89, false, 0}};
  for (const Case& c : cases) {
    const VisibilityFade3D f = visibility_range_fade(disabled, true, c.x, c.drawn_last_frame, std::nullopt);
    EXPECT_EQ(f.hidden, c.hidden) << c.x << " drawn " << c.drawn_last_frame;
    EXPECT_EQ(f.draw, c.hidden ? 0 : 1) << c.x;
    EXPECT_FLOAT_EQ(f.fade, c.hidden ? -2.0f : 1.0f) << c.x;
  }
  // Not enabled: drawn whatever the distance.
  EXPECT_EQ(visibility_range_fade(disabled, false, 1000.0f, false, std::nullopt).hidden, 0);

  const VisibilityRange3D self{10.0f, 2.0f, 0.0f, 0.0f, VisibilityFadeMode3D::Self};
  const VisibilityFade3D f = visibility_range_fade(self, true, 10.0f, true, std::nullopt);
  EXPECT_EQ(f.hidden, 0);
  EXPECT_FLOAT_EQ(f.fade, -0.5f);
  EXPECT_EQ(f.draw, 1);
  EXPECT_EQ(f.state, 2);
  EXPECT_EQ(visibility_range_fade(self, true, 7.0f, true, std::nullopt).state, 1);

  // A parent drawn normally hides its child; a parent nearer than its begin
  // lets the child follow its own range.
  VisibilityFade3D parent;
  parent.state = 0;
  EXPECT_EQ(visibility_range_fade(disabled, true, 10.0f, true, parent).hidden, 1);
  parent.state = 1;
  EXPECT_EQ(visibility_range_fade(disabled, true, 10.0f, true, parent).hidden, 0);
  EXPECT_EQ(visibility_range_fade(disabled, true, 200.0f, true, parent).hidden, 1);
  // A parent in its margin hands its ratio down as the child's fade.
  const VisibilityRange3D deps{0.0f, 0.0f, 100.0f, 10.0f, VisibilityFadeMode3D::Dependencies};
  const VisibilityFade3D margin = visibility_range_fade(deps, true, 95.0f, true, std::nullopt);
  EXPECT_EQ(margin.state, 2);
  EXPECT_FLOAT_EQ(margin.ratio, 0.25f);
  const VisibilityFade3D child = visibility_range_fade(VisibilityRange3D{}, true, 95.0f, true, margin);
  EXPECT_FLOAT_EQ(child.fade, 0.25f);
  EXPECT_EQ(child.draw, 0);
  EXPECT_EQ(child.hidden, 0);
}

}  // namespace
}  // namespace game
