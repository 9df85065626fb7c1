/*
 * Copies visibility results into draws and runs one evaluation pass per update_visibility_ranges
 * call, numbered by a shared counter that marks which nodes the pass has already evaluated.
 */
#include "scene/nodes3d/geometry_instance_3d.h"

#include "renderer/render3d/draw_record_3d.h"
#include "scene/nodes3d/node3d.h"
#include "scene/nodes3d/visibility_range_3d.h"

namespace game {

namespace {

uint64_t g_visibility_frame = 0;  // main thread only

}  // namespace

void GeometryInstance3D::apply_to_draw(DrawParams3D& params) const {
  params.lod_bias = lod_bias;
  params.fade = state.culled ? 1.0f : state.fade;
  params.hidden = state.culled ? 1 : 0;
  if (!state.shows) params.casts_shadows = 0;
}

void update_visibility_ranges(const std::vector<Node3D*>& nodes, const Vec3d& camera, std::vector<uint8_t>& flags) {
  // Incremented before use, so the first frame is 1 and 0 stays free to mean never evaluated.
  const VisibilityFrame3D frame{camera, ++g_visibility_frame};
  flags.assign(nodes.size(), 0);
  for (size_t i = 0; i < nodes.size(); ++i) {
    GeometryInstance3D* g = nodes[i] ? nodes[i]->as_geometry_instance() : nullptr;
    if (g == nullptr) continue;
    if (g->has_range() || nodes[i]->visibility_scope() != nullptr) {
      flags[i] = evaluate_visibility_range(frame, *nodes[i], *g).culled ? 1 : 0;
    } else if (g->evaluated_frame != 0) {
      // Runs once after a range is removed; otherwise the node would keep its last culled state.
      g->state = VisibilityRangeState{};
      g->evaluated_frame = 0;
    }
  }
}

uint64_t visibility_frame_id() { return g_visibility_frame; }

}  // namespace game
