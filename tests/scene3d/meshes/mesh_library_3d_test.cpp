// MeshLibrary3D: id look-ups over the sorted items and the bounds and
// collision triangles prepare_item derives from the mesh and its transform.
#include "scene3d/meshes/mesh_library_3d.h"

#include <gtest/gtest.h>

#include "scene3d/gridmap/grid_map_test_support.h"

namespace game {
namespace {

using grid_test::box_mesh;
using grid_test::item;

TEST(MeshLibrary, FindItemLooksUpSortedIds) {
  // The items are handed over out of order. The ids looked up below cover each item, then the gaps
  // between them and both ends.
  const auto lib = grid_test::library({item(5, box_mesh()), item(1, box_mesh()), item(3, box_mesh())});
  ASSERT_EQ(lib->items.size(), 3u);
  for (int32_t id : {1, 3, 5}) {
    ASSERT_NE(lib->find_item(id), nullptr) << id;
    EXPECT_EQ(lib->find_item(id)->id, id);
  }
  for (int32_t id : {0, 2, 4, 6}) EXPECT_EQ(lib->find_item(id), nullptr) << id;
  EXPECT_EQ(MeshLibrary3D{}.find_item(0), nullptr);
}

TEST(MeshLibrary, PrepareItemPlacesBoundsAndTrianglesByTheMeshTransform) {
  MeshLibrary3D::Item lifted = item(0, box_mesh());
  lifted.mesh_transform.origin = {0, 0.5, 0};
  // Must run after the transform is set, because bounds and triangles are computed from it at this
  // point. Lifting the unit box by 0.5 moves its y range from -0.5..0.5 to 0..1.
  MeshLibrary3D::prepare_item(lifted);
  EXPECT_EQ(lifted.has_bounds, 1);
  EXPECT_EQ(lifted.bounds, (AABB{{-0.5, 0, -0.5}, {1, 1, 1}}));
  EXPECT_EQ(lifted.collision_points.size(), 24u);
  EXPECT_EQ(lifted.collision_indices.size(), 36u);
  for (const Vec3d& p : lifted.collision_points) EXPECT_GE(p.y, 0.0);

  // A mirror keeps every triangle facing outward: its normal points away from the centre.
  MeshLibrary3D::Item mirrored = item(1, box_mesh({2, 1, 1}));
  mirrored.mesh_transform.basis = Basis::from_scale({-1, 1, 1});
  MeshLibrary3D::prepare_item(mirrored);
  // The box is symmetric in x, so its bounds look the same with or without the mirror; only the
  // triangles can show a wrong winding.
  EXPECT_EQ(mirrored.bounds, (AABB{{-1, -0.5, -0.5}, {2, 1, 1}}));
  const auto& p = mirrored.collision_points;
  const auto& ix = mirrored.collision_indices;
  const MeshLibrary3D::Item plain = [] {
    MeshLibrary3D::Item i = item(2, box_mesh({2, 1, 1}));
    MeshLibrary3D::prepare_item(i);
    return i;
  }();
  const auto facing = [](const std::vector<Vec3d>& pts, const std::vector<uint32_t>& idx, size_t t) {
    const Vec3d a = pts[idx[t]], b = pts[idx[t + 1]], c = pts[idx[t + 2]];
    const Vec3d n = (c - a).cross(b - a);
    // The box is centred on the origin, so the sum of the corners divided by 3 also serves as the
    // outward direction.
    return n.dot((a + b + c) * (1.0 / 3.0));
  };
  for (size_t t = 0; t < ix.size(); t += 3) {
    const double plain_side = facing(plain.collision_points, plain.collision_indices, t);
    // A positive product means that both triangles face the same way relative to the centre,
    // whichever sign that is.
    EXPECT_GT(facing(p, ix, t) * plain_side, 0.0) << "triangle " << t / 3 << " turned inward";
  }

  MeshLibrary3D::Item empty = item(3, std::make_shared<MeshAsset3D>());
  // A leftover point shows that preparing an item clears old results even when the mesh has no
  // surfaces.
  empty.collision_points = {{1, 1, 1}};
  MeshLibrary3D::prepare_item(empty);
  EXPECT_EQ(empty.has_bounds, 0);
  EXPECT_TRUE(empty.collision_points.empty());
  MeshLibrary3D::Item none = item(4, nullptr);
  // An item without a mesh is allowed and ends up without bounds.
  MeshLibrary3D::prepare_item(none);
  EXPECT_EQ(none.has_bounds, 0);
}

}  // namespace
}  // namespace game
