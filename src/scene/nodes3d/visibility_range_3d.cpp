#include "scene/nodes3d/visibility_range_3d.h"

#include <optional>
#include <unordered_set>

#include "core/json_line.h"
#include "platform/log.h"
#include "renderer/render3d/meshes/mesh_lod_3d.h"
#include "scene/nodes3d/geometry_instance_3d.h"
#include "scene/nodes3d/node3d.h"
#include "scene/scene_tree.h"

namespace game {

namespace {

const VisibilityRangeState kShown{};

VisibilityFade3D as_fade(const VisibilityRangeState& s) {
  VisibilityFade3D f;
  f.hidden = s.culled ? 1 : 0;
  f.fade = s.fade;
  f.draw = s.shows ? 1 : 0;
  f.state = s.zone;
  f.ratio = s.zone_fade;
  return f;
}

VisibilityRangeState as_state(const VisibilityFade3D& f) {
  return VisibilityRangeState{f.hidden != 0, f.fade, f.draw != 0, f.state, f.ratio};
}

VisibilityFadeMode3D fade_mode(uint8_t mode) {
  switch (mode) {
    case 1: return VisibilityFadeMode3D::Self;
    case 2: return VisibilityFadeMode3D::Dependencies;
    default: return VisibilityFadeMode3D::Disabled;
  }
}

std::string names_itself(const Node3D& node) { return "'" + node.name() + "' names itself as its visibility_parent"; }
std::string depends_on_itself(const Node3D& node) {
  return "'" + node.name() + "' depends on itself through visibility_parent";
}

// Camera distance to the node's box centre, or to its origin without a box.
float camera_distance(const VisibilityFrame3D& frame, Node3D& node) {
  AABB box{};
  const Vec3d target = node.get_world_aabb(nullptr, box) ? box.center() : node.get_global_transform().origin;
  return static_cast<float>((target - frame.camera).length());
}

// The last holder resolved in the running frame and its parent: the
// drawables under one group share the group's parent, and nothing is freed
// or moved while a frame's ranges are evaluated. Problems are never kept, so
// each is met (and reported) by every node that meets it.
struct HolderMemo {
  uint64_t frame = 0;
  const Node3D* holder = nullptr;
  Node3D* parent = nullptr;
};
HolderMemo g_holder_memo;  // main thread only

// The node's parent drawable, or null after reporting why there is none.
Node3D* parent_in_frame(const VisibilityFrame3D& frame, Node3D& node) {
  const Node3D* holder = node.visibility_scope();
  if (g_holder_memo.frame == frame.id && g_holder_memo.holder == holder) return g_holder_memo.parent;
  std::string code;
  std::string detail;
  Node3D* p = resolve_visibility_parent(node, code, detail);
  if (p != nullptr) {
    g_holder_memo = HolderMemo{frame.id, holder, p};
  } else if (!code.empty()) {
    report_visibility_parent_once(node, code, detail);
  }
  return p;
}

// `depth` counts the parents above the first node of this evaluation: past
// the bound a node is decided without its parent, so a chain of any length
// costs a bounded stack.
const VisibilityRangeState& evaluate(const VisibilityFrame3D& frame, Node3D& node, GeometryInstance3D& g, int depth) {
  if (g.evaluated_frame == frame.id) return g.state;
  if (g.evaluating) {
    report_visibility_parent_once(node, "scene3d.visibility_parent.cycle", depends_on_itself(node));
    return kShown;
  }
  g.evaluating = true;
  std::optional<VisibilityFade3D> parent;
  if (node.visibility_scope() != nullptr) {
    Node3D* p = parent_in_frame(frame, node);
    if (p == &node) {
      report_visibility_parent_once(node, "scene3d.visibility_parent.self", names_itself(node));
    } else if (p != nullptr && depth < kMaxVisibilityParentSteps) {
      parent = as_fade(evaluate(frame, *p, *p->as_geometry_instance(), depth + 1));
    }
  }
  const bool ranged = g.has_range();
  // A parent neither nearer than its begin nor in a margin culls the node
  // whatever its own distance: the box is not asked for then.
  const bool parent_culls = parent && parent->state != 1 && parent->state != 2;
  const float distance = ranged && !parent_culls ? camera_distance(frame, node) : 0.0f;
  const VisibilityRange3D range{g.visibility_range_begin, g.visibility_range_begin_margin, g.visibility_range_end,
                                g.visibility_range_end_margin, fade_mode(g.visibility_range_fade_mode)};
  g.state = as_state(visibility_range_fade(range, ranged, distance, g.visible_last, parent));
  g.visible_last = !g.state.culled;
  g.evaluated_frame = frame.id;
  g.evaluating = false;
  return g.state;
}

}  // namespace

Node3D* resolve_visibility_parent(Node3D& node, std::string& code, std::string& detail) {
  Node3D* h = node.visibility_scope();
  if (h == nullptr) return nullptr;
  if (h->visibility_parent_id() != 0 && h->tree() != nullptr) {
    auto* cached = dynamic_cast<Node3D*>(h->tree()->find_node(h->visibility_parent_id()));
    if (cached != nullptr && cached->as_geometry_instance() != nullptr) return cached;
    h->set_visibility_parent_id(0);
  }
  const std::string& path = h->visibility_parent_path();
  Node* target = h->get_node(path);
  if (auto* t3 = dynamic_cast<Node3D*>(target); t3 != nullptr && t3->as_geometry_instance() != nullptr) {
    h->set_visibility_parent_id(t3->node_id());
    return t3;
  }
  const std::string where = "visibility_parent '" + path + "' (on '" + h->name() + "')";
  if (target != nullptr) {
    code = "scene3d.visibility_parent.not_geometry";
    detail = where + " is '" + target->name() + "', not a 3D drawable with a visibility range";
  } else {
    code = "scene3d.visibility_parent.not_found";
    detail = where + " does not resolve";
  }
  return nullptr;
}

void report_visibility_parent_once(const Node3D& node, const std::string& code, const std::string& detail) {
  // Two bits of the code's length tell the classes apart: "self" shares one
  // with "not_geometry", "cycle" with "not_found".
  static std::unordered_set<uint64_t> reported;
  const uint64_t key = (node.node_id() << 2) | (code.size() & 3u);
  if (!reported.insert(key).second) return;
  JsonLine line;
  line.str("code", code)
      .str("detail", detail)
      .str("fix",
           "point visibility_parent at a MeshInstance3D / Sprite3D / GridMap / WaterSurface3D / Particles3D (the HLOD "
           "proxy) that is not the node itself nor depends on it")
      .str("key", "visibility_parent")
      .str("node", node.name());
  platform::log(platform::LogCategory::Application, platform::LogPriority::Error, "%s", line.build().c_str());
}

const VisibilityRangeState& evaluate_visibility_range(const VisibilityFrame3D& frame, Node3D& node,
                                                      GeometryInstance3D& g) {
  return evaluate(frame, node, g, 0);
}

}  // namespace game
