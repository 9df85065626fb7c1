/*
 * Finds hits by casting a ray for each local point from its world position at the previous sweep
 * to its present one, which covers the path travelled between sweeps. Hitboxes list themselves
 * with the tree on entering, and the update pass sweeps them all before it delivers anything
 * through the reporter. hit_start opens an activation: it forgets the nodes already hit and seeds
 * the starting positions. Each hit carries its activation number, so a hit that has gone stale by
 * delivery is dropped.
 */
#include "scene3d/boards/raycast_hitbox_3d.h"

#include <algorithm>
#include <cstring>

#include "core/json_line.h"
#include "physics/physics_queries_3d.h"
#include "renderer/renderer.h"
#include "scene/bodies/physics_body_3d.h"
#include "scene/scene_tree.h"
#include "scene3d/node_path.h"

namespace game {
namespace {

HitboxHitReporter g_reporter = nullptr;

// The last 24 sweeps stay drawable.
constexpr size_t kDebugSweeps = 24;

bool moved(const Vec3d& a, const Vec3d& b) {
  // Written as negated equality so a NaN coordinate counts as a move.
  return !(a.x == b.x) || !(a.y == b.y) || !(a.z == b.z);
}

}  // namespace

RaycastHitbox3D::~RaycastHitbox3D() {
  // exit_tree_3d nulls registered_, so this acts only on a hitbox destroyed while still listed,
  // which would otherwise leave a dangling pointer in the tree's list.
  if (registered_) std::erase(registered_->raycast_hitboxes(), this);
}

void RaycastHitbox3D::ready() {
  for (const std::string& path : exclude_paths) {
    auto* body = dynamic_cast<PhysicsCollisionObject3D*>(get_node(path));
    if (body && body->node_id() != 0) {
      // Exclusions are kept as node ids, and add_exception ignores repeats, so two paths naming
      // the same body add one entry.
      add_exception(body->node_id());
      continue;
    }
    log_json_line(platform::LogPriority::Error,
                  JsonLine()
                      .str("code", "hitbox.exclude.invalid_node")
                      .str("node", node_path_from_root(*this))
                      .str("key", "exclude")
                      .str("path", path)
                      .str("detail",
                           "the path does not name a PhysicsCollisionObject3D (StaticBody3D / CharacterBody3D / "
                           "RigidBody3D / AnimatableBody3D / Area3D)")
                      .str("fix",
                           "point it at the wielder's body, relative to the hitbox (\"../../..\") or from the root "
                           "(\"/World/Player\"); leave a GridMap / terrain out with collision_mask"));
  }
}

void RaycastHitbox3D::enter_tree_3d() {
  SceneTree* t = tree();
  if (!t) return;
  t->raycast_hitboxes().push_back(this);
  registered_ = t;
  // The pass wires itself into the fixed tick the first time a hitbox appears.
  SceneTreeServices& services = t->services();
  if (!services.update_raycast_hitboxes) services.update_raycast_hitboxes = [t] { update_raycast_hitboxes(*t); };
}

void RaycastHitbox3D::exit_tree_3d() {
  if (registered_) std::erase(registered_->raycast_hitboxes(), this);
  registered_ = nullptr;
  // With no stored positions, the first sweep after re-entry sees a size mismatch and seeds afresh
  // instead of casting from where the hitbox left the tree.
  previous_world_points_.clear();
}

void RaycastHitbox3D::hit_start() {
  ++activation_;
  active_ = true;
  hit_ids_.clear();
  debug_segments_.clear();
  // The first sweep then starts from where the points stand now, not from where an earlier
  // activation ended.
  update_world_points();
}

void RaycastHitbox3D::add_exception(uint64_t node_id) {
  if (node_id == 0 || std::find(exception_ids_.begin(), exception_ids_.end(), node_id) != exception_ids_.end()) return;
  exception_ids_.push_back(node_id);
}

void RaycastHitbox3D::remove_exception(uint64_t node_id) { std::erase(exception_ids_, node_id); }

void RaycastHitbox3D::set_points(std::vector<Vec3d> points) {
  points_ = std::move(points);
  debug_segments_.clear();
  // Old and new points do not correspond by index. A replacement of equal size would pass the size
  // check in sweep and cast between unrelated positions.
  if (active_) update_world_points();
}

void RaycastHitbox3D::update_world_points() {
  const Transform3D g = get_global_transform();
  previous_world_points_.resize(points_.size());
  for (size_t i = 0; i < points_.size(); ++i) previous_world_points_[i] = g.xform(points_[i]);
}

void RaycastHitbox3D::sweep(std::vector<HitboxHit>& hits) {
  SceneTree* t = tree();
  if (!active_ || !t) return;
  // Without a matching start for every point there is no path to cast, so this sweep only records
  // positions and the next one can hit.
  if (previous_world_points_.size() != points_.size()) {
    update_world_points();
    return;
  }
  RayQuery3D query;
  query.collision_layer = 0xFFFFFFFFu;
  query.collision_mask = collision_mask;
  query.collide_with_bodies = collide_with_bodies;
  query.collide_with_areas = collide_with_areas;
  // Ids are resolved again on each sweep, so an excluded node that no longer exists, or has no
  // body at the moment, simply drops out of the query.
  for (uint64_t id : exception_ids_) {
    auto* body = dynamic_cast<PhysicsCollisionObject3D*>(t->find_node(id));
    if (body && body->body_id() != 0) query.exclude.push_back(body->body_id());
  }
  const Transform3D g = get_global_transform();
  const size_t n = points_.size();
  // Each sweep appends two entries per point. With 3 points that is 6, so the limit is 144, and on
  // reaching it the oldest 6 go before new ones are added.
  if (debug_segments_.size() >= 2 * kDebugSweeps * n) {
    debug_segments_.erase(debug_segments_.begin(), debug_segments_.begin() + static_cast<std::ptrdiff_t>(2 * n));
  }
  PhysicsServer3D& world = t->physics_server_3d();
  for (size_t i = 0; i < n; ++i) {
    const Vec3d to = g.xform(points_[i]);
    const Vec3d from = previous_world_points_[i];
    // Stored before any of the skips below, so a point that misses or stands still also starts its
    // next sweep from here.
    previous_world_points_[i] = to;
    debug_segments_.push_back(from);
    debug_segments_.push_back(to);
    // A still point casts no ray, but its zero-length segment is already recorded, which keeps
    // every sweep at exactly two entries per point for the trimming above.
    if (!moved(from, to)) continue;
    query.from = from;
    query.to = to;
    const RayHit3D hit = world.cast_ray(query);
    if (!hit.hit) continue;
    const Node* owner = world.body_node(hit.collider);
    if (!owner) continue;
    const uint64_t collider = owner->node_id();
    // The list is shared by all points and lasts the whole activation, so a node is reported once.
    // If points 0 and 2 strike it in the same sweep, only point 0's hit is kept.
    if (std::find(hit_ids_.begin(), hit_ids_.end(), collider) != hit_ids_.end()) continue;
    hit_ids_.push_back(collider);
    hits.push_back({node_id(), collider, hit.point, hit.normal, static_cast<int32_t>(i), activation_});
  }
}

void RaycastHitbox3D::render_3d(Renderer& renderer) {
  SceneTree* t = tree();
  if (!t || !t->physics_debug_draw()) return;
  if (!points_.empty()) {
    const Transform3D g = get_global_transform();
    constexpr double r = 0.04;
    std::vector<Vec3d> crosses;
    crosses.reserve(points_.size() * 6);
    for (const Vec3d& p : points_) {
      const Vec3d w = g.xform(p);
      crosses.push_back(w - Vec3d{r, 0, 0});
      crosses.push_back(w + Vec3d{r, 0, 0});
      crosses.push_back(w - Vec3d{0, r, 0});
      crosses.push_back(w + Vec3d{0, r, 0});
      crosses.push_back(w - Vec3d{0, 0, r});
      crosses.push_back(w + Vec3d{0, 0, r});
    }
    renderer.draw_lines_3d(crosses.data(), static_cast<int>(crosses.size() / 2), Color{0.0f, 0.6f, 0.7f, 1.0f}, 0);
  }
  if (debug_segments_.size() >= 2) {
    const Color c = active_ ? Color{1.0f, 0.2f, 0.1f, 1.0f} : Color{0.5f, 0.5f, 0.5f, 1.0f};
    renderer.draw_lines_3d(debug_segments_.data(), static_cast<int>(debug_segments_.size() / 2), c, 0);
  }
}

void update_raycast_hitboxes(SceneTree& tree) {
  if (tree.raycast_hitboxes().empty() || tree.editor_view() != nullptr) return;
  // A copy: a handler may add or free hitboxes. Node ids follow creation order.
  std::vector<Node3D*> order = tree.raycast_hitboxes();
  std::sort(order.begin(), order.end(), [](const Node3D* a, const Node3D* b) { return a->node_id() < b->node_id(); });
  std::vector<HitboxHit> hits;
  // No handler runs during this loop, so the copied pointers stay usable; delivery below looks
  // nodes up by id instead.
  for (Node3D* node : order) static_cast<RaycastHitbox3D*>(node)->sweep(hits);
  // The sweeps have run even without a reporter, so positions have advanced and struck nodes are
  // already marked as hit.
  if (!g_reporter) return;
  for (const HitboxHit& hit : hits) {
    // Checked at delivery: an earlier handler may have stopped the hitbox,
    // opened a new activation or freed either node.
    auto* hitbox = dynamic_cast<RaycastHitbox3D*>(tree.find_node(hit.hitbox_id));
    if (!hitbox || !hitbox->is_active() || hitbox->activation() != hit.activation) continue;
    if (!tree.find_node(hit.collider_id)) continue;
    g_reporter(tree, hit);
  }
}

void set_hitbox_hit_reporter(HitboxHitReporter reporter) { g_reporter = reporter; }

bool is_hitbox_signal(const char* name) { return name != nullptr && std::strcmp(name, "hit") == 0; }

}  // namespace game
