// Set-up, teardown and the lazily made core resources of the 3D renderer.
#include "renderer/render3d/render3d.h"
#include "renderer/render3d/probes/probe_key_3d.h"

#include <cstdlib>

#include "core/json_line.h"
#include "gpu/commands.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/device/gpu_tiers.h"

namespace game {
namespace {

// An unset variable and an empty one both give an empty string; the null test is needed because a
// std::string cannot be built from a null pointer.
std::string env_text(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::string(v) : std::string();
}

// Linear samplers blend between mip levels and may be anisotropic; nearest ones do neither.
gpu::Sampler make_sampler(gpu::Device& device, bool linear, bool clamp) {
  const float anisotropy = linear ? linear_sampler_anisotropy(device.is_software()) : 1.0f;
  gpu::SamplerCreateInfo s;
  const gpu::Filter f = linear ? gpu::Filter::Linear : gpu::Filter::Nearest;
  s.min_filter = s.mag_filter = f;
  s.mipmap_mode = linear ? gpu::SamplerMipmapMode::Linear : gpu::SamplerMipmapMode::Nearest;
  const gpu::SamplerAddressMode a = clamp ? gpu::SamplerAddressMode::ClampToEdge : gpu::SamplerAddressMode::Repeat;
  s.address_mode_u = s.address_mode_v = s.address_mode_w = a;
  // On a software device the value is 1, so the feature is switched off altogether and not merely
  // set to one tap.
  s.enable_anisotropy = anisotropy > 1.0f;
  s.max_anisotropy = anisotropy;
  s.min_lod = 0.0f;
  // 1000 lies beyond the end of any real mip chain, so linear samplers can reach every level,
  // while 0 holds nearest samplers to the base level.
  s.max_lod = linear ? 1000.0f : 0.0f;
  return device.create_sampler(s);
}

}  // namespace

// A software rasteriser pays for every anisotropic tap on its CPU threads
// (several times the frame of a plain trilinear look-up), so a CPU device
// samples trilinear; a hardware GPU keeps 4.
float linear_sampler_anisotropy(bool software_device) { return software_device ? 1.0f : 4.0f; }

gpu::SampleCount sample_count_for(int32_t samples) {
  switch (samples) {
    case 2: return gpu::SampleCount::x2;
    case 4: return gpu::SampleCount::x4;
    case 8: return gpu::SampleCount::x8;
    default: return gpu::SampleCount::x1;
  }
}

Render3D::~Render3D() { teardown(); }

// Tears the old state down first, while setup_ still holds the device that made it. The order
// below matters too: depth formats and CPU reductions are chosen before the effect systems that
// are configured with them.
void Render3D::setup(Render3DSetup setup) {
  teardown();
  setup_ = std::move(setup);
  lod_.threshold_pixels = setup_.settings.mesh_lod.threshold_px;
  deny_formats_ = env_text("TAVRIC_DEBUG_DENY_DEPTH_FORMATS");
  const std::string overlay = env_text("TAVRIC_DEBUG_3D_OVERLAY");
  // Any text that does not begin with 0 turns the overlay on: "1" and "yes" do, "0" and an empty
  // value do not.
  overlay_ = !overlay.empty() && overlay[0] != '0';
  all_shader_features_ = env_text("TAVRIC_DEBUG_SHADER_FEATURES") == "all";
  cluster_every_draw_ = env_text("TAVRIC_DEBUG_CLUSTER_EVERY_DRAW") == "1";
  mesh_batching_ = env_text("TAVRIC_DEBUG_NO_INSTANCING") != "1";

  gpu::Device* device = setup_.device;
  // A format is denied when its name occurs anywhere in the variable's text, so a list may use any
  // separator. Without a device nothing is accepted.
  const auto accepts = [this, device](gpu::TextureFormat f, gpu::TextureUsageFlags usage) {
    return device != nullptr && (deny_formats_.empty() || deny_formats_.find(depth_format_name(f)) == std::string::npos) &&
           device->texture_supports_format(f, gpu::TextureType::Tex2D, usage);
  };
  constexpr gpu::TextureUsageFlags kTarget = gpu::TextureUsage::DepthStencilTarget;
  constexpr gpu::TextureUsageFlags kSampled = gpu::TextureUsage::DepthStencilTarget | gpu::TextureUsage::Sampler;
  // The scene depth only has to be a render target; whether it can also be sampled is asked
  // separately. Shadow maps are always read by shaders, so their choice below demands both uses
  // and may end on a different format.
  scene_depth_ = choose_depth_format([&](gpu::TextureFormat f) { return accepts(f, kTarget); });
  depth_sampleable_ = scene_depth_.chosen != gpu::TextureFormat::Invalid && device != nullptr &&
                      device->texture_supports_format(scene_depth_.chosen, gpu::TextureType::Tex2D, kSampled);
  shadow_depth_ = choose_depth_format([&](gpu::TextureFormat f) { return accepts(f, kSampled); });

  Sky3DInit sky_init;
  sky_init.device = device;
  sky_init.color_format = setup_.scene_format;
  sky_init.depth_format = scene_depth_.chosen;
  sky_init.fallback_texture = setup_.white_texture;
  sky_init.vertex_shader = setup_.vertex_shader;
  sky_init.fragment_shader = setup_.fragment_shader;
  sky_init.convert_color = setup_.convert_color;
  sky_init.read_file = setup_.read_file;
  // These builds report a single time, which is passed on as both the wait and the build time.
  sky_init.report_pipeline_build = [this](const char* group, const std::string& stem, const char* label, double ms) {
    log_pipeline_created(group, stem, label, ms, ms);
  };
  sky_.init(std::move(sky_init));
  // Comes before the sky, occlusion, fog and reflection settings below, which all depend on it.
  cpu_effects_ = choose_cpu_device_effects(device != nullptr && device->is_software(),
                                           setup_.settings.cpu_device_reductions);
  sky_.set_procedural_from_source(cpu_effects_.reduced && cpu_effects_.procedural_sky_from_image);
  sky_.set_specialised_background(!all_shader_features_);
  // Written back into setup_, so that ssao.settings below and later readers of the settings see
  // the reduced values.
  setup_.settings.ssao = reduce_ssao_settings(cpu_effects_, setup_.settings.ssao);
  cpu_fog_probes_ = cpu_fog_probes_for(cpu_effects_);
  SsaoConfig3D ssao;
  ssao.device = device;
  ssao.fallback_texture = setup_.white_texture;
  ssao.compute_loader = setup_.compute_pipeline;
  ssao.tiers = setup_.tiers;
  ssao.settings = setup_.settings.ssao;
  // The occlusion depth takes the shadow format because that choice was tested for sampling; the
  // scene's own format may not allow it.
  ssao.depth_format = shadow_depth_.chosen;
  ssao.occlusion_scale = cpu_effects_.reduced ? cpu_effects_.ssao_term_scale : 1u;
  ssao_.configure(std::move(ssao));
  // The renderer's own occlusion module serves unless another is attached.
  if (occlusion_module_ == nullptr) occlusion_module_ = &ssao_;
  VolumetricFogConfig fog;
  fog.device = device;
  fog.compute_loader = setup_.compute_pipeline;
  fog.tiers = setup_.tiers;
  fog.settings = fog_settings_within(setup_.settings.volumetric_fog, cpu_fog_probes_);
  fog_.configure(std::move(fog));
  SsrConfig3D ssr;
  ssr.device = device;
  ssr.compute_loader = setup_.compute_pipeline;
  ssr.tiers = setup_.tiers;
  ssr.half_size = setup_.settings.screen_space_reflection.half_size;
  ssr.cpu_effects = cpu_effects_;
  ssr.strided = cpu_effects_.reduced && cpu_effects_.ssr_strided;
  ssr_.configure(std::move(ssr));
  // As with the occlusion module, teardown leaves this pointer alone, so a module attached earlier
  // stays attached through another set-up.
  if (reflection_module_ == nullptr) reflection_module_ = &ssr_;
  Probes3DConfig probes;
  probes.device = device;
  probes.fallback_texture = setup_.white_texture;
  probes.depth_format = shadow_depth_.chosen;
  probes.shadow_size = setup_.settings.shadow_size;
  probes.vertex_shader = setup_.vertex_shader;
  probes.fragment_shader = setup_.fragment_shader;
  probes_.release(probes);
  probes_.set_platform_stamp(probe_bake_platform_stamp(shader_format_from_extension(setup_.shader_extension)));
  probe_files_.read_file = setup_.read_file;
  probe_files_.shader_blob_hash = setup_.shader_blob_hash;
  // Hashes remembered from an earlier set-up may belong to another reader's files.
  probe_files_.clear();
  decals_.configure(device);
  ParticleBatchSetup3D particles;
  particles.device = device;
  particles.scene_format = setup_.scene_format;
  particles.vertex_shader = setup_.vertex_shader;
  particles.fragment_shader = setup_.fragment_shader;
  particles.convert_color = setup_.convert_color;
  particles.fallback_texture = setup_.white_texture;
  particles.pipeline_created = [this](const char* kind, const char* stem, const char* name, double ms) {
    log_pipeline_created(kind, stem, name, ms, ms);
  };
  particles_.setup(std::move(particles));

  jobs_.reset();
  jobs_ = std::make_unique<PipelineJobs3D>(pipeline_worker_count());

  target_formats_ = {};
  // The starting formats are single-sampled with no motion target. sky_ and particles_ must be set
  // up by now, since the call passes the formats on to both.
  set_target_formats({setup_.scene_format, gpu::TextureFormat::Invalid, scene_depth_.chosen, gpu::SampleCount::x1});

  // This only reports the shortfall; the setting stays as it is and set-up goes on.
  if (setup_.settings.lights_mode == LightsMode::Clustered && setup_.tiers != nullptr &&
      !setup_.tiers->allows("clustered_lights_forced")) {
    setup_.tiers->note_shortfall("clustered_lights_forced", "project.json rendering.lights.mode",
                                 "rendering the forward path (the 8 omni / spot lights nearest the camera)");
  }
}

// Runs in three stages: stop the builds, release what the device made, then forget every handle
// and flag. The last stage also runs without a device, so the object always ends in its unset
// state and can be set up again.
void Render3D::teardown() {
  // Pipeline jobs go first: no build may still run when the objects it
  // uses are released.
  reset_pipelines();
  jobs_.reset();
  release_multimesh_store();

  // The effect systems go before the shared samplers, textures and quad buffers released further
  // down, some of which they were handed.
  terrain_.destroy(setup_.device);
  sky_.release();
  ssao_.destroy();
  fog_.destroy();
  ssr_.destroy();
  probes_.destroy();
  decals_.release();
  release_capture_pipelines();
  release_surface_hooks();
  water_.release();
  teardown_light_clusters();
  particles_.shutdown();
  release_msaa_targets();
  release_motion_state();
  anti_aliasing_.release();
  requested_seen_ = -1;
  effective_samples_ = 1;
  motion_probed_ = motion_supported_ = msaa_failed_ = false;

  gpu::Device* device = setup_.device;
  if (device != nullptr) {
    for (gpu::Sampler& s : samplers_) device->release_sampler(s);
    device->release_sampler(compare_sampler_);
    device->release_sampler(decal_sampler_);
    device->release_texture(shadow_placeholder_);
    release_shadow_map();
    release_positional_atlas();
    for (gpu::GraphicsPipeline& p : shadow_pipelines_) device->release_graphics_pipeline(p);
    release_prepass_pipelines();
    release_variant_pipelines();
    release_skinned_shaders();
    for (auto& shading : mesh_pipelines_) {
      for (auto& family : shading) {
        for (gpu::GraphicsPipeline& p : family) device->release_graphics_pipeline(p);
      }
    }
    for (gpu::GraphicsPipeline& p : line_pipelines_) device->release_graphics_pipeline(p);
    release_line_buffers();
    device->release_shader(mesh_vs_);
    device->release_shader(line_vs_);
    device->release_shader(shadow_vs_);
    // Only GPU objects are released in these two loops; the maps themselves are emptied below,
    // with or without a device.
    for (auto& [handle, terrain] : terrains_) release_terrain_textures(*device, terrain);
    for (auto& [id, mesh] : meshes_) {
      device->release_buffer(mesh.vertex_buffer);
      device->release_buffer(mesh.index_buffer);
      device->release_buffer(mesh.skin_buffer);
      device->release_buffer(mesh.lod_index_buffer);
    }
    device->release_buffer(quad_.vertex_buffer);
    device->release_buffer(quad_.index_buffer);
    device->release_texture(depth_texture_);
  }
  // Null handles are what ensure_core_resources takes as the sign to create an object, so a handle
  // left here would be used again after its release.
  mesh_pipelines_ = {};
  skinned_mesh_pipelines_ = {};
  skinned_shadow_pipelines_ = {};
  surface_pipelines_.clear();
  skinned_vs_ = skinned_shadow_vs_ = {};
  skinned_shaders_failed_ = false;
  palette_blocks_.clear();
  // -1 stands for no palette block; 0 would name the first one.
  last_palette_block_ = -1;
  line_pipelines_ = {};
  shadow_pipelines_ = {};
  shadow_draws_.clear();
  fragment_cache_.clear();
  // What was reported or found missing belongs to this set-up's shaders and does not carry over to
  // the next.
  reported_shader_keys_.clear();
  missing_surface_shaders_.clear();
  missing_clustered_ = {};
  samplers_ = {};
  compare_sampler_ = {};
  decal_sampler_ = {};
  shadow_placeholder_ = {};
  mesh_vs_ = line_vs_ = shadow_vs_ = {};
  meshes_.clear();
  terrains_.clear();
  quad_ = {};
  depth_texture_ = {};
  depth_w_ = depth_h_ = 0;
  depth_kept_ = false;
  core_ready_ = core_failed_ = false;
  scene_open_ = scene_pass_ran_ = active_ = false;
  target_formats_ = {};
  // Must come last, because the releases above read the device from it. Afterwards initialized()
  // is false, and a second teardown, such as the destructor's, skips the device block.
  setup_ = Render3DSetup{};
}

// The index is 2 for nearest plus 1 for clamp: filter 1 with address 1 gives 3, nearest clamp. Any
// value other than 0 counts as 1, so the index stays within the four samplers.
gpu::Sampler Render3D::get_sampler(int filter, int address) const {
  const int linear = filter == 0 ? 0 : 2;
  return samplers_[static_cast<size_t>(linear + (address == 0 ? 0 : 1))];
}

gpu::TextureSamplerBinding Render3D::decal_atlas_binding() const {
  const gpu::Texture atlas = decals_.atlas_texture();
  return {atlas ? atlas : setup_.white_texture, decal_sampler_ ? decal_sampler_ : get_sampler(0, 1)};
}

// Success and failure are both remembered, so a frame after either costs one or two tests. A
// missing device or shader loader returns false without marking a failure, so a later call can
// still succeed.
bool Render3D::ensure_core_resources() {
  if (core_ready_) return true;
  gpu::Device* device = setup_.device;
  if (core_failed_ || device == nullptr || !setup_.vertex_shader) return false;

  if (!mesh_vs_) mesh_vs_ = setup_.vertex_shader("mesh3d.vert", gpu::ShaderStage::Vertex, 0, 2);
  if (!line_vs_) line_vs_ = setup_.vertex_shader("line3d.vert", gpu::ShaderStage::Vertex, 0, 1);
  if (!shadow_vs_) shadow_vs_ = setup_.vertex_shader("shadow3d.vert", gpu::ShaderStage::Vertex, 0, 1);

  // The order of these pairs is fixed by the index get_sampler computes: linear repeat, linear
  // clamp, nearest repeat, nearest clamp.
  const bool filters[4] = {true, true, false, false};
  const bool clamps[4] = {false, true, false, true};
  for (size_t i = 0; i < 4; ++i) {
    if (!samplers_[i]) samplers_[i] = make_sampler(*device, filters[i], clamps[i]);
  }

  if (!quad_.vertex_buffer) {
    MeshVertex3D v[4];
    // Corners run from the top left: (0, 1), (1, 1), (1, 0), (0, 0). Positions have y upwards and
    // texture coordinates v downwards, so the corner at y = 1 takes v = 0 and the picture stands
    // upright.
    const float pos[4][3] = {{0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}};
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
      for (int k = 0; k < 3; ++k) v[i].position[k] = pos[i][k];
      v[i].uv[0] = uv[i][0];
      v[i].uv[1] = uv[i][1];
    }
    // Two triangles share the diagonal from top left to bottom right, both clockwise when seen
    // from +Z. Changing the order of one would turn it away from the other for culling.
    const uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
    quad_ = upload_mesh_buffers(v, 4, idx, 6, "sprite quad");
    // The probes draw with the same buffers but do not own them: teardown destroys probes_ first
    // and then releases the quad.
    probes_.set_quad(quad_.vertex_buffer, quad_.index_buffer);
  }

  // Filled in by hand because make_sampler would turn anisotropy on for a hardware GPU.
  if (!decal_sampler_) {
    gpu::SamplerCreateInfo s;
    s.min_filter = s.mag_filter = gpu::Filter::Linear;
    s.mipmap_mode = gpu::SamplerMipmapMode::Linear;
    s.address_mode_u = s.address_mode_v = s.address_mode_w = gpu::SamplerAddressMode::ClampToEdge;
    s.min_lod = 0.0f;
    s.max_lod = 1000.0f;
    decal_sampler_ = device->create_sampler(s);
  }

  if (!compare_sampler_) {
    gpu::SamplerCreateInfo s;
    s.min_filter = s.mag_filter = gpu::Filter::Linear;
    s.mipmap_mode = gpu::SamplerMipmapMode::Nearest;
    s.address_mode_u = s.address_mode_v = s.address_mode_w = gpu::SamplerAddressMode::ClampToEdge;
    s.enable_compare = true;
    // Depth is reversed, so larger means nearer: a point passes, and is lit, when its depth is
    // greater than the stored one.
    s.compare_op = gpu::CompareOp::Greater;
    compare_sampler_ = device->create_sampler(s);
  }

  // Without a usable shadow format the placeholder stays null and the readiness test below fails.
  if (shadow_depth_.chosen != gpu::TextureFormat::Invalid && !shadow_placeholder_) {
    gpu::TextureCreateInfo t;
    t.format = shadow_depth_.chosen;
    t.usage = gpu::TextureUsage::Sampler | gpu::TextureUsage::DepthStencilTarget;
    t.label = "shadow placeholder";
    shadow_placeholder_ = device->create_texture(t);
    gpu::CommandBuffer* cb = shadow_placeholder_ ? device->acquire_command_buffer() : nullptr;
    if (cb != nullptr) {
      gpu::DepthStencilTargetInfo d;
      d.texture = shadow_placeholder_;
      // 0 is the farthest reversed depth. With the Greater comparison a point at depth 0.3 passes
      // against it, so a shader that samples the placeholder finds no shadow.
      d.clear_depth = 0.0f;
      d.load_op = gpu::LoadOp::Clear;
      d.store_op = gpu::StoreOp::Store;
      // Nothing is drawn: beginning the pass performs the clear and ending it stores the result.
      // The command buffer is submitted even when the pass did not begin, so that it is not left
      // open.
      gpu::RenderPass* pass = gpu::begin_render_pass(cb, nullptr, 0, &d);
      if (pass != nullptr) gpu::end_render_pass(pass);
      device->submit(cb);
    }
  }

  fog_.ensure_stand_in();

  const bool samplers_ok = samplers_[0] && samplers_[1] && samplers_[2] && samplers_[3];
  // The decal sampler is left out on purpose, since decal_atlas_binding can do without it.
  core_ready_ = mesh_vs_ && line_vs_ && shadow_vs_ && compare_sampler_ && fog_.stand_in_texture() && samplers_ok &&
                quad_.vertex_buffer && shadow_placeholder_;
  if (!core_ready_) {
    // Set before the error is logged, so later frames return early and the line appears once per
    // set-up.
    core_failed_ = true;
    JsonLine line = JsonLine::in_order();
    line.str("code", "render3d.resources.unavailable")
        .boolean("mesh3d_vert", static_cast<bool>(mesh_vs_))
        .boolean("line3d_vert", static_cast<bool>(line_vs_))
        .boolean("shadow3d_vert", static_cast<bool>(shadow_vs_))
        .boolean("samplers", samplers_ok)
        .boolean("quad", static_cast<bool>(quad_.vertex_buffer))
        .str("shadow_format", depth_format_name(shadow_depth_.chosen))
        .str("fix",
             "rebuild the engine so build/shaders holds mesh3d.* / line3d.* / shadow3d.* (CMakeLists.txt "
             "compile_hlsl_shader); a GPU backend must be able to sample a depth format (d32_float / d24_unorm / "
             "d16_unorm)");
    platform::log_error("%s", line.build().c_str());
  }
  return core_ready_;
}

// The sky and particles are told on every call, even when the formats are unchanged, because they
// keep their own pipelines. The renderer's pipelines are dropped only on a real change, such as a
// new sample count or a motion target coming or going.
void Render3D::set_target_formats(const TargetFormats3D& formats) {
  sky_.set_target_formats({formats.color, formats.motion, formats.depth, formats.samples});
  particles_.set_target_format(formats.color, formats.motion, formats.depth, formats.samples);
  if (formats == target_formats_) return;
  // Pipelines built for other formats cannot draw into these targets.
  drop_all_pipelines();
  target_formats_ = formats;
}

}  // namespace game
