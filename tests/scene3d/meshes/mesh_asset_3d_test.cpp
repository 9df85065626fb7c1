// The GPU id cache of a mesh: created on first draw, once per surface,
// shared between the static and skinned lists, all freed by release.
#include "scene3d/meshes/mesh_asset_3d.h"

#include <gtest/gtest.h>

#include "testkit/recording_renderer.h"

namespace game {
namespace {

// One influence entry per vertex is what marks a surface as skinned; without them the same
// triangle is uploaded in its static form even for a skinned draw.
MeshSurface3D triangle(bool skinned) {
  MeshSurface3D s;
  s.vertices.resize(3);
  s.indices = {0, 2, 1};
  if (skinned) s.influences.resize(3);
  return s;
}

TEST(MeshAsset3D, DrawnStaticThenSkinnedUploadsEachInfluenceFreeSurfaceOnce) {
  testkit::RecordingRenderer renderer;
  {
    // The inner scope ends the mesh while the renderer still lives, so the ids freed by the
    // destructor can be read afterwards.
    MeshAsset3D mesh;
    mesh.surfaces.push_back(triangle(false));
    mesh.surfaces.push_back(triangle(true));
    mesh.skin = std::make_shared<SkinData3D>();
    EXPECT_EQ(mesh.gpu_bytes(), 0u);
    const std::vector<uint32_t> statics = mesh.gpu_mesh_ids(renderer, false);
    EXPECT_EQ(statics, (std::vector<uint32_t>{1, 2}));
    // A vertex counts 36 bytes and an index 4, so one triangle is 3 * 36 + 3 * 4 = 120 bytes and
    // the two static meshes 240.
    EXPECT_EQ(mesh.gpu_bytes(), 2u * (3 * 36 + 3 * 4));
    // Surface 0 has no influences and reuses id 1. Surface 1 needs a second, skinned upload, id 3,
    // while its static id 2 stays alive.
    EXPECT_EQ(mesh.gpu_mesh_ids(renderer, true), (std::vector<uint32_t>{1, 3}));
    // The skinned copy adds 20 bytes per vertex for influences: 120 + 60 = 180, which brings the
    // total to 420.
    EXPECT_EQ(mesh.gpu_bytes(), 2u * (3 * 36 + 3 * 4) + (3 * 36 + 3 * 4 + 3 * 20));
    EXPECT_EQ(mesh.gpu_mesh_ids(renderer, false), statics);  // no second upload
    EXPECT_EQ(renderer.created_meshes.size(), 3u);
  }
  // The destructor frees every id, the shared one once.
  EXPECT_EQ(renderer.destroyed_meshes, (std::vector<int>{1, 2, 3}));
}

TEST(MeshAsset3D, RefusedSurfacesGetIdZeroAndAMeshWithoutASkinDrawsStatic) {
  testkit::RecordingRenderer renderer;
  renderer.refuse_meshes = true;
  MeshAsset3D mesh;
  mesh.surfaces.push_back(triangle(true));
  EXPECT_EQ(mesh.gpu_mesh_ids(renderer, true), (std::vector<uint32_t>{0}));  // no skin: static ids
  EXPECT_EQ(mesh.gpu_bytes(), 0u);
  // Id 0 stands for a refused upload and must not reach the renderer's destroy call; release still
  // empties the list.
  mesh.gpu->release();
  EXPECT_TRUE(renderer.destroyed_meshes.empty());
  EXPECT_TRUE(mesh.gpu->static_ids.empty());
}

TEST(MeshSurface3D, AppendTransformedOffsetsIndicesGrowsBoundsAndKeepsMirroredFacesFront) {
  MeshSurface3D part;
  part.vertices.resize(3);
  const float p[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}};
  for (int i = 0; i < 3; ++i) {
    std::copy(p[i], p[i] + 3, part.vertices[static_cast<size_t>(i)].position);
    part.vertices[static_cast<size_t>(i)].normal[0] = 0.0f;
    // The length is 2 on purpose, so a normal that was only copied would fail the checks for 1
    // below.
    part.vertices[static_cast<size_t>(i)].normal[2] = 2.0f;
  }
  part.indices = {0, 2, 1};
  part.influences.resize(3);
  MeshSurface3D s;
  s.append_transformed(part, Transform3D{});
  Transform3D mirror;
  mirror.basis = Basis::from_scale({-1.0, 1.0, 1.0});
  mirror.origin = {0.0, 0.0, 4.0};
  s.append_transformed(part, mirror);
  // The second copy starts at vertex 3, which turns 0, 2, 1 into 3, 5, 4. The mirror reverses the
  // winding, so the last two are swapped to 3, 4, 5.
  EXPECT_EQ(s.indices, (std::vector<uint32_t>{0, 2, 1, 3, 4, 5}));
  // The plain copy spans x 0 to 1 at z 0 and the mirrored one x -1 to 0 at z 4; both reach y 2.
  // The union starts at (-1, 0, 0) with size (2, 2, 4).
  EXPECT_EQ(s.bounds, (AABB{{-1, 0, 0}, {2, 2, 4}}));
  EXPECT_EQ(s.influences.size(), 6u);
  EXPECT_FLOAT_EQ(s.vertices[3].normal[2], 1.0f);  // normalised
  EXPECT_FLOAT_EQ(s.vertices[0].normal[2], 1.0f);  // normalised under the identity too
}

}  // namespace
}  // namespace game
