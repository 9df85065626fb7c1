// The frame's decal step: gathering into records and the choice between
// the forward slots of the environment block and the cluster lists.
#include <algorithm>
#include <cstring>
#include <string>

#include "gpu/device.h"
#include "renderer/device/gpu_tiers.h"
#include "renderer/render3d/effect_records_3d.h"
#include "renderer/render3d/effects/decal_gather_3d.h"
#include "renderer/render3d/render3d.h"

namespace game {

// Picks how this frame's decals are drawn: "none", "forward" or "clustered". It reads frame_env_,
// so the environment must be built before it, and it clears last frame's choice first so that the
// early returns leave the clustered state off.
void Render3D::choose_decal_tier() {
  decals_clustered_ = false;
  decal_buffer_ = {};
  decal_boxes_.clear();
  DecalFrameInputs inputs;
  inputs.has_view = scene_open_;
  inputs.camera = frame_env_.camera.camera;
  inputs.planes = frame_env_.planes;
  inputs.render_origin = frame_env_.origin;
  inputs.convert = setup_.convert_color;
  const std::array<float, 4>& sun = frame_env_.draw_template[2];
  inputs.sun_direction = {static_cast<double>(sun[0]), static_cast<double>(sun[1]), static_cast<double>(sun[2])};
  inputs.has_sun = sun[3] > 0.5f;
  const CloudLayerSettings& clouds = decals_.cloud_settings();
  if (clouds.declared && clouds.cast_shadows) {
    // Both cloud pointers refer to settings held by other members and are set only for declared
    // clouds that cast shadows; the layer must also be active.
    inputs.cloud_settings = &clouds;
    const CloudLayer3D& layer = sky_.clouds().layer;
    if (layer.active != 0) inputs.cloud_layer = &layer;
    inputs.cloud_map = sky_.cloud_map();
  }
  decals_.gather_frame(inputs, frame_env_.block);
  const size_t count = decals_.records().size();
  if (count == 0) {
    decals_.set_path("none", "");
    return;
  }
  // Without a tiers object nothing is restricted. The shortfall is noted only when there are more
  // decals than forward slots, since otherwise none is lost.
  if (setup_.tiers != nullptr && !setup_.tiers->allows("clustered_decals")) {
    if (count > static_cast<size_t>(kDecalsForwardMax3D)) {
      setup_.tiers->note_shortfall("clustered_decals", std::to_string(count) + " decals in view",
                                   "the 8 nearest the camera project");
    }
    decals_.set_path("forward", "tier");
    return;
  }
  // Clustered decals need the light-clustering setup, so its failure sends them to the forward
  // slots too.
  if (clusters_.setup_failed) {
    decals_.set_path("forward", "unavailable");
    return;
  }
  LightClusters3D& c = clusters_;
  const int32_t n = setup_.settings.lights_max_per_cluster;
  if (!c.clustered_active) {
    // The lights are not clustered: bin the forward ones with the decals,
    // from the rows the forward shaders read.
    const int32_t lights = std::clamp(static_cast<int32_t>(frame_env_.block.at(0)), 0, kMaxForwardLights3D);
    c.gpu_lights.assign(static_cast<size_t>(lights), GpuLight3D{});
    for (int32_t i = 0; i < lights; ++i) {
      for (uint32_t k = 0; k < 5; ++k) {
        // Undoes the row-by-row layout written by build_environment_uniforms, 16 bytes at a time.
        // The rows are already converted, relative to the origin and tagged with shadow slots, so
        // they must not be packed again.
        std::memcpy(&c.gpu_lights[static_cast<size_t>(i)].v[4 * k],
                    &frame_env_.block.f[(256 + 128 * k + 16 * static_cast<uint32_t>(i)) / 4], 16);
      }
    }
    const ClusterGrid3D grid = ClusterGrid3D::build(frame_env_.camera, viewport_);
    ClusterGrid3D::write_params(grid, frame_env_.relative_view_projection.to_float(), n, frame_env_.block);
    Transform3D at_origin = frame_env_.camera.camera;
    // Puts the view in the same origin-relative space as the light rows. The result is zero while
    // the render origin is the camera position.
    at_origin.origin = at_origin.origin - frame_env_.origin;
    const Mat4 view = Mat4d::from_transform(at_origin.affine_inverse()).to_float();
    c.uniforms = ClusterGrid3D::compute_uniforms(grid, view, static_cast<uint32_t>(lights), n);
    c.clustered_active = true;
    c.clustered_lights = lights;
    c.reason.clear();
  }
  // Each cluster's list grows from n + 1 to n + 34 words, with the decal part starting at word n +
  // 1. For n = 32 that is a start of 33 and a stride of 66. size_decal_buffers repeats the 34, so
  // the two must stay equal.
  frame_env_.block.set(kDecalClusterWords3D, static_cast<float>(n + 34));
  frame_env_.block.set(kDecalClusterFirst3D, static_cast<float>(n + 1));
  // Replaces the n + 1 stride that compute_uniforms stored, so this has to follow that call.
  c.uniforms[33] = static_cast<float>(n + 34);
  c.uniforms[36] = static_cast<float>(count);
  c.uniforms[37] = static_cast<float>(n + 1);
  c.uniforms[38] = static_cast<float>(kDecalsMaxPerCluster3D);
  c.uniforms[39] = 0.0f;
  decals_clustered_ = true;
  decals_.set_path("clustered", "");
  // World boxes of the gathered decals, kept for decal_reaches to test draws against.
  for (const DecalCandidate3D& candidate : decals_.gathered().candidates) {
    const DecalRecord3D& d = decals_.frame_decals()[candidate.index];
    decal_boxes_.push_back(decal_world_aabb(d.transform, d.size));
  }
  // The prepass's decal variant: a head row, the camera rows and the cluster rows.
  prepass_frame_params_.fill(0.0f);
  prepass_frame_params_[0] = 1.0f;
  // Copied after the cluster rows are settled, as this is a snapshot: later changes to the block
  // do not reach it. Floats 4 to 11 take block bytes 16 to 47, and floats 12 to 35 the 96 bytes of
  // cluster rows.
  std::memcpy(&prepass_frame_params_[4], &frame_env_.block.f[16 / 4], 32);
  std::memcpy(&prepass_frame_params_[12], &frame_env_.block.f[kClusterParamsOffset3D / 4], 96);
}

// Tells whether a draw may be touched by a clustered decal. A true result can be a false alarm,
// since only bounding boxes are compared.
bool Render3D::decal_reaches(const DrawRecord3D& r) const {
  if (!decals_clustered_ || decal_boxes_.empty() || r.fragment0.at(108) <= 0.5f) return false;
  // These draws count as reached without a box test.
  if (r.swaying != 0 || r.surface_params_index >= 0) return true;
  // Touching boxes count: a decal's edge may still paint the draw's face.
  constexpr double kSlack = 1.0e-3;
  for (const AABB& box : decal_boxes_) {
    bool apart = false;
    for (int k = 0; k < 3 && !apart; ++k) {
      const double lo = r.world_bounds[k], hi = lo + r.world_bounds[3 + k];
      // world_bounds holds the minimum corner and then the size. A gap on one axis is enough to
      // separate the boxes; a draw ending at 2.0 and a decal starting at 2.0005 still count as
      // touching.
      apart = hi + kSlack < box.position[k] || box.position[k] + box.size[k] + kSlack < lo;
    }
    if (!apart) return true;
  }
  return false;
}

// Undoes the clustered choice and does nothing if it was not made, so repeated calls are harmless.
// The gathered records are not touched.
void Render3D::decals_fall_back_to_forward() {
  if (!decals_clustered_) return;
  decals_clustered_ = false;
  decal_buffer_ = {};
  decal_boxes_.clear();
  frame_env_.block.set(kDecalClusterFirst3D, 0.0f);
  decals_.set_path("forward", "unavailable");
}

// Must run after choose_decal_tier, whose choice sets the list size. On failure it returns false
// with the reason in error.
bool Render3D::size_decal_buffers(std::string& error) {
  LightClusters3D& c = clusters_;
  if (decals_clustered_) {
    if (!decals_.ensure_buffers(error)) return false;
    decal_buffer_ = decals_.decal_buffer();
  }
  // With 32 lights per cluster, decals need 66 * 3456 * 4 = 912384 bytes, against 456192 without
  // them.
  const uint32_t words = static_cast<uint32_t>(c.max_per_cluster) + (decals_clustered_ ? 34u : 1u);
  const uint32_t needed = words * kClusterCount3D * 4;
  // The lists never shrink.
  if (c.cluster_list_buffer && c.cluster_list_bytes >= needed) return true;
  gpu::Device* device = setup_.device;
  // The old lists are released before the new buffer is created, and their contents are not
  // carried over.
  device->release_buffer(c.cluster_list_buffer);
  gpu::BufferCreateInfo b;
  b.usage = kClusterListUsage3D;
  b.size = needed;
  b.label = "lights.clusters";
  c.cluster_list_buffer = device->create_buffer(b);
  if (!c.cluster_list_buffer) {
    // A zero size matches the null handle, so the next call tries to create the buffer again.
    c.cluster_list_bytes = 0;
    error = "cluster lists with decals (" + std::to_string(needed) + " bytes): " + device->error();
    return false;
  }
  c.cluster_list_bytes = needed;
  return true;
}

}  // namespace game
