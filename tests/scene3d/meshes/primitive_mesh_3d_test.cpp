// Primitive meshes: vertex order, counts, bounds, exact seams and poles,
// the spheroid and cone normals, the capsule's clamps and thirds, the
// prism's slopes, and that every shape is wound clockwise seen from outside.
#include "scene3d/meshes/primitive_mesh_3d.h"

#include <gtest/gtest.h>

#include <cmath>

namespace game {
namespace {

// Each test fills a PrimitiveSpec3D, hands it to build_primitive_mesh and inspects the vertices,
// indices and bounds that come back. Many checks address a vertex by its number, so they depend on
// the builder's order: rows run from the top down, each row holds segments + 1 vertices, and a
// cylinder's caps follow its side. Expected numbers are compared exactly where the builder must
// hit a value, such as a pole or seam, and within a tolerance where roots or sines come in. The
// final test goes through the six kinds and compares winding with normals.
Vec3d pos(const MeshVertex3D& v) { return {v.position[0], v.position[1], v.position[2]}; }
Vec3d nrm(const MeshVertex3D& v) { return {v.normal[0], v.normal[1], v.normal[2]}; }
// Right-handed product: +Z cross +X gives +Y. Swapping the operands flips the sign, which the
// winding test relies on.
Vec3d cross(const Vec3d& a, const Vec3d& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(const Vec3d& a, const Vec3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// All fields but the kind keep their defaults, so the counts expected from such a spec change
// whenever a default in PrimitiveSpec3D does.
PrimitiveSpec3D of_kind(uint8_t kind) {
  PrimitiveSpec3D s;
  s.kind = kind;
  return s;
}

TEST(PrimitiveMesh, CountsOfTheDefaults) {
  // Sphere: 34 rows of 65 vertices are 2210, and 33 bands of 64 quads are 4224 triangles.
  // Cylinder: 6 rows of 65 plus two caps of 66 are 522. Capsule: 3 sections of 10 rows of 65 are
  // 1950, with 3 * 9 * 64 * 2 = 3456 triangles. Prism: two triangles and three quads with no
  // shared vertices are 6 + 12 = 18.
  struct Case {
    uint8_t kind;
    size_t vertices;
    size_t triangles;
  } cases[] = {
      {0, 24, 12}, {1, 4, 2}, {2, 2210, 4224}, {3, 522, 64 * 5 * 2 + 64 * 2}, {4, 1950, 3456}, {5, 18, 8},
  };
  for (const Case& c : cases) {
    const MeshData3D m = build_primitive_mesh(of_kind(c.kind));
    EXPECT_EQ(m.vertices.size(), c.vertices) << primitive_kind_name(c.kind);
    EXPECT_EQ(m.indices.size(), c.triangles * 3) << primitive_kind_name(c.kind);
    // An ASSERT leaves the test at the first bad index, so one broken mesh does not print
    // thousands of failures.
    for (uint32_t i : m.indices) ASSERT_LT(i, m.vertices.size());
    for (const MeshVertex3D& v : m.vertices)
      ASSERT_TRUE(v.color[0] == 255 && v.color[1] == 255 && v.color[2] == 255 && v.color[3] == 255);
  }
}

TEST(PrimitiveMesh, UnknownKindIsEmptyAndNamedBox) {
  const MeshData3D m = build_primitive_mesh(of_kind(7));
  // The two functions treat an unknown kind differently: the builder returns nothing, while the
  // name falls back to the first kind's.
  EXPECT_TRUE(m.vertices.empty());
  EXPECT_TRUE(m.indices.empty());
  EXPECT_EQ(m.bounds, AABB{});
  EXPECT_STREQ(primitive_kind_name(7), "box");
  EXPECT_STREQ(primitive_kind_name(4), "capsule");
}

TEST(PrimitiveMesh, BoxFirstVertexAndBounds) {
  // The kind is left alone here, so the test also holds the default spec to being a box.
  PrimitiveSpec3D s;
  s.box_size[0] = 2;
  s.box_size[1] = 3;
  s.box_size[2] = 4;
  const MeshData3D m = build_primitive_mesh(s);
  // An AABB is its lowest corner and its size, not two corners: half of 2, 3, 4 below the origin,
  // then the full size.
  EXPECT_EQ(m.bounds, (AABB{{-1, -1.5, -2}, {2, 3, 4}}));
  EXPECT_EQ(pos(m.vertices[0]), (Vec3d{-1, 1.5, 2}));
  EXPECT_EQ(m.vertices[0].uv[0], 0.0f);
  EXPECT_EQ(m.vertices[0].uv[1], 0.0f);
  EXPECT_EQ(nrm(m.vertices[0]), (Vec3d{0, 0, 1}));
}

TEST(PrimitiveMesh, PlaneIsExactlyFourCornersAndSixIndices) {
  const MeshData3D m = build_primitive_mesh(of_kind(1));
  const Vec3d p[4] = {{-1, 0, -1}, {1, 0, -1}, {-1, 0, 1}, {1, 0, 1}};
  const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(pos(m.vertices[i]), p[i]);
    EXPECT_EQ(nrm(m.vertices[i]), (Vec3d{0, 1, 0}));
    EXPECT_EQ(m.vertices[i].uv[0], uv[i][0]);
    EXPECT_EQ(m.vertices[i].uv[1], uv[i][1]);
  }
  // The two triangles share the edge from vertex 1 to vertex 2, and both run clockwise seen from
  // above.
  EXPECT_EQ(m.indices, (std::vector<uint32_t>{0, 1, 2, 1, 3, 2}));
  EXPECT_EQ(m.bounds.size, (Vec3d{2, 0, 2}));
}

TEST(PrimitiveMesh, DefaultSphereBoundsAreThoseOfItsVertices) {
  const MeshData3D m = build_primitive_mesh(of_kind(2));
  // With 34 rows no row falls on the equator. The widest ones lie at 16/33 and 17/33 of the way
  // down, where the radius is 0.5 * sin(16 pi / 33) = 0.49943, so the box is slightly narrower
  // than the sphere. The poles are vertices, so the height is exact.
  EXPECT_NEAR(m.bounds.position.x, -0.49943, 1e-5);
  EXPECT_EQ(m.bounds.position.y, -0.5);
  EXPECT_NEAR(m.bounds.position.z, -0.49943, 1e-5);
  EXPECT_NEAR(m.bounds.size.x, 0.99887, 1e-5);
  EXPECT_EQ(m.bounds.size.y, 1.0);
}

TEST(PrimitiveMesh, SmallSphereIsClampedAndKeepsItsPoleTriangles) {
  PrimitiveSpec3D a = of_kind(2);
  a.sphere_rings = 1;
  a.sphere_radial_segments = 4;
  // Values below the minimum must build the same mesh as the minimum itself, 1 ring and 4
  // segments.
  PrimitiveSpec3D b = of_kind(2);
  b.sphere_rings = 0;
  b.sphere_radial_segments = 2;
  const MeshData3D ma = build_primitive_mesh(a);
  const MeshData3D mb = build_primitive_mesh(b);
  // One ring plus the two pole rows gives 3 rows of 5 vertices, and 2 bands * 4 quads * 6 indices
  // = 48.
  EXPECT_EQ(ma.vertices.size(), 15u);
  EXPECT_EQ(ma.indices.size(), 48u);
  EXPECT_EQ(mb.vertices.size(), 15u);
  EXPECT_EQ(ma.indices, mb.indices);
  int zero_area = 0;
  for (size_t t = 0; t < ma.indices.size(); t += 3) {
    const Vec3d p0 = pos(ma.vertices[ma.indices[t]]), p1 = pos(ma.vertices[ma.indices[t + 1]]),
                p2 = pos(ma.vertices[ma.indices[t + 2]]);
    const Vec3d c = cross(p1 - p0, p2 - p0);
    // Comparing with exactly zero works only because a pole row repeats one identical point, which
    // makes two corners equal. Each pole has one such triangle per segment: 4 + 4 = 8.
    if (dot(c, c) == 0.0) ++zero_area;
  }
  EXPECT_EQ(zero_area, 8);
  // The bottom pole row is one exact point.
  EXPECT_EQ(pos(ma.vertices[10]), (Vec3d{0, -0.5, 0}));
  EXPECT_EQ(nrm(ma.vertices[10]), (Vec3d{0, -1, 0}));
}

// Within one grid of (rows) x (segments + 1) vertices starting at `first`.
void expect_seams_exact(const MeshData3D& m, size_t first, int rows, int segments, const char* what) {
  // The extra column is the seam: it lies on the first column but needs its own vertices, because
  // u is 1 there.
  const size_t stride = static_cast<size_t>(segments) + 1;
  for (int j = 0; j < rows; ++j) {
    const MeshVertex3D& a = m.vertices[first + static_cast<size_t>(j) * stride];
    const MeshVertex3D& b = m.vertices[first + static_cast<size_t>(j) * stride + static_cast<size_t>(segments)];
    for (int k = 0; k < 3; ++k) {
      // ASSERT returns from this helper only, so the calling test still goes on to its next shape.
      // Equality is exact because even a last-bit difference would open a crack.
      ASSERT_EQ(a.position[k], b.position[k]) << what << " row " << j;
      ASSERT_EQ(a.normal[k], b.normal[k]) << what << " row " << j;
    }
    EXPECT_EQ(a.uv[1], b.uv[1]);
    EXPECT_EQ(b.uv[0], 1.0f);
  }
}

TEST(PrimitiveMesh, SeamColumnsRepeatTheFirstBitForBit) {
  // Rows are rings + 2. For the cylinder only the side is a grid, its first 6 rows; the caps after
  // it are laid out differently.
  expect_seams_exact(build_primitive_mesh(of_kind(2)), 0, 34, 64, "sphere");
  expect_seams_exact(build_primitive_mesh(of_kind(3)), 0, 6, 64, "cylinder");
  const MeshData3D capsule = build_primitive_mesh(of_kind(4));
  for (int section = 0; section < 3; ++section)
    expect_seams_exact(capsule, static_cast<size_t>(section) * 650, 10, 64, "capsule");
  // The capsule's sections meet without cracks: last row of one, first of the next.
  for (int section = 0; section < 2; ++section) {
    for (size_t i = 0; i <= 64; ++i) {
      // Row 9 is the last of a section's ten, and 650 is the size of a section (10 * 65). Texture
      // coordinates are not compared at the joint.
      const MeshVertex3D& a = capsule.vertices[static_cast<size_t>(section) * 650 + 9 * 65 + i];
      const MeshVertex3D& b = capsule.vertices[static_cast<size_t>(section + 1) * 650 + i];
      for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(a.position[k], b.position[k]) << section << " " << i;
        ASSERT_EQ(a.normal[k], b.normal[k]) << section << " " << i;
      }
    }
  }
}

TEST(PrimitiveMesh, SpheroidAndConeNormalsAreTheirOwn) {
  PrimitiveSpec3D spheroid = of_kind(2);
  spheroid.sphere_radius = 0.5f;
  spheroid.sphere_height = 2.0f;
  spheroid.sphere_rings = 3;  // row 1 lies at theta = pi / 4
  spheroid.sphere_radial_segments = 4;
  const MeshData3D s = build_primitive_mesh(spheroid);
  const MeshVertex3D& v = s.vertices[5];  // row 1, column 0: the +Z side
  // An ellipsoid's normal divides each coordinate by its squared half axis: (0.3536 / 0.25, 0.7071
  // / 1) = (1.414, 0.707), which normalizes to 0.8944 and 0.4472. Normalizing the position instead
  // would swap the two numbers.
  EXPECT_NEAR(v.normal[2], 0.8944, 1e-4);
  EXPECT_NEAR(v.normal[1], 0.4472, 1e-4);

  PrimitiveSpec3D cone = of_kind(3);
  cone.cylinder_top_radius = 0.0f;
  cone.cylinder_bottom_radius = 1.0f;
  cone.cylinder_height = 2.0f;
  const MeshData3D c = build_primitive_mesh(cone);
  // The side narrows by 1 over a height of 2, so the normal's y is 1 / sqrt(5) = 0.4472, even at
  // the tip where the radius is 0.
  EXPECT_NEAR(c.vertices[0].normal[1], 0.4472, 1e-4);
  EXPECT_EQ(c.vertices.size(), 390u + 66u);  // no top cap on a point
}

TEST(PrimitiveMesh, CylinderCapsFollowTheirFlags) {
  PrimitiveSpec3D open = of_kind(3);
  open.cylinder_cap_top = false;
  open.cylinder_cap_bottom = false;
  EXPECT_EQ(build_primitive_mesh(open).vertices.size(), 390u);
  PrimitiveSpec3D few = of_kind(3);
  few.cylinder_rings = -2;
  few.cylinder_radial_segments = 3;
  // Rings clamp to 0, leaving 2 rows, and segments to 4, so a row has 5 vertices and a cap 6.
  EXPECT_EQ(build_primitive_mesh(few).vertices.size(), 2u * 5u + 2u * 6u);
}

TEST(PrimitiveMesh, CapsuleClampsAndTextureThirds) {
  PrimitiveSpec3D s = of_kind(4);
  s.capsule_radius = 0.5f;
  s.capsule_height = 0.6f;
  s.capsule_radial_segments = 2;
  s.capsule_rings = -3;
  const MeshData3D m = build_primitive_mesh(s);
  // Segments 2 become 4 and rings -3 become 0, so each of the three sections has 2 rows of 5.
  EXPECT_EQ(m.vertices.size(), 3u * 2u * 5u);
  EXPECT_EQ(m.bounds.size.y, 1.0);  // built with height 2 r
  // The first vertex is the top pole; the middle section starts at v = 1/3.
  const MeshData3D d = build_primitive_mesh(of_kind(4));
  EXPECT_EQ(pos(d.vertices[0]), (Vec3d{0, 1, 0}));
  EXPECT_EQ(d.vertices[0].uv[0], 0.0f);
  EXPECT_EQ(d.vertices[0].uv[1], 0.0f);
  EXPECT_FLOAT_EQ(d.vertices[650].uv[1], 1.0f / 3.0f);
  // The default height of 2 puts the pole at 1, and the cylindrical part begins one radius, 0.5,
  // below it.
  EXPECT_FLOAT_EQ(d.vertices[650].position[1], 0.5f);
  EXPECT_EQ(d.vertices.back().uv[1], 1.0f);
  // It starts on -Z, the mirror of the sphere.
  EXPECT_FLOAT_EQ(d.vertices[650].position[2], -0.5f);
}

TEST(PrimitiveMesh, PrismRidgeAndSlopeNormals) {
  PrimitiveSpec3D s = of_kind(5);
  s.prism_size[0] = 2;
  s.prism_size[1] = 1;
  s.prism_size[2] = 3;
  s.prism_left_to_right = 0.25f;
  const MeshData3D m = build_primitive_mesh(s);
  // The ridge sits at the given fraction of the width: -1 + 2 * 0.25 = -0.5.
  EXPECT_EQ(pos(m.vertices[0]), (Vec3d{-0.5, 0.5, 1.5}));
  // Vertex 3 is the ridge corner of the back triangle, whose u runs the other way: 1 - 0.25.
  EXPECT_EQ(m.vertices[3].uv[0], 0.75f);
  // The right slope runs 1.5 across and 1 down, so its normal is (1, 1.5) normalized.
  EXPECT_NEAR(m.vertices[6].normal[0], 0.5547, 1e-4);
  EXPECT_NEAR(m.vertices[6].normal[1], 0.8321, 1e-4);
  // The left slope runs 0.5 across and 1 up, giving (-1, 0.5) normalized.
  EXPECT_NEAR(m.vertices[10].normal[0], -0.8944, 1e-4);
  EXPECT_NEAR(m.vertices[10].normal[1], 0.4472, 1e-4);
  PrimitiveSpec3D wall = s;
  wall.prism_left_to_right = 0.0f;
  // With the ridge straight above the left edge the slope is vertical, and its normal must come
  // out exact.
  EXPECT_EQ(nrm(build_primitive_mesh(wall).vertices[10]), (Vec3d{-1, 0, 0}));
}

// Clockwise seen from the side the vertex normals face, for every kind:
// the face normal of the winding agrees with the vertices' normals.
TEST(PrimitiveMesh, EveryShapeIsWoundClockwiseFromOutside) {
  for (uint8_t kind = 0; kind < 6; ++kind) {
    const MeshData3D m = build_primitive_mesh(of_kind(kind));
    for (size_t t = 0; t < m.indices.size(); t += 3) {
      const MeshVertex3D& a = m.vertices[m.indices[t]];
      const MeshVertex3D& b = m.vertices[m.indices[t + 1]];
      const MeshVertex3D& c = m.vertices[m.indices[t + 2]];
      // The operands are reversed, c before b, so a clockwise triangle gives an outward vector.
      // For the plane's first triangle, (0, 0, 2) cross (2, 0, 0) = (0, 4, 0), which points up
      // like its normals.
      const Vec3d face = cross(pos(c) - pos(a), pos(b) - pos(a));
      // These have no direction to compare. The limit applies to a squared length and is not zero,
      // so slivers left by rounding are skipped too.
      if (dot(face, face) < 1e-14) continue;  // pole triangles
      // The sum need not be normalized, since only the sign of the dot product counts.
      const Vec3d n = nrm(a) + nrm(b) + nrm(c);
      ASSERT_GT(dot(face, n), 0.0) << primitive_kind_name(kind) << " triangle " << t / 3;
    }
  }
}

}  // namespace
}  // namespace game
