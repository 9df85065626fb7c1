#pragma once
// The per-family member registrars that register_node_classes calls in its
// fixed order.
#include <cstdint>
#include <vector>

struct lua_State;

namespace game {

class NodeClassBind;
class SceneTree;

// The audio players' shared members, AudioPlayer3D's own, and
// InteractiveMusic's: the first rows of the registration.
void register_audio_player_members();
void register_audio_player3d_class();
void register_interactive_music_members();
void register_node2d_members();
void register_parallax_members();
void register_sprite2d_members();
void register_animated_sprite2d_members();
void register_node3d_classes();
// Camera3D's own members; register_node3d_classes ends with them.
void register_camera3d_members();
// The first rows of Sprite3D, AnimatedSprite3D and MeshInstance3D (what
// they show); register_node3d_classes ends with them.
void register_sprite3d_members();
void register_mesh_instance3d_members();
// Light3D and its three light classes, right after the Node3D family.
void register_light3d_classes();
// A board's shading and both classes' cast shadow and render layers;
// register_light3d_classes ends with them.
void register_board_mesh3d_light_members();
// Then, for both classes: blend mode, UV motion and fog; the four lit
// material numbers; and the mesh's surface-shader numbers and bone query.
void register_sprite3d_blend_members();
void register_sprite3d_material_members();
void register_mesh_instance3d_shader_members();
// The 3D physics classes (collision objects, characters, rigid bodies,
// areas, shapes, ray casts), Camera3D's follow members and the area signal
// hook; after the lights.
void register_physics3d_classes();
void bind_character_body3d_members(NodeClassBind& b);
void register_camera3d_follow_members();
// Emits an area's overlap signal (kind 0-3: body_entered, body_exited,
// area_entered, area_exited; others as body_entered) with the other node as
// argument; nothing without a VM or when the other node is gone.
void area_signal_hook(SceneTree& tree, uint64_t area_id, int kind, uint64_t other_id);
// Particles3D's emitting flag, live count, burst / restart / clear and
// render layers; Trail3D's switch, band numbers and clear.
void register_particles3d_class();
void register_trail3d_class();
// Decal's colour, albedo mix and emission energy.
void register_decal_class();
// NavigationRegion3D's and NavigationAgent3D's members; installs the agent
// signal hook.
void register_navigation3d_classes();
struct NavigationAgentEvent;
// One signal per event on the agent ("waypoint_reached" with a table
// {position = vector}); stops as soon as a handler has freed the agent.
void emit_navigation_agent_events(lua_State* L, SceneTree& tree, uint64_t agent_id,
                                  const std::vector<NavigationAgentEvent>& events);
// RaycastHitbox3D's members; installs report_hitbox_hit as the sweep's reporter.
void register_raycast_hitbox3d_class();
// The modifier base and the three pose modifiers; then the spring-bone
// simulator and its colliders.
void register_skeleton_modifier_classes();
void register_spring_bone_classes();
// GridMap's members: layers, cells and their lookups.
void register_gridmap_terrain_classes();
struct HitboxHit;
// Emits "hit" on the hitbox (collider, point, normal, 1-based point index);
// nothing without a VM or when the collider is gone.
void report_hitbox_hit(SceneTree& tree, const HitboxHit& hit);
void register_node_members();
void register_physics2d_members();
void register_camera2d_members();
void register_fade_region2d_members();
void register_particles2d_members();
void register_polygon2d_members();
void register_line2d_members();
void register_video_player2d_members();
// UINode and its widgets (text, classes, attributes, scrolling, focus...),
// and the world panel's find.
void register_ui_node_members();
void register_world_ui_members();

}  // namespace game
