#pragma once
// Primitive shapes written in a scene instead of a glTF file: box, plane,
// sphere, cylinder, capsule and prism. The builder turns a primitive's
// description into one surface's vertices, indices and bounds. Every shape
// is centred on its node's origin, +Y up, front faces clockwise; every face
// and every body around its axis spans the whole texture, v = 0 at the top.
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/aabb.h"
#include "core/math/vec3d.h"
#include "core/mesh_spec_3d.h"
#include "core/mesh_vertex_3d.h"

namespace game {

struct MeshData3D {
  std::vector<MeshVertex3D> vertices;
  std::vector<uint32_t> indices;  // three a triangle
  AABB bounds;                    // of the vertices; zero when there are none
};

// A kind outside 0..5 gives empty lists and zero bounds.
MeshData3D build_primitive_mesh(const PrimitiveSpec3D& spec);
// "box", "plane", "sphere", "cylinder", "capsule", "prism"; "box" for any other value.
const char* primitive_kind_name(uint32_t kind);

// Building blocks: each appends to `mesh`, its indices counting from the
// vertices already there.

// Corners c - hu U + hv V, c + hu U + hv V, c - hu U - hv V, c + hu U - hv V
// with uv (0,0), (1,0), (0,1), (1,1); triangles (0,1,2), (1,3,2).
void add_quad(MeshData3D& mesh, const Vec3d& centre, const Vec3d& normal, const Vec3d& u_axis, const Vec3d& v_axis,
              double half_u, double half_v);
void add_quad_corners(MeshData3D& mesh, const Vec3d& p0, const Vec3d& p1, const Vec3d& p2, const Vec3d& p3,
                      const Vec3d& normal);
void add_box(MeshData3D& mesh, const Vec3d& size);
void add_sphere(MeshData3D& mesh, float radius, float height, int32_t radial_segments, int32_t rings);
void add_cylinder(MeshData3D& mesh, float top_radius, float bottom_radius, float height, int32_t radial_segments,
                  int32_t rings, bool cap_top, bool cap_bottom);
// The capsule's three sections; `half` is half the straight part's length.
// They take the clamped values (see build_primitive_mesh).
void add_capsule_top(MeshData3D& mesh, float radius, float half, int32_t radial_segments, int32_t rings);
void add_capsule_middle(MeshData3D& mesh, float radius, float half, int32_t radial_segments, int32_t rings);
void add_capsule_bottom(MeshData3D& mesh, float radius, float half, int32_t radial_segments, int32_t rings);
void add_prism(MeshData3D& mesh, const Vec3d& size, float left_to_right);

}  // namespace game
