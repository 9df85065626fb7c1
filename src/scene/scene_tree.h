#pragma once
// The running scene: owns the root and every node, issues node ids, queues
// structural changes that must wait for the end of a traversal, and steps
// the scene once per frame (hit-stops, time scale, process, fixed ticks).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/math/vec2.h"
#include "core/math/transform3d.h"
#include "core/math/vec3d.h"
#include "physics/physics_clock.h"
#include "physics/physics_server_3d.h"
#include "physics/physics_world_2d.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render_types.h"
#include "scene/node.h"
#include "scene/nodes3d/particles3d_budget.h"

union SDL_Event;

namespace game {

class Node3D;

// Steps of the frame that belong to subsystems standing above the tree
// (tweens, animation, trails, hitboxes) or not built into it yet. Each is
// optional; the application wires them at start-up.
struct SceneTreeServices {
  std::function<void(float scaled, float unscaled)> step_tweens;
  std::function<void(uint64_t node_id)> kill_tweens_of_node;
  std::function<void()> kill_environment_tweens;
  std::function<void(float tick)> update_animation_3d;
  std::function<void()> update_raycast_hitboxes;
  std::function<void()> update_trails;
  std::function<void()> dispatch_animation_events;
  std::function<void()> physics_2d_begin_frame;
  std::function<void(float tick, Vec2 gravity)> physics_2d_step;
  std::function<void(float tick, Vec3d gravity)> physics_3d_step;
  // Bodies in the 2D physics world (the interpolation diagnostic asks).
  std::function<int()> physics_2d_body_count;
  // Render-time overrides of tweens and skinned poses, undone after drawing.
  std::function<void()> tweens_apply_for_render;
  std::function<void()> tweens_restore_after_render;
  std::function<void()> interpolate_skinned_poses;
  std::function<void()> interpolate_modifier_poses;
  std::function<void()> flush_skinned_mesh_updates;
  // Draws every 2D collision shape (physics debug draw) with the two materials.
  std::function<void(Renderer&, const Material& circle, const Material& rect)> draw_debug_colliders_2d;
  // A node was teleported (its interpolation history dropped): the
  // subsystems that follow it reset what they carried over.
  std::function<void(Node3D& node)> on_interpolation_reset;
};

class Camera2D;
class Camera3D;
class EditorView;
class Node3D;

// State of a subsystem above the tree that lives exactly as long as the tree
// (the tween manager). The tree destroys it after every node has left, so the
// node-freed slots still reach it during teardown.
class SceneTreeExtension {
 public:
  virtual ~SceneTreeExtension() = default;
};

// Blends two local transforms: the origin linearly, the basis by rotation
// slerp and scale lerp (kept exactly when both bases are equal).
Transform3D interpolate_transform(const Transform3D& a, const Transform3D& b, float alpha);

// An area that reports overlap changes after every tick (Area3D).
class OverlapArea {
 public:
  virtual ~OverlapArea() = default;
  virtual void update_overlaps() = 0;
  virtual void drop_overlap(uint64_t node_id) = 0;
};

class SceneTree {
 public:
  // Process-wide hooks the script layer installs at program start.
  using NodeTreeHook = void (*)(SceneTree& tree, uint64_t node_id, bool entered);
  using NodeFreedHook = void (*)(SceneTree& tree, uint64_t node_id);
  using TeardownHook = void (*)(SceneTree& tree);
  static void set_node_tree_hook(NodeTreeHook hook);
  static void set_node_freed_hook(NodeFreedHook hook);
  static void set_teardown_begin_hook(TeardownHook hook);
  static void set_teardown_end_hook(TeardownHook hook);
  // Further subscribers to teardown, beside the script layer's hooks: each
  // runs once per tree, after every node has been destroyed. Adding one
  // twice keeps one entry.
  static void add_teardown_listener(TeardownHook listener);
  static void remove_teardown_listener(TeardownHook listener);
  // Called at the end of every tree's construction (the application attaches
  // the tween manager with it).
  using TreeCreatedHook = void (*)(SceneTree& tree);
  static void set_tree_created_hook(TreeCreatedHook hook);

  // UI input hooks, installed by the UI runtime (all four at once).
  using IsUiRootHook = bool (*)(const Node& node);
  using LayerZHook = int32_t (*)(const Node& node);
  using BlocksSceneInputHook = bool (*)(const Node& node);
  using DeliverHook = bool (*)(Node& node, const SDL_Event& event);
  static void set_ui_input_hooks(IsUiRootHook is_ui_root, LayerZHook layer_z, BlocksSceneInputHook blocks,
                                 DeliverHook deliver);
  static bool is_ui_root(const Node* node);
  // The layer z index of a UI root (0 without the hooks).
  static int32_t ui_layer_z_index(const Node& node);

  static constexpr int kMaxHitStops = 8;
  struct HitStop {
    float scale = 0.0f;
    float remaining = 0.0f;
  };

  SceneTree();
  ~SceneTree();
  SceneTree(const SceneTree&) = delete;
  SceneTree& operator=(const SceneTree&) = delete;

  Node* root() const { return root_.get(); }
  Node* find_node(uint64_t id) const;
  uint64_t ensure_node_id(Node* node);
  void register_node_ids(Node* node);
  void unregister_node_id(uint64_t id);
  // Grows whenever any tree forgets a node id or is destroyed: a node found
  // live under one value stays live while the value holds.
  static uint64_t node_ids_generation();
  // The node-tree notification the traversals send.
  void notify_node_tree(uint64_t id, bool entered);

  // Counts every node entering or leaving the tree, so lookups cached against
  // the tree's shape know when to look again.
  uint64_t structure_generation() const { return structure_generation_; }
  void note_structure_change() { ++structure_generation_; }
  // Engine.find_ui's answers by id: the node id found (0 for none) and the
  // structure generation of that search.
  struct FindUiEntry {
    uint64_t node_id = 0;
    uint64_t generation = 0;
  };
  std::unordered_map<std::string, FindUiEntry>& find_ui_cache() { return find_ui_cache_; }

  // Deferred structure changes, carried out at the end of update().
  Node* add_child_deferred(Node* parent, std::unique_ptr<Node> node);
  Node* add_child_deferred_at(Node* parent, Node* sibling, std::unique_ptr<Node> node);
  bool cancel_deferred_add(Node* node);
  void queue_free(Node* node);
  // True when the node or one of its ancestors waits in the free queue.
  bool queued_for_free(const Node* node) const;

  void update(float dt);
  // Draws one frame: 3D gather, then the 2D items by canvas and sorting layer.
  void render(Renderer& renderer);
  void dispatch_input(const SDL_Event& event);

  // One 2D draw item per visited non-3D node, rebuilt every frame.
  struct DrawItem2D {
    Node* node = nullptr;
    int32_t canvas_layer = 0;
    int32_t sorting_layer = 0;
    int32_t order = 0;
    float y = 0.0f;
    int32_t sequence = 0;
    float alpha = 1.0f;
    uint8_t texture_filter = 0;
    Vec2 snap_offset{0.0f, 0.0f};
  };
  const std::vector<DrawItem2D>& draw_items() const { return draw_items_; }
  bool physics_debug_draw() const { return physics_debug_draw_; }
  void set_physics_debug_draw(bool on) { physics_debug_draw_ = on; }
  // The lights' outlines draw while this is on (editor mode turns it on).
  bool light_debug_draw() const { return light_debug_draw_; }
  void set_light_debug_draw(bool on) { light_debug_draw_ = on; }

  // Frame time.
  float time_scale() const { return time_scale_; }
  void set_time_scale(float scale) { time_scale_ = scale; }
  // Merges with a live entry of equal scale (the longer remaining time wins);
  // with every slot taken, merges into the entry of nearest scale.
  void add_hit_stop(float scale, float seconds);
  int hit_stop_count() const { return hit_stop_count_; }
  const HitStop& hit_stop(int i) const { return hit_stops_[static_cast<size_t>(i)]; }
  float unscaled_frame_time() const { return unscaled_dt_; }
  float scaled_frame_time() const { return scaled_dt_; }
  double elapsed_time() const { return elapsed_; }
  uint64_t frame_counter() const { return frame_counter_; }
  // A scene load starts a new generation with fresh time and tick state.
  void begin_scene_generation();
  // Removes and destroys every child of the root (a scene change or reload),
  // with the tree marked as shutting down meanwhile.
  void clear_scene_nodes();
  void clear_hit_stops() { hit_stop_count_ = 0; }
  bool paused() const { return paused_; }
  void set_paused(bool paused) { paused_ = paused; }

  // Physics.
  PhysicsClock& physics_clock() { return clock_; }
  int ticks_this_frame() const { return ticks_this_frame_; }
  bool in_physics_tick() const { return in_tick_; }
  // The tree's own 2D world; the tree steps it at every fixed tick.
  PhysicsWorld2D& physics_world_2d() { return physics_world_2d_; }
  const PhysicsWorld2D& physics_world_2d() const { return physics_world_2d_; }
  PhysicsServer3D& physics_server_3d() { return *physics_server_3d_; }
  const PhysicsServer3D& physics_server_3d() const { return *physics_server_3d_; }
  Vec3d gravity_3d() const { return gravity_3d_; }
  void set_gravity_3d(Vec3d g) { gravity_3d_ = g; }
  bool physics_interpolation() const { return interp_enabled_; }
  void set_physics_interpolation(bool on);

  // Physics interpolation: moves inside ticks are drawn between the last two
  // tick poses; moves outside ticks snap.
  // Before a local-transform change: returns the transform to compare with
  // afterwards when the change must be checked as a teleport.
  std::optional<Transform3D> interp_note_moved(Node3D& node);
  void interp_snap(Node3D& node, const Transform3D& before);
  void interp_begin_tick();
  void interp_end_tick();
  void interp_apply();
  void interp_restore();
  void interp_forget(Node3D& node);
  void reset_interpolation_for(Node3D& node);
  Transform3D interpolated_global_transform(Node3D& node);
  // Writes made while drawing (render-time shakes and their undo) are not
  // moves: they neither snap a node nor start its interpolation history.
  void set_render_time_writes(bool on) { interp_applying_ = on; }
  size_t interpolation_entry_count() const { return interp_table_.size(); }

  // Areas (registered by their enter and exit hooks).
  void register_area(Node& area);
  void unregister_area(Node& area);
  void dispatch_area_overlaps();
  void drop_from_areas(uint64_t node_id);

  // Counted by Node3D's enter and exit hooks; never below 0.
  int32_t node3d_count() const { return node3d_count_; }
  void add_node3d_count(int32_t delta);
  bool shutting_down() const { return shutting_down_; }

  // At most one current camera of each kind; only the current ones update.
  Camera2D* current_camera_2d() const { return camera_2d_; }
  void set_current_camera_2d(Camera2D* camera) { camera_2d_ = camera; }
  Camera3D* current_camera_3d() const { return camera_3d_; }
  void set_current_camera_3d(Camera3D* camera) { camera_3d_ = camera; }
  // The current Camera3D's global transform with an orthonormal basis; in
  // editor mode the editor camera's.
  bool current_camera_3d_transform(Transform3D& out);
  // Editor mode: the editor session stands in for the current Camera3D.
  EditorView* editor_view() const { return editor_view_; }
  void set_editor_view(EditorView* view) { editor_view_ = view; }

  Vec2 viewport_size_2d() const { return viewport_2d_; }
  // The default canvas layer's viewport in pixels as the last 3D gather saw it.
  Vec2 viewport_size_3d() const { return viewport_3d_; }
  // The live environment of the 3D scene, handed to the renderer every frame;
  // scripts and tweens change it.
  EnvironmentSettings& environment() { return environment_; }
  const EnvironmentSettings& environment() const { return environment_; }
  // The environment as the scene declared it (what a reset goes back to).
  const EnvironmentSettings& scene_environment() const { return scene_environment_; }
  // Copies the settings into the live and the scene's record and stops every
  // tween of the environment (it would overwrite the new look).
  void set_environment(const EnvironmentSettings& settings);
  void set_viewport_size_2d(Vec2 size) { viewport_2d_ = size; }

  SceneTreeServices& services() { return services_; }
  // The tree's tween manager, owned here and reached by the tween engine.
  // RaycastHitbox3D nodes in the tree, in the order they entered it.
  std::vector<Node3D*>& raycast_hitboxes() { return raycast_hitboxes_; }
  // Trail3D nodes in the tree, in the order they entered it.
  std::vector<Node3D*>& trails() { return trails_; }
  Particles3DBudget& particles3d_budget() { return particles3d_budget_; }
  // Skeletal animation: players and bone attachments in the order they
  // entered, the registered skeleton modifiers, the meshes whose drawn pose
  // is a render-time blend, and the pass time of the current frame.
  std::vector<Node3D*>& animation_players() { return animation_players_; }
  std::vector<Node3D*>& bone_attachments() { return bone_attachments_; }
  std::vector<Node3D*>& skeleton_modifiers() { return skeleton_modifiers_; }
  std::vector<uint64_t>& skinned_interpolation_list() { return skinned_interpolation_list_; }
  bool animation_ticked = false;  // a pass ended and its events wait for delivery
  float animation_ms = 0.0f;

  SceneTreeExtension* tween_extension() const { return tween_extension_.get(); }
  void set_tween_extension(std::unique_ptr<SceneTreeExtension> extension) {
    tween_extension_ = std::move(extension);
  }

 private:
  struct DeferredAdd {
    uint64_t parent_id;
    std::unique_ptr<Node> node;
    uint64_t sibling_id;
  };

  struct Inherited2D {
    int32_t canvas_layer = 0;
    int32_t sorting_layer = 0;
    float alpha = 1.0f;
    uint8_t texture_filter = 0;
    Vec2 snap_offset{0.0f, 0.0f};
  };
  void gather_render3d(Renderer& renderer);
  // A frame without a camera: only the nodes that render without one.
  void submit_cameraless_3d(Renderer& renderer);
  void report_particles3d_budget(Renderer& renderer) const;
  void build_draw_items(Node* node, const Inherited2D& state);
  void draw_sorting_layers(Renderer& renderer, int32_t canvas_layer);
  void draw_debug_colliders(Renderer& renderer);

  float apply_hit_stops(float unscaled);
  void run_ticks(int ticks, float scaled);
  void apply_deferred_adds();
  void apply_deferred_frees();

  std::unique_ptr<Node> root_;
  uint64_t next_node_id_ = 1;
  std::unordered_map<uint64_t, Node*> id_map_;
  uint64_t structure_generation_ = 0;
  std::unordered_map<std::string, FindUiEntry> find_ui_cache_;
  // Frees are queued by id so a node destroyed meanwhile is never touched.
  std::vector<uint64_t> free_queue_;
  std::vector<DeferredAdd> add_queue_;
  bool shutting_down_ = false;
  int32_t node3d_count_ = 0;

  float time_scale_ = 1.0f;
  std::array<HitStop, kMaxHitStops> hit_stops_{};
  int hit_stop_count_ = 0;
  float unscaled_dt_ = 0.0f;
  float scaled_dt_ = 0.0f;
  double elapsed_ = 0.0;
  uint64_t frame_counter_ = 0;
  uint64_t scene_generation_ = 0;
  bool paused_ = false;

  PhysicsClock clock_;
  int ticks_this_frame_ = 0;
  bool in_tick_ = false;
  Vec2 gravity_2d_{0.0f, 980.0f};
  // The destructor takes the nodes out first, so every body leaves the world before it goes.
  PhysicsWorld2D physics_world_2d_;
  // Like the 2D world, it outlives the nodes: the destructor deletes them first.
  PhysicsServer3DPtr physics_server_3d_ = make_physics_server_3d();
  Vec3d gravity_3d_{0.0, static_cast<double>(-9.8f), 0.0};
  struct InterpEntry {
    Transform3D previous;
    Transform3D current;
    bool moved = false;
  };
  struct SavedState {
    uint64_t node_id;
    Basis basis;
    Vec3d origin;
    Vec3d rotation;
    Vec3d scale;
    uint8_t stale;
  };
  bool interp_enabled_ = false;
  bool interp_applying_ = false;
  bool interp_2d_diag_printed_ = false;
  std::unordered_map<uint64_t, InterpEntry> interp_table_;
  std::vector<SavedState> interp_saved_;
  std::vector<uint64_t> area_ids_;

  std::vector<DrawItem2D> draw_items_;
  std::vector<std::vector<const DrawItem2D*>> layer_buckets_;
  std::vector<int32_t> canvas_layers_;
  std::vector<Node3D*> render_list_3d_;
  std::vector<uint8_t> visibility_flags_3d_;  // per render-list node: 1 culled by its range
  std::vector<LightRecord3D> positional_lights_;
  FrameLightSet3D frame_lights_;
  EnvironmentSettings environment_;
  EnvironmentSettings scene_environment_;
  Vec2 viewport_3d_{0.0f, 0.0f};
  bool directional_limit_reported_ = false;
  int32_t draw_sequence_ = 0;
  bool pixel_snap_ = false;
  bool physics_debug_draw_ = false;
  bool light_debug_draw_ = false;
  std::shared_ptr<Material> debug_circle_material_;
  std::shared_ptr<Material> debug_rect_material_;
  Camera2D* camera_2d_ = nullptr;
  Camera3D* camera_3d_ = nullptr;
  EditorView* editor_view_ = nullptr;
  Vec2 viewport_2d_{0.0f, 0.0f};
  std::unique_ptr<SceneTreeExtension> tween_extension_;
  std::vector<Node3D*> raycast_hitboxes_;
  std::vector<Node3D*> trails_;
  Particles3DBudget particles3d_budget_{};
  std::vector<Node3D*> animation_players_;
  std::vector<Node3D*> bone_attachments_;
  std::vector<Node3D*> skeleton_modifiers_;
  std::vector<uint64_t> skinned_interpolation_list_;
  SceneTreeServices services_;
};

}  // namespace game
