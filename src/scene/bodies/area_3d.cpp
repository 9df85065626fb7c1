// Area3D: turns the world's overlap lists into entered and exited signals.
#include <algorithm>

#include "scene/bodies/physics_body_3d.h"

namespace game {
namespace {

// One hook serves all areas; while it is null, deliver drops signals.
AreaSignalHook g_area_signal_hook = nullptr;

// The ids of `after` missing from `before` (both sorted ascending).
std::vector<uint64_t> missing_from(const std::vector<uint64_t>& after, const std::vector<uint64_t>& before) {
  std::vector<uint64_t> out;
  // Works only on sorted input: after {3, 5, 9} and before {3, 7} give {5, 9}.
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(out));
  return out;
}

bool erase_id(std::vector<uint64_t>& ids, uint64_t id) {
  const auto it = std::lower_bound(ids.begin(), ids.end(), id);
  if (it == ids.end() || *it != id) return false;
  ids.erase(it);
  return true;
}

}  // namespace

const char* area_signal_name(int index) {
  switch (index) {
    case Area3D::BodyExited: return "body_exited";
    case Area3D::AreaEntered: return "area_entered";
    case Area3D::AreaExited: return "area_exited";
    // Any index without its own case, even one out of range, yields this name.
    default: return "body_entered";
  }
}

bool is_area_signal_name(std::string_view name) {
  return name == "body_entered" || name == "body_exited" || name == "area_entered" || name == "area_exited";
}

void set_area_signal_hook(AreaSignalHook hook) { g_area_signal_hook = hook; }

void Area3D::enter_tree_3d() {
  PhysicsCollisionObject3D::enter_tree_3d();
  // Starting empty makes the next update report everything that already overlaps as entered.
  bodies_.clear();
  areas_.clear();
  if (tree()) tree()->register_area(*this);
}

void Area3D::exit_tree_3d() {
  if (SceneTree* t = tree()) {
    t->unregister_area(*this);
    std::vector<uint64_t> bodies;
    std::vector<uint64_t> areas;
    // The lists are emptied before delivery, so a handler that leads back into forget_node finds
    // no id and causes no second exit signal. Delivery comes before the base class exit because
    // deliver needs tree().
    bodies.swap(bodies_);
    areas.swap(areas_);
    if (!t->shutting_down()) {
      for (uint64_t id : bodies) deliver(BodyExited, id);
      for (uint64_t id : areas) deliver(AreaExited, id);
    }
  }
  PhysicsCollisionObject3D::exit_tree_3d();
}

std::vector<uint32_t> Area3D::get_overlapping_bodies() const {
  const PhysicsServer3D* w = world();
  return w ? w->area_overlapping_bodies(body_id()) : std::vector<uint32_t>{};
}

std::vector<uint32_t> Area3D::get_overlapping_areas() const {
  const PhysicsServer3D* w = world();
  return w ? w->area_overlapping_areas(body_id()) : std::vector<uint32_t>{};
}

std::vector<uint64_t> Area3D::node_ids(const std::vector<uint32_t>& body_ids) const {
  std::vector<uint64_t> out;
  const PhysicsServer3D* w = world();
  if (!w) return out;
  for (uint32_t id : body_ids) {
    const Node* n = w->body_node(id);
    // Drops bodies without a node, the area itself and nodes whose id is 0.
    if (!n || n == this || n->node_id() == 0) continue;
    out.push_back(n->node_id());
  }
  // Sorting serves the set difference and the binary search in erase_id. Removing duplicates makes
  // a node that owns several overlapping bodies enter and exit once.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Compares the current overlaps with the stored ones. If bodies_ was {4, 6} and the world now
// gives {6, 8}, 8 is delivered as entered, then 4 as exited.
void Area3D::update_overlaps() {
  std::vector<uint64_t> bodies = node_ids(get_overlapping_bodies());
  std::vector<uint64_t> areas = node_ids(get_overlapping_areas());
  if (bodies == bodies_ && areas == areas_) return;
  const std::vector<uint64_t> entered_bodies = missing_from(bodies, bodies_);
  const std::vector<uint64_t> exited_bodies = missing_from(bodies_, bodies);
  const std::vector<uint64_t> entered_areas = missing_from(areas, areas_);
  const std::vector<uint64_t> exited_areas = missing_from(areas_, areas);
  bodies_ = std::move(bodies);
  areas_ = std::move(areas);
  // The lists are settled before any handler runs.
  for (uint64_t id : entered_bodies) deliver(BodyEntered, id);
  for (uint64_t id : exited_bodies) deliver(BodyExited, id);
  for (uint64_t id : entered_areas) deliver(AreaEntered, id);
  for (uint64_t id : exited_areas) deliver(AreaExited, id);
}

void Area3D::forget_node(uint64_t node_id) {
  // The id is erased before delivery, so the next update_overlaps does not report the same exit
  // again.
  if (erase_id(bodies_, node_id)) deliver(BodyExited, node_id);
  if (erase_id(areas_, node_id)) deliver(AreaExited, node_id);
}

void Area3D::deliver(int signal, uint64_t other) {
  SceneTree* t = tree();
  // The lists are updated by the callers even when the signal is dropped here, so it is not
  // delivered later.
  if (!g_area_signal_hook || !t || node_id() == 0) return;
  g_area_signal_hook(*t, node_id(), signal, other);
}

}  // namespace game
