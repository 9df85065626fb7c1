// A CollisionShape3D's "shape" object into its BodyShape3D: the sizes and
// their defaults, hulls from points and meshes, triangle meshes from a
// primitive or a glTF file through the resolver, and the refusals, after
// which the node's shape is the one it had.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "loader/nodes3d/collision_shape_keys_3d.h"
#include "loader/meshes3d/mesh_resolve_error_3d.h"
#include "physics/body_shape_3d.h"
#include "scene3d/meshes/mesh_asset_3d.h"

namespace {

using nlohmann::json;

// The fix text that each refusal in the big table below must carry word for word. It lists the
// accepted kinds, so a new kind or key has to be added here too. A capsule that is too low and a
// trimesh without a mesh have fix texts of their own.
const char* const kShapeFix =
    "write {\"kind\": \"box\", \"size\": [x, y, z]} | {\"kind\": \"sphere\", \"radius\": r} | {\"kind\": \"capsule\", "
    "\"radius\": r, \"height\": h} | {\"kind\": \"cylinder\", \"radius\": r, \"height\": h} | {\"kind\": \"convex\", "
    "\"points\": [[x, y, z], ...]} | {\"kind\": \"convex\", \"mesh\": ...} | {\"kind\": \"trimesh\", \"mesh\": "
    "{\"primitive\": ...} | \"assets/x.glb\"}";

// All that one read gives back, held together so that a test can check the result, the shape, the
// mesh source and the error side by side.
struct Shape {
  bool ok = false;
  // A known starting shape: after a refusal the tests look for this sphere of radius 0.5 to show
  // that nothing was written over it.
  game::BodyShape3D shape = game::BodyShape3D::sphere(0.5f);
  std::optional<game::MeshSpec3D> source;
  game::Scene3DDiag error;
};

// Starts from a fresh Shape on each call, so no case can see what an earlier one left. The text
// must be valid JSON even where a refusal is expected, because json::parse throws otherwise. With
// no resolver, glTF paths cannot be loaded.
Shape read(const std::string& text, const game::MeshResolver3D* resolver = nullptr) {
  Shape s;
  // If the source began empty, the later checks that it is empty would pass even when the read
  // never touched it.
  s.source.emplace();  // cleared by every read
  s.ok = game::read_collision_shape_3d(json::parse(text), s.shape, s.source, s.error, resolver);
  return s;
}

// A glTF of two surfaces: a tetrahedron and one more triangle beside it.
std::shared_ptr<const game::MeshAsset3D> two_surfaces() {
  auto mesh = std::make_shared<game::MeshAsset3D>();
  // Adds one surface to the mesh. Indices count from 0 within their own surface, not through the
  // whole mesh.
  auto add = [&](std::initializer_list<std::array<float, 3>> points, std::vector<uint32_t> indices) {
    game::MeshSurface3D s;
    for (const auto& p : points) {
      game::MeshVertex3D v;
      v.position[0] = p[0];
      v.position[1] = p[1];
      v.position[2] = p[2];
      s.vertices.push_back(v);
    }
    s.indices = std::move(indices);
    mesh->surfaces.push_back(std::move(s));
  };
  // Twelve indices make four triangles over four vertices, the closed tetrahedron.
  add({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 1, 2, 0, 3, 1, 0, 2, 3, 1, 3, 2});
  // One triangle with three vertices of its own, set apart from the first surface. The totals of
  // five triangles and seven vertices checked further down depend on it.
  add({{5, 0, 0}, {6, 0, 0}, {5, 0, 1}}, {0, 1, 2});
  return mesh;
}

TEST(CollisionShapeKeys3D, SizesAndDefaults) {
  struct Case {
    const char* shape;
    uint8_t kind;
    // Sizes are written in full and stored as halves: an x of 2 is kept as 1.0, and 3 as 1.5.
    double half_x;
    float radius;
    float height;
  };
  // The defaults are a box of side 1, a radius of 0.5 and a total height of 2. Fields a kind does
  // not use show the same numbers, so the sphere rows still expect 0.5 and 2. The capsule with
  // radius 0.5 and height 1.0 sits exactly on its limit of twice the radius, which is allowed, and
  // 0.00001 shows that a tiny radius is not rounded away.
  const Case cases[] = {
      {R"({"kind": "box"})", game::BodyShape3D::Box, 0.5, 0.5f, 2.0f},
      {R"({"kind": "box", "size": [2, 4, 6]})", game::BodyShape3D::Box, 1.0, 0.5f, 2.0f},
      {R"({"kind": "box", "size": {"x": 3, "y": 1, "z": 1}})", game::BodyShape3D::Box, 1.5, 0.5f, 2.0f},
      {R"({"kind": "sphere"})", game::BodyShape3D::Sphere, 0.5, 0.5f, 2.0f},
      {R"({"kind": "sphere", "radius": 0.00001})", game::BodyShape3D::Sphere, 0.5, 0.00001f, 2.0f},
      {R"({"kind": "capsule"})", game::BodyShape3D::Capsule, 0.5, 0.5f, 2.0f},
      {R"({"kind": "capsule", "radius": 0.5, "height": 1.0})", game::BodyShape3D::Capsule, 0.5, 0.5f, 1.0f},
      {R"({"kind": "cylinder"})", game::BodyShape3D::Cylinder, 0.5, 0.5f, 2.0f},
      // A cylinder has no height rule.
      {R"({"kind": "cylinder", "radius": 2, "height": 0.5})", game::BodyShape3D::Cylinder, 0.5, 2.0f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    const Shape s = read(c.shape);
    ASSERT_TRUE(s.ok) << s.error.detail;
    EXPECT_EQ(s.shape.kind, c.kind);
    EXPECT_DOUBLE_EQ(s.shape.half_extents.x, c.half_x);
    EXPECT_FLOAT_EQ(s.shape.radius, c.radius);
    EXPECT_FLOAT_EQ(s.shape.height, c.height);
    // No case here declares a mesh, so the source that was filled before the read has to be gone.
    EXPECT_FALSE(s.source.has_value());
  }
}

// Checks the exact wording as well as the refusal, since the detail and the fix are what a scene
// author gets to see.
TEST(CollisionShapeKeys3D, RefusalsKeepTheShapeAsItWas) {
  struct Case {
    const char* shape;
    const char* key;
    const char* detail;
  };
  // One message covers too few points, points in one plane and numbers too large for a float. Four
  // points with z = 0 make a flat square, and 1e300 and -1e39 are beyond a float's range of about
  // 3.4e38, so they are not finite once converted.
  const char* kSpan = "the convex points span no volume (fewer than 4, or all on a plane / line, or not finite)";
  const char* kPoints = "convex `points` must be [[x, y, z], ...] numbers (metres, local)";
  const char* kBox = "box `size` must be [x, y, z] numbers > 0 (full size, metres)";
  const char* kOne =
      "a convex shape takes exactly one of `points` ([[x, y, z], ...]) or `mesh` (the hull of a mesh declaration's "
      "vertices)";
  // The rows follow the order of the questions: is it an object, does it have a known kind, do the
  // keys belong to that kind, are the values in range. Kinds are matched by exact case, so "Box"
  // is unknown. Sizes have an upper limit too: a cylinder height of 2000000 is refused with the
  // same text as a value of 0 or less.
  const Case cases[] = {
      {R"("box")", "shape", "'shape' must be an object, got \"box\""},
      {R"({"type": "CircleShape2D", "radius": 1})", "shape",
       "a 3D shape is written with `kind`; {\"type\": ...Shape2D} is the CollisionShape2D form"},
      {R"({"radius": 1})", "shape", "'shape' needs a `kind`"},
      {R"({"kind": 3})", "shape", "'shape' needs a `kind`"},
      {R"({"kind": "Box"})", "shape", "unknown shape kind 'Box'"},
      {R"({"kind": "sphere", "size": [1, 1, 1]})", "shape", "'size' is not a key of a sphere shape"},
      // Of two unknown keys, the first in byte order.
      {R"({"kind": "box", "radius": 1, "depth": 2})", "shape", "'depth' is not a key of a box shape"},
      {R"({"kind": "box", "size": [1, 0, 1]})", "shape", kBox},
      {R"({"kind": "box", "size": 2})", "shape", kBox},
      {R"({"kind": "box", "size": "1 1 1"})", "shape", kBox},
      {R"({"kind": "sphere", "radius": 0})", "shape", "sphere `radius` must be a number > 0 (metres)"},
      {R"({"kind": "capsule", "radius": -1, "height": "tall"})", "shape",
       "capsule `radius` / `height` must be numbers > 0 (metres)"},
      {R"({"kind": "cylinder", "height": 2000000})", "shape",
       "cylinder `radius` / `height` must be numbers > 0 (metres, height = total along Y)"},
      {R"({"kind": "convex"})", "shape", kOne},
      {R"({"kind": "convex", "points": [], "mesh": {"primitive": "box"}})", "shape", kOne},
      {R"({"kind": "convex", "points": []})", "shape", kSpan},
      {R"({"kind": "convex", "points": [[0, 0, 0], [1, 0, 0], [0, 1, 0]]})", "shape", kSpan},
      {R"({"kind": "convex", "points": [[0, 0, 0], [1, 0, 0], [0, 1, 0], [1, 1, 0]]})", "shape", kSpan},
      {R"({"kind": "convex", "points": [[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1e300]]})", "shape", kSpan},
      {R"({"kind": "convex", "points": [[0, 0, 0], [1, 0, 0], [0, 1, 0], [-1e39, 0, 1]]})", "shape", kSpan},
      {R"({"kind": "convex", "points": [[0, 0, "0"]]})", "shape", kPoints},
      {R"({"kind": "convex", "points": [[0, 0]]})", "shape", kPoints},
      {R"({"kind": "convex", "points": {"a": [0, 0, 0]}})", "shape", kPoints},
      {R"({"kind": "convex", "mesh": "assets/rock.glb"})", "shape",
       "a glTF convex needs the scene loader (no mesh resolver here)"},
      {R"({"kind": "trimesh", "mesh": "assets/ground.gltf"})", "shape",
       "a glTF trimesh needs the scene loader (no mesh resolver here)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    const Shape s = read(c.shape);
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.error.code, "scene3d.shape.invalid");
    // The key is "shape" in each row because the fault lies in the shape object itself; faults in
    // the mesh declaration are reported under "shape.mesh".
    EXPECT_EQ(s.error.key, c.key);
    EXPECT_EQ(s.error.detail, c.detail);
    EXPECT_EQ(s.error.fix, kShapeFix);
    // The sphere from before the read is still there, even where the refused text asked for a box
    // or a hull.
    EXPECT_EQ(s.shape.kind, game::BodyShape3D::Sphere);
    EXPECT_FLOAT_EQ(s.shape.radius, 0.5f);
    EXPECT_FALSE(s.source.has_value());
  }
}

TEST(CollisionShapeKeys3D, CapsuleHeightIsTheTotalHeight) {
  // The two caps alone take 2 x 0.5 = 1.0, so a total of 0.9 leaves less than nothing for the
  // straight part between them. Both numbers appear in the message.
  const Shape s = read(R"({"kind": "capsule", "radius": 0.5, "height": 0.9})");
  EXPECT_FALSE(s.ok);
  EXPECT_EQ(s.error.code, "scene3d.shape.invalid");
  EXPECT_EQ(s.error.detail,
            "capsule `height` (0.900000) is the TOTAL height, caps included: it must be >= 2 x radius (1.000000)");
  EXPECT_EQ(s.error.fix, "raise height or lower radius (a character: radius 0.3, height 1.2)");

  // A missing mesh has its own message with an example to copy, instead of the general list of
  // kinds.
  const Shape no_mesh = read(R"({"kind": "trimesh"})");
  EXPECT_FALSE(no_mesh.ok);
  EXPECT_EQ(no_mesh.error.detail, "a trimesh shape needs `mesh` (the MeshInstance3D mesh declaration)");
  EXPECT_EQ(no_mesh.error.fix, "add \"mesh\": {\"primitive\": \"box\", \"size\": [1, 1, 1]}");
}

TEST(CollisionShapeKeys3D, HullsAndMeshesFromPointsAndDeclarations) {
  const Shape tetra = read(R"({"kind": "convex", "points": [[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]]})");
  ASSERT_TRUE(tetra.ok) << tetra.error.detail;
  EXPECT_EQ(tetra.shape.kind, game::BodyShape3D::Convex);
  ASSERT_NE(tetra.shape.convex, nullptr);
  // The four corners of a tetrahedron are the fewest points that enclose a volume.
  EXPECT_EQ(tetra.shape.convex->points.size(), 4u);
  EXPECT_FALSE(tetra.source.has_value()) << "points are no mesh declaration";

  const Shape box = read(R"({"kind": "trimesh", "mesh": {"primitive": "box", "size": [2, 1, 1]}})");
  ASSERT_TRUE(box.ok) << box.error.detail;
  EXPECT_EQ(box.shape.kind, game::BodyShape3D::Trimesh);
  ASSERT_NE(box.shape.trimesh, nullptr);
  // Six faces of two triangles each.
  EXPECT_EQ(box.shape.trimesh->triangle_count(), 12u);
  EXPECT_DOUBLE_EQ(box.shape.local_aabb().size.x, 2.0);
  // The declaration is kept next to the built triangles, so the caller can still tell which
  // primitive and size they came from.
  ASSERT_TRUE(box.source.has_value());
  EXPECT_EQ(box.source->is_gltf, 0);
  EXPECT_DOUBLE_EQ(box.source->primitive.box_size[0], 2.0);

  const Shape hull = read(R"({"kind": "convex", "mesh": {"primitive": "sphere", "radius": 2}})");
  ASSERT_TRUE(hull.ok) << hull.error.detail;
  EXPECT_EQ(hull.shape.kind, game::BodyShape3D::Convex);
  // A radius of 2 gives a height of 4. The check is a near one because the vertices are computed
  // in floating point.
  EXPECT_NEAR(hull.shape.local_aabb().size.y, 4.0, 1e-5) << "the hull of the primitive's vertices";
  ASSERT_TRUE(hull.source.has_value());
}

TEST(CollisionShapeKeys3D, GltfMeshesThroughTheResolver) {
  // Records each path the reader asks for, so the test can check how often and in what order the
  // resolver is called.
  std::vector<std::string> asked;
  // Stands in for the scene loader with three outcomes: a usable mesh, a mesh that loads but has
  // no area, and a failure, which fills the error and returns null.
  const game::MeshResolver3D resolver = [&](const std::string& path, game::MeshResolveError3D& error)
      -> std::shared_ptr<const game::MeshAsset3D> {
    asked.push_back(path);
    if (path == "assets/ground.glb") return two_surfaces();
    if (path == "assets/line.glb") {
      // Loads, but its one triangle has its corners on a line.
      auto mesh = std::make_shared<game::MeshAsset3D>();
      mesh->surfaces.resize(1);
      for (float x : {0.0f, 1.0f, 2.0f}) {
        game::MeshVertex3D v;
        v.position[0] = x;
        mesh->surfaces[0].vertices.push_back(v);
      }
      mesh->surfaces[0].indices = {0, 1, 2};
      return mesh;
    }
    error = {"mesh.file.missing", "'" + path + "' not found", "check the path"};
    return nullptr;
  };
  // Every surface counts, in order: four triangles and one more.
  const Shape ground = read(R"({"kind": "trimesh", "mesh": "assets/ground.glb"})", &resolver);
  ASSERT_TRUE(ground.ok) << ground.error.detail;
  // Four triangles from the first surface and one from the second; reading just the first surface
  // would give 4.
  EXPECT_EQ(ground.shape.trimesh->triangle_count(), 5u);
  ASSERT_TRUE(ground.source.has_value());
  EXPECT_EQ(ground.source->is_gltf, 1);
  EXPECT_EQ(ground.source->gltf_path, "assets/ground.glb");

  const Shape hull = read(R"({"kind": "convex", "mesh": "assets/ground.glb"})", &resolver);
  ASSERT_TRUE(hull.ok) << hull.error.detail;
  // All 4 + 3 vertices are kept and not reduced to the corners of the hull: (1, 0, 0) and (5, 0,
  // 0) lie on the edge from the origin to (6, 0, 0) and are still counted.
  EXPECT_EQ(hull.shape.convex->points.size(), 7u);

  const Shape line = read(R"({"kind": "trimesh", "mesh": "assets/line.glb"})", &resolver);
  EXPECT_FALSE(line.ok);
  // The file did load, so the fault is put on the shape and not on its mesh key.
  EXPECT_EQ(line.error.key, "shape");
  EXPECT_EQ(line.error.detail, "the trimesh mesh has no triangle with an area");
  EXPECT_FALSE(line.source.has_value());

  const Shape missing = read(R"({"kind": "trimesh", "mesh": "assets/gone.glb"})", &resolver);
  EXPECT_FALSE(missing.ok);
  // The resolver's code, detail and fix come through unchanged; only the key is added by the
  // reader.
  EXPECT_EQ(missing.error.code, "mesh.file.missing");
  EXPECT_EQ(missing.error.key, "shape.mesh");
  EXPECT_EQ(missing.error.detail, "'assets/gone.glb' not found");
  EXPECT_EQ(missing.error.fix, "check the path");
  // The ground mesh is asked for twice because it was read twice: the reader calls the resolver
  // once for each read and keeps no result between them.
  EXPECT_EQ((std::vector<std::string>{"assets/ground.glb", "assets/ground.glb", "assets/line.glb", "assets/gone.glb"}),
            asked);

  // An empty callable is no resolver.
  const game::MeshResolver3D empty;
  // The pointer is not null here, so a null check alone would go on to call a resolver that holds
  // nothing.
  const Shape none = read(R"({"kind": "trimesh", "mesh": "assets/ground.glb"})", &empty);
  EXPECT_EQ(none.error.detail, "a glTF trimesh needs the scene loader (no mesh resolver here)");
}

TEST(CollisionShapeKeys3D, ABadMeshDeclarationIsReportedUnderShapeMesh) {
  // A file type that is not a mesh and a primitive that does not exist. No resolver is passed, yet
  // the .png path does not get the message about a missing one: the declaration is checked before
  // a resolver is needed.
  for (const char* text : {R"({"kind": "trimesh", "mesh": "assets/ground.png"})",
                           R"({"kind": "convex", "mesh": {"primitive": "teapot"}})"}) {
    SCOPED_TRACE(text);
    const Shape s = read(text);
    EXPECT_FALSE(s.ok);
    EXPECT_EQ(s.error.key, "shape.mesh");
    // The code comes from the mesh declaration's own reader, so it must differ from the general
    // one for shapes.
    EXPECT_NE(s.error.code, "scene3d.shape.invalid");
    EXPECT_FALSE(s.source.has_value());
  }
}

}  // namespace
