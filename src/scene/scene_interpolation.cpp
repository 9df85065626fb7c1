// Physics interpolation of Node3Ds and the per-tick area dispatch.
#include <algorithm>

#include "core/json_line.h"
#include "platform/log.h"
#include "scene/nodes3d/node3d.h"
#include "scene/scene_tree.h"

namespace game {

// Blends two local poses. An alpha at or beyond either end returns that pose exactly, so nothing
// is extrapolated. With origins at x = 2 and x = 6, an alpha of 0.25 gives x = 3.
Transform3D interpolate_transform(const Transform3D& a, const Transform3D& b, float alpha) {
  if (alpha <= 0.0f) return a;
  if (alpha >= 1.0f) return b;
  const double t = static_cast<double>(alpha);
  Transform3D out;
  out.origin = a.origin + (b.origin - a.origin) * t;
  // Equal bases are passed through, so a node that only slides keeps its exact basis instead of
  // one rebuilt by interpolate_with.
  out.basis = a.basis == b.basis ? b.basis : a.interpolate_with(b, t).basis;
  return out;
}

// Switching off clears the flag on the nodes still found before the table goes, since a flag
// without an entry would have no poses behind it.
void SceneTree::set_physics_interpolation(bool on) {
  if (on == interp_enabled_) return;
  interp_enabled_ = on;
  if (on) return;
  for (const auto& [id, entry] : interp_table_) {
    if (auto* n = dynamic_cast<Node3D*>(find_node(id))) n->set_interpolated(false);
  }
  interp_table_.clear();
}

// Has to run before the new transform is written: inside a tick the pose read here becomes the
// start of the blend. Outside a tick a tracked node's pose is returned instead, which is what
// interp_snap needs as `before`.
std::optional<Transform3D> SceneTree::interp_note_moved(Node3D& node) {
  if (!interp_enabled_ || interp_applying_) return std::nullopt;
  if (in_tick_) {
    if (node.interpolated()) {
      auto it = interp_table_.find(node.node_id());
      if (it != interp_table_.end()) {
        // The start pose was already set by interp_begin_tick, so a second write in the same tick
        // must not replace it.
        it->second.moved = true;
        return std::nullopt;
      }
    }
    if (node.node_id() == 0) return std::nullopt;
    const Transform3D before = node.get_transform();
    auto [it, inserted] = interp_table_.try_emplace(node.node_id(), InterpEntry{before, before, true});
    // An entry left over from a node whose flag was off holds old poses, so it is overwritten.
    if (!inserted) it->second = InterpEntry{before, before, true};
    node.set_interpolated(true);
    return std::nullopt;
  }
  if (node.interpolated()) return node.get_transform();
  return std::nullopt;
}

// A write between ticks is a jump: both ends take the new pose, and nothing is drawn on the way
// from the old one.
void SceneTree::interp_snap(Node3D& node, const Transform3D& before) {
  if (!interp_enabled_ || interp_applying_ || in_tick_ || !node.interpolated()) return;
  const Transform3D now = node.get_transform();
  if (now == before) return;
  auto it = interp_table_.find(node.node_id());
  if (it != interp_table_.end()) it->second.previous = it->second.current = now;
}

// The last tick's end becomes this tick's start. A node moved from x = 0 to 2 and then to 5 in two
// ticks of one frame is drawn between 2 and 5.
void SceneTree::interp_begin_tick() {
  if (!interp_enabled_) return;
  for (auto& [id, entry] : interp_table_) {
    entry.previous = entry.current;
    entry.moved = false;
  }
}

void SceneTree::interp_end_tick() {
  if (!interp_enabled_) return;
  for (auto it = interp_table_.begin(); it != interp_table_.end();) {
    auto* n = dynamic_cast<Node3D*>(find_node(it->first));
    if (!n) {
      it = interp_table_.erase(it);
      continue;
    }
    it->second.current = n->get_transform();
    // A node that stops stays for one more tick: its last move leaves two different poses, and the
    // next tick finds them equal and drops it.
    if (!it->second.moved && it->second.previous == it->second.current) {
      n->set_interpolated(false);
      it = interp_table_.erase(it);
      continue;
    }
    ++it;
  }
  if (!interp_2d_diag_printed_ && services_.physics_2d_body_count && services_.physics_2d_body_count() > 0) {
    interp_2d_diag_printed_ = true;
    platform::log_warning(
        "%s", JsonLine()
                  .str("code", "physics.interpolation.2d_not_interpolated")
                  .str("detail",
                       "physics.interpolation draws the 3D nodes (Node3D) between ticks; the 2D bodies of this "
                       "scene still move once per tick")
                  .str("fix",
                       "fine for a 60 Hz display; for 2D on a faster display keep the 2D motion in Process "
                       "(docs/3d-general.md\u300cGAMEPLAY\u300d)")
                  .str("key", "physics.interpolation")
                  .build()
                  .c_str());
  }
}

// Writes the blended poses into the nodes for drawing. interp_restore must run before the next
// tick, or interp_end_tick would record a blended pose as the real one.
void SceneTree::interp_apply() {
  interp_saved_.clear();
  if (!interp_enabled_ || interp_table_.empty()) return;
  const float alpha = clock_.interpolation_fraction();
  // Makes interp_note_moved and interp_snap ignore the writes below.
  interp_applying_ = true;
  for (const auto& [id, entry] : interp_table_) {
    if (entry.previous == entry.current) continue;
    auto* n = dynamic_cast<Node3D*>(find_node(id));
    if (!n) continue;
    // The raw parts and stale flags are kept, not just the composed transform, so rotation and
    // scale come back as they were instead of being derived from a basis.
    interp_saved_.push_back(SavedState{id, n->raw_basis(), n->get_position(), n->raw_rotation(), n->raw_scale(),
                                       n->stale_flags()});
    n->set_transform(interpolate_transform(entry.previous, entry.current, alpha));
  }
  interp_applying_ = false;
}

void SceneTree::interp_restore() {
  if (interp_saved_.empty()) return;
  interp_applying_ = true;
  for (const SavedState& s : interp_saved_) {
    if (auto* n = dynamic_cast<Node3D*>(find_node(s.node_id))) {
      n->restore_transform_state(s.basis, s.origin, s.rotation, s.scale, s.stale);
    }
  }
  interp_applying_ = false;
  interp_saved_.clear();
}

void SceneTree::interp_forget(Node3D& node) { interp_table_.erase(node.node_id()); }

// Ends the blend for the node and the Node3Ds below it. The walk stops at other node types, as
// interpolated_global_transform does on the way up.
void SceneTree::reset_interpolation_for(Node3D& node) {
  if (services_.on_interpolation_reset) services_.on_interpolation_reset(node);
  if (!interp_enabled_ || interp_table_.empty()) return;
  std::vector<Node3D*> stack{&node};
  while (!stack.empty()) {
    Node3D* n = stack.back();
    stack.pop_back();
    if (n->interpolated()) {
      auto it = interp_table_.find(n->node_id());
      if (it != interp_table_.end()) it->second.previous = it->second.current = n->get_transform();
    }
    for (const auto& c : n->children()) {
      if (auto* c3 = dynamic_cast<Node3D*>(c.get())) stack.push_back(c3);
    }
  }
}

// Composes the blended local poses up the parent chain without writing to any node.
Transform3D SceneTree::interpolated_global_transform(Node3D& node) {
  if (!interp_enabled_ || interp_table_.empty() || interp_applying_) return node.get_global_transform();
  Transform3D local = node.get_transform();
  if (node.interpolated()) {
    auto it = interp_table_.find(node.node_id());
    if (it != interp_table_.end()) {
      local = interpolate_transform(it->second.previous, it->second.current, clock_.interpolation_fraction());
    }
  }
  if (auto* p = dynamic_cast<Node3D*>(node.parent())) return interpolated_global_transform(*p) * local;
  return local;
}

void SceneTree::register_area(Node& area) {
  const uint64_t id = ensure_node_id(&area);
  if (std::find(area_ids_.begin(), area_ids_.end(), id) == area_ids_.end()) area_ids_.push_back(id);
}

void SceneTree::unregister_area(Node& area) {
  area_ids_.erase(std::remove(area_ids_.begin(), area_ids_.end(), area.node_id()), area_ids_.end());
}

void SceneTree::dispatch_area_overlaps() {
  if (area_ids_.empty()) return;
  // A copy, so areas may register or unregister during the calls. Sorting by id makes the order
  // independent of when each area registered.
  std::vector<uint64_t> ids = area_ids_;
  std::sort(ids.begin(), ids.end());
  for (uint64_t id : ids) {
    Node* n = find_node(id);
    // An area that an earlier one removed in this same pass is skipped.
    if (!n || !n->is_inside_tree()) continue;
    if (auto* area = dynamic_cast<OverlapArea*>(n)) area->update_overlaps();
  }
}

void SceneTree::drop_from_areas(uint64_t node_id) {
  if (area_ids_.empty() || shutting_down_ || node_id == 0) return;
  std::vector<uint64_t> ids = area_ids_;
  std::sort(ids.begin(), ids.end());
  for (uint64_t id : ids) {
    Node* n = find_node(id);
    if (!n || !n->is_inside_tree()) continue;
    if (auto* area = dynamic_cast<OverlapArea*>(n)) area->drop_overlap(node_id);
  }
}

}  // namespace game
