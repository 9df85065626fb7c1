/*
 * Keeps the node tree alive and drives its frame. update() works out the frame's time, runs the
 * process pass and the fixed ticks, then applies the queued adds and frees before the cameras
 * move. Nodes are tracked by id, and find_node turns an id back into a pointer or null, which lets
 * queue entries outlast the nodes they name. The hooks and teardown listeners are shared by all
 * trees in the process, while services_ belongs to one tree.
 */
#include "scene/scene_tree.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "core/input/input.h"
#include "scene/nodes2d/camera_2d.h"
#include "scene/nodes3d/camera_3d.h"
#include "scene/nodes2d/debug_colliders_2d.h"
#include "scene/nodes3d/editor_view.h"
#include "scene/script_instance.h"

namespace game {
namespace {

// Starts at 1 so that 0 never matches.
std::atomic<uint64_t> g_node_ids_generation{1};

// Each hook is a single slot: setting it replaces the earlier one for all trees, and null switches
// it off.
SceneTree::NodeTreeHook g_node_tree_hook = nullptr;
SceneTree::NodeFreedHook g_node_freed_hook = nullptr;
SceneTree::TeardownHook g_teardown_begin_hook = nullptr;
SceneTree::TeardownHook g_teardown_end_hook = nullptr;
SceneTree::TreeCreatedHook g_tree_created_hook = nullptr;

// Never destroyed: a tree may still be torn down during exit.
std::vector<SceneTree::TeardownHook>& teardown_listeners() {
  static auto* listeners = new std::vector<SceneTree::TeardownHook>();
  return *listeners;
}

}  // namespace

void SceneTree::set_node_tree_hook(NodeTreeHook hook) { g_node_tree_hook = hook; }
void SceneTree::set_node_freed_hook(NodeFreedHook hook) { g_node_freed_hook = hook; }
void SceneTree::set_teardown_begin_hook(TeardownHook hook) { g_teardown_begin_hook = hook; }
void SceneTree::set_teardown_end_hook(TeardownHook hook) { g_teardown_end_hook = hook; }
void SceneTree::set_tree_created_hook(TreeCreatedHook hook) { g_tree_created_hook = hook; }

// Null and repeated listeners are ignored, so a listener is called once per tree however often it
// was added.
void SceneTree::add_teardown_listener(TeardownHook listener) {
  auto& list = teardown_listeners();
  if (listener && std::find(list.begin(), list.end(), listener) == list.end()) list.push_back(listener);
}

void SceneTree::remove_teardown_listener(TeardownHook listener) { std::erase(teardown_listeners(), listener); }

// The services and debug colliders are in place before the root enters the tree, and the created
// hook runs last, on a root that is already ready. The lambdas hold `this`, so they are valid only
// as long as the tree.
SceneTree::SceneTree() : root_(std::make_unique<Node>("root")) {
  services_.physics_2d_begin_frame = [this] { physics_world_2d_.begin_frame(); };
  services_.physics_2d_step = [this](float tick, Vec2 gravity) { physics_world_2d_.step(tick, gravity); };
  services_.physics_2d_body_count = [this] { return static_cast<int>(physics_world_2d_.body_count()); };
  install_debug_colliders_2d(*this);
  root_->propagate_enter_tree(this);
  root_->propagate_ready();
  if (g_tree_created_hook) g_tree_created_hook(*this);
}

SceneTree::~SceneTree() {
  // Set before any node leaves, so that drop_from_areas returns at once instead of searching the
  // areas for each one.
  shutting_down_ = true;
  // Raised here and again at the end, so a generation read before or during teardown no longer
  // matches afterwards.
  g_node_ids_generation.fetch_add(1, std::memory_order_relaxed);
  if (g_teardown_begin_hook) g_teardown_begin_hook(*this);
  root_->propagate_exit_tree();
  if (g_teardown_end_hook) g_teardown_end_hook(*this);
  // Queued nodes and then the tree are destroyed here in the body, while id_map_ and services_
  // still exist.
  add_queue_.clear();
  root_.reset();
  // A copy: a listener may remove itself.
  const std::vector<TeardownHook> listeners = teardown_listeners();
  for (TeardownHook listener : listeners) listener(*this);
  g_node_ids_generation.fetch_add(1, std::memory_order_relaxed);
}

Node* SceneTree::find_node(uint64_t id) const {
  if (id == 0) return nullptr;
  auto it = id_map_.find(id);
  return it == id_map_.end() ? nullptr : it->second;
}

// Gives a node its id on first request and returns the same one from then on. Only a null node
// yields 0, the value find_node treats as no node.
uint64_t SceneTree::ensure_node_id(Node* node) {
  if (!node) return 0;
  if (node->node_id_ != 0) return node->node_id_;
  node->node_id_ = next_node_id_++;
  node->id_owner_ = this;
  id_map_[node->node_id_] = node;
  return node->node_id_;
}

// Gives the whole subtree ids, parents before children, even before it enters the tree.
void SceneTree::register_node_ids(Node* node) {
  if (!node) return;
  ensure_node_id(node);
  for (const auto& c : node->children()) register_node_ids(c.get());
}

void SceneTree::unregister_node_id(uint64_t id) {
  if (id == 0) return;
  // The tweens and the hook come before the erase, so find_node can still resolve the id during
  // both calls.
  if (services_.kill_tweens_of_node) services_.kill_tweens_of_node(id);
  if (g_node_freed_hook) g_node_freed_hook(*this, id);
  id_map_.erase(id);
  g_node_ids_generation.fetch_add(1, std::memory_order_relaxed);
}

// Sets the scene's own settings and the ones used for drawing. Running environment tweens are
// killed so that they do not write over the new values.
void SceneTree::set_environment(const EnvironmentSettings& settings) {
  scene_environment_ = settings;
  environment_ = settings;
  if (services_.kill_environment_tweens) services_.kill_environment_tweens();
}

uint64_t SceneTree::node_ids_generation() { return g_node_ids_generation.load(std::memory_order_relaxed); }

void SceneTree::notify_node_tree(uint64_t id, bool entered) {
  if (g_node_tree_hook) g_node_tree_hook(*this, id, entered);
}

Node* SceneTree::add_child_deferred(Node* parent, std::unique_ptr<Node> node) {
  return add_child_deferred_at(parent, nullptr, std::move(node));
}

// The queue owns the node until the end of the update, but its ids work at once and the returned
// pointer can be used meanwhile. Parent and sibling are stored as ids because either may be gone
// by then.
Node* SceneTree::add_child_deferred_at(Node* parent, Node* sibling, std::unique_ptr<Node> node) {
  if (!parent || !node) return nullptr;  // the node, if any, is destroyed here
  register_node_ids(node.get());
  Node* raw = node.get();
  add_queue_.push_back(DeferredAdd{ensure_node_id(parent), std::move(node), sibling ? ensure_node_id(sibling) : 0});
  return raw;
}

// Matches only the top node of a queued subtree; a child inside one gives false.
bool SceneTree::cancel_deferred_add(Node* node) {
  if (!node || node->is_inside_tree()) return false;
  auto it = std::find_if(add_queue_.begin(), add_queue_.end(),
                         [node](const DeferredAdd& e) { return e.node.get() == node; });
  if (it == add_queue_.end()) return false;
  // Taken out before the erase, so the node is destroyed after the queue is whole again and its
  // destructor never runs in the middle of the erase.
  std::unique_ptr<Node> doomed = std::move(it->node);
  add_queue_.erase(it);
  return true;
}

// The root is refused, and a node already queued is not added twice.
void SceneTree::queue_free(Node* node) {
  if (!node || node == root_.get()) return;
  const uint64_t id = ensure_node_id(node);
  if (std::find(free_queue_.begin(), free_queue_.end(), id) != free_queue_.end()) return;
  free_queue_.push_back(id);
}

// Also true when an ancestor is queued, since the node goes with it.
bool SceneTree::queued_for_free(const Node* node) const {
  if (free_queue_.empty()) return false;
  for (const Node* n = node; n; n = n->parent()) {
    if (n->node_id() != 0 && std::find(free_queue_.begin(), free_queue_.end(), n->node_id()) != free_queue_.end()) {
      return true;
    }
  }
  return false;
}

// The editor's camera takes precedence over the scene's. False means there is neither, and `out`
// is left untouched.
bool SceneTree::current_camera_3d_transform(Transform3D& out) {
  if (editor_view_) {
    out = editor_view_->camera_transform();
    return true;
  }
  if (!camera_3d_) return false;
  out = camera_3d_->get_global_transform();
  // Removes scale inherited from parents, so the axes have unit length.
  out.basis = out.basis.orthonormalized();
  return true;
}

void SceneTree::add_node3d_count(int32_t delta) { node3d_count_ = std::max<int32_t>(0, node3d_count_ + delta); }

// Time and frame count restart with the scene, so the generation is what tells equal frame numbers
// of two scenes apart.
void SceneTree::begin_scene_generation() {
  elapsed_ = 0.0;
  frame_counter_ = 0;
  clock_.reset_accumulator();
  ++scene_generation_;
}

void SceneTree::add_hit_stop(float scale, float seconds) {
  // Written as a negated comparison so that a NaN duration is refused along with zero and negative
  // ones.
  if (!(seconds > 0.0f) || std::isnan(scale)) return;
  scale = std::clamp(scale, 0.0f, 1.0f);
  for (int i = 0; i < hit_stop_count_; ++i) {
    HitStop& h = hit_stops_[static_cast<size_t>(i)];
    if (h.scale == scale) {
      // Equal scales share an entry and keep the longer time, not the sum: 0.1 s left and a new
      // 0.3 s give 0.3 s.
      h.remaining = std::max(h.remaining, seconds);
      return;
    }
  }
  if (hit_stop_count_ < kMaxHitStops) {
    hit_stops_[static_cast<size_t>(hit_stop_count_++)] = HitStop{scale, seconds};
    return;
  }
  // With the table full, the entry closest in scale takes the request. It keeps its own scale, and
  // its time can only grow.
  int nearest = 0;
  for (int i = 1; i < hit_stop_count_; ++i) {
    if (std::fabs(hit_stops_[static_cast<size_t>(i)].scale - scale) <
        std::fabs(hit_stops_[static_cast<size_t>(nearest)].scale - scale)) {
      nearest = i;
    }
  }
  HitStop& h = hit_stops_[static_cast<size_t>(nearest)];
  h.remaining = std::max(h.remaining, seconds);
}

// Turns real time into game time by cutting the frame wherever a stop runs out. With a time scale
// of 1, a frame of 0.05 s and a stop of scale 0 with 0.02 s left, the first slice adds nothing and
// the remaining 0.03 s count in full.
float SceneTree::apply_hit_stops(float u) {
  if (u == 0.0f) return 0.0f;
  float consumed = 0.0f;
  float s = 0.0f;
  int slices = 0;
  while (consumed < u) {
    if (hit_stop_count_ == 0) {
      s += u - consumed;
      break;
    }
    float step = u - consumed;
    float factor = 1.0f;
    for (int i = 0; i < hit_stop_count_; ++i) {
      // Overlapping stops do not multiply; the lowest scale rules the slice, and the shortest
      // remaining time sets its length.
      factor = std::min(factor, hit_stops_[static_cast<size_t>(i)].scale);
      step = std::min(step, hit_stops_[static_cast<size_t>(i)].remaining);
    }
    for (int i = 0; i < hit_stop_count_;) {
      HitStop& h = hit_stops_[static_cast<size_t>(i)];
      h.remaining -= step;
      if (h.remaining <= 0.0f) {
        h = hit_stops_[static_cast<size_t>(--hit_stop_count_)];  // examine the moved entry next
      } else {
        ++i;
      }
    }
    ++slices;
    consumed += step;
    s += step * factor;
    if (slices > 8) break;
  }
  return s * time_scale_;
}

void SceneTree::update(float dt) {
  // NaN and negative times become 0, so the clock never runs backwards.
  const float u = std::isnan(dt) ? 0.0f : std::max(dt, 0.0f);
  unscaled_dt_ = u;
  const float s = apply_hit_stops(u);
  scaled_dt_ = s;
  elapsed_ += static_cast<double>(s);
  ++frame_counter_;

  if (services_.physics_2d_begin_frame) services_.physics_2d_begin_frame();
  root_->propagate_process(s);
  // Tweens get both times, scaled and real.
  if (services_.step_tweens) services_.step_tweens(s, u);

  // Counted from scaled time, so hit stops slow the physics ticks too.
  const int ticks = clock_.steps_for_frame(static_cast<double>(s));
  ticks_this_frame_ = ticks;
  animation_ms = 0.0f;
  run_ticks(ticks, s);

  // Adds go before frees, so a node queued for both in one frame is in the tree when its free is
  // looked up. The other way round, the free would skip it and the node would stay.
  apply_deferred_adds();
  apply_deferred_frees();

  // The cameras move after ticks and tree changes, so they follow this frame's final positions.
  if (camera_2d_) camera_2d_->update_position(s, viewport_2d_);
  if (camera_3d_) camera_3d_->update_follow(s);
  Input::instance().end_frame();
}

void SceneTree::run_ticks(int ticks, float s) {
  const float h = clock_.tick_length();
  // Read once, so all ticks of the frame take the same path even if a script changes the number of
  // users.
  const bool scripted = script_physics_users() > 0;
  const bool native_per_tick = scripted || interp_enabled_;
  for (int t = 0; t < ticks; ++t) {
    Input::instance().begin_physics_tick();
    // interp_note_moved starts tracking a node only while this is set, so everything that moves
    // nodes in a tick belongs between here and the reset below.
    in_tick_ = true;
    interp_begin_tick();
    if (services_.update_animation_3d) services_.update_animation_3d(h);
    if (services_.update_raycast_hitboxes) services_.update_raycast_hitboxes();
    if (services_.update_trails) services_.update_trails();
    if (services_.dispatch_animation_events) services_.dispatch_animation_events();
    // Scripts run before the physics steps, so their changes count in the same tick; the native
    // hooks run after the steps and see the results.
    if (scripted) root_->propagate_script_physics_process(h);
    if (services_.physics_2d_step) services_.physics_2d_step(h, gravity_2d_);
    if (services_.physics_3d_step) services_.physics_3d_step(h, gravity_3d_);
    if (native_per_tick) root_->propagate_physics_process(h);
    // Areas are updated after all moves of the tick, and before interp_end_tick so that nodes
    // moved by their handlers are recorded too.
    dispatch_area_overlaps();
    interp_end_tick();
    in_tick_ = false;
    Input::instance().end_physics_tick();
  }
  // Without per-tick native hooks they run once a frame with the frame's
  // time. With them, a frame that ran no tick makes no extra call: a hook
  // that counts on one call per tick would otherwise see a stray step.
  if (!native_per_tick) root_->propagate_physics_process(s);
}

void SceneTree::apply_deferred_adds() {
  std::vector<DeferredAdd> pending;
  // Swapped out first, so an add queued while a node enters the tree waits for the next update
  // instead of growing the list being walked.
  pending.swap(add_queue_);
  for (DeferredAdd& entry : pending) {
    Node* parent = find_node(entry.parent_id);
    if (!parent || !parent->is_inside_tree()) continue;  // the node dies with the entry
    // Appends by default, which also covers a sibling that has left this parent. Otherwise the
    // node takes the sibling's place, just before it.
    size_t index = parent->child_count();
    if (entry.sibling_id != 0) {
      for (size_t i = 0; i < parent->child_count(); ++i) {
        if (parent->child(i)->node_id() == entry.sibling_id) {
          index = i;
          break;
        }
      }
    }
    parent->insert_child(index, std::move(entry.node));
  }
}

void SceneTree::apply_deferred_frees() {
  std::vector<uint64_t> pending;
  // As with the adds, a free queued during these removals waits for the next update.
  pending.swap(free_queue_);
  for (uint64_t id : pending) {
    Node* node = find_node(id);
    // An id whose node already went with an earlier entry's subtree is not found and is passed
    // over.
    if (!node || !node->is_inside_tree() || !node->parent()) continue;
    // remove_child hands over ownership, and the node and its subtree are destroyed at the end of
    // this pass of the loop.
    std::unique_ptr<Node> doomed = node->parent()->remove_child(node);
  }
}

}  // namespace game
