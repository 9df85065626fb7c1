/*
 * Collects region-local triangles into one vertex array and one index array. A gather empties
 * both, then walks the region's subtree depth first with a small walk record that carries the
 * settings, the inverted region transform and the output. At each node the settings decide which
 * sources count, and the append functions turn a mesh, primitive or collision shape into triangles
 * at the end of the arrays. A process-wide hook table lets other code add triangles during the
 * same walk, so hooks must be installed before a gather that needs them.
 */
#include "scene3d/navigation/navmesh_source.h"

#include <algorithm>

#include "physics/navigation/navmesh_convex_hull.h"
#include "scene/bodies/physics_body_3d.h"
#include "scene3d/meshes/mesh_asset_3d.h"
#include "scene3d/meshes/mesh_instance_3d.h"
#include "scene3d/meshes/primitive_mesh_3d.h"

namespace game {
namespace {

// One slot for each seam, indexed by the enumerator's integer value, so a new NavmeshSourceSeam
// entry needs a larger array. A null slot means that seam is skipped.
NavmeshSourceHook g_hooks[3] = {nullptr, nullptr, nullptr};

NavmeshSourceHook hook(NavmeshSourceSeam seam) { return g_hooks[static_cast<int>(seam)]; }

// Appends three corners as one triangle, swapping the last two under a mirror.
void push_triangle(NavmeshSource& source, const Vec3d& a, const Vec3d& b, const Vec3d& c, bool mirrored) {
  // The base index is read before the pushes. With 6 vertices already stored, m is 6 and the
  // indices become 6, 7, 8, or 6, 8, 7 when mirrored. Corners are not shared between triangles.
  const uint32_t m = static_cast<uint32_t>(source.vertices.size());
  source.vertices.push_back(a);
  source.vertices.push_back(b);
  source.vertices.push_back(c);
  source.indices.push_back(m);
  // A mirroring transform reverses the winding, so the swap keeps the triangle facing the same
  // side of the surface.
  source.indices.push_back(mirrored ? m + 2 : m + 1);
  source.indices.push_back(mirrored ? m + 1 : m + 2);
}

PrimitiveSpec3D sphere_spec(float radius) {
  PrimitiveSpec3D spec;
  spec.kind = static_cast<uint8_t>(PrimitiveKind3D::Sphere);
  spec.sphere_radius = radius;
  // The height is the full diameter, which keeps the shape round.
  spec.sphere_height = 2.0f * radius;
  spec.sphere_radial_segments = 16;
  spec.sphere_rings = 8;
  return spec;
}

PrimitiveSpec3D cylinder_spec(float radius, float height) {
  PrimitiveSpec3D spec;
  spec.kind = static_cast<uint8_t>(PrimitiveKind3D::Cylinder);
  spec.cylinder_top_radius = radius;
  spec.cylinder_bottom_radius = radius;
  spec.cylinder_height = height;
  spec.cylinder_radial_segments = 16;
  spec.cylinder_rings = 0;
  spec.cylinder_cap_top = true;
  spec.cylinder_cap_bottom = true;
  return spec;
}

// The offset multiplies on the right, so it is measured along t's own axes: a tilted capsule moves
// its caps along its tilted axis.
Transform3D translated(const Transform3D& t, const Vec3d& offset) { return t * Transform3D{Basis(), offset}; }

void append_mesh_node(const MeshInstance3D& node, const Transform3D& t, NavmeshSource& source) {
  // An assigned mesh asset takes precedence; the primitive is the fallback.
  if (node.mesh()) {
    append_mesh_asset(*node.mesh(), t, source);
  } else {
    append_primitive_mesh(node.primitive(), t, source);
  }
}

// Looks at direct children alone, and leaves the collision layer test to the caller.
void append_static_body(StaticBody3D& body, NavmeshSourceWalk& walk) {
  for (const auto& child : body.children()) {
    auto* shape = dynamic_cast<CollisionShape3D*>(child.get());
    if (!shape) continue;
    Transform3D global = shape->get_global_transform();
    // Physics ignores a shape's scale and skew; so does its navigation surface.
    global.basis = global.basis.orthonormalized();
    // Reads right to left: shape space to world, then world to region space. The region's own
    // scale is still undone by the inverse.
    append_shape_triangles(shape->shape, walk.region_inverse * global, walk.source);
  }
}

}  // namespace

void set_navmesh_source_hook(NavmeshSourceSeam seam, NavmeshSourceHook h) { g_hooks[static_cast<int>(seam)] = h; }

void gather_navmesh_source(Node3D& region, const NavmeshBakeSettings& settings, NavmeshSource& source) {
  source.vertices.clear();
  source.indices.clear();
  // The walk refers to settings and source rather than owning them, so it must not outlive this
  // call. The inverse is computed once for the whole subtree.
  NavmeshSourceWalk walk{settings, region.get_global_transform().affine_inverse(), source};
  for (size_t i = 0; i < region.child_count(); ++i) visit_navmesh_source_node(*region.child(i), walk);
}

void visit_navmesh_source_node(Node& node, NavmeshSourceWalk& walk) {
  if (walk.takes_meshes()) {
    const NavmeshSourceHook multimesh = hook(NavmeshSourceSeam::MultiMesh);
    // A node claimed by the multimesh hook is not also added as an ordinary mesh instance.
    if (!(multimesh && multimesh(node, walk))) {
      if (auto* mesh = dynamic_cast<MeshInstance3D*>(&node)) {
        append_mesh_node(*mesh, walk.region_inverse * mesh->get_global_transform(), walk.source);
      }
    }
  }
  if (auto* body = dynamic_cast<StaticBody3D*>(&node)) {
    if (walk.takes_colliders(body->collision_layer())) append_static_body(*body, walk);
  }
  // These two hooks run whatever the parsed geometry type is, and their return values are not
  // used. The walk they receive offers the same takes_meshes and takes_colliders tests.
  if (const NavmeshSourceHook grid_map = hook(NavmeshSourceSeam::GridMap)) grid_map(node, walk);
  if (const NavmeshSourceHook terrain = hook(NavmeshSourceSeam::Terrain)) terrain(node, walk);
  for (size_t i = 0; i < node.child_count(); ++i) visit_navmesh_source_node(*node.child(i), walk);
}

void append_primitive_mesh(const PrimitiveSpec3D& spec, const Transform3D& t, NavmeshSource& source) {
  const MeshData3D mesh = build_primitive_mesh(spec);
  append_world_triangles_3d(mesh.vertices, mesh.indices, t, source.vertices, source.indices);
}

void append_mesh_asset(const MeshAsset3D& mesh, const Transform3D& t, NavmeshSource& source) {
  for (const MeshSurface3D& surface : mesh.surfaces) surface.append_world_triangles(t, source.vertices, source.indices);
}

void append_shape_triangles(const BodyShape3D& shape, const Transform3D& t, NavmeshSource& source) {
  // Used by the branches that push triangles themselves; the primitive branches hand t on instead.
  const bool mirrored = t.basis.determinant() < 0.0;
  switch (shape.kind) {
    case BodyShape3D::Box: {
      PrimitiveSpec3D spec;
      spec.kind = static_cast<uint8_t>(PrimitiveKind3D::Box);
      // The shape stores half extents while the primitive takes full sizes, so 0.5 becomes 1.0.
      spec.box_size[0] = 2.0 * shape.half_extents.x;
      spec.box_size[1] = 2.0 * shape.half_extents.y;
      spec.box_size[2] = 2.0 * shape.half_extents.z;
      append_primitive_mesh(spec, t, source);
      break;
    }
    case BodyShape3D::Sphere:
      append_primitive_mesh(sphere_spec(shape.radius), t, source);
      break;
    case BodyShape3D::Capsule: {
      // The straight part between the caps; a capsule shorter than its caps
      // keeps a sliver of cylinder.
      const float g = std::max(0.001f, std::max(0.0f, shape.height - 2.0f * shape.radius));
      append_primitive_mesh(cylinder_spec(shape.radius, g), t, source);
      append_primitive_mesh(sphere_spec(shape.radius), translated(t, {0.0, g / 2.0, 0.0}), source);
      append_primitive_mesh(sphere_spec(shape.radius), translated(t, {0.0, -g / 2.0, 0.0}), source);
      break;
    }
    case BodyShape3D::Trimesh: {
      if (!shape.trimesh) break;
      const std::vector<Vec3d>& v = shape.trimesh->vertices;
      // The vertices form a flat list, three per triangle. Comparing k + 2 with the size avoids an
      // unsigned underflow on an empty list and drops an incomplete tail: 8 vertices give 2
      // triangles.
      for (size_t k = 0; k + 2 < v.size(); k += 3) {
        push_triangle(source, t.xform(v[k]), t.xform(v[k + 1]), t.xform(v[k + 2]), mirrored);
      }
      break;
    }
    case BodyShape3D::Heightfield: {
      if (!shape.heightfield) break;
      const HeightfieldShape3D& hf = *shape.heightfield;
      HeightfieldShape3D::Triangle cell[2];
      // Width and depth count samples, so a 3 by 3 field has 4 cells. The last row and column only
      // close the cells before them.
      for (int32_t r = 0; r + 1 < hf.depth; ++r) {
        for (int32_t c = 0; c + 1 < hf.width; ++c) {
          // The returned count says how many of the two slots to read; the rest may hold data from
          // an earlier cell.
          const int n = hf.cell_triangles(c, r, cell);
          for (int k = 0; k < n; ++k) {
            push_triangle(source, t.xform(cell[k].corners[0]), t.xform(cell[k].corners[1]),
                          t.xform(cell[k].corners[2]), mirrored);
          }
        }
      }
      break;
    }
    case BodyShape3D::Cylinder:
      append_primitive_mesh(cylinder_spec(shape.radius, shape.height), t, source);
      break;
    case BodyShape3D::Convex: {
      if (!shape.convex) break;
      std::vector<Vec3d> points;
      points.reserve(shape.convex->points.size());
      // Points are moved to region space before the hull is built, so the faces come from the
      // final positions and the mirrored flag is not consulted.
      for (const Vec3d& p : shape.convex->points) points.push_back(t.xform(p));
      build_convex_hull_triangles(points, source);
      break;
    }
    default:
      break;
  }
}

}  // namespace game
