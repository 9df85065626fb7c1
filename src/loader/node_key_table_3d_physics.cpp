// The 3D physics nodes: shapes, bodies, areas, rays and joints.
#include "loader/node_key_table_3d_parts.h"

namespace game::node_keys_3d {

namespace {

// Holds the key lists of collision shapes, bodies, areas, rays and joints, and physics_tables()
// hands them out as rows of type, base type and keys. Lists reach a type in two ways: join()
// merges keys shared by unrelated types, while a base name in the row passes on a whole type's
// keys, as StaticBody3D does for the other bodies. In the shape list, kind decides which of the
// other keys count. A capsule's height includes its caps: radius 0.5 and height 2 leave a 1 metre
// straight part, and raising radius to 1.2 calls for a height of at least 2.4.
constexpr NodeKeyInfo kCollisionShape3DKeys[] = {
    {"shape", "object", "", "required: {kind, ...} the collider of the parent body or area"},
    {"shape.kind", "string", "", "required: \"box\", \"sphere\", \"capsule\", \"cylinder\", \"convex\" or \"trimesh\""},
    {"shape.size", "array|object", "[1, 1, 1]", "box: [x, y, z] full size, metres"},
    {"shape.radius", "number", "0.5", "sphere / capsule / cylinder: metres"},
    {"shape.height", "number", "2", "capsule / cylinder: total metres along Y (a capsule's >= 2 x radius)"},
    {"shape.points", "array", "", "convex: [[x, y, z], ...] local metres; this or mesh"},
    {"shape.mesh", "string|object", "", "convex / trimesh: a glTF path or an inline primitive, as MeshInstance3D's"},
};

// Kept apart from the collision layers because Area3D takes the layers but has no contact
// material.
constexpr NodeKeyInfo kBodyOwnKeys[] = {
    {"physics_material", "object", "", "{friction, bounce} of the body's contacts"},
    {"physics_material.friction", "number", "1", ">= 0"},
    {"physics_material.bounce", "number", "0", "in [0, 1]"},
};
// The character, rigid and animatable bodies name StaticBody3D as base, so a key added here
// reaches all of them.
constexpr auto kStaticBody3DKeys = join(kCollisionLayerKeys, kBodyOwnKeys);

// The angles sort contacts by slope: with floor_max_angle 45, a 40 degree slope is a floor and a
// 50 degree one is not. up_direction must be non-zero because a zero vector gives no direction to
// measure from. The platform masks differ by default: 4294967295 has all 32 bits set, so every
// layer's floors carry the body, while 0 lets no wall do so.
constexpr NodeKeyInfo kCharacterBody3DKeys[] = {
    {"motion_mode", "string", "\"grounded\"", "\"grounded\" (floors, walls, ceilings) or \"floating\" (no up)"},
    {"up_direction", "array|object", "[0, 1, 0]", "[x, y, z] non-zero: which way is up for floors"},
    {"floor_max_angle", "number", "45", "degrees in [0, 180]: the steepest slope that is a floor"},
    {"wall_min_slide_angle", "number", "15", "degrees in [0, 180]: below it the body stops on a wall"},
    {"floor_snap_length", "number", "0.1", "metres the body snaps down to a floor"},
    {"safe_margin", "number", "0.001", "metres >= 0.0001 kept between the body and what it touches"},
    {"max_slides", "integer", "6", "in [1, 64]: slides per move_and_slide"},
    {"floor_stop_on_slope", "boolean", "true", "true keeps the body still on a slope"},
    {"floor_block_on_wall", "boolean", "true", "true stops a walk up a wall"},
    {"slide_on_ceiling", "boolean", "true", "true slides along a ceiling"},
    {"platform_on_leave", "string", "\"add_velocity\"", "\"add_velocity\", \"add_upward_velocity\" or \"do_nothing\""},
    {"platform_floor_layers", "integer", "4294967295", "bit mask of the layers whose floors carry the body"},
    {"platform_wall_layers", "integer", "0", "bit mask of the layers whose walls carry the body"},
};

// Damping adds to the project's default instead of replacing it: a project value of 0.1 and a
// linear_damp of 0.5 give 0.6, and 0 here leaves the project's value in force. freeze_mode matters
// only while freeze is true.
constexpr NodeKeyInfo kRigidBody3DKeys[] = {
    {"mass", "number", "1", "kilograms > 0"},
    {"gravity_scale", "number", "1", "x gravity (0 = floats)"},
    {"linear_damp", "number", "0", "per second >= 0, added to physics_3d.default_linear_damp"},
    {"angular_damp", "number", "0", "per second >= 0, added to physics_3d.default_angular_damp"},
    {"can_sleep", "boolean", "true", "true lets a resting body sleep"},
    {"lock_rotation", "boolean", "false", "true locks the three angular axes"},
    {"axis_lock_linear_x", "boolean", "false", "true: no motion along x"},
    {"axis_lock_linear_y", "boolean", "false", "true: no motion along y"},
    {"axis_lock_linear_z", "boolean", "false", "true: no motion along z"},
    {"axis_lock_angular_x", "boolean", "false", "true: no turn about x"},
    {"axis_lock_angular_y", "boolean", "false", "true: no turn about y"},
    {"axis_lock_angular_z", "boolean", "false", "true: no turn about z"},
    {"freeze", "boolean", "false", "true: the body does not move by itself"},
    {"freeze_mode", "string", "\"static\"", "\"static\" or \"kinematic\" (moved by a script)"},
    {"linear_velocity", "array|object", "[0, 0, 0]", "[x, y, z] m/s at the start"},
    {"angular_velocity", "array|object", "[0, 0, 0]", "[x, y, z] rad/s at the start"},
};

// The mask is listed here instead of joining kCollisionLayerKeys, since a ray looks for layers but
// is in none itself and so has no collision_layer. target_position is local, so the ray turns with
// its node.
constexpr NodeKeyInfo kRayCast3DKeys[] = {
    {"target_position", "array|object", "[0, -1, 0]", "[x, y, z] local metres the ray reaches"},
    {"collision_mask", "integer", "1", "bit mask of the layers the ray hits"},
    {"exclude_parent", "boolean", "true", "true: the parent body is not hit"},
    {"enabled", "boolean", "true", "false stops the ray"},
};

// Either end may be left out and then stands for the world, but not both, as a joint needs at
// least one body to hold.
constexpr NodeKeyInfo kJointKeys[] = {
    {"node_a", "string", "", "NodePath to the anchor body; absent = the world (node_a or node_b needed)"},
    {"node_b", "string", "", "NodePath to the body that moves; absent = the world"},
};
// enable defaults to false, so setting lower and upper alone leaves the hinge free. Once enabled,
// the defaults allow a sweep of 180 degrees, from -90 to 90.
constexpr NodeKeyInfo kHingeOwnKeys[] = {
    {"angular_limit", "object", "", "{enable, lower, upper} the hinge's turn"},
    {"angular_limit.enable", "boolean", "false", "true applies the limit"},
    {"angular_limit.lower", "number", "-90", "degrees in [-180, 180], <= upper"},
    {"angular_limit.upper", "number", "90", "degrees in [-180, 180]"},
};
// Two shared keys and four of its own.
constexpr auto kHingeJoint3DKeys = join(kJointKeys, kHingeOwnKeys);
// There is no enable key here; the order of the two values is the switch. The defaults -1 and 1
// allow 2 metres of travel, while lower 1 and upper -1 remove the limit.
constexpr NodeKeyInfo kSliderOwnKeys[] = {
    {"linear_limit", "object", "", "{lower_distance, upper_distance} along the joint's X"},
    {"linear_limit.lower_distance", "number", "-1", "metres (lower > upper = no limit)"},
    {"linear_limit.upper_distance", "number", "1", "metres"},
};
// The shared body keys come first, as for the hinge.
constexpr auto kSliderJoint3DKeys = join(kJointKeys, kSliderOwnKeys);

// Area3D uses the shared layer list directly, without a join, because it adds no key.
// AnimatableBody3D has an empty list but still needs its row, which records the type and ties it
// to StaticBody3D's keys.
constexpr NodeTypeKeys kTables[] = {
    {"CollisionShape3D", "Node3D", kCollisionShape3DKeys},
    {"StaticBody3D", "Node3D", kStaticBody3DKeys},
    {"CharacterBody3D", "StaticBody3D", kCharacterBody3DKeys},
    {"Area3D", "Node3D", kCollisionLayerKeys},
    {"RayCast3D", "Node3D", kRayCast3DKeys},
    {"RigidBody3D", "StaticBody3D", kRigidBody3DKeys},
    {"AnimatableBody3D", "StaticBody3D", {}},
    {"HingeJoint3D", "Node3D", kHingeJoint3DKeys},
    {"SliderJoint3D", "Node3D", kSliderJoint3DKeys},
};

}  // namespace

// The view points at constants with program lifetime, so it stays valid after the call.
std::span<const NodeTypeKeys> physics_tables() { return kTables; }

}  // namespace game::node_keys_3d
