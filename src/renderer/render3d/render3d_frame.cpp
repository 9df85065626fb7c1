// The 3D frame cycle: begin of frame, scene start, frame preparation and the
// colour pass's frame.
#include <cstdlib>

#include "core/json_line.h"
#include "gpu/commands.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/device/gpu_tiers.h"
#include "renderer/render3d/render3d.h"
#include "renderer/render3d/pipelines/shader_features_3d.h"

namespace game {

void Render3D::begin_frame() {
  frame_waits_ = 0;
  frame_wait_ms_ = 0.0;
  if (jobs_) jobs_->collect_finished();
  scene_open_ = false;
  scene_pass_ran_ = false;
  fog_scene_texture_ = {};
  lines_uploaded_ = false;
  active_ = false;
  sky_.begin_frame();
  ssao_.begin_frame();
  fog_.begin_frame();
  ssr_.begin_frame();
  probes_.begin_frame();
  probe_capture_.recording = false;
  probe_capture_.for_bake = false;
  probe_capture_.draws.clear();
  decals_.begin_frame();
  particles_.begin_frame();
  terrain_.begin_frame();
  draw_count_ = 0;
  draws_.clear();
  texture_slots_.clear();
  slot_cached_ = false;
  line_vertices_.clear();
  line_batches_.clear();
  counters_ = Scene3DCounters{};
  begin_multimesh_frame();
  shadow_draws_.clear();
  shadow_counters_ = ShadowCounters3D{};
  palette_blocks_.clear();
  last_palette_ = nullptr;
  last_palette_joints_ = 0;
  last_palette_block_ = -1;
  sun_casts_ = false;
  clusters_.cpu_ns = 0;
  clusters_.pass_ran = false;
  clusters_.path_clustered = false;
  clusters_.reason.clear();
}

void Render3D::set_depth_sampling(bool wanted) {
  depth_wanted_ = wanted;
  if (!wanted) {
    depth_sampling_ = false;
    return;
  }
  if (depth_sampleable_) {
    depth_sampling_ = true;
    return;
  }
  depth_sampling_ = false;
  if (scene_depth_.chosen != gpu::TextureFormat::Invalid) {
    static bool reported = false;
    if (!reported) {
      reported = true;
      JsonLine line = JsonLine::in_order();
      line.str("code", "render3d.depth.not_sampleable")
          .str("format", depth_format_name(scene_depth_.chosen))
          .str("message",
               "the depth of field's depth mode reads the scene depth, but this backend cannot sample the depth "
               "format: depth mode does not run")
          .str("fix",
               "use \"mode\": \"tilt_shift\" on this backend (every shipped backend \xe2\x80\x94 Metal / Vulkan / "
               "D3D12 / WebGL2 \xe2\x80\x94 samples d32_float)");
      platform::log_warning("%s", line.build().c_str());
    }
  }
}

bool Render3D::begin_scene(const RenderView3D& camera, const EnvironmentSettings& environment,
                           const FrameLightSet3D& lights, const std::array<float, 4>& viewport, double time) {
  if (scene_depth_.chosen == gpu::TextureFormat::Invalid) {
    static bool reported = false;
    if (!reported) {
      reported = true;
      const std::string suffix = std::getenv("TAVRIC_DEBUG_DENY_DEPTH_FORMATS") != nullptr
                                     ? " (TAVRIC_DEBUG_DENY_DEPTH_FORMATS is set)"
                                     : "";
      JsonLine line = JsonLine::in_order();
      line.str("code", "render3d.depth.unsupported")
          .str("driver", setup_.device != nullptr ? setup_.device->driver_name() : "?")
          .raw("tried", "[\"d32_float\",\"d24_unorm\",\"d16_unorm\"]")
          .str("message", "the GPU backend has no depth buffer format: Node3D nodes are not drawn")
          .str("fix",
               "every shipped backend (Metal / Vulkan / D3D12 / WebGL2) has d32_float, d24_unorm or d16_unorm; a "
               "backend without one cannot draw 3D" +
                   suffix);
      platform::log_warning("%s", line.build().c_str());
    }
    return false;
  }
  if (!ensure_core_resources()) return false;
  begin_scene_load();

  frame_env_ = build_environment_uniforms(camera, environment, lights, setup_.default_background,
                                          setup_.convert_color, setup_.settings, time);
  set_sway_time(time);
  begin_hook_frame(time);
  update_sky(environment, lights, camera, viewport[2], time);
  sky_.apply_sun_lighting(frame_env_);
  if (sky_.ambient_from_sky()) {
    const std::array<double, 3>& a = sky_.average_colour();
    frame_env_.draw_template[1] = {static_cast<float>(a[0]), static_cast<float>(a[1]), static_cast<float>(a[2]), 0.0f};
  }
  viewport_ = viewport;
  frame_env_.viewport = viewport;
  // The jitter goes into the matrices before the light clusters and the
  // screen effects take them.
  update_motion_state();
  if (predicted_formats_) {
    set_target_formats({setup_.scene_format,
                        motion_wanted_ ? gpu::TextureFormat::R16G16B16A16_FLOAT : gpu::TextureFormat::Invalid,
                        scene_depth_.chosen, sample_count_for(effective_samples_)});
  }
  ++frames_;
  ++scene_frames_;
  update_lod_view(viewport);
  scene_open_ = true;
  active_ = true;
  sun_casts_ = lights.directional_count > 0 && lights.directional.shadow != 0;
  report_shadow_limits();
  choose_light_mode(lights);
  choose_screen_effects(environment);
  choose_volumetric_fog_tier(environment);
  begin_probe_capture_recording(environment, lights);
  decals_.prepare(environment);
  // After every choice above: the features depend on the screen effects and
  // the fog tier this frame runs.
  frame_env_.shader_features = predicted_shader_features();
  return true;
}

// The features this frame's draws may use, as far as they are known before
// the passes run: the environment block's, with the screen-space effects and
// volumetric fog that the passes add to it. Decals and probes arrive with
// the draws or a bake; they are kept in, so the set a kind is warmed with
// covers its draws from the first frame (their own narrower sets follow).
uint32_t Render3D::predicted_shader_features() const {
  if (all_shader_features_) return kShaderAllFeatures;
  uint32_t f = frame_shader_features(frame_env_.block, false) | kShaderDecals | kShaderProbes;
  // The clustered sets of a frame whose lights all fit the forward rows
  // light from those rows (the decals alone send draws to them).
  if (!frame_lamps_need_clusters()) f |= kShaderForwardLampRows;
  // Where the decals can be binned, the clustered sets take them from the
  // cluster's lists alone.
  if (!clusters_.setup_failed && (setup_.tiers == nullptr || setup_.tiers->allows("clustered_decals"))) {
    f |= kShaderClusterDecalsOnly;
  }
  if (screen_effects_.any()) f |= kShaderScreenEffects;
  if (fog_.enabled()) f |= kShaderFog;
  // A kind warmed with any fog carries all of it: its draws' own sets drop
  // the parts the frame lacks.
  if ((f & kShaderFog) != 0) f |= kShaderFogParts;
  return with_device_probe_lookup(f);
}

uint32_t Render3D::with_device_probe_lookup(uint32_t features) const {
  if (cpu_fog_probes_.probe_visibility || (features & kShaderProbes) == 0) return features;
  return features | kShaderProbesWithoutVisibility;
}

void Render3D::update_sky(const EnvironmentSettings& environment, const FrameLightSet3D& lights,
                          const RenderView3D& view, float viewport_width, double time) {
  sky_.set_quad(quad_.vertex_buffer, quad_.index_buffer);
  sky_.update(environment, lights, view, viewport_width, time);
}

void Render3D::release_depth() {
  if (setup_.device != nullptr) setup_.device->release_texture(depth_texture_);
  depth_texture_ = {};
  depth_w_ = depth_h_ = 0;
  depth_kept_ = false;
}

bool Render3D::create_depth(uint32_t width, uint32_t height, bool keep) {
  if (depth_texture_ && depth_w_ == width && depth_h_ == height && depth_kept_ == keep) return true;
  release_depth();
  gpu::TextureCreateInfo t;
  t.format = scene_depth_.chosen;
  t.usage = gpu::TextureUsage::DepthStencilTarget | (keep ? gpu::TextureUsage::Sampler : 0u);
  t.width = width;
  t.height = height;
  t.label = "scene3d depth";
  depth_texture_ = setup_.device->create_texture(t);
  if (!depth_texture_) {
    JsonLine line = JsonLine::in_order();
    line.str("code", "render3d.depth.create_failed")
        .str("format", depth_format_name(scene_depth_.chosen))
        .integer("w", width)
        .integer("h", height)
        .str("sdl", setup_.device->error());
    platform::log_error("%s", line.build().c_str());
    return false;
  }
  ++depth_creations_;
  depth_w_ = width;
  depth_h_ = height;
  depth_kept_ = keep;
  return true;
}

void Render3D::prepare_frame_resources(Frame3DFeatures& out, gpu::Texture color_target, uint32_t width,
                                       uint32_t height) {
  // However the step is left, a scene's first frame finishes its load here.
  struct LoadEnd {
    Render3D& r;
    const Frame3DFeatures& out;
    ~LoadEnd() { r.finish_scene_load(out); }
  } load_end{*this, out};
  scene_pass_ran_ = false;
  motion_this_frame_ = false;
  msaa_on_ = false;
  out = Frame3DFeatures{};
  out.sky = sky_.has_work() ? 1 : 0;
  if (!scene_open_) {
    release_depth();
    release_shadow_map();
    release_positional_atlas();
    release_light_clusters();
    release_msaa_targets();
    motion_wanted_ = motion_last_frame_ = false;
    prepare_occlusion_frame(0, 0);
    prepare_reflection_frame(0, 0);
    fog_module().begin(0, 0);
    water_module().begin(0, 0);
    // Without a camera frame a bake can only wait, but the records still
    // move it (or end it).
    Frame3DFeatures unused;
    update_probe_bake(unused);
    return;
  }
  if (!color_target || width == 0 || height == 0 || setup_.device == nullptr) return;
  keep_depth_ = depth_sampling_ || water_.needs_scene_copy();
  motion_this_frame_ = motion_wanted_ && static_cast<bool>(motion_texture_);
  if (effective_samples_ > 1) {
    msaa_on_ = ensure_msaa_targets(width, height, motion_this_frame_);
  } else {
    release_msaa_targets();
  }
  if (msaa_on_) {
    if (depth_sampling_ && !motion_this_frame_) report_msaa_depth_unreadable();
    // The multisampled pass draws into its own depth; nothing reads a
    // single-sample one (the depth of field takes the motion target's).
    release_depth();
  } else if (!create_depth(width, height, keep_depth_)) {
    return;
  }
  const TargetFormats3D formats{setup_.scene_format,
                                motion_this_frame_ ? gpu::TextureFormat::R16G16B16A16_FLOAT : gpu::TextureFormat::Invalid,
                                scene_depth_.chosen, msaa_on_ ? sample_count_for(effective_samples_) : gpu::SampleCount::x1};
  if (predicted_formats_ && !(formats == target_formats_)) predicted_formats_ = false;
  set_target_formats(formats);
  out.ssfx = prepare_occlusion_frame(width, height) ? 1 : 0;
  out.ssr = out.ssfx && prepare_reflection_frame(width, height) ? 1 : 0;
  out.msaa = msaa_on_ ? 1 : 0;
  out.motion = motion_this_frame_ ? 1 : 0;
  out.directional_shadow = frame_env_.cascade0.valid && ensure_shadow_map(frame_env_.cascade0.shadow_map_size) ? 1 : 0;
  if (frame_env_.positional.used > 0) {
    out.positional_shadow = ensure_positional_atlas(frame_env_.positional.header.atlas_size) ? 1 : 0;
    drop_empty_shadow_slots();
  } else {
    release_positional_atlas();
  }
  choose_decal_tier();
  choose_clustered_tiers();
  if (clusters_.clustered_active) {
    if (setup_light_clusters()) {
      out.clustered_lights = 1;
    } else {
      cluster_unavailable();
    }
  }
  // The fog copies the frame's shadow, light and cluster rows: after both.
  out.volumetric_fog = fog_module().begin(width, height) ? 1 : 0;
  if (cull_.active && !cull_.frame.entries.empty()) out.multimesh_cull = prepare_multimesh_cull_buffers() ? 1 : 0;
  report_probe_limits();
  update_probe_bake(out);
  out.water = water_module().begin(width, height) ? 1 : 0;
  out.ready = 1;
}

void Render3D::report_msaa_depth_unreadable() {
  static bool reported = false;
  if (reported) return;
  reported = true;
  JsonLine line = JsonLine::in_order();
  line.str("code", "render3d.msaa.depth_unreadable")
      .integer("samples", effective_samples_)
      .str("message",
           "the depth of field's depth mode reads the scene depth, which a multisampled 3D pass does not keep "
           "(SDL_GPU resolves no depth): depth mode does not run while MSAA is on")
      .str("fix", "use \"mode\": \"tilt_shift\" with MSAA, or msaa_3d \"disabled\" with a depth-mode DoF");
  platform::log_warning("%s", line.build().c_str());
}

void Render3D::reset_scene_caches() {
  predicted_formats_ = true;
  // Pending builds stay: they still install into their slots.
  failed_pipeline_slots_.clear();
  pipeline_kinds_.clear();
  kind_feature_keys_.clear();
  pipeline_kind_keys_.clear();
  clustered_warm_ = decal_warm_ = false;
  warmed_ = built_ahead_ = waited_ = 0;
  narrow_ = {};
  waited_ms_ = 0.0;
  last_wait_kind_.clear();
  last_wait_stem_.clear();
  last_wait_variant_.clear();
  last_wait_ms_ = 0.0;
  last_wait_frame_ = 0;
  scene_frames_ = 0;
  load_step_ = false;
  load_built_ = 0;
  missing_surface_shaders_.clear();
  missing_clustered_ = {};
  draws_.clear();
  texture_slots_.clear();
  slot_cached_ = false;
  line_vertices_.clear();
  line_batches_.clear();
  probes_.force_reevaluation();
  probe_files_.clear();
  probe_capture_.scene_start = true;
  decals_.reset_scene();
}

}  // namespace game
