// The 3D nodes that steer, strike, streak and pose: navigation, the raycast
// hitbox, the trail, the skeleton modifiers and the spring bones.
#include "loader/node_key_table_3d_parts.h"

namespace game::node_keys_3d {

namespace {

constexpr NodeKeyInfo kNavigationRegion3DKeys[] = {
    {"enabled", "boolean", "true", "false takes the region's navmesh out of the map"},
    {"navigation_mesh", "object", "", "the navmesh: its baked file and the bake's settings"},
    {"navigation_mesh.file", "string", "", "project-relative *.navmesh the bake wrote"},
    {"navigation_mesh.cell_size", "number", "0.25", "metres > 0: voxel size on x and z"},
    {"navigation_mesh.cell_height", "number", "0.25", "metres > 0: voxel size on y"},
    {"navigation_mesh.border_size", "number", "0", "metres >= 0 left out at the edges"},
    {"navigation_mesh.agent_height", "number", "1.5", "metres: the lowest ceiling an agent walks under"},
    {"navigation_mesh.agent_radius", "number", "0.5", "metres kept from walls"},
    {"navigation_mesh.agent_max_climb", "number", "0.25", "metres: the highest ledge an agent steps up"},
    {"navigation_mesh.agent_max_slope", "number", "45", "degrees in [0, 90]: the steepest walkable slope"},
    {"navigation_mesh.region_min_size", "number", "2", "cells: smaller islands are dropped"},
    {"navigation_mesh.region_merge_size", "number", "20", "cells: smaller regions are merged"},
    {"navigation_mesh.edge_max_length", "number", "0", "metres an edge may span (0 = no limit)"},
    {"navigation_mesh.edge_max_error", "number", "1.3", "cells an edge may stray from the outline"},
    {"navigation_mesh.vertices_per_polygon", "number", "6", "in [3, 6]"},
    {"navigation_mesh.detail_sample_distance", "number", "6", "cells >= 0.1 between height samples"},
    {"navigation_mesh.detail_sample_max_error", "number", "1", "cell heights the detail mesh may stray"},
    {"navigation_mesh.sample_partition_type", "string", "\"watershed\"", "\"watershed\", \"monotone\" or \"layers\""},
    {"navigation_mesh.geometry_parsed_geometry_type", "string", "\"both\"",
     "what the bake reads: \"mesh_instances\", \"static_colliders\" or \"both\""},
    {"navigation_mesh.geometry_collision_mask", "integer", "4294967295", "bit mask of the StaticBody3D layers that count"},
    {"navigation_mesh.filter_low_hanging_obstacles", "boolean", "false", "true walks over obstacles below agent_max_climb"},
    {"navigation_mesh.filter_ledge_spans", "boolean", "false", "true drops ledges"},
    {"navigation_mesh.filter_walkable_low_height_spans", "boolean", "false", "true drops spans under a low ceiling"},
};

// The two desired distances are separate: one advances the agent along the path's points, the
// other decides that it has arrived. path_max_distance should stay well above
// path_desired_distance, or normal steering around a corner could count as straying and trigger a
// new plan.
constexpr NodeKeyInfo kNavigationAgent3DKeys[] = {
    {"path_desired_distance", "number", "1", "metres > 0 at which a path point counts as reached"},
    {"target_desired_distance", "number", "1", "metres > 0 at which the target counts as reached"},
    {"path_max_distance", "number", "5", "metres > 0 the agent may stray before the path is planned again"},
    {"path_height_offset", "number", "0", "metres from the navmesh to the agent's origin"},
    {"target_position", "array|object", "", "[x, y, z] world metres the agent plans toward; absent = no target"},
};

// Each point casts its own ray, so the number of points sets both the cost and the gaps along the
// blade: five points over 1 metre lie 0.25 metres apart, and something thinner can slip between
// them. By default the rays hit bodies only, so striking an Area3D needs collide_with_areas. The
// mask applies as well, and exclude then leaves out single nodes, such as the wielder's own body.
constexpr NodeKeyInfo kRaycastHitbox3DKeys[] = {
    {"points", "array", "", "required: 1 to 64 [x, y, z] node-local metres along the blade, one ray each"},
    {"collision_mask", "integer", "1", "bit mask of the layers the rays hit"},
    {"collide_with_bodies", "boolean", "true", "true hits bodies"},
    {"collide_with_areas", "boolean", "false", "true hits areas"},
    {"exclude", "array", "[]", "NodePaths of bodies / areas the rays pass through"},
};

// lifetime and min_length together bound how many samples the band holds: an attachment moving at
// 2.8 m/s passes 0.028 metres 100 times a second, so up to about 200 samples live within the
// default 2 seconds. max_length cuts the band by distance as well, with 0 for no cut.
// texture_length changes its meaning with texture_mode: on a 3 metre band a value of 2 gives two
// repeats when stretched, but 1.5 repeats when it counts metres per repeat. color, transparency
// and width_scale take either a constant or a course over a segment's age.
constexpr NodeKeyInfo kTrail3DKeys[] = {
    {"attachment0", "string", "", "required: NodePath to the Node3D at one edge of the band (the blade's root)"},
    {"attachment1", "string", "", "required: NodePath to the Node3D at the other edge (the blade's tip)"},
    {"lifetime", "number", "2", "seconds in [0.01, 20] a segment lasts"},
    {"color", "array|object", "[1, 1, 1, 1]", "[r, g, b, a] or {\"gradient\": [[t, colour], ...]} over a segment's age"},
    {"transparency", "number|object", "0.5", "in [0, 1], or {\"curve\": ...} over a segment's age"},
    {"width_scale", "number|object", "1", "in [0, 1], or {\"curve\": ...} over a segment's age"},
    {"light_emission", "number", "0", "in [0, 1]: 0 = normal blending, 1 = additive"},
    {"brightness", "number", "1", "in [0, 10000]: x the colour"},
    {"min_length", "number", "0.028", "metres an attachment moves before a new sample"},
    {"max_length", "number", "0", "metres of band at most (0 = no limit)"},
    {"texture_mode", "string", "\"stretch\"", "\"stretch\", \"wrap\" or \"static\""},
    {"texture_length", "number", "1", "> 0: repeats over the band (stretch) or metres per repeat"},
    {"texture", "string", "", "project-relative PNG; absent = a solid band"},
    {"enabled", "boolean", "true", "false waits for enabled = true (an attack window)"},
};

// Shared by the modifiers that pose a skeleton, and joined into each one's list. influence blends
// between the incoming pose and the modifier's result, so 0.5 lies halfway; at 0 the pose comes
// out unchanged, as it does with active false.
constexpr NodeKeyInfo kModifierKeys[] = {
    {"active", "boolean", "true", "false skips the modifier"},
    {"influence", "number", "1", "in [0, 1]: 0 = the pose before the modifier, 1 = its result"},
};
// All five keys are required. The three bones form the chain, and the target alone doesn't settle
// its pose: the middle joint could still swing in a circle around the line from root to target,
// and the pole node picks the side it bends to.
constexpr NodeKeyInfo kTwoBoneIKOwnKeys[] = {
    {"root_bone_name", "string", "", "required: the thigh / upper arm bone"},
    {"middle_bone_name", "string", "", "required: the calf / forearm bone"},
    {"end_bone_name", "string", "", "required: the foot / hand bone"},
    {"target_node", "string", "", "required: NodePath to the Node3D the end bone reaches for"},
    {"pole_node", "string", "", "required: NodePath to a Node3D in front of the knee / behind the elbow"},
};
// Two shared keys and five of its own.
constexpr auto kTwoBoneIK3DKeys = join(kModifierKeys, kTwoBoneIKOwnKeys);
// The limit keys are inert until use_angle_limitation is true, and then symmetry_limitation
// chooses which set counts: primary_limit_angle and secondary_limit_angle when true, the positive
// and negative pairs when false. So a head that may turn 60 degrees one way and 30 the other needs
// symmetry_limitation set to false. The secondary keys matter only while use_secondary_rotation is
// on. A damp threshold of 1 puts the start of the damping at the limit itself, and lower values
// start it earlier. ease shapes the turn only when duration is above 0, since 0 switches to a new
// target at once.
constexpr NodeKeyInfo kLookAtOwnKeys[] = {
    {"bone_name", "string", "", "required: the bone that turns (the head)"},
    {"target_node", "string", "", "NodePath to the Node3D to look at"},
    {"forward_axis", "string", "\"+Z\"", "the bone's axis that faces the target: \"+X\" .. \"-Z\""},
    {"primary_rotation_axis", "string", "\"Y\"", "\"X\", \"Y\" or \"Z\": the axis it turns about first"},
    {"use_secondary_rotation", "boolean", "true", "true also turns about the second axis"},
    {"relative", "boolean", "false", "true turns from the animated pose"},
    {"use_angle_limitation", "boolean", "false", "true applies the limit angles"},
    {"symmetry_limitation", "boolean", "true", "true uses one limit each way; false the positive / negative pairs"},
    {"duration", "number", "0", "seconds >= 0 of the turn to a new target (0 = at once)"},
    {"ease", "string", "\"linear\"", "an Ease name of the turn (\"in_out_sine\", ...)"},
    {"primary_limit_angle", "number", "360", "degrees in [0, 360] (symmetric limit)"},
    {"primary_damp_threshold", "number", "1", "in [0, 1]: where the damping toward the limit starts"},
    {"primary_positive_limit_angle", "number", "180", "degrees in [0, 180]"},
    {"primary_positive_damp_threshold", "number", "1", "in [0, 1]"},
    {"primary_negative_limit_angle", "number", "180", "degrees in [0, 180]"},
    {"primary_negative_damp_threshold", "number", "1", "in [0, 1]"},
    {"secondary_limit_angle", "number", "360", "degrees in [0, 360] (symmetric limit)"},
    {"secondary_damp_threshold", "number", "1", "in [0, 1]"},
    {"secondary_positive_limit_angle", "number", "180", "degrees in [0, 180]"},
    {"secondary_positive_damp_threshold", "number", "1", "in [0, 1]"},
    {"secondary_negative_limit_angle", "number", "180", "degrees in [0, 180]"},
    {"secondary_negative_damp_threshold", "number", "1", "in [0, 1]"},
};
// Two shared keys and the 22 above, twelve of which are limits and damp thresholds.
constexpr auto kLookAtModifier3DKeys = join(kModifierKeys, kLookAtOwnKeys);
// up_direction is a world direction and must be non-zero. The default [0, 1, 0] stands for level
// ground, so on a slope the foot tilts only once the ground's real normal is set here.
constexpr NodeKeyInfo kAlignUpOwnKeys[] = {
    {"bone_name", "string", "", "required: the bone laid on the ground (the foot)"},
    {"up_direction", "array|object", "[0, 1, 0]", "[x, y, z] non-zero world normal of the ground under the bone"},
};
// Two shared keys and two of its own.
constexpr auto kAlignUpModifier3DKeys = join(kModifierKeys, kAlignUpOwnKeys);

// Each element of settings is one chain, and several of its keys work only in groups.
// extend_end_bone needs an end_bone_length above 0, while the default is 0, so the two are set
// together. center_from decides whether center_node or center_bone_name is read. The joints
// overrides count only with individual_config, and their bone_name checks the position instead of
// choosing it, so the objects must follow the chain's order. enable_all_child_collisions selects
// between exclude_collisions (true) and collisions (false). drag is a loss per tick: at 0.4 a
// speed of 1 falls to 0.6 and then to 0.36.
constexpr NodeKeyInfo kSpringSimulatorOwnKeys[] = {
    {"external_force", "array|object", "[0, 0, 0]", "[x, y, z] world m/s on every joint (a wind)"},
    {"settings", "array", "", "required: one chain each, [{root_bone_name, end_bone_name, ...}]"},
    {"settings[].root_bone_name", "string", "", "required: the chain's first bone"},
    {"settings[].end_bone_name", "string", "", "required: the chain's last bone"},
    {"settings[].extend_end_bone", "boolean", "false", "true adds a virtual tail after the end bone"},
    {"settings[].end_bone_direction", "string", "\"from_parent\"",
     "the tail's direction: \"+X\" .. \"-Z\" or \"from_parent\" (with extend_end_bone)"},
    {"settings[].end_bone_length", "number", "0", "metres of the tail (> 0 with extend_end_bone)"},
    {"settings[].center_from", "string", "\"world_origin\"", "\"world_origin\", \"node\" or \"bone\": inertia's space"},
    {"settings[].center_node", "string", "", "NodePath to a Node3D (center_from \"node\")"},
    {"settings[].center_bone_name", "string", "", "a bone (center_from \"bone\")"},
    {"settings[].radius", "number", "0.02", "metres of each joint's sphere against the collisions"},
    {"settings[].stiffness", "number", "1", ">= 0: the pull back to the animated pose"},
    {"settings[].drag", "number", "0.4", ">= 0: the share of the velocity lost per tick"},
    {"settings[].gravity", "number", "0", "m/s along gravity_direction"},
    {"settings[].gravity_direction", "array|object", "[0, -1, 0]", "[x, y, z] non-zero, world"},
    {"settings[].rotation_axis", "string", "\"all\"", "\"X\", \"Y\", \"Z\" (a hinge), \"all\" or \"custom\""},
    {"settings[].rotation_axis_vector", "array|object", "", "[x, y, z] the bone's local axis (rotation_axis \"custom\")"},
    {"settings[].individual_config", "boolean", "false", "true takes per-joint values from joints"},
    {"settings[].joints", "array", "", "per-joint overrides, one object per joint (with individual_config)"},
    {"settings[].joints[].bone_name", "string", "", "the chain's bone at this position (a check)"},
    {"settings[].joints[].radius", "number", "", "override of the setting's radius"},
    {"settings[].joints[].stiffness", "number", "", "override of the setting's stiffness"},
    {"settings[].joints[].drag", "number", "", "override of the setting's drag"},
    {"settings[].joints[].gravity", "number", "", "override of the setting's gravity"},
    {"settings[].joints[].gravity_direction", "array|object", "", "override of the setting's gravity_direction"},
    {"settings[].joints[].rotation_axis", "string", "", "override of the setting's rotation_axis"},
    {"settings[].joints[].rotation_axis_vector", "array|object", "", "override (rotation_axis \"custom\")"},
    {"settings[].enable_all_child_collisions", "boolean", "true", "true uses every collision child"},
    {"settings[].collisions", "array", "", "NodePaths of the collisions used (enable_all_child_collisions false)"},
    {"settings[].exclude_collisions", "array", "[]", "NodePaths of collisions left out (enable_all_child_collisions true)"},
};
// influence and active therefore cover the simulator as a whole, not a single chain; per-chain
// values belong under settings[].
constexpr auto kSpringBoneSimulator3DKeys = join(kModifierKeys, kSpringSimulatorOwnKeys);

// Shared by the three collision shapes, and the complete list for the plane, which has no size.
// The offsets count only with bone_name set; without it the collision stands where its own
// transform puts it. The order YXZ matters for rotation_offset, because the same three angles in
// another order give a different rotation.
constexpr NodeKeyInfo kSpringCollisionKeys[] = {
    {"bone_name", "string", "", "the simulator skeleton's bone the collision follows; absent = placed by transform"},
    {"position_offset", "array|object", "[0, 0, 0]", "[x, y, z] metres from the bone (needs bone_name)"},
    {"rotation_offset", "array|object", "[0, 0, 0]", "[x, y, z] degrees from the bone, Euler YXZ (needs bone_name)"},
};
// inside turns the sphere from an obstacle into a container: the joints are kept within its radius
// instead of being pushed out. It is not in the shared list because the plane doesn't take it.
constexpr NodeKeyInfo kSphereOwnKeys[] = {
    {"radius", "number", "0.1", "metres >= 0"},
    {"inside", "boolean", "false", "true keeps the joints inside instead of out"},
};
// Three placement keys and two for the shape.
constexpr auto kSpringSphereKeys = join(kSpringCollisionKeys, kSphereOwnKeys);
// height includes both round ends, so it may not fall below twice the radius. At the default
// height of 0.5 the radius can grow to 0.25, where the capsule becomes a sphere; a larger radius
// needs a larger height too. With the defaults the straight part is 0.5 - 2 x 0.1 = 0.3 metres.
constexpr NodeKeyInfo kCapsuleOwnKeys[] = {
    {"radius", "number", "0.1", "metres >= 0"},
    {"height", "number", "0.5", "metres end to end along Y, >= 2 x radius"},
    {"inside", "boolean", "false", "true keeps the joints inside instead of out"},
};
// Three placement keys and three for the shape.
constexpr auto kSpringCapsuleKeys = join(kSpringCollisionKeys, kCapsuleOwnKeys);

// Every row here has Node3D as base, so what modifiers or collisions have in common reaches them
// only through the joined lists: a new shared key goes into kModifierKeys or kSpringCollisionKeys,
// not into a row. The plane's row points straight at kSpringCollisionKeys, so a key added there
// for the sphere and capsule shows up on the plane too.
constexpr NodeTypeKeys kTables[] = {
    {"NavigationRegion3D", "Node3D", kNavigationRegion3DKeys},
    {"NavigationAgent3D", "Node3D", kNavigationAgent3DKeys},
    {"RaycastHitbox3D", "Node3D", kRaycastHitbox3DKeys},
    {"Trail3D", "Node3D", kTrail3DKeys},
    {"TwoBoneIK3D", "Node3D", kTwoBoneIK3DKeys},
    {"LookAtModifier3D", "Node3D", kLookAtModifier3DKeys},
    {"AlignUpModifier3D", "Node3D", kAlignUpModifier3DKeys},
    {"SpringBoneSimulator3D", "Node3D", kSpringBoneSimulator3DKeys},
    {"SpringBoneCollisionSphere3D", "Node3D", kSpringSphereKeys},
    {"SpringBoneCollisionCapsule3D", "Node3D", kSpringCapsuleKeys},
    {"SpringBoneCollisionPlane3D", "Node3D", kSpringCollisionKeys},
};

}  // namespace

// Sits outside the unnamed namespace so that other source files can link to it, while the tables
// themselves stay private to this one. The span refers to constants and stays valid for the
// program's whole run.
std::span<const NodeTypeKeys> rigging_tables() { return kTables; }

}  // namespace game::node_keys_3d
