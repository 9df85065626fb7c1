// The declarations every typed binding of this build records, against the
// contract texts of the lists every binding is recorded by: each listed
// binding that this build registers renders exactly its text. Also the
// checks of the typed node-class properties as a script meets them through
// node handles: a refused write raises its message and keeps the old value.
#include <set>
#include <string>
#include <vector>

#include "api_fixture.h"
#include "scene/nodes2d/animated_sprite_2d.h"
#include "scene/nodes2d/camera_2d.h"
#include "scene/nodes2d/node2d.h"
#include "scene/nodes2d/parallax_layer_2d.h"
#include "scene/nodes2d/sprite_2d.h"
#include "script/bind/typed_bind_registry.h"

namespace api_test {
namespace {

// One expected row, shared by the three text tables below. The function rows are looked up with
// find_decl, the method and property rows with find_member, so the same three fields serve as two
// lookup keys plus the exact string the registry must render. The fields are plain pointers to
// string literals, so rows can be copied freely; the node-member test does so when it joins two
// tables into one vector.
struct TypedText {
  // Use an empty string for a global, not a null pointer: the lookups and qualified() build a
  // std::string from this field, and building one from null is undefined behaviour. In the method
  // and property tables it is the class name as scripts see it, for example ParallaxLayer.
  const char* owner;  // table or class; empty for a global
  // Compared exactly, including case. A name alone is not a key, because owners share names: reset
  // is listed for both RenderPost and Environment, and stop for several node classes.
  const char* name;
  // The whole string is compared, so spacing, parameter names, question marks and the order of
  // union alternatives all count. Its form depends on the table. A function row starts at its
  // parameter list, as in "() -> number"; a method row is a full line, as in "function stop(self):
  // ()"; a property row is "mass: number".
  const char* text;
};

// owner, name, the declaration text.
const TypedText kFunctionTexts[] = {
    {"Engine", "stretch_scale", "() -> number"},
    {"Engine", "render_scale", "() -> number"},
    {"Engine", "max_fps", "() -> number"},
    {"Engine", "get_physics_solver_iterations", "() -> number"},
    {"Engine", "time_scale", "() -> number"},
    {"Engine", "effective_time_scale", "() -> number"},
    {"Engine", "unscaled_delta", "() -> number"},
    {"Engine", "now_ms", "() -> number"},
    {"RenderPost", "exposure", "() -> number"},
    {"RenderPost", "bloom_intensity", "() -> number"},
    {"RenderPost", "bloom_threshold", "() -> number"},
    {"RenderPost", "bloom_radius", "() -> number"},
    {"RenderPost", "chromatic_aberration_intensity", "() -> number"},
    {"RenderPost", "color_adjust_brightness", "() -> number"},
    {"RenderPost", "color_adjust_contrast", "() -> number"},
    {"RenderPost", "color_adjust_saturation", "() -> number"},
    {"RenderPost", "lut_contribution", "() -> number"},
    {"RenderPost", "vignette_intensity", "() -> number"},
    {"RenderPost", "grain_intensity", "() -> number"},
    {"RenderPost", "above_ui_bloom_intensity", "() -> number"},
    {"RenderPost", "dof_blur", "() -> number"},
    {"RenderPost", "dof_far_distance", "() -> number"},
    {"RenderPost", "dof_far_transition", "() -> number"},
    {"RenderPost", "dof_near_distance", "() -> number"},
    {"RenderPost", "dof_near_transition", "() -> number"},
    {"RenderPost", "dof_band_center", "() -> number"},
    {"RenderPost", "dof_band_width", "() -> number"},
    {"RenderPost", "dof_band_feather", "() -> number"},
    {"Audio", "master_volume", "() -> number"},
    {"Environment", "ambient_energy", "() -> number"},
    {"Environment", "fog_density", "() -> number"},
    {"Environment", "fog_depth_begin", "() -> number"},
    {"Environment", "fog_depth_end", "() -> number"},
    {"Environment", "fog_curve", "() -> number"},
    {"Environment", "fog_height", "() -> number"},
    {"Environment", "fog_height_density", "() -> number"},
    {"Environment", "wind_strength", "() -> number"},
    {"Environment", "wind_gust_amplitude", "() -> number"},
    {"Environment", "wind_gust_frequency", "() -> number"},
    {"Environment", "wetness", "() -> number"},
    {"Environment", "fog_sky_affect", "() -> number"},
    {"Environment", "sky_energy", "() -> number"},
    {"Audio", "bus_volume", "(name: string) -> number"},
    {"Audio", "bus_effect_count", "(bus: string) -> number"},
    {"Audio", "ducking_gain", "(target: string) -> number"},
    {"RenderPost", "postprocess_param", "(index: number) -> number"},
    {"RenderPost", "screen_material_param", "(index: number) -> number"},
    {"Engine", "tree_root", "() -> Node"},
    {"Engine", "find_ui", "(id: string) -> UINode?"},
    {"UI", "current_screen", "() -> UIRoot?"},
    {"Environment", "ambient_color", "() -> { r: number, g: number, b: number, a: number }"},
    {"Environment", "background_color", "() -> { r: number, g: number, b: number, a: number }"},
    {"Environment", "fog_color", "() -> { r: number, g: number, b: number, a: number }"},
    {"", "Color", "(r: number?, g: number?, b: number?, a: number?) -> { r: number, g: number, b: number, a: number }"},
    {"Engine", "app_version", "() -> { version: string?, build_number: string?, display_name: string?, profile: string?, platform: string?, workflow: string? }?"},
    {"Engine", "physics3d_raycast", "(from: vector, to: vector, mask: number?, options: { exclude: { PhysicsCollisionObject3D }?, collide_with_bodies: boolean?, collide_with_areas: boolean? }?) -> { collider: Node3D, point: vector, normal: vector, distance: number }?"},
    {"Engine", "physics_raycast", "(from: { x: number, y: number }, to: { x: number, y: number }) -> { collider: PhysicsCollisionObject2D, point: { x: number, y: number }, normal: { x: number, y: number }, distance: number }?"},
    {"Engine", "physics3d_shape_cast", "(shape: { kind: \"box\", size: vector } | { kind: \"sphere\", radius: number } | { kind: \"capsule\", radius: number, height: number } | { kind: \"cylinder\", radius: number, height: number } | { kind: \"convex\", points: { vector } }, from: vector, to: vector, mask: number?) -> { collider: Node3D, point: vector, normal: vector, distance: number, fraction: number }?"},
    {"Environment", "fog_mode", "() -> \"depth\" | \"exponential\""},
    {"Engine", "msaa_3d", "() -> \"disabled\" | \"2x\" | \"4x\" | \"8x\""},
    {"Engine", "navigation3d_path", "(from: vector, to: vector) -> { vector }"},
    {"Engine", "navigation3d_closest_point", "(point: vector) -> vector?"},
    {"Engine", "screen_space_aa", "() -> \"disabled\" | \"fxaa\""},
    {"Shape2D", "circle", "(radius: number) -> { kind: \"circle\", radius: number } | { kind: \"rectangle\", size: { x: number, y: number } }"},
    {"Shape2D", "rectangle", "(w: number, h: number?) -> { kind: \"circle\", radius: number } | { kind: \"rectangle\", size: { x: number, y: number } }"},
    {"Shape3D", "box", "(size: vector) -> { kind: \"box\", size: vector }"},
    {"Shape3D", "sphere", "(radius: number) -> { kind: \"sphere\", radius: number }"},
    {"Tween", "sequence", "() -> any"},
    {"Tween", "parallel", "() -> any"},
    {"UI", "current_modal", "() -> ModalHandle?"},
    {"Engine", "logical_size", "() -> { x: number, y: number }"},
    {"Environment", "wind_direction", "() -> { x: number, y: number }"},
    {"Engine", "window_to_world", "(x: number, y: number) -> { x: number, y: number }"},
    {"Engine", "world_to_window", "(x: number, y: number) -> { x: number, y: number }"},
    {"Engine", "window_to_logical", "(x: number, y: number, layer: number?) -> { x: number, y: number }"},
    {"", "Vec2", "(x: number?, y: number?) -> { x: number, y: number }"},
    {"Environment", "sky_rotation", "() -> vector"},
    {"", "Vec3", "(x: number?, y: number?, z: number?) -> vector"},
    {"Engine", "window_mode", "() -> \"windowed\" | \"fullscreen\" | \"exclusive_fullscreen\" | \"maximized\" | \"minimized\""},
    {"Engine", "locale", "() -> string"},
    {"Audio", "add_bus_effect", "(bus: string, cfg: { type: (\"lpf\" | \"low_pass\" | \"lowpass\" | \"hpf\" | \"high_pass\" | \"highpass\" | \"reverb\")?, id: string?, cutoff_hz: number?, order: number?, room_size: number?, damping: number?, wet: number?, dry: number?, width: number? }) -> string"},
    {"RenderPost", "dof_mode", "() -> (\"depth\" | \"tilt_shift\")?"},
    {"Engine", "quit", "() -> ()"},
    {"RenderPost", "reset", "() -> ()"},
    {"Environment", "reset", "() -> ()"},
    {"Engine", "set_stretch_scale", "(s: number) -> ()"},
    {"Engine", "set_render_scale", "(s: number) -> ()"},
    {"Engine", "set_physics_solver_iterations", "(n: number) -> ()"},
    {"Audio", "set_master_volume", "(v: number) -> ()"},
    {"Engine", "set_max_fps", "(fps: number) -> ()"},
    {"Engine", "set_time_scale", "(scale: number) -> ()"},
    {"RenderPost", "set_exposure", "(stops: number) -> ()"},
    {"RenderPost", "set_bloom_intensity", "(intensity: number) -> ()"},
    {"RenderPost", "set_bloom_threshold", "(threshold: number) -> ()"},
    {"RenderPost", "set_bloom_radius", "(radius: number) -> ()"},
    {"RenderPost", "set_chromatic_aberration_intensity", "(intensity: number) -> ()"},
    {"RenderPost", "set_color_adjust_brightness", "(brightness: number) -> ()"},
    {"RenderPost", "set_color_adjust_contrast", "(contrast: number) -> ()"},
    {"RenderPost", "set_color_adjust_saturation", "(saturation: number) -> ()"},
    {"RenderPost", "set_lut_contribution", "(contribution: number) -> ()"},
    {"RenderPost", "set_vignette_intensity", "(intensity: number) -> ()"},
    {"RenderPost", "set_grain_intensity", "(intensity: number) -> ()"},
    {"RenderPost", "set_above_ui_bloom_intensity", "(intensity: number) -> ()"},
    {"RenderPost", "set_dof_blur", "(blur: number) -> ()"},
    {"RenderPost", "set_dof_far_distance", "(distance: number) -> ()"},
    {"RenderPost", "set_dof_far_transition", "(transition: number) -> ()"},
    {"RenderPost", "set_dof_near_distance", "(distance: number) -> ()"},
    {"RenderPost", "set_dof_near_transition", "(transition: number) -> ()"},
    {"RenderPost", "set_dof_band_center", "(center: number) -> ()"},
    {"RenderPost", "set_dof_band_width", "(width: number) -> ()"},
    {"RenderPost", "set_dof_band_feather", "(feather: number) -> ()"},
    {"Environment", "set_ambient_energy", "(energy: number) -> ()"},
    {"Environment", "set_fog_density", "(density: number) -> ()"},
    {"Environment", "set_fog_depth_begin", "(metres: number) -> ()"},
    {"Environment", "set_fog_depth_end", "(metres: number) -> ()"},
    {"Environment", "set_fog_curve", "(curve: number) -> ()"},
    {"Environment", "set_fog_height", "(metres: number) -> ()"},
    {"Environment", "set_fog_height_density", "(density: number) -> ()"},
    {"Environment", "set_wind_strength", "(strength: number) -> ()"},
    {"Environment", "set_wind_gust_amplitude", "(amplitude: number) -> ()"},
    {"Environment", "set_wind_gust_frequency", "(hz: number) -> ()"},
    {"Environment", "set_wetness", "(wetness: number) -> ()"},
    {"Environment", "set_fog_sky_affect", "(amount: number) -> ()"},
    {"Input", "stop_gamepad_vibration", "(player: number) -> ()"},
    {"RenderPost", "set_dof_enabled", "(enabled: boolean) -> ()"},
    {"RenderPost", "set_dof_far_enabled", "(enabled: boolean) -> ()"},
    {"RenderPost", "set_dof_near_enabled", "(enabled: boolean) -> ()"},
    {"Engine", "set_use_taa", "(on: boolean) -> ()"},
    {"Engine", "set_physics_debug_draw", "(on: boolean) -> ()"},
    {"Engine", "set_light_debug_draw", "(on: boolean) -> ()"},
    {"Environment", "set_fog_enabled", "(enabled: boolean) -> ()"},
    {"Engine", "set_navigation_debug_draw", "(on: boolean) -> ()"},
    {"Engine", "set_physics_interpolation", "(on: boolean) -> ()"},
    {"Environment", "set_ambient_color", "(color: { r: number, g: number, b: number, a: number }) -> ()"},
    {"Environment", "set_background_color", "(color: { r: number, g: number, b: number, a: number }) -> ()"},
    {"Environment", "set_fog_color", "(color: { r: number, g: number, b: number, a: number }) -> ()"},
    {"RenderPost", "set_postprocess_param", "(index: number, value: number) -> ()"},
    {"RenderPost", "set_screen_material_param", "(index: number, value: number) -> ()"},
    {"Audio", "set_ducking", "(cfg: { target: string?, key: string?, depth: number?, attack_ms: number?, release_ms: number? }) -> ()"},
    {"RenderPost", "set_dof_mode", "(mode: \"depth\" | \"tilt_shift\") -> ()"},
    {"Environment", "set_wind_direction", "(direction: { x: number, y: number }) -> ()"},
    {"Environment", "set_fog_mode", "(mode: \"depth\" | \"exponential\") -> ()"},
    {"Engine", "hit_stop", "(duration: number, scale: number?) -> ()"},
    {"Engine", "set_msaa_3d", "(mode: \"disabled\" | \"2x\" | \"4x\" | \"8x\") -> ()"},
    {"Engine", "set_screen_space_aa", "(mode: \"disabled\" | \"fxaa\") -> ()"},
    {"Engine", "change_scene", "(path: string) -> ()"},
    {"Engine", "set_locale", "(tag: string) -> ()"},
    {"Engine", "log", "(msg: string) -> ()"},
    {"Audio", "clear_bus_effects", "(bus: string) -> ()"},
    {"Audio", "clear_ducking", "(target: string) -> ()"},
    {"Audio", "set_bus_volume", "(name: string, v: number) -> ()"},
    {"Audio", "set_bus_mute", "(name: string, mute: boolean) -> ()"},
    {"Engine", "use_taa", "() -> boolean"},
    {"Engine", "light_debug_draw", "() -> boolean"},
    {"Engine", "is_debug_build", "() -> boolean"},
    {"Engine", "prefers_reduced_motion", "() -> boolean"},
    {"RenderPost", "dof_enabled", "() -> boolean"},
    {"RenderPost", "dof_far_enabled", "() -> boolean"},
    {"RenderPost", "dof_near_enabled", "() -> boolean"},
    {"UI", "pop_screen", "() -> boolean"},
    {"Environment", "fog_enabled", "() -> boolean"},
    {"Engine", "navigation_debug_draw", "() -> boolean"},
    {"Engine", "physics_interpolation", "() -> boolean"},
    {"Engine", "request_window_size", "(w: number, h: number) -> boolean"},
    {"Engine", "open_url", "(url: string) -> boolean"},
    {"", "is_key_down", "(key: string) -> boolean"},
    {"Audio", "bus_mute", "(name: string) -> boolean"},
    {"Audio", "has_bus", "(name: string) -> boolean"},
    {"Engine", "set_window_mode", "(mode: \"windowed\" | \"fullscreen\" | \"exclusive_fullscreen\" | \"maximized\" | \"minimized\") -> boolean"},
    {"Audio", "remove_bus_effect", "(bus: string, id: string) -> boolean"},
    {"Audio", "set_bus_effect_param", "(bus: string, id: string, key: string, v: number) -> boolean"},
    {"Audio", "play", "(path: string, opts: { volume: number?, bus: string? }?) -> boolean"},
    {"UI", "close_modal", "(reason: string?) -> boolean"},
};

// class, member, its line inside the class block.
const TypedText kMethodTexts[] = {
    {"NavigationAgent3D", "get_current_navigation_path_index", "function get_current_navigation_path_index(self): number"},
    {"CharacterBody3D", "get_slide_collision_count", "function get_slide_collision_count(self): number"},
    {"NavigationAgent3D", "distance_to_target", "function distance_to_target(self): number"},
    {"InteractiveMusic", "stem_volume", "function stem_volume(self, name: string): number"},
    {"NavigationRegion3D", "bake_navigation_mesh", "function bake_navigation_mesh(self): { ok: boolean, polygons: number, milliseconds: number, code: string?, detail: string? }"},
    {"UINode", "get_canvas_rect", "function get_canvas_rect(self): { number }"},
    {"CharacterBody2D", "move_and_slide", "function move_and_slide(self, velocity: { x: number, y: number }, dt: number): { x: number, y: number }"},
    {"CharacterBody3D", "get_last_motion", "function get_last_motion(self): vector"},
    {"CharacterBody3D", "get_real_velocity", "function get_real_velocity(self): vector"},
    {"CharacterBody3D", "get_platform_velocity", "function get_platform_velocity(self): vector"},
    {"CharacterBody3D", "get_gravity", "function get_gravity(self): vector"},
    {"RayCast3D", "get_collision_point", "function get_collision_point(self): vector"},
    {"RayCast3D", "get_collision_normal", "function get_collision_normal(self): vector"},
    {"GridMap", "local_to_map", "function local_to_map(self, point: vector): vector"},
    {"Node3D", "to_global", "function to_global(self, local_point: vector): vector"},
    {"Node3D", "to_local", "function to_local(self, global_point: vector): vector"},
    {"Node3D", "vector_to_global", "function vector_to_global(self, local_vector: vector): vector"},
    {"Node3D", "vector_to_local", "function vector_to_local(self, global_vector: vector): vector"},
    {"GridMap", "map_to_local", "function map_to_local(self, cell: vector): vector"},
    {"GridMap", "get_cell", "function get_cell(self, cell: vector): number?"},
    {"GridMap", "get_cell_orient", "function get_cell_orient(self, cell: vector): number?"},
    {"RaycastHitbox3D", "hit_start", "function hit_start(self): ()"},
    {"RaycastHitbox3D", "hit_stop", "function hit_stop(self): ()"},
    {"RaycastHitbox3D", "clear_exceptions", "function clear_exceptions(self): ()"},
    {"Node3D", "reset_physics_interpolation", "function reset_physics_interpolation(self): ()"},
    {"AnimatedSprite3D", "stop", "function stop(self): ()"},
    {"InteractiveMusic", "play", "function play(self): ()"},
    {"InteractiveMusic", "stop", "function stop(self): ()"},
    {"Node2D", "reset_sorting_layer", "function reset_sorting_layer(self): ()"},
    {"Camera2D", "make_current", "function make_current(self): ()"},
    {"Camera2D", "reset_smoothing", "function reset_smoothing(self): ()"},
    {"Particles2D", "restart", "function restart(self): ()"},
    {"Particles2D", "clear", "function clear(self): ()"},
    {"VideoPlayer2D", "play", "function play(self): ()"},
    {"VideoPlayer2D", "stop", "function stop(self): ()"},
    {"AnimatedSprite2D", "stop", "function stop(self): ()"},
    {"RigidBody2D", "wake_up", "function wake_up(self): ()"},
    {"Node", "queue_free", "function queue_free(self): ()"},
    {"Particles3D", "restart", "function restart(self): ()"},
    {"Particles3D", "clear", "function clear(self): ()"},
    {"PhysicsCollisionObject3D", "refresh_shape", "function refresh_shape(self): ()"},
    {"CharacterBody3D", "apply_floor_snap", "function apply_floor_snap(self): ()"},
    {"RayCast3D", "force_raycast_update", "function force_raycast_update(self): ()"},
    {"Camera3D", "reset_smoothing", "function reset_smoothing(self): ()"},
    {"SpringBoneSimulator3D", "reset", "function reset(self): ()"},
    {"Trail3D", "clear", "function clear(self): ()"},
    {"AudioPlayer", "play", "function play(self): ()"},
    {"AudioPlayer2D", "play", "function play(self): ()"},
    {"AudioPlayer3D", "play", "function play(self): ()"},
    {"AudioPlayer", "stop", "function stop(self): ()"},
    {"AudioPlayer2D", "stop", "function stop(self): ()"},
    {"AudioPlayer3D", "stop", "function stop(self): ()"},
    {"Node3D", "rotate_x", "function rotate_x(self, angle: number): ()"},
    {"Node3D", "rotate_y", "function rotate_y(self, angle: number): ()"},
    {"Node3D", "rotate_z", "function rotate_z(self, angle: number): ()"},
    {"RigidBody2D", "apply_torque_impulse", "function apply_torque_impulse(self, impulse: number): ()"},
    {"VideoPlayer2D", "seek", "function seek(self, t: number): ()"},
    {"RigidBody2D", "apply_torque", "function apply_torque(self, torque: number, dt: number): ()"},
    {"Node3D", "rotate", "function rotate(self, axis: vector, angle: number): ()"},
    {"Node3D", "rotate_object_local", "function rotate_object_local(self, axis: vector, angle: number): ()"},
    {"RigidBody2D", "apply_force", "function apply_force(self, force: { x: number, y: number }, dt: number): ()"},
    {"RigidBody2D", "apply_impulse", "function apply_impulse(self, impulse: { x: number, y: number }, at_offset: { x: number, y: number }?): ()"},
    {"RigidBody3D", "apply_central_impulse", "function apply_central_impulse(self, impulse: vector): ()"},
    {"RigidBody3D", "apply_torque_impulse", "function apply_torque_impulse(self, impulse: vector): ()"},
    {"RigidBody3D", "apply_central_force", "function apply_central_force(self, force: vector): ()"},
    {"RigidBody3D", "apply_torque", "function apply_torque(self, torque: vector): ()"},
    {"RigidBody3D", "apply_impulse", "function apply_impulse(self, impulse: vector, position: vector?): ()"},
    {"RigidBody3D", "apply_force", "function apply_force(self, force: vector, position: vector?): ()"},
    {"VideoPlayer2D", "queue", "function queue(self, path: string): ()"},
    {"InteractiveMusic", "set_stem_volume", "function set_stem_volume(self, name: string, volume: number): ()"},
    {"InteractiveMusic", "fade_stem", "function fade_stem(self, name: string, target: number, duration: number): ()"},
    {"AnimatedSprite3D", "play", "function play(self, name: string?): ()"},
    {"AnimatedSprite2D", "play", "function play(self, name: string?): ()"},
    {"NavigationAgent3D", "is_target_reached", "function is_target_reached(self): boolean"},
    {"Camera3D", "make_current", "function make_current(self): boolean"},
    {"UIInput", "select_all", "function select_all(self): boolean"},
    {"UINode", "focus", "function focus(self): boolean"},
    {"CharacterBody3D", "move_and_slide", "function move_and_slide(self): boolean"},
    {"UINode", "scroll_to", "function scroll_to(self, x: number, y: number): boolean"},
    {"GridMap", "clear_cell", "function clear_cell(self, cell: vector): boolean"},
    {"Node3D", "look_at", "function look_at(self, target: vector, up: vector?): boolean"},
    {"UINode", "scroll_into_view", "function scroll_into_view(self, margin: number?, align: string?): boolean"},
};

// Property rows, laid out as class, member and declaration line like the method rows. A leading
// "read" is Luau's modifier for a property that scripts may read but not assign, so "read
// duration: number" and "duration: number" are different contracts. Making a property writable, or
// the reverse, means changing its row here. These rows go through the same lookup and renderer as
// the methods, and their order does not matter.
const TypedText kPropertyTexts[] = {
    {"Node2D", "order_in_layer", "order_in_layer: number"},
    {"Node2D", "canvas_layer", "canvas_layer: number"},
    {"AnimatedSprite2D", "frame", "frame: number"},
    {"PhysicsCollisionObject2D", "collision_layer", "collision_layer: number"},
    {"PhysicsCollisionObject2D", "collision_mask", "collision_mask: number"},
    {"CharacterBody3D", "max_slides", "max_slides: number"},
    {"FadeRegion2D", "region_left", "region_left: number"},
    {"FadeRegion2D", "region_right", "region_right: number"},
    {"FadeRegion2D", "fade_left", "fade_left: number"},
    {"FadeRegion2D", "fade_right", "fade_right: number"},
    {"AnimatedSprite2D", "speed_scale", "speed_scale: number"},
    {"UISlider", "value", "value: number"},
    {"UINode", "effect_rotation", "effect_rotation: number"},
    {"PhysicsCollisionObject2D", "friction", "friction: number"},
    {"CharacterBody2D", "floor_max_angle", "floor_max_angle: number"},
    {"RigidBody2D", "mass", "mass: number"},
    {"RigidBody2D", "gravity_scale", "gravity_scale: number"},
    {"RigidBody2D", "restitution", "restitution: number"},
    {"RigidBody2D", "linear_damping", "linear_damping: number"},
    {"RigidBody2D", "angular_velocity", "angular_velocity: number"},
    {"RigidBody2D", "angular_damping", "angular_damping: number"},
    {"RigidBody2D", "inertia", "inertia: number"},
    {"RigidBody3D", "gravity_scale", "gravity_scale: number"},
    {"PhysicsCollisionObject3D", "bounce", "bounce: number"},
    {"Camera2D", "drag_left_margin", "drag_left_margin: number"},
    {"Camera2D", "drag_top_margin", "drag_top_margin: number"},
    {"Camera2D", "drag_right_margin", "drag_right_margin: number"},
    {"Camera2D", "drag_bottom_margin", "drag_bottom_margin: number"},
    {"Camera2D", "limit_left", "limit_left: number"},
    {"Camera2D", "limit_top", "limit_top: number"},
    {"Camera2D", "limit_right", "limit_right: number"},
    {"Camera2D", "limit_bottom", "limit_bottom: number"},
    {"RigidBody3D", "linear_damp", "linear_damp: number"},
    {"RigidBody3D", "angular_damp", "angular_damp: number"},
    {"PhysicsCollisionObject3D", "friction", "friction: number"},
    {"RigidBody3D", "mass", "mass: number"},
    {"NavigationAgent3D", "path_desired_distance", "path_desired_distance: number"},
    {"NavigationAgent3D", "target_desired_distance", "target_desired_distance: number"},
    {"NavigationAgent3D", "path_max_distance", "path_max_distance: number"},
    {"CharacterBody3D", "safe_margin", "safe_margin: number"},
    {"CharacterBody3D", "floor_max_angle", "floor_max_angle: number"},
    {"CharacterBody3D", "wall_min_slide_angle", "wall_min_slide_angle: number"},
    {"CharacterBody3D", "floor_snap_length", "floor_snap_length: number"},
    {"PhysicsCollisionObject3D", "collision_layer", "collision_layer: number"},
    {"PhysicsCollisionObject3D", "collision_mask", "collision_mask: number"},
    {"CharacterBody3D", "platform_floor_layers", "platform_floor_layers: number"},
    {"CharacterBody3D", "platform_wall_layers", "platform_wall_layers: number"},
    {"Sprite3D", "pivot", "pivot: { x: number, y: number }"},
    {"Sprite3D", "offset", "offset: { x: number, y: number }"},
    {"ParallaxLayer", "motion_scale", "motion_scale: { x: number, y: number }"},
    {"ParallaxLayer", "scroll_offset", "scroll_offset: { x: number, y: number }"},
    {"ParallaxLayer", "repeat_size", "repeat_size: { x: number, y: number }"},
    {"ParallaxLayer", "autoscroll", "autoscroll: { x: number, y: number }"},
    {"Sprite2D", "pivot", "pivot: { x: number, y: number }"},
    {"Sprite2D", "offset", "offset: { x: number, y: number }"},
    {"UINode", "effect_translate", "effect_translate: { x: number, y: number }"},
    {"UINode", "effect_scale", "effect_scale: { x: number, y: number }"},
    {"CharacterBody2D", "up_direction", "up_direction: { x: number, y: number }"},
    {"RigidBody2D", "linear_velocity", "linear_velocity: { x: number, y: number }"},
    {"Sprite3D", "uv_offset", "uv_offset: { x: number, y: number }"},
    {"Sprite3D", "uv_scroll", "uv_scroll: { x: number, y: number }"},
    {"MeshInstance3D", "uv_offset", "uv_offset: { x: number, y: number }"},
    {"MeshInstance3D", "uv_scroll", "uv_scroll: { x: number, y: number }"},
    {"CharacterBody3D", "velocity", "velocity: vector"},
    {"RigidBody3D", "linear_velocity", "linear_velocity: vector"},
    {"RigidBody3D", "angular_velocity", "angular_velocity: vector"},
    {"CharacterBody3D", "up_direction", "up_direction: vector"},
    {"VideoPlayer2D", "video", "video: string"},
    {"VideoPlayer2D", "bus", "bus: string"},
    {"AnimatedSprite2D", "animation", "animation: string"},
    {"UIInput", "value", "value: string"},
    {"Node", "name", "name: string"},
    {"Sprite3D", "transparent", "transparent: boolean"},
    {"Sprite3D", "double_sided", "double_sided: boolean"},
    {"ParallaxLayer", "repeat_mirror_y", "repeat_mirror_y: boolean"},
    {"Sprite2D", "centered", "centered: boolean"},
    {"Sprite2D", "flip_h", "flip_h: boolean"},
    {"Sprite2D", "flip_v", "flip_v: boolean"},
    {"Camera2D", "position_smoothing_enabled", "position_smoothing_enabled: boolean"},
    {"Camera2D", "limit_enabled", "limit_enabled: boolean"},
    {"Camera2D", "limit_smoothed", "limit_smoothed: boolean"},
    {"Camera2D", "drag_horizontal_enabled", "drag_horizontal_enabled: boolean"},
    {"Camera2D", "drag_vertical_enabled", "drag_vertical_enabled: boolean"},
    {"Line2D", "closed", "closed: boolean"},
    {"Line2D", "antialiased", "antialiased: boolean"},
    {"VideoPlayer2D", "loop", "loop: boolean"},
    {"VideoPlayer2D", "autoplay", "autoplay: boolean"},
    {"VideoPlayer2D", "paused", "paused: boolean"},
    {"UINode", "checked", "checked: boolean"},
    {"UINode", "disabled", "disabled: boolean"},
    {"CharacterBody3D", "floor_stop_on_slope", "floor_stop_on_slope: boolean"},
    {"CharacterBody3D", "floor_block_on_wall", "floor_block_on_wall: boolean"},
    {"CharacterBody3D", "slide_on_ceiling", "slide_on_ceiling: boolean"},
    {"RigidBody3D", "can_sleep", "can_sleep: boolean"},
    {"RigidBody3D", "freeze", "freeze: boolean"},
    {"RigidBody3D", "sleeping", "sleeping: boolean"},
    {"VideoPlayer2D", "queue_length", "read queue_length: number"},
    {"VideoPlayer2D", "playback_position", "read playback_position: number"},
    {"VideoPlayer2D", "duration", "read duration: number"},
    {"CharacterBody2D", "floor_normal", "read floor_normal: { x: number, y: number }"},
    {"CharacterBody2D", "wall_normal", "read wall_normal: { x: number, y: number }"},
    {"CharacterBody3D", "floor_normal", "read floor_normal: vector"},
    {"CharacterBody3D", "wall_normal", "read wall_normal: vector"},
    {"UINode", "tag", "read tag: string?"},
    {"UINode", "id", "read id: string?"},
    {"CharacterBody2D", "is_on_floor", "read is_on_floor: boolean"},
    {"CharacterBody2D", "is_on_ceiling", "read is_on_ceiling: boolean"},
    {"CharacterBody2D", "is_on_wall", "read is_on_wall: boolean"},
};

// One function together with the argument names its registration must have supplied. Unlike
// TypedText it holds no types: the test that uses it checks the parameter names and that no
// written signature text exists, while the rendered types are covered by kFunctionTexts.
struct RecordedBinding {
  // Follows the same rule as the owner in TypedText: it is turned into a std::string, so a global
  // needs an empty string and not null.
  const char* owner;  // empty for a global
  // Looked up together with the owner through find_decl, and joined to it with a dot for failure
  // messages and for recognising the two locale functions.
  const char* name;
  // Names in declaration order, with optional parameters included: window_to_logical lists x, y
  // and layer although its text marks layer as "number?". An empty list is a real expectation of
  // no parameters, not a request to skip the check. Each name should agree with the function's
  // text row, so set_fog_height has "metres" here and "(metres: number) -> ()" there.
  std::vector<std::string> arg_names;
};

// Every function the typed recorder declares from its native signature, with
// the argument names it pairs with the parameter types.
const RecordedBinding kRecordedFunctions[] = {
    {"Engine", "stretch_scale", {}},
    {"Engine", "render_scale", {}},
    {"Engine", "max_fps", {}},
    {"Engine", "get_physics_solver_iterations", {}},
    {"Engine", "time_scale", {}},
    {"Engine", "effective_time_scale", {}},
    {"Engine", "unscaled_delta", {}},
    {"Engine", "now_ms", {}},
    {"RenderPost", "exposure", {}},
    {"RenderPost", "bloom_intensity", {}},
    {"RenderPost", "bloom_threshold", {}},
    {"RenderPost", "bloom_radius", {}},
    {"RenderPost", "chromatic_aberration_intensity", {}},
    {"RenderPost", "color_adjust_brightness", {}},
    {"RenderPost", "color_adjust_contrast", {}},
    {"RenderPost", "color_adjust_saturation", {}},
    {"RenderPost", "lut_contribution", {}},
    {"RenderPost", "vignette_intensity", {}},
    {"RenderPost", "grain_intensity", {}},
    {"RenderPost", "above_ui_bloom_intensity", {}},
    {"RenderPost", "dof_blur", {}},
    {"RenderPost", "dof_far_distance", {}},
    {"RenderPost", "dof_far_transition", {}},
    {"RenderPost", "dof_near_distance", {}},
    {"RenderPost", "dof_near_transition", {}},
    {"RenderPost", "dof_band_center", {}},
    {"RenderPost", "dof_band_width", {}},
    {"RenderPost", "dof_band_feather", {}},
    {"Audio", "master_volume", {}},
    {"Environment", "ambient_energy", {}},
    {"Environment", "fog_density", {}},
    {"Environment", "fog_depth_begin", {}},
    {"Environment", "fog_depth_end", {}},
    {"Environment", "fog_curve", {}},
    {"Environment", "fog_height", {}},
    {"Environment", "fog_height_density", {}},
    {"Environment", "wind_strength", {}},
    {"Environment", "wind_gust_amplitude", {}},
    {"Environment", "wind_gust_frequency", {}},
    {"Environment", "wetness", {}},
    {"Environment", "fog_sky_affect", {}},
    {"Environment", "sky_energy", {}},
    {"Audio", "bus_volume", {"name"}},
    {"Audio", "bus_effect_count", {"bus"}},
    {"Audio", "ducking_gain", {"target"}},
    {"RenderPost", "postprocess_param", {"index"}},
    {"RenderPost", "screen_material_param", {"index"}},
    {"Engine", "tree_root", {}},
    {"Engine", "find_ui", {"id"}},
    {"UI", "current_screen", {}},
    {"Environment", "ambient_color", {}},
    {"Environment", "background_color", {}},
    {"Environment", "fog_color", {}},
    {"", "Color", {"r", "g", "b", "a"}},
    {"Engine", "app_version", {}},
    {"Engine", "physics3d_raycast", {"from", "to", "mask", "options"}},
    {"Engine", "physics_raycast", {"from", "to"}},
    {"Engine", "physics3d_shape_cast", {"shape", "from", "to", "mask"}},
    {"Environment", "fog_mode", {}},
    {"Engine", "msaa_3d", {}},
    {"Engine", "navigation3d_path", {"from", "to"}},
    {"Engine", "navigation3d_closest_point", {"point"}},
    {"Engine", "screen_space_aa", {}},
    {"Shape2D", "circle", {"radius"}},
    {"Shape2D", "rectangle", {"w", "h"}},
    {"Shape3D", "box", {"size"}},
    {"Shape3D", "sphere", {"radius"}},
    {"Tween", "sequence", {}},
    {"Tween", "parallel", {}},
    {"UI", "current_modal", {}},
    {"Engine", "logical_size", {}},
    {"Environment", "wind_direction", {}},
    {"Engine", "window_to_world", {"x", "y"}},
    {"Engine", "world_to_window", {"x", "y"}},
    {"Engine", "window_to_logical", {"x", "y", "layer"}},
    {"", "Vec2", {"x", "y"}},
    {"Environment", "sky_rotation", {}},
    {"", "Vec3", {"x", "y", "z"}},
    {"Engine", "window_mode", {}},
    {"Engine", "locale", {}},
    {"Audio", "add_bus_effect", {"bus", "cfg"}},
    {"RenderPost", "dof_mode", {}},
    {"Engine", "quit", {}},
    {"RenderPost", "reset", {}},
    {"Environment", "reset", {}},
    {"Engine", "set_stretch_scale", {"s"}},
    {"Engine", "set_render_scale", {"s"}},
    {"Engine", "set_physics_solver_iterations", {"n"}},
    {"Audio", "set_master_volume", {"v"}},
    {"Engine", "set_max_fps", {"fps"}},
    {"Engine", "set_time_scale", {"scale"}},
    {"RenderPost", "set_exposure", {"stops"}},
    {"RenderPost", "set_bloom_intensity", {"intensity"}},
    {"RenderPost", "set_bloom_threshold", {"threshold"}},
    {"RenderPost", "set_bloom_radius", {"radius"}},
    {"RenderPost", "set_chromatic_aberration_intensity", {"intensity"}},
    {"RenderPost", "set_color_adjust_brightness", {"brightness"}},
    {"RenderPost", "set_color_adjust_contrast", {"contrast"}},
    {"RenderPost", "set_color_adjust_saturation", {"saturation"}},
    {"RenderPost", "set_lut_contribution", {"contribution"}},
    {"RenderPost", "set_vignette_intensity", {"intensity"}},
    {"RenderPost", "set_grain_intensity", {"intensity"}},
    {"RenderPost", "set_above_ui_bloom_intensity", {"intensity"}},
    {"RenderPost", "set_dof_blur", {"blur"}},
    {"RenderPost", "set_dof_far_distance", {"distance"}},
    {"RenderPost", "set_dof_far_transition", {"transition"}},
    {"RenderPost", "set_dof_near_distance", {"distance"}},
    {"RenderPost", "set_dof_near_transition", {"transition"}},
    {"RenderPost", "set_dof_band_center", {"center"}},
    {"RenderPost", "set_dof_band_width", {"width"}},
    {"RenderPost", "set_dof_band_feather", {"feather"}},
    {"Environment", "set_ambient_energy", {"energy"}},
    {"Environment", "set_fog_density", {"density"}},
    {"Environment", "set_fog_depth_begin", {"metres"}},
    {"Environment", "set_fog_depth_end", {"metres"}},
    {"Environment", "set_fog_curve", {"curve"}},
    {"Environment", "set_fog_height", {"metres"}},
    {"Environment", "set_fog_height_density", {"density"}},
    {"Environment", "set_wind_strength", {"strength"}},
    {"Environment", "set_wind_gust_amplitude", {"amplitude"}},
    {"Environment", "set_wind_gust_frequency", {"hz"}},
    {"Environment", "set_wetness", {"wetness"}},
    {"Environment", "set_fog_sky_affect", {"amount"}},
    {"Input", "stop_gamepad_vibration", {"player"}},
    {"RenderPost", "set_dof_enabled", {"enabled"}},
    {"RenderPost", "set_dof_far_enabled", {"enabled"}},
    {"RenderPost", "set_dof_near_enabled", {"enabled"}},
    {"Engine", "set_use_taa", {"on"}},
    {"Engine", "set_physics_debug_draw", {"on"}},
    {"Engine", "set_light_debug_draw", {"on"}},
    {"Environment", "set_fog_enabled", {"enabled"}},
    {"Engine", "set_navigation_debug_draw", {"on"}},
    {"Engine", "set_physics_interpolation", {"on"}},
    {"Environment", "set_ambient_color", {"color"}},
    {"Environment", "set_background_color", {"color"}},
    {"Environment", "set_fog_color", {"color"}},
    {"RenderPost", "set_postprocess_param", {"index", "value"}},
    {"RenderPost", "set_screen_material_param", {"index", "value"}},
    {"Audio", "set_ducking", {"cfg"}},
    {"RenderPost", "set_dof_mode", {"mode"}},
    {"Environment", "set_wind_direction", {"direction"}},
    {"Environment", "set_fog_mode", {"mode"}},
    {"Engine", "hit_stop", {"duration", "scale"}},
    {"Engine", "set_msaa_3d", {"mode"}},
    {"Engine", "set_screen_space_aa", {"mode"}},
    {"Engine", "change_scene", {"path"}},
    {"Engine", "set_locale", {"tag"}},
    {"Engine", "log", {"msg"}},
    {"Audio", "clear_bus_effects", {"bus"}},
    {"Audio", "clear_ducking", {"target"}},
    {"Audio", "set_bus_volume", {"name", "v"}},
    {"Audio", "set_bus_mute", {"name", "mute"}},
    {"Engine", "use_taa", {}},
    {"Engine", "light_debug_draw", {}},
    {"Engine", "is_debug_build", {}},
    {"Engine", "prefers_reduced_motion", {}},
    {"RenderPost", "dof_enabled", {}},
    {"RenderPost", "dof_far_enabled", {}},
    {"RenderPost", "dof_near_enabled", {}},
    {"UI", "pop_screen", {}},
    {"Environment", "fog_enabled", {}},
    {"Engine", "navigation_debug_draw", {}},
    {"Engine", "physics_interpolation", {}},
    {"Engine", "request_window_size", {"w", "h"}},
    {"Engine", "open_url", {"url"}},
    {"", "is_key_down", {"key"}},
    {"Audio", "bus_mute", {"name"}},
    {"Audio", "has_bus", {"name"}},
    {"Engine", "set_window_mode", {"mode"}},
    {"Audio", "remove_bus_effect", {"bus", "id"}},
    {"Audio", "set_bus_effect_param", {"bus", "id", "key", "v"}},
    {"Audio", "play", {"path", "opts"}},
    {"UI", "close_modal", {"reason"}},
};

// Scans the registry's declarations from the start and returns the first one whose owner and name
// both match. The result points at an element of the registry's own list, so the tests use it at
// once and do not keep it. The cost is linear per lookup, which is acceptable for tables of this
// size.
const game::BindDecl* find_decl(const std::string& owner, const std::string& name) {
  // The registry is reached through a single shared instance, so what this finds depends on which
  // bindings have been recorded by the time the test body runs.
  for (const game::BindDecl& d : game::TypedBindRegistry::instance().decls()) {
    // Both parts must match. With an empty owner this finds only declarations that also have an
    // empty owner, so looking up the global Vec2 cannot return a table's member of the same name.
    if (d.owner == owner && d.name == name) return &d;
  }
  // Null means that nothing is registered under this pair. The callers treat it differently: the
  // text test skips the row, while the recorded-function test reports a failure for anything but
  // the locale pair.
  return nullptr;
}

// The counterpart of find_decl for node classes, which are stored by class first and by member
// second. It serves methods and properties alike.
const game::ClassMemberSignature* find_member(const std::string& cls, const std::string& name) {
  // A class that this build does not register gives null here, which must be tested before its
  // members are searched.
  const game::TypedClassDecl* c = game::TypedBindRegistry::instance().find_class(cls);
  // A missing class and a missing member both come back as null, so a caller cannot tell them
  // apart. Where it matters, the list of required names in the node-member test turns either one
  // into a failure.
  return c ? c->find_member(name) : nullptr;
}

// Builds the key used in the sets of found names and in failure messages: owner "Engine" and name
// "quit" give "Engine.quit", while an empty owner with "Vec2" gives plain "Vec2" with no leading
// dot. The lists of required names in the tests have to be spelled in this form.
std::string qualified(const TypedText& t) {
  // The owner is made a std::string first because two character pointers cannot be added. That
  // also makes the second branch a std::string, to which the plain name in the first branch is
  // converted.
  return std::string(t.owner).empty() ? t.name : std::string(t.owner) + "." + t.name;
}

using TypedSignaturesTest = ScriptApiTest;

// Walks the expected texts and not the registry, so a registered function without a row here goes
// unnoticed; a new binding needs its row added by hand. A row whose function is not registered is
// skipped, and the list of required names after the loop sets the minimum that must have been
// found.
TEST_F(TypedSignaturesTest, EveryRegisteredListedFunctionRendersItsText) {
  // Collects the qualified names of the rows that were found, for the presence check after the
  // loop. A set keeps one entry per name, so a row listed twice would still count as one.
  std::set<std::string> registered;
  for (const TypedText& t : kFunctionTexts) {
    // The character pointers become temporary strings for the call, which is the point where an
    // empty owner selects the globals.
    const game::BindDecl* d = find_decl(t.owner, t.name);
    // Not every build or fixture binds every listed function, so absence alone is no failure here.
    // The Engine.locale and Engine.set_locale rows take this path under this fixture.
    if (!d) continue;
    // Recorded before the comparison, so a function with a wrong text is reported once, as a
    // mismatch, and not a second time as missing.
    registered.insert(qualified(t));
    // The rendered text begins at the parameter list and carries no function name, so the
    // qualified name is added to the message to show which row failed. EXPECT does not stop the
    // test, and one run therefore lists all the mismatches.
    EXPECT_EQ(d->result_text(), t.text) << qualified(t);
  }
  // What this build binds of the lists must be there, so the walk above
  // cannot pass by finding nothing.
  for (const char* name : {"Vec2", "Vec3", "Color", "is_key_down", "Input.stop_gamepad_vibration", "Engine.tree_root",
                           "Engine.find_ui", "Engine.change_scene", "Engine.quit", "Engine.set_max_fps",
                           "Engine.window_to_logical", "Engine.set_window_mode", "Engine.physics_raycast",
                           "Engine.hit_stop", "Engine.log", "Engine.app_version", "Engine.now_ms",
                           "Engine.open_url", "Audio.play", "Audio.add_bus_effect", "Shape2D.rectangle",
                           "Shape3D.box", "Engine.physics3d_raycast", "Engine.physics3d_shape_cast"}) {
    // The count in a set is 0 or 1, so this asks whether the name was found. A name added to this
    // list also needs a row in kFunctionTexts: the set is filled from those rows, so a function
    // that is registered but not listed there would be reported as missing.
    EXPECT_EQ(registered.count(name), 1u) << name;
  }
}

// A declaration the recorder built has no written text: its parameters carry
// the names given at registration, one per native parameter.
TEST_F(TypedSignaturesTest, TheRecordedFunctionsAreDeclaredFromTheirNativeSignatures) {
  // Counts the rows whose declaration exists, whether or not their later checks pass. It is
  // compared with the table size at the end.
  size_t found = 0;
  // Unlike the text test, this walk expects its rows to be present, with one named exception.
  for (const RecordedBinding& b : kRecordedFunctions) {
    // The same spelling as qualified() produces, written out because that helper takes a TypedText
    // and this row is another type. The locale exception below compares against this string.
    const std::string name = std::string(b.owner).empty() ? b.name : std::string(b.owner) + "." + b.name;
    // Finds the first declaration for the pair, the same one the text test renders, so the two
    // tests check the names and the full text of one object.
    const game::BindDecl* d = find_decl(b.owner, b.name);
    // The fixture binds no locale registry, so the locale pair is absent.
    if (!d && (name == "Engine.locale" || name == "Engine.set_locale")) continue;
    // Any other absent function is an error. The failure is recorded without ending the test, and
    // the continue is needed because the checks below read through the pointer.
    if (!d) {
      ADD_FAILURE() << name << " is not registered";
      continue;
    }
    // Placed after both early exits, so it counts only declarations that exist. A wrong parameter
    // name fails its own check and does not disturb the total.
    ++found;
    // This flag tells a declaration carrying a hand-written signature from one derived from the
    // native function's type. A function moved to a written text would fail here even if its
    // rendered text stayed the same.
    EXPECT_FALSE(d->has_signature_text) << name << " is declared by a written text";
    // Starts empty for each row, so names from one function cannot run into the next.
    std::vector<std::string> params;
    // Only the names are copied out, in parameter order, to get a list of the same type as
    // arg_names that can be compared in one step.
    for (const game::BindParam& p : d->params) params.push_back(p.name);
    // Compares length, order and spelling together. For Audio.set_bus_effect_param the result must
    // be exactly bus, id, key, v; a swapped pair or an extra native parameter fails, and both
    // lists are printed.
    EXPECT_EQ(params, b.arg_names) << name;
  }
  // The two subtracted are Engine.locale and Engine.set_locale, which are in the table but absent
  // under this fixture. This makes their absence an expectation too: if the fixture started to
  // bind a locale registry, both would be found, the total would be two higher, and this line
  // would have to change with it. Adding an ordinary row needs no edit, since the table size grows
  // along with the count.
  EXPECT_EQ(found, std::size(kRecordedFunctions) - 2);
}

// Does for node classes what the function text test does for tables and globals: listed members
// that are registered must render their exact line, unregistered ones are skipped, and a list of
// required names guards against a walk that finds nothing. A registered member that has no row is
// not noticed.
TEST_F(TypedSignaturesTest, EveryRegisteredListedNodeMemberRendersItsText) {
  std::set<std::string> registered;
  // Methods and properties are joined into one list because lookup and rendering are the same for
  // both. Only the rows' pointers are copied; the literals they point to last for the whole
  // program.
  std::vector<TypedText> members(std::begin(kMethodTexts), std::end(kMethodTexts));
  // The properties follow the methods, which affects nothing but the order in which failures are
  // printed.
  members.insert(members.end(), std::begin(kPropertyTexts), std::end(kPropertyTexts));
  {
    for (const TypedText& t : members) {
      // The row's class has to be one under which the registry can find the member. That is why
      // queue_free is listed once under Node and not again for the classes derived from it.
      const game::ClassMemberSignature* m = find_member(t.owner, t.name);
      // Covers both an unregistered class and an unregistered member, since find_member returns
      // null for either.
      if (!m) continue;
      // Entered before the text is compared, so a wrong line gives one failure and not also a
      // missing name below.
      registered.insert(qualified(t));
      // One renderer handles both kinds of member, despite being called method_text:
      // Node.queue_free gives "function queue_free(self): ()" and RigidBody3D.mass gives "mass:
      // number". The member is passed by reference, so the null check above has to come first.
      EXPECT_EQ(game::BindDecl::method_text(*m), t.text) << qualified(t);
    }
  }
  // Members that must be registered in any build running this test, taken from the base node
  // classes and from several 2D and 3D ones. Rows whose class is not named here, such as those of
  // UINode or VideoPlayer2D, may be absent without a failure. Put a member on this list when its
  // disappearance should break the test.
  for (const char* name : {"Node.queue_free", "Node.name", "Node2D.reset_sorting_layer", "Node2D.order_in_layer",
                           "Node2D.canvas_layer", "Node3D.rotate_x", "Node3D.look_at", "Node3D.to_global",
                           "Sprite2D.pivot", "Sprite2D.flip_v", "AnimatedSprite2D.play", "AnimatedSprite2D.frame",
                           "AnimatedSprite2D.speed_scale", "ParallaxLayer.autoscroll",
                           "ParallaxLayer.repeat_mirror_y", "CharacterBody3D.move_and_slide",
                           "CharacterBody3D.max_slides", "RigidBody3D.apply_impulse", "RigidBody3D.mass",
                           "PhysicsCollisionObject3D.collision_mask", "RayCast3D.get_collision_point",
                           "Camera3D.reset_smoothing"}) {
    // As in the function test, a name passes only if it is registered and also has a row in one of
    // the two joined tables.
    EXPECT_EQ(registered.count(name), 1u) << name;
  }
}

// Members bound through the typed recorders keep the argument errors their
// raw forms raised: the count, then Luau's own messages naming the member.
TEST_F(TypedSignaturesTest, TypedEngineMembersRaiseTheirArgumentErrors) {
  // The rows fix both the wording and the precedence of the errors. An explicit nil counts as an
  // argument, so app_version(nil) has one too many. A missing argument and one of the wrong type
  // have different messages. A boolean parameter accepts neither nil nor 1, although Luau treats 1
  // as true in a condition. In window_to_world('a', 'b') both arguments are wrong and the expected
  // message names the second, so the order in which they are checked is fixed as well.
  const struct {
    // A script statement run for its error. Members are called with a dot, so the argument numbers
    // in the messages start at the first value between the parentheses.
    const char* body;
    // The complete text that error_of must return, not a prefix as in the property test below. A
    // statement that raises nothing yields "ok", which is how the set_use_taa(false) row shows
    // that a correct call passes.
    const char* message;
  } cases[] = {
      {"Engine.max_fps(1)", "too many arguments (expected at most 0)"},
      {"Engine.app_version(nil)", "too many arguments (expected at most 0)"},
      {"Engine.tree_root(1)", "too many arguments (expected at most 0)"},
      {"Engine.find_ui()", "missing argument #1 to 'Engine.find_ui' (string expected)"},
      {"Engine.find_ui({})", "invalid argument #1 to 'Engine.find_ui' (string expected, got table)"},
      {"Engine.set_use_taa(nil)", "invalid argument #1 to 'Engine.set_use_taa' (boolean expected, got nil)"},
      {"Engine.set_use_taa(1)", "invalid argument #1 to 'Engine.set_use_taa' (boolean expected, got number)"},
      {"Engine.set_use_taa(false)", "ok"},
      {"Engine.window_to_world('a', 'b')",
       "invalid argument #2 to 'Engine.window_to_world' (number expected, got string)"},
      {"Engine.world_to_window(1, 2, 3)", "too many arguments (expected at most 2)"},
      {"Engine.change_scene()", "missing argument #1 to 'Engine.change_scene' (string expected)"},
      {"Engine.log({})", "invalid argument #1 to 'Engine.log' (string expected, got table)"},
      {"Engine.now_ms(0)", "too many arguments (expected at most 0)"},
      {"Engine.window_mode(0)", "too many arguments (expected at most 0)"},
  };
  // The script statement is added to the failure message because many rows expect the same text,
  // and the text alone would not show which call went wrong.
  for (const auto& c : cases) EXPECT_EQ(error_of(c.body), c.message) << c.body;
  // The results are joined by tabs, with nil printed as a word. An id that matches no UI node
  // gives nil instead of an error, and app_version gives nil under this fixture, in keeping with
  // the question mark that ends the result type of each. The tree root is only compared with nil,
  // since a handle has no fixed printed form to expect.
  EXPECT_EQ(eval("Engine.tree_root() ~= nil, Engine.find_ui('nowhere'), Engine.app_version()"), "true\tnil\tnil");
  // Shows that correct calls return real values after all the refused ones above. The numbers come
  // from the state the fixture sets up: the frame cap reads 60, and window x 1 maps to world x
  // 101. A change to the fixture's window or view would call for new numbers here.
  EXPECT_EQ(eval("Engine.max_fps(), Engine.window_mode(), Engine.window_to_world(1, 2).x"), "60\twindowed\t101");
}

// Adds a small scene to the script fixture: A under the root with children S and Anim, and P and
// Cam beside it. Scripts reach the nodes by name through handles, while the members below point at
// the same objects, so a test can write from a script and then read the C++ node directly.
class TypedPropertyWritesTest : public ScriptApiTest {
 protected:
  // Runs before each test, so every test gets freshly built nodes and no value written by another
  // test carries over.
  void SetUp() override {
    // Must come first, because the code below adds nodes to tree_, which belongs to the base
    // fixture and is not set up here.
    ScriptApiTest::SetUp();
    // Held in a local owner while its children are attached. The string is the node's name, which
    // the script lookups below depend on.
    auto a = std::make_unique<game::Node2D>("A");
    // add_child takes ownership and hands back a pointer to the node, which is kept for later
    // checks. The static_cast performs no check at run time; it is valid because the object was
    // created as a Sprite2D in the same expression.
    sprite_ = static_cast<game::Sprite2D*>(a->add_child(std::make_unique<game::Sprite2D>("S")));
    // Attached while the local still owns the parent: once that is moved into the tree, it is
    // empty and can no longer be used to add children.
    anim_ = static_cast<game::AnimatedSprite2D*>(a->add_child(std::make_unique<game::AnimatedSprite2D>("Anim")));
    // Moves the whole subtree under the root. From here on the tree owns A and its children, and
    // sprite_ and anim_ stay valid because only the ownership moves, not the objects.
    a_ = static_cast<game::Node2D*>(tree_->root()->add_child(std::move(a)));
    para_ = static_cast<game::ParallaxLayer*>(tree_->root()->add_child(std::make_unique<game::ParallaxLayer>("P")));
    // No pointer is kept for the camera, since the tests set and read its limits and margins
    // through scripts alone.
    tree_->root()->add_child(std::make_unique<game::Camera2D>("Cam"));
    // Script text declaring the locals that the test scripts use without defining them. Locals do
    // not outlive their chunk, so each separately run script needs them again. The lookups follow
    // the tree built above, with S and Anim found under A and not under the root, so renaming or
    // moving a node means editing this text too. It ends with a semicolon and a space so that a
    // statement can follow directly.
    prelude_ =
        "local A = Engine.tree_root():get_node('A'); local S = A:get_node('S'); local Anim = A:get_node('Anim'); "
        "local P = Engine.tree_root():get_node('P'); local Cam = Engine.tree_root():get_node('Cam'); ";
  }
  // This pointer and the ones after it are borrowed: the tree owns the nodes, so they must not be
  // deleted here or used after the tree is gone. They are null until SetUp has run.
  game::Node2D* a_ = nullptr;
  // The child of A that scripts call S, used to read pivot and flip_h on the node itself.
  game::Sprite2D* sprite_ = nullptr;
  // The child of A that scripts call Anim, used to read speed_scale and frame directly.
  game::AnimatedSprite2D* anim_ = nullptr;
  game::ParallaxLayer* para_ = nullptr;
};

// Two kinds of refusal are covered: a value of the wrong type, and a value of the right type that
// fails the property's own check, such as a margin above 1 or a number that is not finite. In both
// the node must keep what it held before, so an error halfway through a write may not leave a
// changed value behind.
TEST_F(TypedPropertyWritesTest, ARefusedWriteRaisesItsCheckAndKeepsTheOldValue) {
  // Gives every property tested below a known value through the same kind of write that is refused
  // later. ASSERT ends the test if this fails, because checks for a kept value mean nothing when
  // that value was never stored. Fractions such as 0.25 and 1.5 are exact in binary, so they print
  // back without rounding digits.
  ASSERT_TRUE(run("A.order_in_layer = 7; Anim.frame = 2; Anim.speed_scale = 1.5; S.pivot = Vec2(3, 4); "
                  "P.motion_scale = Vec2(0.5, 0.25); S.flip_h = true; A.name = 'A'; Cam.drag_left_margin = 0.25; "
                  "Cam.limit_left = -50"));
  // One refused write together with what must still be readable afterwards. Each row relies on the
  // starting value assigned above, so the two have to be changed together.
  struct Case {
    // A single assignment that must raise an error. It targets the property that the same row
    // reads back.
    const char* body;
    const char* message;  // a prefix of the raised message
    const char* kept;     // an expression printing the kept value
    // The text eval returns for that expression. Two values are separated by a tab, so the pivot
    // (3, 4) is written "3\t4".
    const char* value;
  };
  // Type errors name argument #3 because a property write reaches the native side as node, key and
  // value, which makes the value the third. Assigning nil to flip_h is refused like any other
  // wrong type and does not reset it. The margin message prints 1.5 with six decimals. The row
  // assigning 0/0, which is NaN, stops its expected text before the number, as the printed form of
  // NaN differs between platforms.
  const Case cases[] = {
      {"A.order_in_layer = 'front'", "invalid argument #3", "A.order_in_layer", "7"},
      {"Anim.frame = {}", "invalid argument #3", "Anim.frame", "2"},
      {"Anim.speed_scale = 'fast'", "invalid argument #3", "Anim.speed_scale", "1.5"},
      {"S.pivot = 'middle'", "invalid argument #3", "S.pivot.x, S.pivot.y", "3\t4"},
      {"P.motion_scale = 'half'", "invalid argument #3", "P.motion_scale.x, P.motion_scale.y", "0.5\t0.25"},
      {"S.flip_h = 1", "invalid argument #3", "S.flip_h", "true"},
      {"S.flip_h = nil", "invalid argument #3", "S.flip_h", "true"},
      {"A.name = {}", "invalid argument #3", "A.name", "A"},
      {"Cam.drag_left_margin = 1.5",
       "Camera2D drag margin: must be within [0, 1] \xE2\x80\x94 a fraction of half the visible screen (got 1.500000).",
       "Cam.drag_left_margin", "0.25"},
      {"Cam.limit_left = 0/0", "Camera2D: value must be a finite number (got ", "Cam.limit_left", "-50"},
  };
  for (const Case& c : cases) {
    // Kept in a variable because it is examined twice and printed on failure; calling error_of
    // again would run the assignment a second time.
    const std::string err = error_of(c.body);
    // Catches a write that was accepted. Without it, that case would appear only as a text that
    // does not start as expected.
    EXPECT_NE(err, "ok") << c.body;
    // Tests for a prefix: rfind with position 0 can match only at the very start, so it returns 0
    // when the error begins with the expected text and npos otherwise. This leaves the rest of the
    // message free to vary, for example the member name that follows "invalid argument #3".
    EXPECT_EQ(err.rfind(c.message, 0), 0u) << c.body << " raised: " << err;
    // Read back by a separate script right after the refusal, so the value comes from the node and
    // not from anything the failing chunk held. After the refused 0/0, limit_left must still print
    // -50.
    EXPECT_EQ(eval(c.kept), c.value) << c.body;
  }
  // The reads above go through the script getters; these look at the C++ objects themselves once
  // all the refused writes are done. That rules out a getter printing the old value while the node
  // holds another.
  EXPECT_EQ(a_->order_in_layer(), 7);
  // speed_scale is a public field on the node, unlike order_in_layer, which is read through an
  // accessor. The comparison allows for float rounding.
  EXPECT_FLOAT_EQ(anim_->speed_scale, 1.5f);
  // Checks only the x part of the pivot; the script read in the S.pivot row already covered both
  // parts.
  EXPECT_FLOAT_EQ(sprite_->pivot.x, 3.0f);
  // Both refused writes to flip_h, 1 and nil, have run by now. Had nil been taken as false, this
  // would fail.
  EXPECT_TRUE(sprite_->flip_h);
}

// The two inputs are chosen so that other ways of dropping a fraction give different answers.
// Rounding to nearest would turn 1.5 into 2, and rounding down would turn -2.75 into -3; only
// cutting toward zero gives 1 and -2.
TEST_F(TypedPropertyWritesTest, AnIntegerPropertyDropsTheFractionTowardZero) {
  // Also states that a fractional number is accepted by an integer property: the script must
  // finish without an error, in contrast to the refused writes of the previous test.
  ASSERT_TRUE(run("A.order_in_layer = 1.5; Anim.frame = -2.75"));
  // The positive half of the check. Rounding down would also give 1 here, so the negative case
  // below is needed to tell the two apart.
  EXPECT_EQ(a_->order_in_layer(), 1);
  // Shows as well that a negative frame is stored as it is after the cut and is not raised to zero
  // by the assignment.
  EXPECT_EQ(anim_->frame, -2);
  // The script reads back the whole numbers the node holds, not the fractions it assigned, so code
  // that writes 1.5 and compares the property with 1.5 afterwards will find them unequal.
  EXPECT_EQ(eval("A.order_in_layer, Anim.frame"), "1\t-2");
}

}  // namespace
}  // namespace api_test
