// Level generation for one surface: which vertices the weld merges, the
// rest pose of skinned vertices, and the level list's shape on closed,
// hard-edged and skinned surfaces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "assets/gltf/surface_lods.h"
#include "lod_test_meshes.h"

namespace game {
namespace {

MeshVertex3D vertex(float x, float y, float z, float nx, float ny, float nz) {
  MeshVertex3D v;
  v.position[0] = x;
  v.position[1] = y;
  v.position[2] = z;
  v.normal[0] = nx;
  v.normal[1] = ny;
  v.normal[2] = nz;
  return v;
}

// Positions go to the weld apart from the vertices, as one flat x, y, z list in double, so that
// posed positions can take the place of the stored ones.
std::vector<double> positions_of(const std::vector<MeshVertex3D>& vertices) {
  std::vector<double> out;
  for (const MeshVertex3D& v : vertices) out.insert(out.end(), v.position, v.position + 3);
  return out;
}

// The normal (0, 0, 1) turned by `degrees` about the x axis.
MeshVertex3D turned(float degrees) {
  // Turning by a about x takes (0, 0, 1) to (0, -sin a, cos a); 90 degrees gives (0, -1, 0). The
  // position stays at the origin, so only the normals differ between two of these.
  const double a = degrees * M_PI / 180.0;
  return vertex(0, 0, 0, 0, static_cast<float>(-std::sin(a)), static_cast<float>(std::cos(a)));
}

TEST(SurfaceLods, TheWeldMergesOnlyVerticesThatAgreeInEverything) {
  MeshVertex3D uv_apart = turned(0);
  uv_apart.uv[0] = 0.01f;
  MeshVertex3D uv_close = turned(0);
  uv_close.uv[0] = 5e-6f;  // squared distance 2.5e-11
  MeshVertex3D red = turned(0);
  red.color[1] = red.color[2] = 0;
  // -0 and 0 compare equal but differ in their bits, so a weld that hashed or compared raw bytes
  // would keep the two apart.
  MeshVertex3D below_zero = vertex(-0.0f, 0, -0.0f, 0, 0, 1);
  struct Case {
    const char* name;
    MeshVertex3D second;
    float angle;
    bool merged;
  };
  // The merge needs the normals' cosine to be above the limit, not equal to it. At 20 degrees the
  // limit is about 0.940: 15 degrees gives 0.966 and merges, 25 gives 0.906 and does not. At 0
  // even equal normals fail 1 > 1, and at 180 opposite ones fail -1 > -1. Positions get no
  // tolerance, unlike uv.
  const Case cases[] = {
      {"same vertex", turned(0), 20, true},
      {"15 degrees apart", turned(15), 20, true},
      {"25 degrees apart (hard edge)", turned(25), 20, false},
      {"flipped normal", turned(180), 20, false},
      {"opposite normals at 180", turned(180), 180, false},
      {"179 degrees at 180", turned(179), 180, true},
      {"equal unit normals at 0", turned(0), 0, false},
      {"uv apart", uv_apart, 180, false},
      {"uv within the tolerance", uv_close, 20, true},
      {"colour differs", red, 180, false},
      {"negative zero is zero", below_zero, 20, true},
      {"another position", vertex(0, 0, 1e-6f, 0, 0, 1), 20, false},
  };
  for (const Case& c : cases) {
    const std::vector<MeshVertex3D> vertices = {turned(0), c.second};
    const WeldedVertices w =
        weld_surface_vertices(vertices, positions_of(vertices), normal_merge_cos_limit(c.angle));
    EXPECT_EQ(w.first_source.size(), c.merged ? 1u : 2u) << c.name;
    EXPECT_EQ(w.remap[1], c.merged ? 0u : 1u) << c.name;
    EXPECT_EQ(w.first_source[0], 0u) << c.name;
  }
}

TEST(SurfaceLods, WeldedNormalsAreTheMeanOfTheirSources) {
  // Vertices 0, 1 and 3 weld into one and vertex 2 stays alone. first_source maps a welded vertex
  // to its first source, 0 and 2; remap goes the other way, from source to welded.
  const std::vector<MeshVertex3D> vertices = {turned(0), turned(10), vertex(1, 0, 0, 1, 0, 0), turned(10)};
  const WeldedVertices w = weld_surface_vertices(vertices, positions_of(vertices), normal_merge_cos_limit(20));
  ASSERT_EQ(w.first_source, (std::vector<uint32_t>{0, 2}));
  EXPECT_EQ(w.remap, (std::vector<uint32_t>{0, 0, 1, 0}));
  // (1 + 2 * 0.98481) / 3 is about 0.98987. Scaled back to unit length it would be about 0.9932,
  // which the tolerance of 1e-6 tells apart.
  const double expected_z = (1.0 + 2.0 * std::cos(10 * M_PI / 180.0)) / 3.0;
  EXPECT_NEAR(w.normals[2], expected_z, 1e-6);  // not renormalised
  EXPECT_EQ(std::vector<float>(w.positions.begin() + 3, w.positions.end()), (std::vector<float>{1, 0, 0}));
}

TEST(SurfaceLods, RestPositionSumsTheUsedInfluences) {
  // Joint 0 moves by +1 in x, joint 1 scales by 2.
  const std::vector<float> matrices = {1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0,  //
                                       2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0};
  const double p[3] = {1.0, 2.0, 3.0};
  struct Case {
    const char* name;
    SkinInfluence3D skin;
    double expected[3];
  };
  // Half and half, traced: joint 0 gives (2, 2, 3) and joint 1 gives (2, 4, 6), so halves of both
  // add up to (2, 3, 4.5). A lone weight of 0.25 is not scaled up to 1. When no influence is
  // usable the position is kept, not collapsed to the origin.
  const Case cases[] = {
      {"one joint", {{0, 0, 0, 0}, {1, 0, 0, 0}}, {2, 2, 3}},
      {"half and half", {{0, 1, 0, 0}, {0.5f, 0.5f, 0, 0}}, {2, 3, 4.5}},
      {"weights are not normalised", {{1, 0, 0, 0}, {0.25f, 0, 0, 0}}, {0.5, 1, 1.5}},
      {"tiny weight and unknown joint skipped", {{1, 0, 7, 0}, {1e-8f, 1, 1, 0}}, {2, 2, 3}},
      {"nothing used keeps the position", {{9, 9, 9, 9}, {1, 1, 1, 1}}, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    double out[3];
    skin_rest_position(c.skin, matrices, p, out);
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(out[i], c.expected[i]) << c.name << " [" << i << "]";
  }
}

TEST(SurfaceLods, InvalidOrSmallSurfacesGetNoLevels) {
  // The grid is valid but, at 24 indices, too small to be simplified; the other rows are made from
  // a surface large enough to get levels, so only their defect explains the empty result.
  lod_test::Surface grid = lod_test::hard_box(2);  // one face of 8 triangles: 24 indices
  grid.indices.resize(24);
  const lod_test::Surface ball = lod_test::sphere(16, 32);
  std::vector<uint32_t> out_of_range = ball.indices;
  // The vertex count is the smallest index that is out of range.
  out_of_range[5] = static_cast<uint32_t>(ball.vertices.size());
  std::vector<uint32_t> ragged = ball.indices;
  ragged.pop_back();
  struct Case {
    const char* name;
    std::vector<MeshVertex3D> vertices;
    std::vector<uint32_t> indices;
  };
  const Case cases[] = {
      {"24 indices", grid.vertices, grid.indices},
      {"no vertices", {}, ball.indices},
      {"no indices", ball.vertices, {}},
      {"index out of range", ball.vertices, out_of_range},
      {"not a multiple of 3", ball.vertices, ragged},
  };
  for (const Case& c : cases) {
    const SurfaceLods lods = generate_surface_lods(c.vertices, c.indices, nullptr, nullptr, 20);
    EXPECT_TRUE(lods.levels.empty()) << c.name;
    EXPECT_TRUE(lods.indices.empty()) << c.name;
  }
}

// ASSERT macros need a void function, and a failure returns from this helper only. The levels lie
// end to end in one index list, so first_index is the sum of the counts before it and the last sum
// equals the list's size.
void expect_well_formed(const SurfaceLods& lods, size_t source_indices, size_t vertex_count) {
  ASSERT_FALSE(lods.levels.empty());
  size_t previous = source_indices;
  float previous_error = 0.0f;
  uint32_t next_first = 0;
  for (const LodLevel& level : lods.levels) {
    EXPECT_EQ(level.first_index, next_first);
    EXPECT_EQ(level.index_count % 3, 0u);
    // From 3000 indices the next level may keep 750 to 2250.
    EXPECT_LT(level.index_count, previous * 3 / 4 + 1);  // well below the level before
    EXPECT_GE(level.index_count, previous / 4);          // about half, not a collapse
    EXPECT_GE(level.error, previous_error);
    EXPECT_GE(level.error, 1e-10f);
    previous = level.index_count;
    previous_error = level.error;
    next_first += level.index_count;
  }
  EXPECT_EQ(next_first, lods.indices.size());
  // Levels index the source vertices, not the welded ones, so the original vertex buffer serves
  // them all.
  for (uint32_t i : lods.indices) ASSERT_LT(i, vertex_count);
}

TEST(SurfaceLods, AClosedSphereHalvesLevelByLevel) {
  const lod_test::Surface ball = lod_test::sphere(32, 64);
  const SurfaceLods lods = generate_surface_lods(ball.vertices, ball.indices, nullptr, nullptr, 20);
  expect_well_formed(lods, ball.indices.size(), ball.vertices.size());
  EXPECT_GE(lods.levels.size(), 3u);
  EXPECT_NEAR(static_cast<double>(lods.levels[0].index_count) / ball.indices.size(), 0.5, 0.1);
  EXPECT_LT(lods.levels.back().error, 1.0f);  // a unit sphere: errors in mesh units stay below its size
}

// Whether every triangle of every level joins vertices of one face normal.
bool levels_keep_faces_apart(const lod_test::Surface& box, const SurfaceLods& lods) {
  for (size_t t = 0; t + 2 < lods.indices.size(); t += 3) {
    // memcmp compares bits, so normals count as one face only when they match exactly. An empty
    // list gives true, which is why callers check the levels first.
    const float* n0 = box.vertices[lods.indices[t]].normal;
    for (int k = 1; k < 3; ++k)
      if (std::memcmp(n0, box.vertices[lods.indices[t + k]].normal, sizeof(float) * 3) != 0) return false;
  }
  return true;
}

TEST(SurfaceLods, HardEdgesHoldUnderTheMergeAngle) {
  // Neighbouring faces meet at 90 degrees, a cosine of 0: below the limit for 20 degrees, above
  // the -1 for 180.
  const lod_test::Surface box = lod_test::hard_box(12);
  const SurfaceLods sharp = generate_surface_lods(box.vertices, box.indices, nullptr, nullptr, 20);
  expect_well_formed(sharp, box.indices.size(), box.vertices.size());
  EXPECT_TRUE(levels_keep_faces_apart(box, sharp));
  // With 180 degrees the faces weld at the edges and the levels cross them.
  const SurfaceLods smooth = generate_surface_lods(box.vertices, box.indices, nullptr, nullptr, 180);
  expect_well_formed(smooth, box.indices.size(), box.vertices.size());
  EXPECT_FALSE(levels_keep_faces_apart(box, smooth));
}

TEST(SurfaceLods, DuplicateVerticesWeldAndLevelsUseTheFirst) {
  lod_test::Surface ball = lod_test::sphere(16, 32);
  const uint32_t copy = static_cast<uint32_t>(ball.vertices.size());
  // The copy equals vertex 40 in everything and comes later, so the weld folds it into 40; levels
  // then have to name 40 although the source indices no longer do.
  ball.vertices.push_back(ball.vertices[40]);
  for (uint32_t& i : ball.indices)
    if (i == 40) i = copy;  // every triangle names the later of two equal vertices
  const SurfaceLods lods = generate_surface_lods(ball.vertices, ball.indices, nullptr, nullptr, 20);
  ASSERT_FALSE(lods.levels.empty());
  for (uint32_t i : lods.indices) EXPECT_NE(i, copy);
}

TEST(SurfaceLods, SkinnedSurfacesAreSimplifiedInTheirRestPose) {
  const lod_test::Surface ball = lod_test::sphere(24, 48);
  // The rest pose scales the model by 10, so posed errors are ten times larger.
  const std::vector<float> scale10 = {10, 0, 0, 0, 0, 10, 0, 0, 0, 0, 10, 0};
  std::vector<SkinInfluence3D> skin(ball.vertices.size());
  for (SkinInfluence3D& s : skin) s.weights[0] = 1.0f;
  const SurfaceLods plain = generate_surface_lods(ball.vertices, ball.indices, nullptr, nullptr, 20);
  const SurfaceLods posed = generate_surface_lods(ball.vertices, ball.indices, &skin, &scale10, 20);
  ASSERT_FALSE(plain.levels.empty());
  ASSERT_FALSE(posed.levels.empty());
  EXPECT_NEAR(posed.levels[0].error / plain.levels[0].error, 10.0, 0.5);

  // One influence too few: a skin that does not match the vertices is ignored whole, and the
  // result equals the unskinned one.
  std::vector<SkinInfluence3D> short_skin(skin.begin(), skin.end() - 1);
  const SurfaceLods unposed = generate_surface_lods(ball.vertices, ball.indices, &short_skin, &scale10, 20);
  ASSERT_EQ(unposed.levels.size(), plain.levels.size());
  EXPECT_EQ(unposed.indices, plain.indices);
  EXPECT_EQ(unposed.levels[0].error, plain.levels[0].error);

  // A full skin without matrices stays unposed. It gives the unskinned
  // result exactly because Debian 12's meshoptimizer (0.18) has no
  // regularising option, so a skinned surface is simplified with the same
  // options as an unskinned one; a simplifier that regularises skinned
  // surfaces would make these levels differ.
  const std::vector<float> none;
  const SurfaceLods no_matrices = generate_surface_lods(ball.vertices, ball.indices, &skin, &none, 20);
  EXPECT_EQ(no_matrices.indices, plain.indices);
}

}  // namespace
}  // namespace game
