/*
 * Records where two attachment nodes have been and turns that record into a band for the renderer.
 * ready resolves the paths to node ids, and later uses look the nodes up by id. enter_tree_3d
 * lists the trail with its tree and hooks update_trails into the fixed tick, which has sample_tick
 * extend and trim history_; render_3d builds vertices from that history. live_ tells whether the
 * next sample may join the newest strip: losing an attachment, disabling, leaving the tree or a
 * teleport clears it, and the next sample then opens a new strip.
 */
#include "scene3d/boards/trail_3d.h"

#include <algorithm>

#include "core/json_line.h"
#include "renderer/renderer.h"
#include "scene/bodies/physics_body_3d.h"
#include "scene/scene_tree.h"
#include "scene3d/node_path.h"

namespace game {
namespace {

Vec3d midpoint(const Vec3d& a, const Vec3d& b) { return (a + b) * 0.5; }

constexpr const char* kAttachmentFix =
    "point it at an empty Node3D on the blade (the root for attachment0, the tip for attachment1), relative to the "
    "trail (\"../Tip\") or from the root (\"/World/Hero/Sword/Tip\"); docs/combat.md\u300cTRAIL\u300d";

// Resolves one attachment path to a node id; 0 and an error line otherwise.
uint64_t resolve_attachment(Trail3D& trail, const char* key, const std::string& path) {
  // An unset path is not an error: the id stays 0 and the trail records nothing.
  if (path.empty()) return 0;
  Node* found = trail.get_node(path);
  auto* node = dynamic_cast<Node3D*>(found);
  if (node) return node->node_id();
  const std::string k = key;
  const bool missing = found == nullptr;
  log_json_line(platform::LogPriority::Error,
                JsonLine()
                    .str("code", "trail." + k + (missing ? ".not_found" : ".not_node3d"))
                    .str("node", node_path_from_root(trail))
                    .str("key", k)
                    .str("path", path)
                    .str("detail", missing ? "the path names no node"
                                           : "the path names a node that is not a Node3D (a Trail3D follows two "
                                             "points in the world)")
                    .str("fix", kAttachmentFix));
  return 0;
}

bool finite_origin(const Transform3D& t, Vec3d& out) {
  if (!t.origin.is_finite()) return false;
  out = t.origin;
  return true;
}

}  // namespace

Trail3D::~Trail3D() {
  // registered_ is null once exit_tree_3d has run, so this acts on a trail destroyed while still
  // listed, which would otherwise leave update_trails a dangling pointer.
  if (registered_) std::erase(registered_->trails(), static_cast<Node3D*>(this));
}

void Trail3D::ready() {
  attachment0_id_ = resolve_attachment(*this, "attachment0", attachment0);
  attachment1_id_ = resolve_attachment(*this, "attachment1", attachment1);
  if (attachment0_id_ != 0 && attachment0_id_ == attachment1_id_) {
    log_json_line(platform::LogPriority::Error,
                  JsonLine()
                      .str("code", "trail.attachment1.same_node")
                      .str("node", node_path_from_root(*this))
                      .str("key", "attachment1")
                      .str("path", attachment1)
                      .str("detail", "attachment0 and attachment1 name the same node: the band has no width")
                      .str("fix", "give the trail two points across the blade (its root and its tip)"));
  }
  Vec3d a, b;
  // Takes a sample now instead of waiting for the next tick. History left from an earlier stay in
  // the tree makes it open a new strip.
  if (enabled_ && !in_editor() && attachment_positions(a, b)) push_sample(a, b, tick_, !history_.empty());
}

void Trail3D::enter_tree_3d() {
  SceneTree* t = tree();
  if (!t) return;
  t->trails().push_back(this);
  registered_ = t;
  // The pass wires itself into the fixed tick the first time a trail appears.
  SceneTreeServices& services = t->services();
  if (!services.update_trails) services.update_trails = [t] { update_trails(*t); };
}

void Trail3D::exit_tree_3d() {
  if (registered_) std::erase(registered_->trails(), static_cast<Node3D*>(this));
  registered_ = nullptr;
  live_ = false;
}

void Trail3D::set_enabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  if (!on) {
    // The recorded band stays and goes on ageing, since sample_tick trims the history of a
    // disabled trail too.
    live_ = false;
    return;
  }
  Vec3d a, b;
  if (!in_editor() && attachment_positions(a, b)) push_sample(a, b, tick_, !history_.empty());
}

// The editor shows the scene as authored: no band is recorded there.
bool Trail3D::in_editor() const { return tree() != nullptr && tree()->editor_view() != nullptr; }

void Trail3D::clear() {
  history_.clear();
  live_ = false;
}

bool Trail3D::attachment_positions(Vec3d& a, Vec3d& b) {
  SceneTree* t = tree();
  if (!t || attachment0_id_ == 0 || attachment1_id_ == 0 || attachment0_id_ == attachment1_id_) return false;
  auto* n0 = dynamic_cast<Node3D*>(t->find_node(attachment0_id_));
  auto* n1 = dynamic_cast<Node3D*>(t->find_node(attachment1_id_));
  if (!n0 || !n1 || !n0->tree() || !n1->tree()) return false;
  Vec3d pa, pb;
  if (!finite_origin(n0->get_global_transform(), pa) || !finite_origin(n1->get_global_transform(), pb)) return false;
  // Written after both origins have passed, so a failure leaves the caller's values untouched.
  a = pa;
  b = pb;
  return true;
}

void Trail3D::push_sample(const Vec3d& a, const Vec3d& b, int64_t tick, bool starts_strip) {
  double distance = 0.0;
  if (!history_.empty()) {
    const TrailSample& newest = history_.back();
    distance = newest.distance;
    // A gap adds no length: from a newest distance of 3, a midpoint move of 0.5 stores 3.5, while
    // a new strip stores 3.
    if (!starts_strip) distance += (midpoint(a, b) - midpoint(newest.a, newest.b)).length();
  }
  history_.push_back({a, b, tick, distance, starts_strip});
  live_ = true;
  if (history_.size() <= kTrailMaxSamples) return;
  history_.erase(history_.begin(), history_.end() - static_cast<std::ptrdiff_t>(kTrailMaxSamples));
  // The new oldest sample has nothing before it, so it cannot follow a gap.
  history_.front().starts_strip = false;
  if (capped_reported_) return;
  capped_reported_ = true;
  log_json_line(platform::LogPriority::Warning,
                JsonLine()
                    .str("code", "trail.history.capped")
                    .str("node", node_path_from_root(*this))
                    .str("key", "lifetime")
                    .str("detail", "the trail keeps at most 4096 samples; the oldest end of the band is dropped")
                    .str("fix",
                         "shorten lifetime, raise min_length, or lower physics.ticks_per_second (samples = lifetime x "
                         "ticks_per_second at most)"));
}

double Trail3D::tick_length() {
  SceneTree* t = tree();
  const int32_t tps = t ? t->physics_clock().ticks_per_second() : 60;
  return tps > 0 ? 1.0 / tps : 1.0 / 60.0;
}

void Trail3D::sample_tick() {
  // Counted even when disabled or without attachments, because ages are measured against it.
  ++tick_;
  Vec3d a, b;
  const bool available = attachment_positions(a, b);
  if (enabled_ && available) {
    if (live_ && !history_.empty()) {
      const TrailSample& newest = history_.back();
      // Measured against the last stored sample, not the last tick, so slow motion adds up: at
      // 0.01 per tick and a min_length of 0.028 the third tick stores one. Both ends must rest, or
      // a blade pivoting about its root would be missed.
      const bool rested = (a - newest.a).length() < min_length && (b - newest.b).length() < min_length;
      if (!rested) {
        // After a rest the band starts moving exactly where it rested,
        // instead of bridging the pause with one long segment.
        if (newest.tick < tick_ - 1 && previous_tick_ == tick_ - 1) {
          // Last stored at tick 10 and moving again at 51: the resting place is stored for tick
          // 50, then the new one for 51. newest refers into history_ and must not be read after
          // this push.
          push_sample(previous_a_, previous_b_, tick_ - 1, false);
        }
        push_sample(a, b, tick_, false);
      }
    } else {
      push_sample(a, b, tick_, !history_.empty());
    }
  } else if (enabled_) {
    live_ = false;
  }
  if (available) {
    previous_a_ = a;
    previous_b_ = b;
    previous_tick_ = tick_;
  } else {
    previous_tick_ = -1;
  }
  // While the band is live its newest sample is kept however old, so a resting blade has a point
  // to resume from.
  trim_trail_history(history_, tick_, tick_length(), style.lifetime, style.max_length, live_ && enabled_);
}

int32_t Trail3D::build_ribbon(AABB& bounds) {
  vertices_.clear();
  bounds = AABB{};
  if (history_.empty()) return 0;
  TrailHead head;
  bool has_head = false;
  SceneTree* t = tree();
  Vec3d a, b;
  if (live_ && enabled_ && t && attachment_positions(a, b)) {
    // attachment_positions has just shown that both nodes exist and are Node3Ds, which these
    // unchecked casts rely on.
    auto* n0 = static_cast<Node3D*>(t->find_node(attachment0_id_));
    auto* n1 = static_cast<Node3D*>(t->find_node(attachment1_id_));
    has_head = finite_origin(t->interpolated_global_transform(*n0), head.a) &&
               finite_origin(t->interpolated_global_transform(*n1), head.b);
  }
  double render_tick = static_cast<double>(tick_);
  if (t && t->physics_interpolation()) {
    // Interpolated transforms lie between the last two ticks, so the time must too: tick 100 with
    // fraction 0.25 renders at 99.25.
    render_tick = static_cast<double>(tick_ - 1) + t->physics_clock().interpolation_fraction();
  }
  return build_trail_ribbon(history_, has_head ? &head : nullptr, render_tick, tick_length(), style, kTrailMaxQuads,
                            vertices_, bounds);
}

void Trail3D::render_3d(Renderer& renderer) {
  if (history_.empty()) {
    renderer.expect_particles_3d(0, true);
    return;
  }
  const int64_t start = steady_now_ns();
  AABB bounds;
  const int32_t quads = build_ribbon(bounds);
  if (quads <= 0) return;
  TrailRibbonParams3D params;
  params.texture = texture;
  params.light_emission = light_emission;
  params.brightness = brightness;
  params.centre = bounds.center();
  params.bounds = bounds;
  params.build_ms = elapsed_ms_since(start);
  renderer.draw_trail_3d(params, vertices_.data(), quads);
}

bool Trail3D::get_world_aabb(const WorldAabbContext* /*context*/, AABB& out) {
  if (history_.empty()) return false;
  // Starting from a real point with zero size keeps the world origin out of the box.
  out = AABB{history_.front().a, Vec3d{}};
  for (const TrailSample& s : history_) {
    out.expand_to(s.a);
    out.expand_to(s.b);
  }
  return true;
}

void update_trails(SceneTree& tree) {
  if (tree.trails().empty() || tree.editor_view() != nullptr) return;
  // The cast relies on trails() holding nothing but Trail3D nodes, and the loop on sample_tick
  // leaving that list unchanged.
  for (Node3D* node : tree.trails()) static_cast<Trail3D*>(node)->sample_tick();
}

void break_trails_for(SceneTree& tree, Node3D& node) {
  auto at_or_below = [&node](const Node* n) {
    for (; n != nullptr; n = n->parent()) {
      if (n == &node) return true;
    }
    return false;
  };
  auto find = [&tree](uint64_t id) { return id != 0 ? tree.find_node(id) : nullptr; };
  for (Node3D* entry : tree.trails()) {
    auto* trail = static_cast<Trail3D*>(entry);
    // Moving a hero breaks a trail whose tip sits under the hero's sword, even if the trail itself
    // hangs elsewhere. An unresolved attachment gives a null start, which matches nothing.
    if (at_or_below(trail) || at_or_below(find(trail->attachment0_id())) ||
        at_or_below(find(trail->attachment1_id()))) {
      trail->break_band();
    }
  }
}

}  // namespace game
