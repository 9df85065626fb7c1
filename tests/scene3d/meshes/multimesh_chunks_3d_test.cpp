/*
 * Checks how `build_multimesh_chunks` sorts instances in place by grid cell and describes each
 * cell as a range, `first` and `count`, into the sorted list. Since the call moves the instances,
 * each one carries a tag in `custom[0]`, and the tests compare the tag order with the ranges. Each
 * chunk also gets a box of its instance origins and a box of the transformed mesh, the latter
 * compared with a corner-by-corner calculation.
 */
#include "scene3d/meshes/multimesh_chunks_3d.h"

#include <gtest/gtest.h>

#include <cmath>

#include "scene3d/scatter/scatter_placement_3d.h"

namespace game {
namespace {

MultiMeshInstanceData3D at(float x, float z, float tag = 0.0f) {
  MultiMeshInstanceData3D inst;
  inst.rows[0][3] = x;
  inst.rows[2][3] = z;
  inst.custom[0] = tag;  // tells the instances apart after the sort
  return inst;
}

// Stands on y 0 and is 2 high, so a chunk of unscaled instances at y 0 spans y 0 to 2.
const AABB kUnitBox{{-0.5, 0.0, -0.5}, {1.0, 2.0, 1.0}};

TEST(MultiMeshChunks, KeysFollowFloorOfOriginOverSize) {
  // With 16 m cells, 15.9 falls in cell 0, 16.0 opens cell 1 and -0.5 belongs to cell -1;
  // truncating instead of flooring would put it in 0.
  std::vector<MultiMeshInstanceData3D> instances = {at(15.9f, 0, 1), at(-0.5f, 0, 2), at(3, 16.0f, 3), at(1, 15.99f, 4)};
  std::vector<MultiMeshChunk3D> chunks;
  build_multimesh_chunks(instances, 16.0f, kUnitBox, chunks);
  // Chunks (z, x): (0, -1) holds tag 2; (0, 0) tags 1 and 4 in their order; (1, 0) tag 3.
  ASSERT_EQ(chunks.size(), 3u);
  const float tags[] = {2, 1, 4, 3};
  for (int k = 0; k < 4; ++k) EXPECT_EQ(instances[k].custom[0], tags[k]) << k;
  EXPECT_EQ(chunks[0].first, 0);
  EXPECT_EQ(chunks[0].count, 1);
  EXPECT_EQ(chunks[1].first, 1);
  EXPECT_EQ(chunks[1].count, 2);
  EXPECT_EQ(chunks[2].first, 3);
  EXPECT_EQ(chunks[2].count, 1);
  // One instance: zero-size origins, the mesh box moved to it.
  EXPECT_EQ(chunks[0].origins, (AABB{{-0.5, 0, 0}, {0, 0, 0}}));
  EXPECT_EQ(chunks[0].bounds, (AABB{{-1.0, 0, -0.5}, {1.0, 2.0, 1.0}}));
  // Tags 1 and 4 share the chunk: x runs from 1 to 15.9, z from 0 to 15.99.
  EXPECT_NEAR(chunks[1].origins.size.x, 14.9, 1e-5);
  EXPECT_NEAR(chunks[1].origins.size.z, 15.99, 1e-5);
}

TEST(MultiMeshChunks, ChunksAreOrderedByZFirst) {
  // Keys spread over far more chunks than instances take the stable-sort path.
  for (float far : {0.0f, 1e6f}) {
    SCOPED_TRACE(far);
    std::vector<MultiMeshInstanceData3D> instances = {at(-48 - far, 20, 1), at(85, 5, 2), at(90, 7, 3),
                                                      at(-40 - far, 31, 4)};
    std::vector<MultiMeshChunk3D> chunks;
    build_multimesh_chunks(instances, 16.0f, kUnitBox, chunks);
    ASSERT_EQ(chunks.size(), 2u);
    // Tags 2 and 3 sit at z cell 0, x cell 5; tags 1 and 4 at z cell 1 with a negative x cell.
    // Sorting by x first would reverse the two pairs.
    const float tags[] = {2, 3, 1, 4};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(instances[k].custom[0], tags[k]) << k;
  }
}

TEST(MultiMeshChunks, BoundsCoverEveryTransformedCorner) {
  MultiMeshInstanceData3D turned = at(3, 4);
  const float c = std::cos(0.7f), s = std::sin(0.7f);
  // A turn of 0.7 radians about Y with scale 2, 3, 2, so the box corners no longer line up with
  // the axes.
  const float rows[3][3] = {{2 * c, 0, 2 * s}, {0, 3, 0}, {-2 * s, 0, 2 * c}};
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) turned.rows[r][k] = rows[r][k];
  std::vector<MultiMeshInstanceData3D> instances = {turned, at(5, 5)};
  std::vector<MultiMeshChunk3D> chunks;
  build_multimesh_chunks(instances, 16.0f, kUnitBox, chunks);
  ASSERT_EQ(chunks.size(), 1u);
  Vec3d corners[16];
  for (int i = 0; i < 2; ++i) {
    for (int k = 0; k < 8; ++k) {
      // The three bits of `k` choose the low or high side on x, y and z, which visits all 8
      // corners.
      const Vec3d p = kUnitBox.position + Vec3d{(k & 1) ? kUnitBox.size.x : 0.0, (k & 2) ? kUnitBox.size.y : 0.0,
                                                (k & 4) ? kUnitBox.size.z : 0.0};
      const MultiMeshInstanceData3D& m = instances[i];
      Vec3d q;
      for (int r = 0; r < 3; ++r) q[r] = m.rows[r][0] * p.x + m.rows[r][1] * p.y + m.rows[r][2] * p.z + m.rows[r][3];
      corners[i * 8 + k] = q;
    }
  }
  const AABB expected = AABB::from_points(corners, 16);
  for (int a = 0; a < 3; ++a) {
    EXPECT_DOUBLE_EQ(chunks[0].bounds.position[a], expected.position[a]);
    EXPECT_DOUBLE_EQ(chunks[0].bounds.end()[a], expected.end()[a]);
  }
}

TEST(MultiMeshChunks, SizeAndOriginEdges) {
  // Starts with one stale entry, which an empty instance list must clear.
  std::vector<MultiMeshChunk3D> chunks = {{}};
  std::vector<MultiMeshInstanceData3D> none;
  build_multimesh_chunks(none, 16.0f, kUnitBox, chunks);
  EXPECT_TRUE(chunks.empty());

  // A size of 0 or below chunks at 16 m.
  for (float size : {0.0f, -3.0f}) {
    // The two origins lie on either side of 16, so two chunks show that the fallback size is in
    // use.
    std::vector<MultiMeshInstanceData3D> instances = {at(15, 0), at(17, 0)};
    build_multimesh_chunks(instances, size, kUnitBox, chunks);
    EXPECT_EQ(chunks.size(), 2u) << size;
  }

  // Origins past the float range and NaN get clamped keys, not undefined ones.
  const float inf = INFINITY;
  // An origin of 1e39 does not fit a float: its row holds an infinity.
  MultiMeshInstanceData3D huge = at(0, 0, 1);
  instance_rows_from_transform(Transform3D{Basis{}, Vec3d{1e39, 0, 0}}, huge.rows);
  ASSERT_EQ(huge.rows[0][3], inf);
  std::vector<MultiMeshInstanceData3D> wild = {huge, at(-inf, 0, 2), at(NAN, NAN, 3), at(0, inf, 4), at(1, 1, 5)};
  build_multimesh_chunks(wild, 16.0f, kUnitBox, chunks);
  ASSERT_EQ(wild.size(), 5u);
  const float tags[] = {2, 3, 5, 1, 4};  // (0, -max), (0, 0) twice, (0, +max), (+max, 0)
  for (int k = 0; k < 5; ++k) EXPECT_EQ(wild[k].custom[0], tags[k]) << k;
  // NaN gets key 0 on both axes and shares the cell of the ordinary instance at (1, 1), so five
  // instances make four chunks.
  EXPECT_EQ(chunks.size(), 4u);
}

}  // namespace
}  // namespace game
