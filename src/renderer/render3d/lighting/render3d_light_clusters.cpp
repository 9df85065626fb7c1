// The frame's light path (forward or clustered), the clustered path's GPU
// objects, the binning compute pass and the "lights" statistics it adds.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <unordered_set>

#include "core/json_line.h"
#include "gpu/commands.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/device/gpu_tiers.h"
#include "renderer/render3d/render3d.h"
#include "renderer/render3d/draw_fill_3d.h"
#include "renderer/render3d/pipelines/shader_stems.h"
#include "renderer/rendering_settings.h"

namespace game {
namespace {

using Clock = std::chrono::steady_clock;

// steady_clock never runs backwards, so for a start taken earlier the difference is not negative
// and the cast to unsigned cannot wrap.
uint64_t elapsed_ns(Clock::time_point start) {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count());
}

// The first character decides: "1" or "yes" denies compute, while unset, empty, "0" or anything
// else beginning with 0 leaves it allowed.
bool compute_denied() {
  const char* v = std::getenv("TAVRIC_DEBUG_DENY_COMPUTE");
  return v != nullptr && v[0] != '\0' && v[0] != '0';
}

// The in-view omni and spot lights, nearest first: the gatherer's full
// list, or the forward set when a caller filled only that.
const std::vector<LightRecord3D>& lights_in_view(const FrameLightSet3D& lights, std::vector<LightRecord3D>& scratch) {
  // The result may refer to the caller's scratch vector, so scratch has to outlive every use of
  // the returned list. The visible list comes back uncopied, even when it is empty because there
  // are no lights.
  if (!lights.visible.empty() || lights.positional_count <= 0) return lights.visible;
  const int32_t n = std::min(lights.positional_count, kMaxForwardLights3D);
  scratch.assign(lights.positional.begin(), lights.positional.begin() + n);
  return scratch;
}

}  // namespace

// Decides the frame's light path on the CPU and, for the clustered path, prepares everything
// light_cluster_pass later uploads. It reads the counts, camera and origin in frame_env_, so those
// must be filled first. The choice is provisional: path_clustered stays false here and turns true
// only once the compute pass has been recorded.
void Render3D::choose_light_mode(const FrameLightSet3D& lights) {
  const Clock::time_point start = Clock::now();
  LightClusters3D& c = clusters_;
  std::vector<LightRecord3D> scratch;
  const std::vector<LightRecord3D>& list = lights_in_view(lights, scratch);
  const int32_t in_view = static_cast<int32_t>(list.size());
  c.in_view = in_view;
  // Last frame's results are cleared before any decision, so a frame that stays forward carries no
  // clustered lights, lamps or draw counts over.
  c.clustered_active = false;
  c.clustered_draws = 0;
  c.pass_ran = false;
  c.gpu_lights.clear();
  c.beyond_forward.clear();
  c.path_clustered = false;
  c.clustered_lights = 0;
  // Starts from the forward figures. They stand unless the clustered branch below replaces them.
  c.omni = frame_env_.omni_count;
  c.spot = frame_env_.spot_count;
  // The stats count the extra directional lights too; the warning only omni and spot lights.
  const int32_t forward_dropped = lights.dropped;
  c.dropped = frame_env_.dropped;
  c.reason.clear();

  // Auto asks for clusters only when the view holds more lights than the forward path can take:
  // with the limit of 8, eight lights give "few_lights" and nine ask for clusters. Clustered mode
  // asks for them even with no light in view.
  const LightsMode mode = setup_.settings.lights_mode;
  bool want = false;
  if (mode == LightsMode::Forward) {
    c.reason = "mode";
  } else if (mode == LightsMode::Clustered) {
    want = true;
  } else if (in_view > kMaxForwardLights3D) {
    want = true;
  } else {
    c.reason = "few_lights";
  }
  // No tier table means no restriction. The forced mode is looked up under its own key, so a tier
  // can treat it differently from auto.
  const bool tier_ok = setup_.tiers == nullptr ||
                       setup_.tiers->allows(mode == LightsMode::Clustered ? "clustered_lights_forced" : "clustered_lights");
  int32_t dropped = forward_dropped;
  // tier_ok can only be false when tiers is not null, which is why the pointer is used here
  // without another check.
  if (want && !tier_ok) {
    if (mode == LightsMode::Auto) {
      setup_.tiers->note_shortfall("clustered_lights", std::to_string(in_view) + " omni / spot lights in view",
                                   "the 8 nearest the camera light the frame");
    }
    c.reason = "tier";
  } else if (want && c.setup_failed) {
    c.reason = "unavailable";
  } else if (want) {
    const int32_t max_per_view = setup_.settings.lights_max_per_view;
    const int32_t max_per_cluster = setup_.settings.lights_max_per_cluster;
    // The list is nearest first, so cutting it at max_per_view drops the farthest lights.
    const size_t n = static_cast<size_t>(std::min(max_per_view, in_view));
    pack_gpu_lights(list, n, setup_.convert_color, frame_env_.positional.light_slot, frame_env_.camera.camera.origin,
                    c.gpu_lights);
    // The forward rows hold the first of the same nearest-first list.
    const size_t forward =
        lights.visible.empty() ? n : static_cast<size_t>(std::clamp(lights.positional_count, 0, kMaxForwardLights3D));
    for (size_t i = forward; i < n; ++i) {
      // A negative range becomes 0, as the reach test squares the distance and would otherwise
      // misread it. Only the low 20 mask bits are kept.
      c.beyond_forward.push_back({list[i].position, std::max(static_cast<double>(list[i].range), 0.0),
                                  list[i].light_cull_mask & 0xFFFFFu});
    }
    const ClusterGrid3D grid = ClusterGrid3D::build(frame_env_.camera, viewport_);
    // Writes the grid parameters into the frame's shared uniform block, so this has to happen
    // before that block is handed to the draws.
    ClusterGrid3D::write_params(grid, frame_env_.relative_view_projection.to_float(), max_per_cluster, frame_env_.block);
    Transform3D at_origin = frame_env_.camera.camera;
    // The frame origin is subtracted in double precision before the matrix is narrowed to float,
    // so a camera far from the world origin keeps its accuracy.
    at_origin.origin = at_origin.origin - frame_env_.origin;
    const Mat4 view = Mat4d::from_transform(at_origin.affine_inverse()).to_float();
    c.uniforms = ClusterGrid3D::compute_uniforms(grid, view, static_cast<uint32_t>(n), max_per_cluster);
    c.clustered_active = true;
    // The forward counts cover at most 8 lights, so both kinds are counted again over the n packed
    // ones.
    c.omni = c.spot = 0;
    for (size_t i = 0; i < n; ++i) ++(list[i].kind == 1 ? c.spot : c.omni);
    dropped = in_view - static_cast<int32_t>(n);
    // The bracket is the share of dropped lights that are extra directional ones, which clustering
    // does not rescue. With 300 lights in view, a cap of 256, frame_env_.dropped 293 and
    // lights.dropped 292, the sum is 44 + 1 = 45.
    c.dropped = dropped + (frame_env_.dropped - lights.dropped);
    c.clustered_lights = static_cast<int32_t>(n);
  }

  // Warns once, until teardown_light_clusters clears the flag. The advice depends on what set the
  // limit: the per-view cap, a failed setup, the forward mode or the tier.
  if (dropped > 0 && !c.limit_warned) {
    c.limit_warned = true;
    std::string fix;
    if (c.clustered_active) {
      fix = "raise project.json rendering.lights.max_per_view (up to 1024), or hide the far lights (visible = false) / "
            "shrink their range so they leave the view";
    } else if (tier_ok && c.setup_failed) {
      fix = "the clustered path could not be set up (render3d.lights.cluster_unavailable says why), so the 8 nearest "
            "light the frame: fix that, or hide the far ones";
    } else if (tier_ok) {
      fix = "rendering.lights.mode \"forward\" lights a frame with the 8 nearest: use \"auto\" (clustered when more are "
            "in view), or hide the far ones";
    } else {
      fix = "the web tier lights a frame with the 8 OmniLight3D / SpotLight3D nearest the camera (clustered lights need "
            "the standard tier): hide the far ones (visible = false) or shrink their range so they leave the view";
    }
    JsonLine line = JsonLine::in_order();
    line.str("code", "render3d.lights.limit")
        .str("kind", "omni_spot")
        .str("path", c.clustered_active ? "clustered" : "forward")
        .integer("max", c.clustered_active ? setup_.settings.lights_max_per_view : kMaxForwardLights3D)
        .integer("in_view", in_view)
        .integer("dropped", dropped)
        .str("fix", fix);
    platform::log_warning("%s", line.build().c_str());
  }
  c.cpu_ns += elapsed_ns(start);
}

// Tells whether a draw may be touched by a clustered lamp that the forward rows lack. The test is
// conservative: it compares each lamp's sphere of reach with the record's world box and ignores
// spot cones, so it can answer true for a draw that ends up unlit by the lamp.
bool Render3D::lamp_beyond_forward_reaches(const DrawRecord3D& r) const {
  const LightClusters3D& c = clusters_;
  if (c.beyond_forward.empty() || r.fragment0.at(16) >= 1.0f) return false;
  // For these records the answer is yes without testing the box, so nothing relies on world_bounds
  // enclosing what they finally draw.
  if (r.swaying != 0 || r.surface_params_index >= 0) return true;
  // The layer bits travel as a float, which holds whole numbers exactly up to 2^24, so the 20 bits
  // the lamp masks use survive the conversion.
  const uint32_t layers = static_cast<uint32_t>(r.fragment0.at(15));
  // Touching counts, as for the decals' boxes.
  constexpr double kSlack = 1.0e-3;
  for (const ClusterOnlyLamp3D& l : c.beyond_forward) {
    if ((layers & l.mask) == 0) continue;
    const double at[3] = {l.position.x, l.position.y, l.position.z};
    double d2 = 0.0;
    for (int k = 0; k < 3; ++k) {
      const double lo = r.world_bounds[k], hi = lo + r.world_bounds[3 + k];
      // Distance from the lamp to the box along one axis, 0 when the lamp lies between the two
      // faces. For a box from 0 to 2 on x and a lamp at x = 5 with range 3, e is 3 and d2 is 9;
      // the reach of 3.001 squares to about 9.006, so the lamp counts as touching.
      const double e = at[k] < lo ? lo - at[k] : at[k] > hi ? at[k] - hi : 0.0;
      d2 += e * e;
    }
    const double reach = l.range + kSlack;
    if (d2 <= reach * reach) return true;
  }
  return false;
}

// Creates whatever is still missing of the pipeline, the light buffers and the decal buffers, so
// calling it again after success is cheap. A failure is logged once and latched in setup_failed;
// later calls return false at once until teardown_light_clusters clears it. A null device returns
// false without latching.
bool Render3D::setup_light_clusters() {
  LightClusters3D& c = clusters_;
  gpu::Device* device = setup_.device;
  if (c.setup_failed || device == nullptr) return false;
  std::string error;
  if (!c.pipeline) {
    if (compute_denied()) {
      error = "TAVRIC_DEBUG_DENY_COMPUTE is set";
    } else {
      if (setup_.compute_pipeline) c.pipeline = setup_.compute_pipeline("light_cluster.comp", error);
      // Without a loader callback nothing has filled the error, so a reason is supplied for the
      // log line.
      if (!c.pipeline && error.empty()) error = "no compute loader";
    }
  }
  if (c.pipeline && !c.light_buffer) {
    const int32_t max_per_view = setup_.settings.lights_max_per_view;
    const int32_t max_per_cluster = setup_.settings.lights_max_per_cluster;
    const uint32_t light_bytes = static_cast<uint32_t>(max_per_view) * kGpuLightBytes3D;
    // Each cluster takes max_per_cluster + 1 four-byte words. A cap of 32 gives 33 words, or 132
    // bytes, a cluster.
    const uint32_t list_bytes = static_cast<uint32_t>(max_per_cluster + 1) * kClusterCount3D * 4;
    gpu::BufferCreateInfo b;
    b.usage = gpu::BufferUsage::GraphicsStorageRead | gpu::BufferUsage::ComputeStorageRead;
    b.size = light_bytes;
    b.label = "lights.buffer";
    c.light_buffer = device->create_buffer(b);
    b.usage = kClusterListUsage3D;
    b.size = list_bytes;
    b.label = "lights.clusters";
    c.cluster_list_buffer = device->create_buffer(b);
    gpu::TransferBufferCreateInfo t;
    t.usage = gpu::TransferBufferUsage::Upload;
    t.size = light_bytes;
    c.light_transfer_buffer = device->create_transfer_buffer(t);
    if (!c.light_buffer || !c.cluster_list_buffer || !c.light_transfer_buffer) {
      // The device's error text is read before the release calls, which could replace it.
      error = "buffer creation (" + std::to_string(light_bytes) + " + " + std::to_string(list_bytes) +
              " bytes): " + device->error();
      release_light_clusters();
    } else {
      c.light_buffer_bytes = light_bytes;
      c.cluster_list_bytes = list_bytes;
      // The limits are remembered with the buffers, because the settings may differ by the time
      // light_cluster_pass fills them.
      c.max_per_view = max_per_view;
      c.max_per_cluster = max_per_cluster;
    }
  }
  // Releasing here empties light_buffer, so the next line does not return true and a decal failure
  // is reported like any other setup failure.
  if (c.pipeline && c.light_buffer && !size_decal_buffers(error)) release_light_clusters();
  if (c.pipeline && c.light_buffer) return true;
  c.setup_failed = true;
  JsonLine line = JsonLine::in_order();
  line.str("code", "render3d.lights.cluster_unavailable")
      .str("error", error)
      .str("message",
           "the clustered lights could not be set up: frames are lit by the 8 omni / spot lights nearest the camera")
      .str("fix",
           "rebuild the engine so build/shaders holds light_cluster.comp (CMakeLists.txt compile_hlsl_compute_shader, "
           "standard-tier formats); `tavric --render-caps --json` says whether compute works on this device");
  platform::log_error("%s", line.build().c_str());
  return false;
}

// Puts the counters back to the forward figures in frame_env_, undoing what choose_light_mode set
// for clusters, and returns the number of lights that path drops. The reason ends up in the light
// statistics.
int32_t Render3D::fall_back_to_forward(const char* reason) {
  LightClusters3D& c = clusters_;
  c.clustered_active = false;
  c.pass_ran = false;
  c.omni = frame_env_.omni_count;
  c.spot = frame_env_.spot_count;
  c.dropped = frame_env_.dropped;
  c.path_clustered = false;
  c.reason = reason;
  c.clustered_lights = 0;
  return c.dropped;
}

// Records the upload and the binning dispatch for the lights chosen by choose_light_mode. It
// returns false either when there is nothing to run or after a failure; a failure also sends both
// lights and decals back to the forward path. pass_ran turns true only at the end, and
// fog_density_pass relies on it before binding the cluster lists.
bool Render3D::light_cluster_pass(gpu::CommandBuffer* cb) {
  LightClusters3D& c = clusters_;
  c.pass_ran = false;
  gpu::Device* device = setup_.device;
  if (cb == nullptr || device == nullptr || !c.clustered_active || !c.pipeline || !c.light_buffer ||
      !c.cluster_list_buffer || !c.light_transfer_buffer) {
    return false;
  }
  const Clock::time_point start = Clock::now();
  // The buffers keep the sizes they were made with.
  const size_t count = std::min(c.gpu_lights.size(), static_cast<size_t>(c.max_per_view));
  const bool upload_decals = decals_clustered_ && !decals_.records().empty();
  // A copy pass is opened only when there is something to upload. An open one is ended on every
  // path, including the error returns, before the compute pass begins.
  gpu::CopyPass* copy = count > 0 || upload_decals ? gpu::begin_copy_pass(cb) : nullptr;
  if (upload_decals && !decals_.upload_records(copy)) {
    platform::log_error("[render3d] lights.cluster decal map: %s", device->error().c_str());
    gpu::end_copy_pass(copy);
    cluster_unavailable();
    return false;
  }
  if (count > 0) {
    void* mapped = device->map_transfer_buffer(c.light_transfer_buffer, true);
    if (mapped == nullptr) {
      platform::log_error("[render3d] lights.cluster map: %s", device->error().c_str());
      gpu::end_copy_pass(copy);
      cluster_unavailable();
      return false;
    }
    std::memcpy(mapped, c.gpu_lights.data(), count * kGpuLightBytes3D);
    // When the positional shadow pass did not run, word 14 of each uploaded record is zeroed. Only
    // the mapped copy changes; c.gpu_lights keeps its values.
    if (!shadow_counters_.positional_ran) {
      auto* records = static_cast<GpuLight3D*>(mapped);
      for (size_t i = 0; i < count; ++i) records[i].v[14] = 0.0f;
    }
    device->unmap_transfer_buffer(c.light_transfer_buffer);
    gpu::upload_to_buffer(copy, {c.light_transfer_buffer, 0},
                          {c.light_buffer, 0, static_cast<uint32_t>(count) * kGpuLightBytes3D}, true);
  }
  if (copy != nullptr) gpu::end_copy_pass(copy);
  // Overwrites the count with what was really uploaded. If 512 lights were packed but the buffer
  // was made for 256, the shader must see 256 or it would read past the records. With a count of 0
  // the dispatch still runs, which rewrites the lists and bins the decals.
  c.uniforms[27] = static_cast<float>(count);
  const gpu::StorageBufferReadWriteBinding lists{c.cluster_list_buffer, true};
  gpu::ComputePass* pass = gpu::begin_compute_pass(cb, nullptr, 0, &lists, 1);
  if (pass == nullptr) {
    platform::log_error("[render3d] BeginGPUComputePass (lights.cluster): %s", device->error().c_str());
    cluster_unavailable();
    return false;
  }
  gpu::bind_compute_pipeline(pass, c.pipeline);
  // The decal slot holds the light buffer when decals are not clustered.
  const gpu::Buffer readonly[2] = {c.light_buffer, decal_buffer_ ? decal_buffer_ : c.light_buffer};
  gpu::bind_compute_storage_buffers(pass, 0, readonly, 2);
  gpu::push_compute_uniform_data(cb, 0, c.uniforms.data(), kClusterUniformBytes3D);
  gpu::dispatch_compute(pass, kClusterGroups3D, 1, 1);
  gpu::end_compute_pass(pass);
  c.pass_ran = true;
  c.path_clustered = true;
  c.cpu_ns += elapsed_ns(start);
  return true;
}

// Lights and decals are binned by the same dispatch, so losing it takes both back to the forward
// path together.
void Render3D::cluster_unavailable() {
  fall_back_to_forward("unavailable");
  decals_fall_back_to_forward();
}

// Frees the buffers but keeps the pipeline and setup_failed. Resetting the handles matters:
// setup_light_clusters tests light_buffer to decide whether to create them again.
void Render3D::release_light_clusters() {
  LightClusters3D& c = clusters_;
  if (gpu::Device* device = setup_.device) {
    device->release_buffer(c.light_buffer);
    device->release_buffer(c.cluster_list_buffer);
    device->release_transfer_buffer(c.light_transfer_buffer);
  }
  c.light_buffer = {};
  c.cluster_list_buffer = {};
  c.light_transfer_buffer = {};
  c.light_buffer_bytes = c.cluster_list_bytes = 0;
  decals_.release_buffers();
  decal_buffer_ = {};
}

// Unlike release_light_clusters, this also drops the pipeline and the latched flags, so a later
// setup tries again and the limit warning may appear once more.
void Render3D::teardown_light_clusters() {
  release_light_clusters();
  LightClusters3D& c = clusters_;
  if (gpu::Device* device = setup_.device) device->release_compute_pipeline(c.pipeline);
  c.pipeline = {};
  c.setup_failed = c.clustered_active = c.pass_ran = c.limit_warned = false;
  c.gpu_lights.clear();
  missing_clustered_ = {};
}

void Render3D::report_cluster_shader_unavailable(uint16_t surface_shader, bool pbr) {
  // Once per run of the program and stem.
  static std::unordered_set<std::string> reported;
  std::string stem = pbr ? "mesh3d_pbr.frag" : "mesh3d.frag";
  if (surface_shader != 0) {
    stem = shader_stem_by_id(surface_shader);
  }
  // insert reports false in second for a stem already present, so repeated draws with the same
  // shader stay quiet. The set is static and outlives teardown.
  if (!reported.insert(stem).second) return;
  JsonLine line = JsonLine::in_order();
  line.str("code", "render3d.lights.cluster_shader_unavailable")
      .str("shader", stem)
      .str("message",
           "the frame clusters its lights but this fragment shader's clustered variant could not be loaded: its draws "
           "are lit by the 8 nearest omni / spot lights")
      .str("fix",
           "rebuild the engine (CMakeLists.txt builds <base>.clustered.frag for the standard tier) and the project's "
           "shaders (tavric shaders build)");
  platform::log_warning("%s", line.build().c_str());
}

// Warms the clustered pipelines ahead of the draws that need them. It does nothing without worker
// threads, and in auto mode it reads clusters_.in_view, so choose_light_mode must have set that
// first.
void Render3D::choose_clustered_tiers() {
  if (!jobs_ || jobs_->worker_count() == 0) return;
  const LightsMode mode = setup_.settings.lights_mode;
  const bool lights_ok = setup_.tiers == nullptr ||
                         setup_.tiers->allows(mode == LightsMode::Clustered ? "clustered_lights_forced" : "clustered_lights");
  const bool needed = !clusters_.setup_failed && ((lights_ok && (mode == LightsMode::Clustered ||
                                                               (mode == LightsMode::Auto &&
                                                                clusters_.in_view > kMaxForwardLights3D))) ||
                                                   decals_clustered_);
  if (!needed) return;
  if (!clustered_warm_) {
    // Set before the loop so the kinds known now are requested once rather than every frame.
    clustered_warm_ = true;
    for (const PipelineKind3D& k : pipeline_kinds_) {
      mesh_pipeline(k.index, k.pbr != 0, k.skinned != 0, k.stem_id, true, k.instanced != 0, k.terrain != 0, true,
                    k.features);
    }
    if (!clusters_.pipeline) {
      const Clock::time_point start = Clock::now();
      setup_light_clusters();
      const double ms = static_cast<double>(elapsed_ns(start)) / 1.0e6;
      log_pipeline_created("compute", "light_cluster.comp", "clustered lights + decals", ms, ms);
    }
  }
  // The prepass's decal variants of the kinds seen so far; later kinds are
  // warmed with them as they come.
  if (decals_clustered_ && !decal_warm_) {
    decal_warm_ = true;
    if (!screen_effects_.any()) return;
    for (const PipelineKind3D& k : pipeline_kinds_) {
      if (k.prepass == 0) continue;
      // Only a plain mesh, neither skinned, instanced nor terrain, keeps its own vertex hook in
      // the prepass. The others use 0.
      const uint16_t hook = k.skinned == 0 && k.instanced == 0 && k.terrain == 0 && resolve_surface_vertex_hook(k.stem_id)
                                ? k.stem_id
                                : 0;
      prepass_pipeline(k.cull, k.skinned != 0, k.instanced != 0, hook, true, k.terrain != 0, true);
    }
  }
}

// Appends members to a JSON object the caller has already opened and given at least one member,
// hence the leading comma. The path comes from path_clustered, so a frame that chose clusters but
// never recorded the pass reports "forward".
void Render3D::write_light_stats(std::ostream& out) const {
  const LightClusters3D& c = clusters_;
  const bool lit = active_;
  out << ",\"in_view\":" << (lit ? c.in_view : 0) << ",\"mode\":\"" << lights_mode_name(setup_.settings.lights_mode)
      << "\",\"path\":\"" << (c.path_clustered ? "clustered" : "forward") << '"';
  // Written without escaping, so a reason has to stay a plain word such as "few_lights" or "tier".
  if (!c.reason.empty()) out << ",\"reason\":\"" << c.reason << '"';
  // How many draws took the clustered shaders is the renderer's own count
  // (`LightClusters3D::clustered_draws`), not a member of this object.
  out << ",\"cluster\":{\"active\":" << (c.path_clustered ? "true" : "false") << ",\"lights\":" << c.clustered_lights
      << ",\"grid\":[" << kClusterTilesX3D << ',' << kClusterTilesY3D << ',' << kClusterSlices3D << ']'
      << ",\"max_per_view\":" << setup_.settings.lights_max_per_view
      << ",\"max_per_cluster\":" << setup_.settings.lights_max_per_cluster
      << ",\"buffer_bytes\":" << c.light_buffer_bytes << ",\"list_bytes\":" << c.cluster_list_bytes
      << ",\"cpu_ms\":" << static_cast<double>(c.cpu_ns) / 1.0e6 << '}';
}

}  // namespace game
