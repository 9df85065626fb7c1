#pragma once
// One 3D collision shape as a plain value: a primitive (box, sphere,
// capsule, cylinder) or a shared, immutable payload (a point cloud whose hull
// is the shape, a triangle soup, a height grid). A payload is built once and
// shared by every shape and body that uses it; so is its physics shape,
// built on first use into the payload's cache.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/math/aabb.h"
#include "core/math/transform3d.h"
#include "core/math/vec3d.h"

namespace game {

// The physics library's built shape of one payload (null when the build
// failed: it is not retried while the payload lives).
struct PhysicsShapeCache3D;

struct ConvexShape3D {
  std::vector<Vec3d> points;  // every input point, in input order (no hull is computed here)
  AABB bounds;
  mutable std::shared_ptr<PhysicsShapeCache3D> physics_cache;  // filled on first use
};

// A triangle soup. A triangle faces the side from which its corners a, b, c
// run clockwise: its normal is (c - a) x (b - a), normalised.
struct TrimeshShape3D {
  std::vector<Vec3d> vertices;  // three per kept triangle, nothing shared or welded
  std::vector<Vec3d> normals;   // one unit normal per kept triangle
  AABB bounds;
  mutable std::shared_ptr<PhysicsShapeCache3D> physics_cache;

  size_t triangle_count() const { return normals.size(); }
};

// A regular height grid centred on its origin in x and z: the sample of
// column c and row r is heights[r * width + c], at x = (c - (width - 1) / 2)
// * spacing_x, z = (r - (depth - 1) / 2) * spacing_z. NaN marks a hole.
struct HeightfieldShape3D {
  struct Triangle {
    Vec3d corners[3];
    Vec3d normal;  // zero for a degenerate triangle
  };

  int32_t width = 2;
  int32_t depth = 2;
  float spacing_x = 1.0f;
  float spacing_z = 1.0f;
  std::vector<float> heights;
  float min_height = 0.0f;  // over the non-hole samples; 0 when all are holes
  float max_height = 0.0f;
  int32_t holes = 0;
  AABB bounds;
  mutable std::shared_ptr<PhysicsShapeCache3D> physics_cache;

  // Where the sample of column c and row r lies (its height may be NaN).
  Vec3d sample_position(int32_t c, int32_t r) const;
  // The triangles of the cell whose corner is (c, r), c <= width - 2 and
  // r <= depth - 2: (A, B, C) and (B, D, C) with A = (c, r), B = (c + 1, r),
  // C = (c, r + 1), D = (c + 1, r + 1), each left out when a corner is a
  // hole. Returns how many were written to `out` (0, 1 or 2).
  int cell_triangles(int32_t c, int32_t r, Triangle out[2]) const;
};

struct BodyShape3D {
  enum Kind : uint8_t { Box = 0, Sphere = 1, Capsule = 2, Trimesh = 3, Heightfield = 4, Cylinder = 5, Convex = 6 };

  uint8_t kind = Box;
  Vec3d half_extents{0.5, 0.5, 0.5};
  float radius = 0.5f;
  float height = 2.0f;  // capsules and cylinders, along y; a capsule's includes its caps
  std::shared_ptr<const TrimeshShape3D> trimesh;
  std::shared_ptr<const HeightfieldShape3D> heightfield;
  std::shared_ptr<const ConvexShape3D> convex;

  // The makers check nothing; range checks belong to their callers.
  static BodyShape3D box(const Vec3d& size);
  static BodyShape3D sphere(float radius);
  static BodyShape3D capsule(float radius, float height);
  static BodyShape3D cylinder(float radius, float height);
  static BodyShape3D convex_hull(std::shared_ptr<const ConvexShape3D> payload);
  static BodyShape3D triangle_mesh(std::shared_ptr<const TrimeshShape3D> payload);
  static BodyShape3D height_field(std::shared_ptr<const HeightfieldShape3D> payload);

  // Meshes and height fields: what static and kinematic bodies may hold only.
  bool is_concave() const { return kind == Trimesh || kind == Heightfield; }

  // The shape's box in its own frame (all zero for a missing payload).
  AABB local_aabb() const;
};

// One element of a body's shape list: the shape placed by its local transform.
struct BodyShapeEntry3D {
  BodyShape3D shape;
  Transform3D transform;
};

// "box", "sphere", ...; an unknown kind is "sphere".
const char* shape_kind_name(uint8_t kind);

// The rounding of a box's or cylinder's edges, kept inside its outer size:
// 0.08 times the smallest half extent, at most 0.04; only for shapes of rigid
// bodies (`with_convex_radius`), 0 otherwise. Spheres and capsules are round
// already: their radius is their margin.
double shape_convex_radius_3d(const BodyShape3D& shape, bool with_convex_radius);

// Null unless the points are at least 4, finite, and span a volume.
std::shared_ptr<const ConvexShape3D> make_convex_shape_3d(const std::vector<Vec3d>& points);

// The triangles of `indices` (three per triangle, a trailing partial triple
// ignored); triples with an index out of range and degenerate triangles are
// skipped. Null when none is left.
std::shared_ptr<const TrimeshShape3D> make_trimesh_shape_3d(const std::vector<Vec3d>& vertices,
                                                            const std::vector<uint32_t>& indices);

// Null unless the grid is at least 2 x 2, `heights` holds width x depth
// samples, both spacings are finite and > 0 and no height is infinite. The
// heights are moved in: the caller's vector is left empty either way.
std::shared_ptr<const HeightfieldShape3D> make_heightfield_shape_3d(int32_t width, int32_t depth, float spacing_x,
                                                                    float spacing_z, std::vector<float>&& heights);

}  // namespace game
