#pragma once
// The triangles under a navigation region, gathered in the region's local
// space for the bake: render meshes, static bodies' direct shape children,
// grid-map cells and terrains, chosen by the region's parsed geometry type
// and collision mask. The region itself contributes nothing.
#include <cstdint>

#include "core/math/transform3d.h"
#include "physics/body_shape_3d.h"
#include "physics/navigation/navmesh_bake.h"

namespace game {

class Node;
class Node3D;
struct MeshAsset3D;
struct PrimitiveSpec3D;

// One gather in progress.
struct NavmeshSourceWalk {
  const NavmeshBakeSettings& settings;
  Transform3D region_inverse;  // the region's global transform, inverted
  NavmeshSource& source;

  // Render meshes count (parsed type "mesh_instances" or "both").
  bool takes_meshes() const { return settings.geometry_parsed_geometry_type != 1; }
  // Colliders count (parsed type "static_colliders" or "both") and `layer`
  // shares a bit with the mask.
  bool takes_colliders(uint32_t layer) const {
    return settings.geometry_parsed_geometry_type != 0 && (layer & settings.geometry_collision_mask) != 0;
  }
};

// Node classes of higher libraries (multimesh instances, grid maps,
// terrains) add their own triangles through hooks their code installs. A
// hook returns true when `node` was of its class.
enum class NavmeshSourceSeam : uint8_t { MultiMesh = 0, GridMap = 1, Terrain = 2 };
using NavmeshSourceHook = bool (*)(Node& node, NavmeshSourceWalk& walk);
void set_navmesh_source_hook(NavmeshSourceSeam seam, NavmeshSourceHook hook);

// Empties `source` and visits every child of `region`, pre-order.
void gather_navmesh_source(Node3D& region, const NavmeshBakeSettings& settings, NavmeshSource& source);
// One node, then its children in order.
void visit_navmesh_source_node(Node& node, NavmeshSourceWalk& walk);

// A shape's surface through `t`: primitives as meshes, payloads triangle by
// triangle (the mirror rule applied), convex points through their hull. A
// payload shape without its payload adds nothing.
void append_shape_triangles(const BodyShape3D& shape, const Transform3D& t, NavmeshSource& source);
void append_primitive_mesh(const PrimitiveSpec3D& spec, const Transform3D& t, NavmeshSource& source);
void append_mesh_asset(const MeshAsset3D& mesh, const Transform3D& t, NavmeshSource& source);

}  // namespace game
