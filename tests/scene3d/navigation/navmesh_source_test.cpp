/*
 * Checks how triangles for a navigation bake are gathered from the nodes under a region and from
 * single collision shapes. gather_navmesh_source walks the children, filters them by settings and
 * writes vertices and indices in the region's own space. The append functions turn one primitive
 * or shape into triangles. Hooks can claim a node before its own mesh is taken. The last test
 * carries a gathered source through the bake and a map to a path in world space.
 */
#include "scene3d/navigation/navmesh_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "physics/navigation/navigation_map.h"
#include "physics/navigation/navmesh_3d.h"
#include "scene/bodies/physics_body_3d.h"
#include "scene3d/meshes/mesh_instance_3d.h"
#include "scene3d/meshes/primitive_mesh_3d.h"

namespace game {
namespace {

// Hands the child over to the parent and returns it under its own type. The pointer stays valid
// while the parent holds the child.
template <typename T>
T* add(Node& parent, std::unique_ptr<T> child) {
  return static_cast<T*>(parent.add_child(std::move(child)));
}

MeshInstance3D* add_box_mesh(Node& parent, const Vec3d& position = {}) {
  auto mesh = std::make_unique<MeshInstance3D>("floor");
  PrimitiveSpec3D box;
  box.kind = static_cast<uint8_t>(PrimitiveKind3D::Box);
  mesh->set_primitive(box);
  mesh->set_position(position);
  return add(parent, std::move(mesh));
}

// The shape hangs directly under the static body, which is the arrangement the gathering accepts.
// The layer decides whether the mask lets the body through.
StaticBody3D* add_static_box(Node& parent, uint32_t layer) {
  auto body = std::make_unique<StaticBody3D>("wall");
  body->set_collision_layer(layer);
  auto* b = add(parent, std::move(body));
  auto shape = std::make_unique<CollisionShape3D>("shape");
  shape->shape = BodyShape3D::box({1, 1, 1});
  add(*b, std::move(shape));
  return b;
}

// The number of vertices of a box does not depend on its size, so this one count serves for the
// mesh and for the collision box.
size_t box_vertices() { return build_primitive_mesh(PrimitiveSpec3D{}).vertices.size(); }

// Which sources a region takes, by parsed type and mask.
TEST(NavmeshSourceTest, ParsedTypeAndMaskChooseTheSources) {
  struct Case {
    const char* name;
    uint8_t parsed;
    uint32_t mask;
    uint32_t body_layer;
    bool mesh;
    bool body;
  };
  // The parsed type 0 takes meshes, 1 takes static bodies and 2 takes both. The mask is tested bit
  // by bit against the body's layer: 2 and 1 share no bit, while 2 and 3 share one.
  const Case cases[] = {
      {"both", 2, 0xFFFFFFFF, 1, true, true},
      {"mesh_instances", 0, 0xFFFFFFFF, 1, true, false},
      {"static_colliders", 1, 0xFFFFFFFF, 1, false, true},
      {"static_colliders, mask 2, layer 1", 1, 2, 1, false, false},
      {"static_colliders, mask 2, layer 3", 1, 2, 3, false, true},
  };
  for (const Case& c : cases) {
    Node3D region("region");
    add_box_mesh(region);
    add_static_box(region, c.body_layer);
    // A shape that is not a direct child of a static body never counts.
    auto loose = std::make_unique<CollisionShape3D>("loose");
    loose->shape = BodyShape3D::box({5, 5, 5});
    add(region, std::move(loose));
    NavmeshBakeSettings settings;
    settings.geometry_parsed_geometry_type = c.parsed;
    settings.geometry_collision_mask = c.mask;
    NavmeshSource source;
    // A leftover vertex that has to vanish. If the gathering only appended, each count below would
    // be one too high.
    source.vertices.push_back({9, 9, 9});  // emptied first
    gather_navmesh_source(region, settings, source);
    // The loose shape has no part in this sum, so counting it by mistake would add another box and
    // fail every row.
    const size_t expected = (c.mesh ? box_vertices() : 0) + (c.body ? box_vertices() : 0);
    EXPECT_EQ(source.vertices.size(), expected) << c.name;
    EXPECT_EQ(source.indices.size() % 3, 0u) << c.name;
  }
}

TEST(NavmeshSourceTest, SeamHooksSeeEveryNode) {
  // Static, so the hook lambdas can reach the counters without a capture. They are set back to 0
  // in case the test runs more than once in a process.
  static int terrain_calls = 0;
  static int multimesh_calls = 0;
  terrain_calls = multimesh_calls = 0;
  // A hook that claims every MeshInstance3D named "multi" as its own.
  set_navmesh_source_hook(NavmeshSourceSeam::MultiMesh, [](Node& node, NavmeshSourceWalk&) {
    ++multimesh_calls;
    return node.name() == "multi";
  });
  // Claims whatever node it is shown and adds a single vertex, which makes its share of the result
  // easy to count.
  set_navmesh_source_hook(NavmeshSourceSeam::Terrain, [](Node&, NavmeshSourceWalk& walk) {
    ++terrain_calls;
    walk.source.vertices.push_back({0, 0, 0});
    return true;
  });
  Node3D region("region");
  add_box_mesh(region)->set_name("multi");
  NavmeshBakeSettings settings;
  settings.geometry_parsed_geometry_type = 0;  // terrains still count with mesh_instances
  NavmeshSource source;
  gather_navmesh_source(region, settings, source);
  EXPECT_EQ(multimesh_calls, 1);
  EXPECT_EQ(terrain_calls, 1);
  // The one vertex comes from the terrain hook. The box itself added none, because the claimed
  // node's own mesh was skipped.
  EXPECT_EQ(source.vertices.size(), 1u) << "the multimesh hook took the node";
  // The hooks hold for the whole process. Left in place, the terrain hook would go on adding its
  // vertex in later tests, such as the one for an empty region.
  set_navmesh_source_hook(NavmeshSourceSeam::MultiMesh, nullptr);
  set_navmesh_source_hook(NavmeshSourceSeam::Terrain, nullptr);
}

TEST(NavmeshSourceTest, AnEmptyRegionGivesAnEmptySource) {
  Node3D region("region");
  add(region, std::make_unique<Node3D>("empty"));
  NavmeshSource source;
  gather_navmesh_source(region, NavmeshBakeSettings{}, source);
  EXPECT_TRUE(source.vertices.empty());
  EXPECT_TRUE(source.indices.empty());
}

// Mirroring turns a triangle's facing around, and the bake needs floors to keep facing up.
// Swapping the last two corners, (a, b, c) to (a, c, b), turns it back.
TEST(NavmeshSourceTest, AMirroredMeshSwapsItsWinding) {
  NavmeshSource plain;
  NavmeshSource mirrored;
  const MeshData3D box = build_primitive_mesh(PrimitiveSpec3D{});
  append_primitive_mesh(PrimitiveSpec3D{}, Transform3D{}, plain);
  Node3D region("region");
  add_box_mesh(region)->set_scale({-1, 1, 1});
  gather_navmesh_source(region, NavmeshBakeSettings{}, mirrored);
  ASSERT_EQ(plain.indices.size(), mirrored.indices.size());
  for (size_t i = 0; i < plain.indices.size(); i += 3) {
    EXPECT_EQ(mirrored.indices[i], plain.indices[i]);
    EXPECT_EQ(mirrored.indices[i + 1], plain.indices[i + 2]);
    EXPECT_EQ(mirrored.indices[i + 2], plain.indices[i + 1]);
  }
  // The vertices keep their order and are only mirrored; the correction is made in the indices
  // alone.
  EXPECT_DOUBLE_EQ(mirrored.vertices[0].x, -plain.vertices[0].x);
}

TEST(NavmeshSourceTest, ARotatedRegionCancelsOutOfItsChildren) {
  Node3D region("region");
  region.set_rotation({0, M_PI / 2, 0});
  region.set_position({10, 0, 0});
  // The expected result is the box at (1, 0, 0), as if the region had never moved. If world
  // positions were written instead, the box would lie around x = 10.
  add_box_mesh(region, {1, 0, 0});
  NavmeshSource source;
  gather_navmesh_source(region, NavmeshBakeSettings{}, source);
  NavmeshSource local;
  append_primitive_mesh(PrimitiveSpec3D{}, Transform3D{Basis(), {1, 0, 0}}, local);
  ASSERT_EQ(source.vertices.size(), local.vertices.size());
  for (size_t i = 0; i < local.vertices.size(); ++i) {
    // The region's transform is applied and undone again, which leaves small rounding errors, so
    // the comparison needs a tolerance.
    EXPECT_NEAR(source.vertices[i].x, local.vertices[i].x, 1e-9);
    EXPECT_NEAR(source.vertices[i].y, local.vertices[i].y, 1e-9);
    EXPECT_NEAR(source.vertices[i].z, local.vertices[i].z, 1e-9);
  }
  EXPECT_EQ(source.indices, local.indices);
}

TEST(NavmeshSourceTest, ShapeSurfaces) {
  // A capsule shorter than its caps keeps a 0.001 m cylinder between two spheres.
  NavmeshSource capsule;
  // The radius of 0.5 m fills the whole height of 1 m, so nothing is left for the cylinder and the
  // minimum length applies.
  append_shape_triangles(BodyShape3D::capsule(0.5f, 1.0f), Transform3D{}, capsule);
  PrimitiveSpec3D cylinder;
  cylinder.kind = static_cast<uint8_t>(PrimitiveKind3D::Cylinder);
  cylinder.cylinder_height = 0.001f;
  cylinder.cylinder_radial_segments = 16;
  cylinder.cylinder_rings = 0;
  PrimitiveSpec3D sphere;
  sphere.kind = static_cast<uint8_t>(PrimitiveKind3D::Sphere);
  sphere.sphere_radial_segments = 16;
  sphere.sphere_rings = 8;
  const size_t cyl = build_primitive_mesh(cylinder).vertices.size();
  const size_t sph = build_primitive_mesh(sphere).vertices.size();
  // One cylinder and two full spheres are put together without merging any vertices, so the counts
  // simply add up.
  ASSERT_EQ(capsule.vertices.size(), cyl + 2 * sph);
  double top = -1e9;
  double cyl_top = -1e9;
  for (size_t i = 0; i < capsule.vertices.size(); ++i) {
    top = std::max(top, capsule.vertices[i].y);
    // Relies on the cylinder's vertices being written first, ahead of both spheres.
    if (i < cyl) cyl_top = std::max(cyl_top, capsule.vertices[i].y);
  }
  EXPECT_NEAR(cyl_top, 0.0005, 1e-6);
  // Half the cylinder, 0.0005, plus the sphere's radius of 0.5.
  EXPECT_NEAR(top, 0.5005, 1e-5);

  // Three points make no hull; eight box corners make 8 vertices, 12 outward triangles.
  auto convex = std::make_shared<ConvexShape3D>();
  // Three points span only a flat triangle, and a hull needs volume.
  convex->points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  NavmeshSource three;
  append_shape_triangles(BodyShape3D::convex_hull(convex), Transform3D{}, three);
  EXPECT_TRUE(three.vertices.empty());

  auto cube = std::make_shared<ConvexShape3D>();
  // Each bit of k picks the sign on one axis, so k = 5 gives (1, -1, 1) and the eight values give
  // the eight corners.
  for (int k = 0; k < 8; ++k) cube->points.push_back({k & 1 ? 1.0 : -1.0, k & 2 ? 1.0 : -1.0, k & 4 ? 1.0 : -1.0});
  NavmeshSource hull;
  append_shape_triangles(BodyShape3D::convex_hull(cube), Transform3D{Basis(), {0, 5, 0}}, hull);
  ASSERT_EQ(hull.vertices.size(), 8u);
  ASSERT_EQ(hull.indices.size(), 36u);
  for (size_t i = 0; i < hull.indices.size(); i += 3) {
    const Vec3d a = hull.vertices[hull.indices[i]];
    const Vec3d b = hull.vertices[hull.indices[i + 1]];
    const Vec3d c = hull.vertices[hull.indices[i + 2]];
    // The cross product is taken from c to b, so a positive result below means that the corners
    // run clockwise when seen from outside.
    const Vec3d normal = (c - a).cross(b - a);
    // The middle of the triangle seen from the hull's centre, which the transform put at (0, 5,
    // 0).
    const Vec3d outward = (a + b + c) * (1.0 / 3.0) - Vec3d{0, 5, 0};
    EXPECT_GT(normal.dot(outward), 0.0) << "triangle " << i / 3 << " faces inward";
  }

  // Payload shapes without their payload add nothing.
  BodyShape3D missing;
  // Only the kind is set, so there is no triangle data behind it. The shape must be skipped, not
  // read.
  missing.kind = BodyShape3D::Trimesh;
  NavmeshSource none;
  append_shape_triangles(missing, Transform3D{}, none);
  missing.kind = BodyShape3D::Heightfield;
  append_shape_triangles(missing, Transform3D{}, none);
  EXPECT_TRUE(none.vertices.empty());
}

TEST(NavmeshSourceTest, PayloadTrianglesKeepTheirOrderAndMirror) {
  auto soup = make_trimesh_shape_3d({{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 2});
  ASSERT_TRUE(soup);
  NavmeshSource plain;
  NavmeshSource mirrored;
  plain.vertices.push_back({});  // the indices count from what is there
  append_shape_triangles(BodyShape3D::triangle_mesh(soup), Transform3D{}, plain);
  // One vertex was there already, so the soup's 0, 1, 2 become 1, 2, 3.
  EXPECT_EQ(plain.indices, (std::vector<uint32_t>{1, 2, 3}));
  // All three points have y = 0, so the flip in y moves none of them. The winding must still
  // change, since the scale as a whole is a mirror.
  append_shape_triangles(BodyShape3D::triangle_mesh(soup), Transform3D{Basis::from_scale({1, -1, 1}), {}}, mirrored);
  EXPECT_EQ(mirrored.indices, (std::vector<uint32_t>{0, 2, 1}));

  // Three by two samples enclose two by one cells.
  auto field = make_heightfield_shape_3d(3, 2, 1.0f, 1.0f, std::vector<float>(6, 0.0f));
  ASSERT_TRUE(field);
  NavmeshSource ground;
  append_shape_triangles(BodyShape3D::height_field(field), Transform3D{}, ground);
  EXPECT_EQ(ground.indices.size(), 12u);  // two cells, two triangles each
  // As many vertices as indices: neighbouring triangles do not share corners here.
  EXPECT_EQ(ground.vertices.size(), 12u);
}

}  // namespace
}  // namespace game

namespace game {
namespace {

// The map's view of a plain Node3D region.
class RegionView : public NavigationMapRegion {
 public:
  // Holds a reference and a plain pointer and owns neither, so the node and the mesh must outlive
  // the view.
  RegionView(Node3D& node, const NavMesh3D* mesh) : node_(node), mesh_(mesh) {}
  bool navigation_enabled() const override { return true; }
  const NavMesh3D* navigation_mesh() const override { return mesh_; }
  Transform3D navigation_global_transform() override { return node_.get_global_transform(); }

 private:
  Node3D& node_;
  const NavMesh3D* mesh_;
};

// A turned, moved region over a floor and a static wall: gathered, baked and
// asked in world space, the path runs on the floor where it stands and
// around the wall.
TEST(NavmeshSourceTest, ARotatedRegionBakesUnderItsFloor) {
  // The quarter turn and the shift, height included, make a mix-up of region and world space show
  // as a path in the wrong place.
  Node3D region("region");
  region.set_rotation({0, M_PI / 2, 0});
  region.set_position({100, 5, 0});
  auto floor = std::make_unique<MeshInstance3D>("floor");
  PrimitiveSpec3D plane;
  plane.kind = static_cast<uint8_t>(PrimitiveKind3D::Plane);
  plane.plane_size[0] = 20.0f;
  plane.plane_size[1] = 20.0f;
  floor->set_primitive(plane);
  add(region, std::move(floor));
  auto wall = std::make_unique<StaticBody3D>("wall");
  auto* w = add(region, std::move(wall));
  auto shape = std::make_unique<CollisionShape3D>("shape");
  shape->shape = BodyShape3D::box({2, 3, 12});  // across the floor's local x, a gap at each end
  // The shape's centre lies at z = -4, on the straight line between the two query points used
  // below.
  shape->set_position({0, 1.5, -4});
  add(*w, std::move(shape));

  NavmeshSource source;
  // The source is in the region's space, and so is the mesh baked from it. The region's transform
  // comes in only when the map asks the view for it.
  gather_navmesh_source(region, NavmeshBakeSettings{}, source);
  const NavmeshBakeResult baked = bake_navmesh(source, NavmeshBakeSettings{});
  ASSERT_TRUE(baked.ok) << baked.code << ": " << baked.detail;
  std::string reason;
  const std::unique_ptr<NavMesh3D> mesh = add_navmesh_tile(baked.tile, reason);
  ASSERT_TRUE(mesh) << reason;

  RegionView view(region, mesh.get());
  NavigationMap map;
  // The map is given a pointer to the view, which is declared first and therefore destroyed after
  // it.
  map.add_region(&view);
  // The query points are written in the region's space for easy reading and turned into world
  // positions, which find_path expects.
  const Transform3D g = region.get_global_transform();
  const Vec3d from = g.xform({-6, 0, -4});
  const Vec3d to = g.xform({6, 0, -4});
  std::vector<Vec3d> path;
  bool reached = false;
  ASSERT_TRUE(map.find_path(from, to, path, reached));
  EXPECT_TRUE(reached);
  // A free straight line would need just its two ends, so a third point proves that the path
  // bends.
  ASSERT_GE(path.size(), 3u) << "the wall stands in the straight line";
  const Transform3D inv = g.affine_inverse();
  // The path is in world space, where the turned floor is awkward to check. Taken back into the
  // region's space, the 20 m plane is simply 10 m to each side.
  for (const Vec3d& p : path) {
    // The region stands at a height of 5. The tolerance leaves room for the bake, which rounds the
    // surface to cells.
    EXPECT_NEAR(p.y, 5.0, 0.3);  // on the floor, where it stands in the world
    const Vec3d l = inv.xform(p);
    EXPECT_LE(std::fabs(l.x), 10.0);
    EXPECT_LE(std::fabs(l.z), 10.0);
  }
  EXPECT_NEAR(path.front().distance_to(from), 0.0, 0.3);
  EXPECT_NEAR(path.back().distance_to(to), 0.0, 0.3);
}

}  // namespace
}  // namespace game
