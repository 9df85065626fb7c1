// The Bullet shapes of the payloads as the world meets them: one shape per
// payload, height grids through Bullet's height field or the mesh path
// landing on the same surface, hull surfaces where the points put them,
// meshes one-sided, and compounds naming the entry hit.
#include "physics/bullet_shapes_3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "world_3d_fixture.h"

namespace game {
namespace {

using namespace test3d;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The heights cycle through -0.5, -0.25, 0 and 0.25: row 0 reads -0.5, 0.25, 0, -0.25. The factors
// 3 and 5 make direct neighbours differ along both axes, so a surface shifted by one sample or
// with rows and columns swapped would not match.
std::shared_ptr<const HeightfieldShape3D> bumpy_grid(int32_t width, int32_t depth, float spacing) {
  std::vector<float> heights;
  for (int32_t r = 0; r < depth; ++r) {
    for (int32_t c = 0; c < width; ++c) heights.push_back(0.25f * static_cast<float>((c * 3 + r * 5) % 4) - 0.5f);
  }
  return make_heightfield_shape_3d(width, depth, spacing, spacing, std::move(heights));
}

// The index counts row by row, so 5 in a grid four wide is column 1 of row 1. It must be below the
// count, as nothing checks it here.
std::vector<float> with_hole(size_t count, size_t hole) {
  std::vector<float> h(count, 0.0f);
  h[hole] = kNaN;
  return h;
}

TEST(BulletPayloadShapes3D, EachPayloadBuildsOneSharedShape) {
  const auto hull = make_convex_shape_3d(cube_points(0.5));
  const auto first = cached_bullet_shape(*hull);
  ASSERT_NE(first, nullptr);
  // Comparing pointers, not contents, shows that the second call returns the same Bullet object
  // instead of building an equal one.
  EXPECT_EQ(cached_bullet_shape(*hull), first);
  EXPECT_EQ(to_bullet_shape(BodyShape3D::convex_hull(hull), true), first) << "whatever the body kind";
  EXPECT_EQ(first->getShapeType(), CONVEX_HULL_SHAPE_PROXYTYPE);
  // The hull keeps its rounding inside the points: 0.08 x 0.5.
  EXPECT_NEAR(first->getMargin(), 0.04, 1e-9);

  const auto mesh = mesh_floor(1).trimesh;
  EXPECT_EQ(cached_bullet_shape(*mesh), cached_bullet_shape(*mesh));
  EXPECT_EQ(cached_bullet_shape(*mesh)->getShapeType(), TRIANGLE_MESH_SHAPE_PROXYTYPE);
  // Vertices are taken in threes, so two of them make no triangle and the maker returns null.
  EXPECT_EQ(make_bullet_mesh({{0, 0, 0}, {1, 0, 0}}), nullptr) << "no whole triangle";
}

TEST(BulletPayloadShapes3D, GridsTakeTheHeightFieldOrTheMeshPath) {
  const struct {
    const char* name;
    std::shared_ptr<const HeightfieldShape3D> grid;
    // Only the 4 x 4 grid without a hole is expected to become a Bullet height field. The 3 x 3
    // grid shows that being square is not enough, and the holed one that a single NaN sample is
    // enough to change the path.
    int type;
  } cases[] = {
      {"4 x 4", bumpy_grid(4, 4, 1.5f), TERRAIN_SHAPE_PROXYTYPE},
      {"3 x 3", bumpy_grid(3, 3, 1.5f), TRIANGLE_MESH_SHAPE_PROXYTYPE},
      {"4 x 5", bumpy_grid(4, 5, 1.5f), TRIANGLE_MESH_SHAPE_PROXYTYPE},
      {"4 x 4 with a hole", make_heightfield_shape_3d(4, 4, 1, 1, with_hole(16, 5)), TRIANGLE_MESH_SHAPE_PROXYTYPE},
  };
  for (const auto& c : cases) {
    ASSERT_NE(c.grid, nullptr) << c.name;
    const auto shape = cached_bullet_shape(*c.grid);
    ASSERT_NE(shape, nullptr) << c.name;
    EXPECT_EQ(shape->getShapeType(), c.type) << c.name;
  }
  // Without A the triangle (B, D, C) remains, which is enough for a mesh. Without B nothing
  // remains, and the result is null although the payload itself was accepted, so callers must
  // expect null from a valid grid.
  const auto holes = make_heightfield_shape_3d(2, 2, 1, 1, {kNaN, 0, 0, 0});
  EXPECT_EQ(cached_bullet_shape(*make_heightfield_shape_3d(2, 2, 1, 1, {0, kNaN, 0, 0})), nullptr)
      << "a lone cell without its B corner has no triangle";
  EXPECT_NE(cached_bullet_shape(*holes), nullptr);
}

// Down through the middle of each cell triangle: both paths put the surface
// on the plane of its three samples.
TEST(BulletPayloadShapes3D, BothGridPathsPlaceTheSamplesWhereTheDataDoes) {
  // As the type test above shows, 4 x 4 takes the height field and 3 x 3 and 4 x 5 take the mesh,
  // so the same checks run over both paths.
  for (const auto& [w, d] : {std::pair{4, 4}, std::pair{3, 3}, std::pair{4, 5}, std::pair{6, 6}}) {
    const auto grid = bumpy_grid(w, d, 1.5f);
    PhysicsServer3D world;
    // The origin differs on each axis, so an offset lost or put on the wrong axis moves the
    // surface away from the rays.
    const uint32_t id = add_body(world, Kind::Static, BodyShape3D::height_field(grid), {10, 2, -3});
    HeightfieldShape3D::Triangle cell[2];
    int rays = 0;
    for (int32_t r = 0; r + 1 < d; ++r) {
      for (int32_t c = 0; c + 1 < w; ++c) {
        const int n = grid->cell_triangles(c, r, cell);
        for (int k = 0; k < n; ++k) {
          // The mean of three corners lies on the plane of the triangle and well inside its edges,
          // so a ray there cannot slip into the neighbour. The body's origin is added because the
          // cell's corners are local to the grid.
          const Vec3d mid = (cell[k].corners[0] + cell[k].corners[1] + cell[k].corners[2]) / 3.0 + Vec3d{10, 2, -3};
          const RayHit3D hit = world.cast_ray_body(id, mid + Vec3d{0, 5, 0}, mid - Vec3d{0, 5, 0});
          ASSERT_TRUE(hit.hit) << w << "x" << d << " cell " << c << "," << r;
          EXPECT_NEAR(hit.point.y, mid.y, 1e-6) << w << "x" << d << " cell " << c << "," << r << " triangle " << k;
          // The dot product of two unit normals is 1 only when they point the same way; a triangle
          // wound the wrong way round would give -1.
          EXPECT_NEAR(hit.normal.dot(cell[k].normal), 1.0, 1e-6);
          ++rays;
        }
      }
    }
    // The grids have no holes, so each cell must give two rays: 3 * 4 * 2 = 24 for 4 x 5. Without
    // this count, a cell that returned no triangles would go unnoticed.
    EXPECT_EQ(rays, (w - 1) * (d - 1) * 2);
  }
}

TEST(BulletPayloadShapes3D, HolesLetRaysThrough) {
  // Column 1, row 1: every cell touching it loses triangles.
  const auto grid = make_heightfield_shape_3d(4, 4, 1, 1, with_hole(16, 5));
  PhysicsServer3D world;
  const uint32_t id = add_body(world, Kind::Static, BodyShape3D::height_field(grid), {});
  // Cell (0, 0) has the hole as its D corner: only (A, B, C) is left.
  EXPECT_TRUE(world.cast_ray_body(id, {-1.3, 5, -1.3}, {-1.3, -5, -1.3}).hit);
  // This ray is 0.9 of the way along the cell in x and z. The sum is above 1, so it falls beyond
  // the B to C edge, in the lost triangle.
  EXPECT_FALSE(world.cast_ray_body(id, {-0.6, 5, -0.6}, {-0.6, -5, -0.6}).hit);
  // Cell (1, 1) has it as its A corner: (B, D, C) stays.
  EXPECT_TRUE(world.cast_ray_body(id, {0.3, 5, 0.3}, {0.3, -5, 0.3}).hit);
  // At 0.2 of the cell in both directions the ray falls in (A, B, C), which lost its A corner.
  EXPECT_FALSE(world.cast_ray_body(id, {-0.3, 5, -0.3}, {-0.3, -5, -0.3}).hit);
}

TEST(BulletPayloadShapes3D, MeshesAreHitFromTheirFrontOnly) {
  PhysicsServer3D world;
  const uint32_t id = add_body(world, Kind::Static, mesh_floor(2), {});
  const RayHit3D down = world.cast_ray_body(id, {0.2, 1, 0.3}, {0.2, -1, 0.3});
  ASSERT_TRUE(down.hit);
  EXPECT_NEAR(down.point.y, 0.0, 1e-9);
  EXPECT_NEAR(down.normal.y, 1.0, 1e-9);
  EXPECT_NEAR(down.distance, 1.0f, 1e-6f);
  // The same segment walked backwards meets the back of the triangles and passes through.
  EXPECT_FALSE(world.cast_ray_body(id, {0.2, -1, 0.3}, {0.2, 1, 0.3}).hit);
}

TEST(BulletPayloadShapes3D, HullSurfaceStaysWhereThePointsAre) {
  PhysicsServer3D world;
  const auto hull = BodyShape3D::convex_hull(make_convex_shape_3d(cube_points(0.5)));
  const uint32_t still = add_body(world, Kind::Static, hull, {0, 0, 0});
  const RayHit3D top = world.cast_ray_body(still, {0.1, 3, 0.1}, {0.1, -3, 0.1});
  ASSERT_TRUE(top.hit);
  // The tolerance is far below the hull's margin of 0.04. Were the margin added outside the
  // points, the top would be found near 0.54.
  EXPECT_NEAR(top.point.y, 0.5, 1e-3);
  const RayHit3D side = world.cast_ray_body(still, {3, 0.2, 0}, {-3, 0.2, 0});
  ASSERT_TRUE(side.hit);
  EXPECT_NEAR(side.point.x, 0.5, 1e-3);
  EXPECT_NEAR(side.normal.x, 1.0, 1e-3);
}

// A body dropped on each kind of floor comes to rest with its surfaces
// where the data puts them.
TEST(BulletPayloadShapes3D, BodiesRestOnBoxHullAndMeshFloors) {
  const BodyShape3D floors[] = {
      BodyShape3D::box({20, 1, 20}),
      BodyShape3D::convex_hull(make_convex_shape_3d(cube_points(10))),
      mesh_floor(10, 0.5),
  };
  // The origins put every top face at y = 0: the box is 1 thick, the hull reaches 10 up from its
  // centre, and the mesh carries its surface 0.5 above its origin.
  const Vec3d floor_at[] = {{0, -0.5, 0}, {0, -10, 0}, {0, -0.5, 0}};
  const BodyShape3D bodies[] = {BodyShape3D::box({1, 1, 1}),
                                BodyShape3D::convex_hull(make_convex_shape_3d(cube_points(0.5)))};
  for (int f = 0; f < 3; ++f) {
    for (int b = 0; b < 2; ++b) {
      // A fresh world per pair keeps earlier bodies out of the way.
      PhysicsServer3D world;
      add_body(world, Kind::Static, floors[f], floor_at[f]);
      const uint32_t id = add_body(world, Kind::Rigid, bodies[b], {0.3, 2, -0.2});
      // 240 steps make 4 seconds. The fall of 1.5 from the start to contact takes about 0.55 of
      // them, and the rest is time to settle.
      for (int i = 0; i < 240; ++i) world.step(1.0f / 60.0f, {0, -9.8, 0});
      // Both bodies reach 0.5 from their centre to each face, so at rest on a top at 0 the centre
      // stands at 0.5.
      EXPECT_NEAR(world.body_transform(id).origin.y, 0.5, 0.01) << "floor " << f << " body " << b;
    }
  }
}

TEST(BulletPayloadShapes3D, CompoundHitsNameTheirEntry) {
  PhysicsServer3D world;
  const uint32_t id = world.create_body(Kind::Static);
  // Entries are numbered in the order they are added, which is what the expected indices 0, 1 and
  // 2 rely on.
  world.add_body_shape(id, BodyShape3D::box({1, 1, 1}), at({-3, 0, 0}));
  world.add_body_shape(id, BodyShape3D::sphere(0.5f), at({0, 0, 0}));
  world.add_body_shape(id, mesh_floor(1), at({3, 0, 0}));
  const struct {
    double x;
    int entry;
  } cases[] = {{-3, 0}, {0, 1}, {3, 2}};
  for (const auto& c : cases) {
    // The z of 0.1 keeps the ray off the exact centre of the entries and still within the sphere's
    // radius of 0.5.
    const RayHit3D hit = world.cast_ray_simple({c.x, 5, 0.1}, {c.x, -5, 0.1}, ~0ull, 0);
    ASSERT_TRUE(hit.hit) << c.x;
    EXPECT_EQ(hit.collider, id);
    EXPECT_EQ(hit.shape, c.entry) << c.x;
  }
}

}  // namespace
}  // namespace game
