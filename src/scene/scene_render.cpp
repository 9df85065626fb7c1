// One frame of renderer work: the 3D gather, then one 2D draw item per
// non-3D node grouped by canvas layer and sorting layer, each drawn with the
// state it inherits. Interpolation and tween overrides bracket the frame.
#include <algorithm>
#include <cmath>

#include "core/sorting_layers.h"
#include "platform/log.h"
#include "renderer/render3d/frame_environment_3d.h"
#include "renderer/render3d/particles/particle_records_3d.h"
#include "renderer/renderer.h"
#include "scene/nodes2d/camera_2d.h"
#include "scene/nodes3d/camera_3d.h"
#include "scene/nodes3d/editor_view.h"
#include "scene/nodes3d/geometry_instance_3d.h"
#include "scene/nodes2d/node2d.h"
#include "scene/nodes3d/node3d.h"
#include "scene/scene_tree.h"

namespace game {
namespace {

// UI roots draw in ascending layer z index (a toast above a modal's
// backdrop, whatever their order in the tree), equal ones in tree order; the
// other items of the bucket keep their places.
void order_ui_roots_by_z(std::vector<const SceneTree::DrawItem2D*>& bucket) {
  // Remembers which places the UI roots hold, sorts the roots alone, then fills those places in
  // the new order. A bucket of root z 5, sprite, root z 1 becomes root z 1, sprite, root z 5.
  std::vector<size_t> slots;
  std::vector<std::pair<int32_t, const SceneTree::DrawItem2D*>> roots;
  for (size_t i = 0; i < bucket.size(); ++i) {
    if (!SceneTree::is_ui_root(bucket[i]->node)) continue;
    slots.push_back(i);
    roots.emplace_back(SceneTree::ui_layer_z_index(*bucket[i]->node), bucket[i]);
  }
  if (roots.size() < 2) return;
  std::stable_sort(roots.begin(), roots.end(), [](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    return a.second->sequence < b.second->sequence;
  });
  for (size_t k = 0; k < slots.size(); ++k) bucket[slots[k]] = roots[k].second;
}

// Undoes the render-time overrides however the frame is left.
class RenderOverrides {
 public:
  // Interpolated poses go in before the tween values. The destructor undoes the tweens first and
  // calls interp_restore last, because that state was saved before anything else was overridden.
  RenderOverrides(SceneTree& tree, SceneTreeServices& services) : tree_(tree), services_(services) {
    tree_.interp_apply();
    if (services_.interpolate_skinned_poses) services_.interpolate_skinned_poses();
    if (services_.interpolate_modifier_poses) services_.interpolate_modifier_poses();
    if (services_.tweens_apply_for_render) {
      // The flag is up only around the tween calls, so writes made by other code during the frame
      // are not taken for render-time ones.
      tree_.set_render_time_writes(true);
      services_.tweens_apply_for_render();
      tree_.set_render_time_writes(false);
    }
  }
  ~RenderOverrides() {
    if (services_.tweens_restore_after_render) {
      tree_.set_render_time_writes(true);
      services_.tweens_restore_after_render();
      tree_.set_render_time_writes(false);
    }
    if (services_.flush_skinned_mesh_updates) services_.flush_skinned_mesh_updates();
    tree_.interp_restore();
  }
  // A copy would run the restore steps a second time.
  RenderOverrides(const RenderOverrides&) = delete;
  RenderOverrides& operator=(const RenderOverrides&) = delete;

 private:
  SceneTree& tree_;
  SceneTreeServices& services_;
};

}  // namespace

// Draws one frame: 3D first, then canvas layer 0, then the other canvas layers. The overrides are
// built before anything reads a transform, and their destructor also covers the early return of
// the editor view.
void SceneTree::render(Renderer& renderer) {
  RenderOverrides overrides(*this, services_);
  CameraFunction camera;
  if (Camera2D* cam = camera_2d_) {
    camera = [cam](Vec2 size) { return cam->canvas_transform(size); };
  } else {
    camera = [](Vec2) { return Transform2D{}; };
  }
  renderer.set_frame_index(frame_counter_);
  renderer.set_scene_generation(scene_generation_);
  renderer.begin_frame(camera);
  gather_render3d(renderer);
  // The editor shows the 3D scene through its own camera; the game's 2D
  // canvas is not part of that view.
  if (editor_view_ != nullptr) {
    renderer.end_frame();
    return;
  }

  // Read once, so that the whole walk in build_draw_items uses one setting.
  pixel_snap_ = renderer.snap_2d_transforms_to_pixel();
  draw_items_.clear();
  canvas_layers_.clear();
  draw_sequence_ = 0;
  Inherited2D root_state;
  // The starting layer for the walk; nodes whose own sorting layer is out of range inherit it
  // unless a parent changed it.
  root_state.sorting_layer = sorting_layers().default_index;
  build_draw_items(root_.get(), root_state);
  renderer.select_canvas_layer(0);
  draw_sorting_layers(renderer, 0);
  // Drawn while layer 0 is still selected, on top of that layer's items.
  if (physics_debug_draw_) draw_debug_colliders(renderer);
  // build_draw_items adds an id for each node outside layer 0, so repeats are normal: 3, 1, 3
  // becomes 1, 3 and each layer is drawn once.
  std::sort(canvas_layers_.begin(), canvas_layers_.end());
  canvas_layers_.erase(std::unique(canvas_layers_.begin(), canvas_layers_.end()), canvas_layers_.end());
  for (int32_t id : canvas_layers_) {
    renderer.select_canvas_layer(id);
    draw_sorting_layers(renderer, id);
  }
  renderer.end_frame();
}

// Collects the visible Node3Ds, builds the view and the lights from them, hands the scene to the
// renderer and then lets each node submit its draws. The list is rebuilt on each call.
void SceneTree::gather_render3d(Renderer& renderer) {
  render_list_3d_.clear();
  // In editor mode the editor camera stands in for a missing Camera3D, and
  // the view (with its overlay) is drawn even before the scene has 3D nodes.
  if (editor_view_ == nullptr) {
    if (node3d_count_ <= 0) return;
    report_particles3d_budget(renderer);
    if (!camera_3d_) {
      // Without a camera there is no view to build, so only the nodes that can do without one are
      // drawn.
      submit_cameraless_3d(renderer);
      return;
    }
  } else if (node3d_count_ > 0) {
    report_particles3d_budget(renderer);
  }
  // Pre-order; an invisible Node3D hides its whole subtree.
  std::vector<Node*> stack{root_.get()};
  // Reached only in editor mode. The list stays empty, while the view, the environment and the
  // overlay still go out.
  if (node3d_count_ <= 0) stack.clear();
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (auto* n3 = dynamic_cast<Node3D*>(n)) {
      if (!n3->visible()) continue;
      render_list_3d_.push_back(n3);
    }
    // Pushed last to first, so the stack pops them in tree order. The directional light limit
    // below relies on that order.
    for (size_t i = n->child_count(); i-- > 0;) stack.push_back(n->child(i));
  }
  const Vec2 logical = renderer.layer_logical_size(0);
  // A layer without a size gets an aspect of 1 instead of a division by zero.
  const double aspect = logical.x > 0.0f && logical.y > 0.0f ? static_cast<double>(logical.x) / logical.y : 1.0;
  const Rect2 vp = renderer.layer_viewport_rect(0);
  viewport_3d_ = Vec2{vp.w, vp.h};
  RenderView3D view;
  CameraView3D editor_view;
  if (editor_view_ != nullptr) {
    editor_view = editor_view_->camera_view(static_cast<float>(aspect));
    view = RenderView3D(editor_view.transform, editor_view.projection, editor_view.orthographic, editor_view.near,
                        editor_view.far);
  } else {
    view = camera_3d_->render_view(aspect);
  }

  frame_lights_ = FrameLightSet3D{};
  positional_lights_.clear();
  // Positional lights are only collected here; build_frame_lights needs the complete set together
  // with the view.
  for (Node3D* n : render_list_3d_) n->add_light_record(frame_lights_, positional_lights_);
  build_frame_lights(positional_lights_, view, frame_lights_);
  if (frame_lights_.extra_directional > 0 && !directional_limit_reported_) {
    directional_limit_reported_ = true;
    platform::log_warning(
        "{\"code\":\"render3d.lights.limit\",\"kind\":\"directional\",\"max\":1,\"visible\":%d,\"fix\":"
        "\"keep one visible DirectionalLight3D (the first in tree order is used)\"}",
        static_cast<int>(frame_lights_.directional_count + frame_lights_.extra_directional));
  }
  renderer.draw_scene_3d(view, environment_, frame_lights_);

  // Fills one flag per list entry. The loop below reads both by the same index, so the list must
  // not change in between.
  update_visibility_ranges(render_list_3d_, view.camera.origin, visibility_flags_3d_);
  const bool available = renderer.render3d_available();
  uint32_t skipped = 0;
  for (size_t i = 0; i < render_list_3d_.size(); ++i) {
    // A culled node still draws where 3D is available: its draws carry the
    // hidden flag, which the renderer keeps out of the colour pass.
    if (available || visibility_flags_3d_[i] == 0) {
      render_list_3d_[i]->render_3d(renderer);
    } else {
      ++skipped;
    }
  }
  if (skipped > 0) renderer.count_skipped_3d_draws(skipped);
  if (editor_view_ != nullptr) editor_view_->draw_overlay(renderer, *this, editor_view);
}

void SceneTree::report_particles3d_budget(Renderer& renderer) const {
  const Particles3DBudget& b = particles3d_budget_;
  ParticleBudget3D out;
  out.alive = b.alive_total;
  out.limit = b.limit;
  // The per-frame counters hold an older frame's values until touched.
  out.dropped = b.drop_frame == frame_counter_ ? b.dropped_this_frame : 0;
  out.dropped_total = b.dropped_total;
  out.process_ms = b.process_frame == frame_counter_ ? b.process_ms : 0.0;
  renderer.report_particles3d_budget(out);
}

// The same pre-order walk as the gather: an invisible Node3D again hides its subtree, but a
// visible one that needs a camera still has its children visited.
void SceneTree::submit_cameraless_3d(Renderer& renderer) {
  std::vector<Node*> stack{root_.get()};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (auto* n3 = dynamic_cast<Node3D*>(n)) {
      if (!n3->visible()) continue;
      if (n3->renders_without_camera()) n3->render_3d(renderer);
    }
    for (size_t i = n->child_count(); i-- > 0;) stack.push_back(n->child(i));
  }
}

// Walks the tree in pre-order and turns inherited state into one flat item per drawn node. Each
// node changes its own copy of the parent's state, so siblings do not affect each other.
void SceneTree::build_draw_items(Node* node, const Inherited2D& s) {
  // A Node3D makes no item but hands alpha, layers and filter on to its children. The snap offset
  // is dropped, since it belongs to a chain of 2D parents. The count spares scenes without 3D the
  // cast.
  if (node3d_count_ > 0 && dynamic_cast<Node3D*>(node)) {
    Inherited2D pass = s;
    pass.snap_offset = {0.0f, 0.0f};
    for (size_t i = 0; i < node->child_count(); ++i) build_draw_items(node->child(i), pass);
    return;
  }
  Inherited2D l = s;
  int32_t order = 0;
  float y = 0.0f;
  if (auto* n2 = dynamic_cast<Node2D*>(node)) {
    l.alpha = s.alpha * n2->get_opacity();
    // Nearly transparent nodes end the walk with their whole subtree: a parent alpha of 0.05 and
    // an opacity of 0.1 give 0.005.
    if (l.alpha < 0.007f) return;
    l.canvas_layer = n2->canvas_layer();
    const SortingLayerTable& table = sorting_layers();
    const int32_t own = n2->sorting_layer();
    // An index outside the table keeps the parent's layer.
    if (own >= 0 && own < static_cast<int32_t>(table.layers.size())) l.sorting_layer = own;
    order = n2->order_in_layer();
    const bool y_sort = l.sorting_layer >= 0 && l.sorting_layer < static_cast<int32_t>(table.layers.size()) &&
                        table.layers[static_cast<size_t>(l.sorting_layer)].y_sort;
    // Only needed for y-sorted layers. Elsewhere y stays 0, so the sort falls through to the tree
    // order.
    if (y_sort) y = n2->get_global_transform().origin.y;
    if (n2->texture_filter() != 0) l.texture_filter = n2->texture_filter();
    if (pixel_snap_) {
      const Vec2 o = n2->position();
      // The distance to the nearest whole position: x = 3.4 gives -0.4 and x = 3.6 gives 0.4.
      const Vec2 d{std::floor(o.x + 0.5f) - o.x, std::floor(o.y + 0.5f) - o.y};
      if (auto* p2 = dynamic_cast<Node2D*>(node->parent())) {
        const Transform2D pg = p2->get_global_transform();
        // The distance is in the parent's space, so the parent's axes turn and scale it before it
        // joins the inherited offset. Under a parent scaled by 2, -0.4 becomes -0.8.
        l.snap_offset = s.snap_offset + Vec2{d.x * pg.x_axis.x + d.y * pg.y_axis.x, d.x * pg.x_axis.y + d.y * pg.y_axis.y};
      } else {
        l.snap_offset = d;
      }
    }
  } else {
    l.snap_offset = {0.0f, 0.0f};
  }
  // Layer 0 is left out because render draws it separately; recording it would draw it twice.
  if (l.canvas_layer != 0) canvas_layers_.push_back(l.canvas_layer);
  // The sequence number is the place in tree order and settles ties in later sorts.
  draw_items_.push_back(
      DrawItem2D{node, l.canvas_layer, l.sorting_layer, order, y, draw_sequence_++, l.alpha, l.texture_filter, l.snap_offset});
  for (size_t i = 0; i < node->child_count(); ++i) build_draw_items(node->child(i), l);
}

// Sorts one canvas layer's items into a bucket per sorting layer and draws the buckets in table
// order. The buckets point into draw_items_, so that vector must not change until the drawing is
// done.
void SceneTree::draw_sorting_layers(Renderer& renderer, int32_t canvas_layer) {
  const SortingLayerTable& table = sorting_layers();
  const size_t layer_count = table.layers.size();
  layer_buckets_.resize(layer_count);
  for (auto& b : layer_buckets_) b.clear();
  std::vector<bool> needs_sort(layer_count, false);
  for (const DrawItem2D& item : draw_items_) {
    if (item.canvas_layer != canvas_layer) continue;
    if (item.sorting_layer < 0 || static_cast<size_t>(item.sorting_layer) >= layer_count) continue;
    layer_buckets_[static_cast<size_t>(item.sorting_layer)].push_back(&item);
    if (item.order != 0) needs_sort[static_cast<size_t>(item.sorting_layer)] = true;
  }
  for (size_t i = 0; i < layer_count; ++i) {
    auto& bucket = layer_buckets_[i];
    if (bucket.empty()) continue;
    // Items arrive in tree order, so a bucket without y sorting and with only zero orders needs no
    // sort.
    if (table.layers[i].y_sort || needs_sort[i]) {
      // Order decides before y. Items with (order, y) of (0, 9), (1, 2) and (0, 4) are drawn as
      // (0, 4), (0, 9), (1, 2).
      std::stable_sort(bucket.begin(), bucket.end(), [](const DrawItem2D* a, const DrawItem2D* b) {
        if (a->order != b->order) return a->order < b->order;
        if (a->y != b->y) return a->y < b->y;
        return a->sequence < b->sequence;
      });
    }
    // Runs after the sort, so among UI roots the layer z index wins over their order and y.
    order_ui_roots_by_z(bucket);
    for (const DrawItem2D* item : bucket) {
      // draw_2d takes no state as an argument, so it is set on the renderer before each call.
      renderer.draw_state_2d = DrawState2D{item->alpha, item->texture_filter, item->snap_offset.x, item->snap_offset.y};
      item->node->draw_2d(renderer);
    }
  }
  // Back to the defaults, so later draws such as the debug colliders do not take on the last
  // item's alpha or offset.
  renderer.draw_state_2d = DrawState2D{};
}

void SceneTree::draw_debug_colliders(Renderer& renderer) {
  // Both materials are made together on first use and kept, so testing one is enough.
  if (!debug_circle_material_) {
    debug_circle_material_ = std::make_shared<Material>(Material{"quad_debug_collider.frag", {0.0f, 0.1f, 0.0f, 0.0f}});
    debug_rect_material_ = std::make_shared<Material>(Material{"quad_debug_collider.frag", {1.0f, 0.08f, 0.0f, 0.0f}});
  }
  if (services_.draw_debug_colliders_2d) {
    services_.draw_debug_colliders_2d(renderer, *debug_circle_material_, *debug_rect_material_);
  }
}

}  // namespace game
