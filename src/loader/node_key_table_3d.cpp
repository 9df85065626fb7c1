/*
 * Lists the keys of Node3D and Camera3D and gathers the 3D tables from their areas into one. Each
 * area function returns a view of its own rows; the first call of node_key_tables_3d() copies
 * those rows into a vector, and later calls return a view of the same vector. The copies are
 * shallow: the key lists and texts stay where the areas define them.
 */
#include "loader/node_key_table.h"

#include <vector>

#include "loader/node_key_table_3d_parts.h"

namespace game {

namespace node_keys_3d {

namespace {

// Rotation is in degrees here, while Node2D takes radians.
constexpr NodeKeyInfo kNode3DKeys[] = {
    {"position", "array|object", "[0, 0, 0]", "[x, y, z] metres from the parent"},
    {"rotation", "array|object", "[0, 0, 0]", "[x, y, z] degrees, Euler YXZ"},
    {"scale", "array|object", "[1, 1, 1]", "[x, y, z] factors"},
    {"visible", "boolean", "true", "false hides the node and its children"},
    {"visibility_parent", "string", "",
     "NodePath to the HLOD proxy drawable whose visibility range this node follows (\"../Proxy\")"},
};

// fov applies to one projection and size to the other. The follow.* defaults count only when
// follow is written; target then has no fallback.
constexpr NodeKeyInfo kCamera3DKeys[] = {
    {"projection", "string", "\"perspective\"", "\"perspective\" or \"orthographic\""},
    {"fov", "number", "45", "vertical field of view in degrees, [1, 179] (perspective)"},
    {"size", "number", "10", "visible height in metres (orthographic)"},
    {"near", "number", "0.05", "near clip plane, metres > 0"},
    {"far", "number", "200", "far clip plane, metres > near"},
    {"current", "boolean", "false", "true makes this the camera the scene is drawn from"},
    {"follow", "object", "", "follow a node: {target, offset, smoothing_speed, look_at}; absent = the camera stays"},
    {"follow.target", "string", "", "required in follow: NodePath from the camera to the followed Node3D"},
    {"follow.offset", "array|object", "[0, 0, 0]", "[x, y, z] world metres from the target"},
    {"follow.smoothing_speed", "number", "0", ">= 0 per second (0 = no smoothing)"},
    {"follow.look_at", "boolean", "false", "true turns the camera to face the target"},
};

// Another 3D file can also name its array kTables, since the unnamed namespace keeps each one to
// its own file.
constexpr NodeTypeKeys kTables[] = {
    {"Node3D", "Node", kNode3DKeys},
    {"Camera3D", "Node3D", kCamera3DKeys},
};

}  // namespace

std::span<const NodeTypeKeys> scene_node_tables() { return kTables; }

}  // namespace node_keys_3d

std::span<const NodeTypeKeys> node_key_tables_3d() {
  static const std::vector<NodeTypeKeys> all = [] {
    std::vector<NodeTypeKeys> out;
    for (auto part : {node_keys_3d::scene_node_tables(), node_keys_3d::drawable_tables(), node_keys_3d::effect_tables(),
                      node_keys_3d::physics_tables(), node_keys_3d::rigging_tables()}) {
      // Copies the type rows only; the key spans inside them still point at the areas' arrays,
      // which must therefore have static storage.
      out.insert(out.end(), part.begin(), part.end());
    }
    return out;
  }();
  return all;
}

}  // namespace game
