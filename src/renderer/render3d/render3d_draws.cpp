// Draw submission: meshes and sprites become draw records of the frame's
// draw list, lines go into one growing vertex list in few batches.
#include <algorithm>

#include "renderer/render3d/draw_fill_3d.h"
#include "renderer/render3d/render3d.h"

namespace game {
namespace {

// The shared sprite quad's local bounds: the unit square in the XY plane.
constexpr AABB kQuadBounds{{0.0, 0.0, 0.0}, {1.0, 1.0, 0.0}};

}  // namespace

void Render3D::draw_mesh(const Transform3D& transform, uint32_t mesh_id, const DrawParams3D& params,
                         UvTransform3D uv, uint64_t draw_key) {
  ++draw_submissions_;
  if (!scene_open_) return;
  const GpuMesh3D* mesh = find_mesh(static_cast<int>(mesh_id));
  if (mesh == nullptr) return;
  warm_pipeline_for_draw(params, false, false, false, false);
  const AABB local{{mesh->bounds[0], mesh->bounds[1], mesh->bounds[2]},
                   {mesh->bounds[3], mesh->bounds[4], mesh->bounds[5]}};
  // Before any culling: the capture sees the whole opaque scene.
  record_probe_capture_draw(0, mesh_id, transform, local, params, uv, mesh->vertex_color != 0);
  if (params.hidden) {
    ++counters_.visibility_hidden;
    // The draw key's transform is still kept for next frame.
    if (motion_wanted_) motion_history_.store(draw_key, transform, Vec3d{}, nullptr, 0);
    return;
  }
  const uint8_t lod_level = select_mesh_lod(*mesh, transform, local, params);
  queue_shadow_casters(transform, local, params, uv, false, mesh_id, mesh->vertex_color != 0, -1, lod_level);
  // The record is filled in place at the end of the list and taken back
  // when culled: no copy of the 912 bytes per draw.
  DrawRecord3D& record = draws_.emplace_back();
  record.kind = 0;
  record.mesh_id = mesh_id;
  record.lod_level = lod_level;
  if (!cull_draw(frame_env_, transform, local, params, uv, setup_.convert_color, record, mesh->vertex_color != 0,
                 Vec3d{})) {
    draws_.pop_back();
    ++counters_.culled;
    // Kept for next frame, so a draw coming back into view has no smear.
    if (motion_wanted_) motion_history_.store(draw_key, transform, Vec3d{}, nullptr, 0);
    return;
  }
  // Surface vertex hooks, previous-frame transforms and screen-effect
  // marking join the record here.
  surface_vertex_hook(record, transform, params, draw_key, false);
  if (motion_wanted_) fill_previous_transforms(record, transform, draw_key, nullptr, 0);
  draw_record_fixup(record);
  ++counters_.meshes;
  if (params.fade < 1.0f) ++counters_.visibility_fading;
  push_draw();
}

void Render3D::draw_sprite(const Transform3D& transform, const DrawParams3D& params, UvTransform3D uv,
                           uint64_t draw_key) {
  ++draw_submissions_;
  if (!scene_open_) return;
  warm_pipeline_for_draw(params, true, false, false, false);
  if (params.hidden) {
    ++counters_.visibility_hidden;
    if (motion_wanted_) motion_history_.store(draw_key, transform, Vec3d{}, nullptr, 0);
    return;
  }
  queue_shadow_casters(transform, kQuadBounds, params, uv, true, 0, false, -1, 0);
  DrawRecord3D& record = draws_.emplace_back();
  record.kind = 1;
  if (!cull_draw(frame_env_, transform, kQuadBounds, params, uv, setup_.convert_color, record, false, Vec3d{})) {
    draws_.pop_back();
    ++counters_.culled;
    if (motion_wanted_) motion_history_.store(draw_key, transform, Vec3d{}, nullptr, 0);
    return;
  }
  if (motion_wanted_) fill_previous_transforms(record, transform, draw_key, nullptr, 0);
  ++counters_.sprites;
  if (params.fade < 1.0f) ++counters_.visibility_fading;
  push_draw();
}

void Render3D::push_draw() {
  DrawRecord3D& record = draws_.back();
  mark_draw_for_screen_effects(record);
  // Most neighbouring draws share their texture: the last answer is kept.
  if (!slot_cached_ || record.albedo_texture != cached_texture_) {
    cached_texture_ = record.albedo_texture;
    cached_slot_ = texture_slots_.try_emplace(record.albedo_texture, static_cast<uint32_t>(texture_slots_.size()))
                       .first->second;
    slot_cached_ = true;
  }
  record.state_slot = cached_slot_;
  record.submission_index = static_cast<uint32_t>(draws_.size() - 1);
}

void Render3D::draw_lines(const Vec3d* segments, int count, const Color& color, int depth_tested) {
  if (!scene_open_ || segments == nullptr || count < 1) return;
  Color c = setup_.convert_color ? setup_.convert_color(color) : color;
  c.a = std::clamp(color.a, 0.0f, 1.0f);
  const uint32_t first = static_cast<uint32_t>(line_vertices_.size());
  const Vec3d& o = frame_env_.origin;
  line_vertices_.reserve(line_vertices_.size() + 2 * static_cast<size_t>(count));
  for (int i = 0; i < 2 * count; ++i) {
    const Vec3d p = segments[i] - o;
    line_vertices_.push_back({{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)},
                              {c.r, c.g, c.b, c.a}});
  }
  const uint8_t flag = depth_tested != 0 ? 1 : 0;
  const uint32_t added = 2 * static_cast<uint32_t>(count);
  if (!line_batches_.empty() && line_batches_.back().depth_tested == flag &&
      line_batches_.back().first_vertex + line_batches_.back().vertex_count == first) {
    line_batches_.back().vertex_count += added;
  } else {
    line_batches_.push_back({first, added, flag});
  }
  counters_.lines += static_cast<uint64_t>(count);
}

void Render3D::finish_scene_pass() {
  counters_.queue_capacity_bytes = static_cast<uint64_t>(draws_.capacity()) * sizeof(DrawRecord3D);
  if (motion_wanted_) motion_history_.evict_stale();
  motion_last_frame_ = motion_this_frame_;
}

}  // namespace game
