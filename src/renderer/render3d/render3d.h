#pragma once
// game::Render3D: the 3D half of the GPU renderer, held by value in
// SDLGpuRenderer; every 3D entry of game::Renderer forwards to it. It owns
// the mesh store, the core shaders, samplers and targets of the 3D scene,
// the frame's lighting record, the pipeline build jobs and the effect
// systems. Render thread only (the pipeline builds run on their workers).
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/math/aabb.h"
#include "core/mesh_vertex_3d.h"
#include "gpu/types.h"
#include "renderer/render3d/anti_aliasing_3d.h"
#include "renderer/render3d/depth_format_3d.h"
#include "renderer/render3d/draw_record_3d.h"
#include "renderer/render3d/effects/cpu_fog_probes_3d.h"
#include "renderer/render3d/effects_3d.h"
#include "renderer/render3d/lighting/fog_water_modules_3d.h"
#include "renderer/render3d/frame_environment_3d.h"
#include "renderer/render3d/meshes/gpu_mesh_3d.h"
#include "renderer/render3d/meshes/joint_palette_3d.h"
#include "renderer/render3d/lighting/light_clusters_3d.h"
#include "renderer/render3d/meshes/lod_state_3d.h"
#include "renderer/render3d/meshes/motion_history_3d.h"
#include "renderer/render3d/multimesh/multimesh_3d.h"
#include "renderer/render3d/multimesh/multimesh_cull_3d.h"
#include "renderer/render3d/particles/particle_batch_3d.h"
#include "renderer/render3d/pipelines/pipeline_jobs_3d.h"
#include "renderer/render3d/pipelines/pipeline_recipe_3d.h"
#include "renderer/render3d/probes/probe_capture_3d.h"
#include "renderer/render3d/probes/probe_key_3d.h"
#include "renderer/render3d/scene3d_counters.h"
#include "renderer/render3d/screen_effects_3d.h"
#include "renderer/render3d/shadows/shadow_casters_3d.h"
#include "renderer/render3d/pipelines/surface_hooks_3d.h"
#include "renderer/render3d/terrain/terrain_clipmap_3d.h"
#include "renderer/render3d/terrain/terrain_gpu_3d.h"
#include "renderer/rendering_config.h"

namespace game {

class GpuTiers;
struct ProbeBakeStatus;
struct ProbeSampleRequest;
struct ProbeSampleReport;
namespace gpu {
class Device;
}

struct Render3DSetup {
  gpu::Device* device = nullptr;
  gpu::TextureFormat scene_format = gpu::TextureFormat::Invalid;
  gpu::Texture white_texture{};  // 1 x 1, bound where a draw has no texture
  // Loaders by stem; each returns a null handle on failure.
  std::function<gpu::Shader(const std::string& stem, gpu::ShaderStage stage, uint32_t samplers,
                            uint32_t uniform_buffers)>
      vertex_shader;
  std::function<gpu::Shader(const std::string& stem, uint32_t uniform_buffers, uint32_t storage_buffers)>
      fragment_shader;
  // When set, the 3D pipelines get their fragment shaders as jobs: compiled
  // on a pipeline worker, adopted into the renderer's cache on the render thread.
  std::function<std::shared_ptr<FragmentShaderJob3D>(const std::string& stem, uint32_t uniform_buffers,
                                                     uint32_t storage_buffers)>
      fragment_job;
  std::function<gpu::ComputePipeline(const std::string& stem, std::string& error)> compute_pipeline;
  // Whether a compiled shader of this stem exists (asked before loading the
  // optional vertex hooks of a surface shader, which most do not define).
  std::function<bool(const std::string& stem)> shader_exists;
  GpuTiers* tiers = nullptr;
  // A material colour as the shaders expect it.
  ColorConverter3D convert_color;
  // The clear colour of a scene whose environment sets none (sRGB).
  Color default_background{26.0f / 255.0f, 31.0f / 255.0f, 41.0f / 255.0f, 1.0f};
  Render3DSettings settings{};
  // The project file reader: a project-relative path's whole file.
  std::function<bool(const std::string& path, std::string& out)> read_file;
  // The extension of the compiled shaders (the probe cache's platform
  // stamp) and the hash of one compiled blob by name (0 when unreadable).
  std::string shader_extension = ".spv";
  std::function<uint64_t(const std::string& name)> shader_blob_hash;
  // When set, answers in place of the device whether a format renders with
  // a sample count (tests; a device that lies about its support).
  std::function<bool(gpu::TextureFormat, gpu::SampleCount)> sample_count_support;
};

// Which 3D passes run this frame, in the order of the frame's passes.
struct Frame3DFeatures {
  uint8_t sky = 0;
  uint8_t directional_shadow = 0;
  uint8_t positional_shadow = 0;
  uint8_t clustered_lights = 0;
  uint8_t multimesh_cull = 0;
  uint8_t ready = 0;  // the 3D scene was opened and its targets exist
  uint8_t msaa = 0;
  uint8_t motion = 0;
  uint8_t ssfx = 0;
  uint8_t volumetric_fog = 0;
  uint8_t ssr = 0;
  uint8_t probes = 0;
  uint8_t probe_capture = 0;
  uint8_t water = 0;
};
static_assert(sizeof(Frame3DFeatures) == 14, "fourteen one-byte flags");

// The formats every 3D pipeline is built for.
struct TargetFormats3D {
  gpu::TextureFormat color = gpu::TextureFormat::Invalid;
  gpu::TextureFormat motion = gpu::TextureFormat::Invalid;
  gpu::TextureFormat depth = gpu::TextureFormat::Invalid;
  gpu::SampleCount samples = gpu::SampleCount::x1;
  bool operator==(const TargetFormats3D&) const = default;
};

// The debug line buffers' vertex capacity for a vertex count: 256 doubled
// until it holds them; 0 when the buffers would pass the GPU layer's 32-bit sizes.
uint32_t debug_line_capacity_for(uint64_t vertices);

// 2, 4, 8 samples give 2x, 4x, 8x; anything else single sampling.
gpu::SampleCount sample_count_for(int32_t samples);

// Anisotropy of the shared linear 3D samplers: 1 (plain trilinear) on a CPU
// device such as a software rasteriser, 4 on a hardware GPU.
float linear_sampler_anisotropy(bool software_device);

class Render3D {
 public:
  Render3D() = default;
  ~Render3D();
  Render3D(const Render3D&) = delete;
  Render3D& operator=(const Render3D&) = delete;

  // ---- set-up and teardown ----------------------------------------------------
  void setup(Render3DSetup setup);
  void teardown();
  bool initialized() const { return setup_.device != nullptr; }
  // The core shaders, samplers, sprite quad and shadow stand-in; made on the
  // first frame that opens a scene. After a failure, false until set-up.
  bool ensure_core_resources();
  // filter 0 linear, 1 nearest; address 0 repeat, 1 clamp to edge.
  gpu::Sampler get_sampler(int filter, int address) const;

  // ---- mesh store -------------------------------------------------------------
  int create_mesh_3d(const MeshVertex3D* vertices, uint32_t vertex_count, const uint32_t* indices,
                     int index_count);
  void destroy_mesh(int id);
  // The vertex buffer is null on failure; `label` names the upload in its messages.
  GpuMesh3D upload_mesh_buffers(const MeshVertex3D* vertices, uint32_t vertex_count, const uint32_t* indices,
                                int index_count, const char* label);
  const GpuMesh3D* find_mesh(int id) const;
  size_t mesh_count() const { return meshes_.size(); }

  // ---- terrains -----------------------------------------------------------------
  // A new handle (from 1, never reused), or 0: at once and silently while
  // the renderer is not set up, else with one "render3d.terrain.upload_failed" line.
  int create_terrain(const TerrainUploadDesc3D& desc);
  // False, keeping the old data, for an unknown handle or a failed upload.
  bool update_terrain(int handle, const TerrainUploadDesc3D& desc);
  void destroy_terrain(int handle);
  const TerrainGpu3D* find_terrain(int handle) const;
  size_t terrain_count() const { return terrains_.size(); }
  TerrainRenderer3D& terrain_renderer() { return terrain_; }
  const TerrainRenderer3D& terrain_renderer() const { return terrain_; }
  // This frame's clipmap pieces of one terrain as draws of the draw list
  // (nothing unless the frame's scene is open and the handle is known).
  void draw_terrain(const TerrainDraw3D& request);

  // ---- frame cycle -------------------------------------------------------------
  void begin_frame();
  void set_depth_sampling(bool wanted);
  void apply_antialiasing_settings(const AntiAliasingSettings& settings);
  bool begin_scene(const RenderView3D& camera, const EnvironmentSettings& environment,
                   const FrameLightSet3D& lights, const std::array<float, 4>& viewport, double time);
  void prepare_frame_resources(Frame3DFeatures& out, gpu::Texture color_target, uint32_t width, uint32_t height);
  // The colour pass "scene3d": clears the scene target to the background and
  // the depth to 0 (reversed depth), sets the viewport. False when it did not run.
  bool scene3d_pass(gpu::CommandBuffer* cb, gpu::Texture scene_target, uint32_t width, uint32_t height);
  // The upload step's 3D part (the frame's debug lines); false when nothing went up.
  bool upload_debug_lines(gpu::CopyPass* copy);
  void reset_scene_caches();
  void set_target_formats(const TargetFormats3D& formats);

  // ---- anti-aliasing and motion vectors (render3d_antialiasing.cpp) ------------
  bool ensure_msaa_targets(uint32_t width, uint32_t height, bool with_motion);
  void release_msaa_targets();
  void report_msaa_depth_unreadable();
  // Whether this frame draws the motion target.
  bool needs_depth_copy() const;
  void update_motion_state();
  void fill_previous_transforms(DrawRecord3D& draw, const Transform3D& transform, uint64_t draw_id,
                                const float* palette, int32_t joints);
  void push_motion_uniforms(gpu::CommandBuffer* cb, const DrawRecord3D& draw, bool skinned);
  bool ensure_motion_shaders();
  void release_motion_state();
  void reset_temporal_history();
  void write_antialiasing_stats(std::ostream& out) const;
  // The frame graph hands the motion target it declared (null without one).
  void set_motion_texture(gpu::Texture texture) { motion_texture_ = texture; }
  // The TAA and FXAA steps' results, for the statistics.
  void note_taa_result(bool active, bool history_valid) {
    taa_active_ = active;
    taa_history_valid_ = history_valid;
  }
  void note_fxaa_result(bool active) { fxaa_active_ = active; }
  AntiAliasing3D& anti_aliasing() { return anti_aliasing_; }
  const AntiAliasingSettings& antialiasing_settings() const { return aa_settings_; }
  int32_t effective_samples() const { return effective_samples_; }
  bool msaa_on() const { return msaa_on_; }
  bool motion_supported() const { return motion_supported_; }
  bool motion_wanted() const { return motion_wanted_; }
  bool motion_drawn() const { return motion_this_frame_; }
  gpu::Texture motion_texture() const { return motion_texture_; }
  const MotionHistory3D& motion_history() const { return motion_history_; }
  std::pair<float, float> jitter() const { return jitter_; }
  uint64_t taa_frame_index() const { return taa_frame_index_; }
  gpu::Texture msaa_color() const { return msaa_color_; }
  gpu::Texture msaa_depth() const { return msaa_depth_; }
  gpu::Texture msaa_motion() const { return msaa_motion_; }
  const std::vector<float>& previous_palettes() const { return previous_palettes_; }

  // ---- pipelines ------------------------------------------------------------------
  struct PipelineRecipe3D {
    const char* label = "mesh";
    std::string stem;
    std::string variant;
    gpu::Shader vertex_shader{};
    std::shared_ptr<SharedFragment3D> fragment;
    PipelineCreateInfo3D create;
    gpu::Shader motion_vertex_shader{};
    std::shared_ptr<SharedFragment3D> motion_fragment;
    PipelineCreateInfo3D motion_create;
    // A narrowed form (a feature set, a caster without cut-out) names the
    // slot of its full form: the stats count the two as one pipeline.
    const gpu::GraphicsPipeline* counted_as = nullptr;
  };
  struct PipelineBuilt3D {
    gpu::GraphicsPipeline pipeline{};
    bool fragment_ok = false;
    bool motion = false;
    bool motion_unavailable = false;
    std::string error;
  };
  // The colour pipeline of a kind of draw; null when it cannot be built or,
  // with `ahead` (a warm-up), while it is still being built. `features`
  // (shader_features_3d.h) picks the fragment shader's feature set; every
  // bit, and any set for a project surface shader, takes the full shader.
  gpu::GraphicsPipeline mesh_pipeline(uint32_t index, bool pbr, bool skinned, uint16_t surface_shader, bool clustered,
                                      bool instanced, bool terrain, bool ahead, uint32_t features = 0xFFFFFFFFu);
  // The pipeline a colour draw records with: its own feature set when that
  // is built; while it builds (queued here), a built one that covers it
  // (the set its kind was warmed with, or the full shader); else it waits.
  gpu::GraphicsPipeline draw_pipeline(uint32_t index, bool pbr, bool skinned, uint16_t surface_shader, bool clustered,
                                      bool instanced, bool terrain, uint32_t want, uint32_t kind_features);
  // Kind 0 overlay, 1 depth-tested.
  gpu::GraphicsPipeline line_pipeline(int kind);
  void draw_mesh_list(gpu::RenderPass* pass, gpu::CommandBuffer* cb, const DrawRecord3D& record,
                      gpu::GraphicsPipeline& current);
  // Records that `joins_mesh_batch` put together, drawn as one instanced
  // draw (one record: as draw_mesh_list); every record counts as drawn.
  void draw_mesh_records(gpu::RenderPass* pass, gpu::CommandBuffer* cb, const DrawRecord3D* const* records,
                         uint32_t count, gpu::GraphicsPipeline& current);
  void count_colour_draw(const DrawRecord3D& record, const GpuMesh3D& mesh);
  // The fragment shader features a colour draw uses (lit by the clusters or not).
  uint32_t draw_features(const DrawRecord3D& record, bool cluster_lit) const;
  bool draw_takes_clusters_now(const DrawRecord3D& record) const;
  bool joins_mesh_batch(const DrawRecord3D& first, const DrawRecord3D& next) const;
  void draw_debug_lines(gpu::RenderPass* pass, gpu::CommandBuffer* cb, int kind);
  // The TAVRIC_DEBUG_3D_OVERLAY lines: ground grid, draw bounds, axes.
  void debug_overlay_lines();
  void report_shader_unavailable(uint16_t surface_shader, bool clustered, bool pbr);
  // The "render3d.motion.shader_unavailable" warning, once for the renderer.
  void report_motion_unavailable(const std::string& stem, bool skinned);
  void warm_pipeline_for_draw(const DrawParams3D& params, bool sprite, bool skinned, bool instanced, bool terrain);
  // The scene's first frame builds, before its passes, what they will draw
  // with: begin at the scene's start, finish once the frame's lists are
  // complete and its resources chosen (waits for every queued build).
  void begin_scene_load();
  void finish_scene_load(const Frame3DFeatures& features);
  bool loading_scene() const { return load_step_; }
  uint64_t pipelines_built_by_load() const { return load_built_; }
  void reset_pipelines();
  void drop_all_pipelines();
  void log_pipeline_created(const char* label, const std::string& stem, const std::string& variant, double wait_ms,
                            double build_ms);
  // The log and count of a frame's wait, whatever step it came in.
  void log_pipeline_wait(const char* label, const std::string& stem, const std::string& variant, double wait_ms,
                         double build_ms);
  void write_pipeline_stats(std::ostream& out) const;
  std::shared_ptr<SharedFragment3D> shared_fragment_shader(const std::string& stem, uint32_t uniform_buffers,
                                                           uint32_t storage_buffers);
  size_t pipeline_kind_count() const { return pipeline_kind_keys_.size(); }
  uint64_t pipelines_warmed() const { return warmed_; }
  uint64_t pipelines_built_ahead() const { return built_ahead_; }
  // What the narrowed forms add beyond the pipelines the stats count: the
  // kinds seen again with another feature set, and the builds of a form
  // whose full form was already queued or installed.
  struct NarrowPipelineCounts3D {
    size_t kinds = 0;
    uint64_t warmed = 0, built_ahead = 0, waited = 0;
    double waited_ms = 0.0;
  };
  NarrowPipelineCounts3D narrow_pipeline_counts() const {
    NarrowPipelineCounts3D n = narrow_;
    n.kinds = pipeline_kinds_.size() - pipeline_kind_keys_.size();
    return n;
  }
  // Every draw with the full shaders (TAVRIC_DEBUG_SHADER_FEATURES=all sets
  // it at set-up): the reference the feature shaders are compared with.
  void set_full_shader_features(bool on) { all_shader_features_ = on; }
  // Colour pipelines built for a narrowed feature set.
  size_t feature_pipeline_count() const {
    size_t n = 0;
    for (const auto& [key, slot] : feature_pipelines_) n += *slot ? 1 : 0;
    return n;
  }
  uint64_t pipelines_waited() const { return waited_; }
  int32_t frame_pipeline_waits() const { return frame_waits_; }
  double frame_pipeline_wait_ms() const { return frame_wait_ms_; }
  size_t fragment_cache_size() const { return fragment_cache_.size(); }
  uint32_t line_capacity() const { return line_capacity_; }
  uint64_t line_index_uploads() const { return line_index_uploads_; }

  // ---- draw submission (nothing happens unless the frame's scene is open) ----
  // `draw_key` is the node id shifted left by 8 plus the surface index; 0 = none.
  void draw_mesh(const Transform3D& transform, uint32_t mesh_id, const DrawParams3D& params, UvTransform3D uv,
                 uint64_t draw_key);
  // The shared sprite quad (the unit square in the XY plane) under the transform.
  void draw_sprite(const Transform3D& transform, const DrawParams3D& params, UvTransform3D uv, uint64_t draw_key);
  // `segments` holds two points a segment; `depth_tested` 1 depth-tested, 0 overlay.
  void draw_lines(const Vec3d* segments, int count, const Color& color, int depth_tested);
  // The tail of a colour pass.
  void finish_scene_pass();
  // Computes the draw's world bounds and tests them against the camera
  // frustum; a visible draw's record is filled and true returned. The
  // record's kind, mesh id and LOD level are the caller's.
  bool cull_draw(const FrameEnvironment3D& env, const Transform3D& transform, const AABB& local_bounds,
                 const DrawParams3D& params, const UvTransform3D& uv, const ColorConverter3D& convert,
                 DrawRecord3D& record, bool vertex_colored, const Vec3d& extra_extent) const;
  // The scene tree's 3D nodes that were not drawn count as submissions too.
  void count_skipped_draws(uint32_t n) { draw_submissions_ += n; }
  uint64_t draw_submissions() const { return draw_submissions_; }
  const std::vector<DrawRecord3D>& draws() const { return draws_; }
  const std::vector<LineVertex3D>& line_vertices() const { return line_vertices_; }
  const std::vector<LineBatch3D>& line_batches() const { return line_batches_; }
  const Scene3DCounters& counters() const { return counters_; }
  uint64_t shadow_targets_kept() const { return shadow_targets_kept_; }
  // The "scene3d" member of the render statistics, starting with its comma.
  void write_scene3d_stats(std::ostream& out) const;

  // ---- skinned meshes (render3d_skinning.cpp) -----------------------------------
  // The mesh plus its skin stream (20 bytes a vertex); 0 on failure.
  int create_skinned_mesh_3d(const MeshVertex3D* vertices, const SkinInfluence3D* skin, uint32_t vertex_count,
                             const uint32_t* indices, int index_count);
  void draw_skinned_mesh(const Transform3D& transform, uint32_t mesh_id, const DrawParams3D& params,
                         UvTransform3D uv, const JointPalette3D& palette, uint64_t draw_id);
  // mesh3d_skinned.vert and shadow3d_skinned.vert; false (said once) when either is missing.
  bool ensure_skinned_shaders();
  void release_skinned_shaders();
  // The index-th skinning palette block (1536 floats); null outside the frame's blocks.
  const float* vertex_uniform_block(int32_t index) const;
  const std::vector<float>& palette_blocks() const { return palette_blocks_; }
  // The palette block as vertex uniform slot 2 (a zero block for an unknown index).
  void push_palette_block(gpu::CommandBuffer* cb, int32_t index) const;

  // ---- surface shader vertex hooks (render3d_surface_hooks.cpp) -----------------
  bool resolve_surface_vertex_hook(uint16_t stem_id);
  // Variant 0 plain, 1 motion, 2 shadow; null without a hook.
  gpu::Shader surface_vertex_hook_shader(uint16_t stem_id, int variant);
  // After culling: a hooked plain draw gets its hook block as its surface parameters index.
  void surface_vertex_hook(DrawRecord3D& record, const Transform3D& transform, const DrawParams3D& params,
                           uint64_t draw_id, bool skinned);
  int32_t shadow_hook_block(const Transform3D& transform, const DrawParams3D& params,
                            const Mat4d& shadow_view_projection);
  // A water surface's packed waves, blown by the frame's wind.
  std::array<float, kWaterWaveBlockBytes3D / 4> water_wave_block(const WaterSurfaceState& state) const;
  int32_t append_hook_block(const void* bytes, uint32_t length);
  void push_hook_block(gpu::CommandBuffer* cb, int32_t index) const;
  void begin_hook_frame(double time);
  void release_surface_hooks();
  void write_vertex_hook_stats(std::ostream& out) const;
  const HookArena3D& hook_arena() const { return hook_arena_; }
  uint64_t hook_draws() const { return hook_draws_; }

  // ---- state read by the renderer ----------------------------------------------
  const DepthFormatChoice3D& scene_depth() const { return scene_depth_; }
  const DepthFormatChoice3D& shadow_depth() const { return shadow_depth_; }
  gpu::TextureFormat depth_format() const { return scene_depth_.chosen; }
  bool keep_depth() const { return keep_depth_; }
  bool overlay() const { return overlay_; }
  bool scene_pass_ran() const { return scene_pass_ran_; }
  bool core_ready() const { return core_ready_; }
  bool core_failed() const { return core_failed_; }
  gpu::Texture depth_texture() const { return depth_texture_; }
  // The depth the colour pass draws with: the multisampled one under MSAA,
  // else the single-sample texture; none while no 3D picture is prepared.
  gpu::Texture scene_depth_target() const { return msaa_on_ ? msaa_depth_ : depth_texture_; }
  uint32_t depth_width() const { return depth_w_; }
  uint64_t depth_creations() const { return depth_creations_; }
  const TargetFormats3D& target_formats() const { return target_formats_; }
  const FrameEnvironment3D& frame_environment() const { return frame_env_; }
  const std::array<float, 4>& viewport() const { return viewport_; }
  PipelineJobs3D* pipeline_jobs() { return jobs_.get(); }
  uint64_t draw_count() const { return draw_count_; }
  gpu::Buffer quad_vertex_buffer() const { return quad_.vertex_buffer; }
  gpu::Texture shadow_placeholder() const { return shadow_placeholder_; }
  const Render3DSetup& setup_record() const { return setup_; }
  VolumetricFog3D& volumetric_fog() { return fog_; }
  const Probes3D& probes() const { return probes_; }
  const Sky3D& sky() const { return sky_; }
  // The "sky.prefilter" step: the pending sky upload and its prefilter.
  bool prepare_sky(gpu::CommandBuffer* cb) { return sky_.prepare_gpu(cb); }
  // The "sky" member of the statistics, starting with its comma.
  void write_sky_stats(std::ostream& out) const;
  // The frame's sky step, right after the environment uniforms are built.
  void update_sky(const EnvironmentSettings& environment, const FrameLightSet3D& lights, const RenderView3D& view,
                  float viewport_width, double time);
  const Decals3D& decals() const { return decals_; }
  Decals3D& decals() { return decals_; }
  // The decal atlas (the fallback texture while there is none) with the
  // shared linear clamp-to-edge sampler.
  gpu::TextureSamplerBinding decal_atlas_binding() const;
  // The frame's decals gathered and their path chosen (forward slots or
  // cluster lists); runs before the light clusters are set up.
  void choose_decal_tier();
  bool decals_clustered() const { return decals_clustered_; }
  // Whether a clustered decal of this frame can paint the draw: it receives
  // decals and its world box meets a gathered decal's (a draw whose vertices
  // may leave its box, swaying or moved by a vertex(), counts as met).
  bool decal_reaches(const DrawRecord3D& record) const;
  // Whether a clustered light the forward rows leave out can light the
  // draw: its sphere meets the draw's world box and its mask takes the
  // draw's layers (a draw whose vertices may leave its box counts as met;
  // unshaded draws take no light).
  bool lamp_beyond_forward_reaches(const DrawRecord3D& record) const;
  // Whether the draw takes the clustered shaders on a clustered frame: those
  // a clustered decal or a light beyond the forward rows reaches; the
  // forward rows light the others the same.
  bool draw_takes_clusters(const DrawRecord3D& record) const {
    return cluster_every_draw_ || decal_reaches(record) || lamp_beyond_forward_reaches(record);
  }
  // Whether a clustered draw needs its cluster's light list: a light beyond
  // the forward rows can reach it (or every draw is clustered on purpose).
  bool lamps_need_clusters(const DrawRecord3D& record) const {
    return cluster_every_draw_ || lamp_beyond_forward_reaches(record);
  }
  // Whether any clustered draw of the frame may need its cluster's light list.
  bool frame_lamps_need_clusters() const { return cluster_every_draw_ || !clusters_.beyond_forward.empty(); }
  // The prepass's decal variant is usable this frame (the pass also needs
  // the cluster pass to have run).
  bool prepass_decals_for_frame() const {
    return decals_clustered_ && !decals_.records().empty() && clusters_.cluster_list_buffer && decal_buffer_;
  }
  // A frame whose clusters failed after the choice projects the forward decals.
  void decals_fall_back_to_forward();
  // The frame's clusters switched off: lights and decals go forward.
  void cluster_unavailable();
  // The decal buffer and cluster lists long enough for this frame's path.
  bool size_decal_buffers(std::string& error);

  // ---- light path and clusters (render3d_light_clusters.cpp) -----------------
  // Forward or clustered for this scene, after its lights are gathered.
  void choose_light_mode(const FrameLightSet3D& lights);
  // The binning pipeline and the light buffers; false (logged once, and for
  // good until teardown) when they cannot be made.
  bool setup_light_clusters();
  // This frame lights forward; the forward path's dropped count.
  int32_t fall_back_to_forward(const char* reason);
  // The body of the pass "lights.cluster"; false when it did not run.
  bool light_cluster_pass(gpu::CommandBuffer* cb);
  void release_light_clusters();
  void teardown_light_clusters();
  // The clustered members of the "lights" statistics, each after a comma.
  void write_light_stats(std::ostream& out) const;
  const LightClusters3D& light_clusters() const { return clusters_; }
  // Warms the clustered pipelines (and sets the clusters up) once a frame needs them.
  void choose_clustered_tiers();
  void report_cluster_shader_unavailable(uint16_t surface_shader, bool pbr);

  // ---- screen-space effects' prepass (render3d_prepass.cpp) -----------------
  // The occlusion and reflection modules (either may be null: its switches stay off).
  void set_screen_effect_modules(OcclusionModule3D* occlusion, ReflectionModule3D* reflection);
  // The fog and water modules (either may be null: the fog stays off, the
  // water is the renderer's own).
  void set_fog_water_modules(VolumetricFogModule3D* fog, WaterModule3D* water) {
    fog_module_ = fog;
    water_module_ = water;
  }
  // The attached modules, or the stand-ins that report their feature off.
  OcclusionModule3D& occlusion_module() {
    return occlusion_module_ != nullptr ? *occlusion_module_ : occlusion_stand_in();
  }
  ReflectionModule3D& reflection_module() {
    return reflection_module_ != nullptr ? *reflection_module_ : reflection_stand_in();
  }
  // Without an attached module the renderer's own fog and water answer.
  VolumetricFogModule3D& fog_module() { return fog_module_ != nullptr ? *fog_module_ : fog_passes_; }
  WaterModule3D& water_module() { return water_module_ != nullptr ? *water_module_ : water_; }
  void choose_screen_effects(const EnvironmentSettings& environment);

  // ---- volumetric fog (render3d_volumetric_fog.cpp) ---------------------------
  bool choose_volumetric_fog_tier(const EnvironmentSettings& environment);
  // The fog's frame: grid, volumes and its uniform block; true when the
  // graph adds its passes. Without a 3D scene it releases the volumes.
  bool prepare_volumetric_fog();
  bool fog_density_pass(gpu::CommandBuffer* cb);
  bool fog_filter_pass(gpu::CommandBuffer* cb, int32_t index);
  bool fog_integrate_pass(gpu::CommandBuffer* cb);
  // What the colour pass and the sky bind in their fog slot.
  gpu::TextureSamplerBinding fog_texture_binding() const;
  // Sets the draw's "receives the screen-space effects" word.
  void mark_draw_for_screen_effects(DrawRecord3D& record) const;
  bool prepare_occlusion_frame(uint32_t width, uint32_t height);
  bool prepare_reflection_frame(uint32_t width, uint32_t height);
  // The body of the pass "prepass3d": every opaque and alpha-tested mesh draw
  // into the occlusion module's depth and normal-roughness textures.
  PrepassResult3D prepass(gpu::CommandBuffer* cb);
  // Cull kind 0 back, 1 front, 2 none; null when it cannot be built or,
  // with `ahead`, while it is being built.
  gpu::GraphicsPipeline prepass_pipeline(uint32_t cull, bool skinned, bool instanced, uint16_t surface_shader,
                                         bool decal, bool terrain, bool ahead);
  void release_prepass_pipelines();
  const ScreenEffectSwitches3D& screen_effects() const { return screen_effects_; }
  // The decal tier choice: whether this frame's decals are clustered, their
  // record buffer and the prepass frame parameters of their variant.
  void set_decal_clustering(bool clustered, gpu::Buffer decal_buffer, const std::array<float, 36>& frame_params) {
    decals_clustered_ = clustered;
    decal_buffer_ = decal_buffer;
    prepass_frame_params_ = frame_params;
  }

  // ---- shadows (render3d_shadows.cpp, render3d_shadow_casters.cpp) ------------
  // Offers a submitted draw to every shadow view it reaches.
  void queue_shadow_casters(const Transform3D& transform, const AABB& local_bounds, const DrawParams3D& params,
                            const UvTransform3D& uv, bool quad, uint32_t mesh_id, bool vertex_colored,
                            int32_t palette_index, uint8_t lod_level);
  // False when the draw casts no shadow this frame; else the caster's bounds and rows.
  bool cull_shadow_draw(const FrameEnvironment3D& env, const Transform3D& transform, const AABB& local_bounds,
                        const DrawParams3D& params, const UvTransform3D& uv, ShadowCaster3D& caster,
                        bool vertex_colored, const Vec3d& extra_extent) const;
  bool ensure_shadow_map(int32_t size);
  void release_shadow_map();
  bool ensure_positional_atlas(int32_t size);
  void release_positional_atlas();
  // The bodies of the passes "shadow" and "shadow_positional"; false when they did not run.
  bool directional_shadow_pass(gpu::CommandBuffer* cb);
  bool positional_shadow_pass(gpu::CommandBuffer* cb);
  // Records the shadow draws of views [first, end); returns the draws made.
  // Whether shadow view `view` has something visible to cast onto.
  bool shadow_view_receives(int32_t view) const;
  // Counts `count` casters of `d`'s view and level in the shadow statistics.
  void count_shadow_casters(const ShadowDraw3D& d, uint32_t count);
  uint32_t draw_shadow_list(gpu::RenderPass* pass, gpu::CommandBuffer* cb, int32_t first_view, int32_t end_view,
                            const std::function<ShadowRect3D(int32_t)>& view_rect);
  // Clears `target` and draws views [first, end) into it, unless this frame's
  // key (shadow_views_key) is the one it holds, `held_key`, which is kept up
  // to date. The draws made (a kept target counts the draws that made it); -1
  // when the pass could not begin (`label` names it in the error).
  int64_t draw_shadow_target(gpu::CommandBuffer* cb, const gpu::Texture& target, int32_t first_view,
                             int32_t end_view, uint64_t layout, uint64_t& held_key,
                             const std::function<ShadowRect3D(int32_t)>& view_rect, const char* label);
  ShadowRect3D cascade_rect_for_view(int32_t view) const;
  // Views (4 splits, then 48 atlas tiles) with a visible draw to cast onto,
  // marked once a frame before the first shadow pass.
  void mark_shadow_receivers();
  void ensure_shadow_receivers();
  // A light whose atlas slot will hold no caster (none reaches a face with
  // a receiver) lights as one without a slot: its map would pass every
  // point, so no shader reads it. Run once the frame's draws are in.
  void drop_empty_shadow_slots();
  // The key of what a shadow pass would draw into views [first, end) this
  // frame: the pass's `layout` (rectangles, sizes), the views with receivers
  // and every draw's geometry, view and matrix; 0 when some caster's depth
  // may change while its draw stays the same (skinned, instanced, terrain,
  // vertex hooks, cut-outs reading a texture).
  uint64_t shadow_views_key(int32_t first_view, int32_t end_view, uint64_t layout);
  std::array<uint8_t, 52> shadow_receivers_{};
  uint64_t shadow_receivers_frame_ = ~uint64_t{0};
  // The depth-only pipeline of a shadow draw (cull kind 0 back, 1 front, 2 none);
  // null when it cannot be built or, with `ahead`, while it is being built.
  // `cutout` false: the caster is not alpha-tested, its fragment stage is empty.
  gpu::GraphicsPipeline shadow_pipeline(uint32_t cull, bool skinned, bool instanced, uint16_t surface_shader,
                                        bool terrain, bool ahead, bool cutout = true);
  // Shadow pipelines of casters without a cut-out, by geometry table and
  // cull kind; each slot held on its own (its address keys its build).
  std::unordered_map<uint64_t, std::unique_ptr<gpu::GraphicsPipeline>> solid_shadow_pipelines_;
  // The once-a-renderer warnings about lights left without a shadow.
  void report_shadow_limits();
  // The second half of the "shadow" statistics object, from "mode" on.
  void write_shadow_stats(std::ostream& out) const;
  void write_shadow_head(std::ostream& out) const;
  const std::vector<ShadowDraw3D>& shadow_draws() const { return shadow_draws_; }
  const ShadowCounters3D& shadow_counters() const { return shadow_counters_; }
  gpu::Texture shadow_map() const { return shadow_map_; }
  int32_t shadow_map_size() const { return shadow_map_size_; }
  gpu::Texture shadow_atlas() const { return shadow_atlas_; }
  int32_t shadow_atlas_size() const { return shadow_atlas_size_; }

  // The effect nodes' records of the frame; kept only while a 3D scene of
  // this frame is open, dropped otherwise.
  void submit_fog_volume(const FogVolumeRecord3D& record);
  void submit_probe_gi(const ProbeGIRecord3D& record);
  void submit_reflection_probe(const ReflectionProbeRecord3D& record);
  void submit_decal(const DecalRecord3D& record);

  // ---- probe bake (render3d_probes.cpp) -------------------------------------------
  // Runs the bake's state machine once a prepared frame; sets `probes` (the
  // capture shadow step) and `probe_capture` (capture and integration).
  void update_probe_bake(Frame3DFeatures& out);
  // At the scene start: arms the capture recording while a bake waits or runs.
  void begin_probe_capture_recording(const EnvironmentSettings& environment, const FrameLightSet3D& lights);
  // Keeps a mesh draw (kind 0) for the capture; blended draws are left out.
  void record_probe_capture_draw(uint8_t kind, uint32_t mesh_id, const Transform3D& transform, const AABB& bounds,
                                 const DrawParams3D& params, const UvTransform3D& uv, bool vertex_colored);
  // The capture's frame constants: the copied lights with one orthographic
  // sun map, seen from above the probe bounds.
  void prepare_capture_frame();
  ProbeBakeStatus probe_bake_status() const;
  // The bake-inputs key of the capture being armed (render3d_probe_key.cpp):
  // the probes, the capture's lighting, the sky block and every recorded
  // draw with its geometry, material and file contents, and the shaders.
  uint64_t probe_bake_scene_key();
  // The scene's memo of project file hashes (the benchmarks clear it between runs).
  ProbeFileHashes& probe_file_hashes() { return probe_files_; }
  // The finished bake as cache-file bytes (the scene file's hash included).
  bool export_probe_bake(std::vector<uint8_t>& bytes, std::string& error);
  // The probe sample tool (render3d_probe_sample.cpp), between frames: what
  // the last frame's lit surfaces receive at the requested points. False,
  // with the report's code, message and hint, when the frame cannot tell.
  bool sample_probes(const ProbeSampleRequest& request, ProbeSampleReport& report);
  bool probe_capture_recording() const { return active_ && probe_capture_.recording; }
  void release_capture_pipelines();
  void set_probe_scene(const std::string& scene) { probe_capture_.scene = scene; }
  void set_probe_cache_mode(uint8_t mode) { probe_capture_.cache_mode = mode; }
  Probes3D& probes() { return probes_; }
  const ProbeCaptureState3D& probe_capture() const { return probe_capture_; }

  // ---- probe passes and reading (render3d_probe_capture.cpp, render3d_probe_lighting.cpp)
  // "probes.shadow": the capture's sun map over the probe bounds.
  bool draw_probe_shadow_map(gpu::CommandBuffer* cb);
  // "probes.capture" and "probes.integrate".
  bool probe_capture_pass(gpu::CommandBuffer* cb);
  bool probe_integrate_pass(gpu::CommandBuffer* cb);
  // A colour pipeline for the capture targets (RGBA16F, one sample).
  gpu::GraphicsPipeline capture_pipeline(uint32_t index, bool pbr);
  // Both probe blocks of the fragment block: zero until a bake is published.
  void fill_probe_uniforms(EnvironmentBlock3D& block, const Vec3d& origin) const;
  // The probe atlas the lit shaders sample (the fallback without one).
  gpu::TextureSamplerBinding probe_texture_binding() const;
  // The once-a-renderer warnings about probes no surface reads.
  void report_probe_limits();
  // The "probes" member of the statistics, starting with its comma.
  void write_probe_stats(std::ostream& out) const;

  // ---- levels of detail (render3d_lods.cpp) ---------------------------------------
  // Replaces the mesh's levels; an invalid set leaves it at full detail.
  void set_mesh_lods(int id, const MeshLodSet3D& set);
  void release_mesh_lods(GpuMesh3D& mesh);
  void update_lod_view(const std::array<float, 4>& viewport);
  uint8_t select_mesh_lod(const GpuMesh3D& mesh, const Transform3D& transform, const AABB& bounds,
                          const DrawParams3D& params);
  void count_lod_draw(const GpuMesh3D& mesh, uint8_t level, uint64_t instances);
  void write_lod_stats(std::ostream& out) const;

  // ---- multimesh instance sets (render3d_instances.cpp) ---------------------------
  // A new set id (from 1, never reused), 0 on failure.
  int create_multimesh(const MultiMeshInstanceData3D* instances, int count);
  void destroy_multimesh(int id);
  // One chunk of a set under the node transform; only while the scene is open.
  void draw_multimesh(const Transform3D& transform, uint32_t mesh_id, const DrawParams3D& params,
                      const UvTransform3D& uv, const MultiMeshDrawArgs3D& args, uint64_t draw_key);
  void bind_instanced_colour(gpu::RenderPass* pass, gpu::CommandBuffer* cb, const DrawRecord3D& record,
                             gpu::Buffer mesh_vertices);
  void bind_instanced_shadow(gpu::RenderPass* pass, gpu::CommandBuffer* cb, const ShadowDraw3D& draw,
                             gpu::Buffer mesh_vertices);
  // The draw call of the passes' mesh draws; index -1 draws one instance.
  // `side` 0 camera, 1 shadow.
  void draw_indexed(gpu::RenderPass* pass, int32_t index, uint32_t index_count, uint32_t first_index, int side);
  uint32_t multimesh_instance_count(int32_t index) const;
  void count_instanced_draw(int32_t index, bool shadow);
  bool load_instanced_shaders();
  void set_sway_time(double t);
  void release_instanced_pipelines();
  void release_multimesh_store();
  void write_multimesh_stats(std::ostream& out) const;
  void write_gpu_cull_stats(std::ostream& out) const;
  // The GPU culling's registration of a chunk and of its draw commands; -1
  // while chunks are drawn whole.
  int32_t register_cull_entry(int32_t multimesh_id, const MultiMeshSet3D& set, const Transform3D& transform,
                              const MultiMeshDrawArgs3D& args, const AABB& mesh_bounds, double sway_reach);
  int32_t add_cull_command(int32_t entry, int32_t side, uint32_t index_count, uint32_t first_index);
  Vec3d wind_sway_offset(const DrawParams3D& params) const;
  // A chunk's previous-frame block: once per draw key and frame (the motion
  // cache), the key's history stored as it goes.
  UniformBlock3D<96> chunk_motion_block(const Transform3D& transform, uint64_t draw_key, const Vec3d& sway);
  // Offers a caster to the cascades and positional faces it reaches.
  void offer_shadow_caster(const ShadowCaster3D& caster, ShadowDraw3D& draw, uint32_t render_layers);
  const MultiMeshStore3D& multimesh_store() const { return multimesh_; }

  // ---- GPU culling of multimesh instances (render3d_multimesh_cull.cpp) ------------
  void set_multimesh_gpu_cull(bool on);
  bool multimesh_gpu_cull() const { return cull_.wanted; }
  void begin_multimesh_cull_frame();
  bool ensure_multimesh_cull_pipeline();
  // Grows the culling's buffers for this frame's lists; false: no pass.
  bool prepare_multimesh_cull_buffers();
  // The body of the pass "multimesh.cull"; true when it dispatched.
  bool multimesh_cull_pass(gpu::CommandBuffer* cb);
  void release_multimesh_cull();
  const MultiMeshCullState3D& multimesh_cull() const { return cull_; }
  // Re-runs the last culled frame and checks it on the CPU (render3d_multimesh_verify.cpp).
  bool verify_multimesh_cull(std::string& report, std::string& error);
  size_t multimesh_count() const { return multimesh_.sets.size(); }

  // ---- particles and trails (render3d_particles.cpp) -----------------------------
  // Queued only while this frame's 3D scene is open.
  void submit_particles(const ParticleBatchParams3D& params, const ParticleQuad3D* quads, int count);
  void submit_trail(const TrailRibbonParams3D& params, const TrailRibbonVertex3D* vertices, int quads);
  // The upload step's particle part; it opens its own copy pass.
  void upload_particles(gpu::CommandBuffer* cb);
  const ParticleBatch3D& particle_batch() const { return particles_; }
  ParticleBatch3D& particle_batch() { return particles_; }

 private:
  void release_depth();
  // Every draw path builds its record in place at the end of the list; this
  // marks it for the screen effects and sets its state slot and submission
  // index.
  void push_draw();
  bool create_depth(uint32_t width, uint32_t height, bool keep);
  gpu::GraphicsPipeline build_pipeline_async(gpu::GraphicsPipeline* slot, std::shared_ptr<PipelineRecipe3D> recipe,
                                             bool warm, std::function<void(const PipelineBuilt3D&)> on_built);
  bool take_pending_pipeline(gpu::GraphicsPipeline* slot, bool warm, gpu::GraphicsPipeline& out);
  void release_fragment_user(const std::shared_ptr<SharedFragment3D>& fragment);
  void release_line_buffers();
  void bind_draw_samplers(gpu::RenderPass* pass, const gpu::TextureSamplerBinding* bindings, uint32_t count);

  struct PipelineKind3D {
    uint32_t index = 0;
    uint32_t features = 0xFFFFFFFFu;
    uint8_t pbr = 0, skinned = 0, instanced = 0, terrain = 0;
    uint16_t stem_id = 0;
    uint8_t cull = 0, prepass = 0;
  };
  // [pbr][clustered][index] of static geometry.
  std::array<std::array<std::array<gpu::GraphicsPipeline, 15>, 2>, 2> mesh_pipelines_{};
  std::array<gpu::GraphicsPipeline, 2> line_pipelines_{};
  // Colour pipelines of a narrowed feature set, by feature_pipeline_key;
  // each slot is held on its own so its address (a build job's key) stays.
  std::unordered_map<uint64_t, std::unique_ptr<gpu::GraphicsPipeline>> feature_pipelines_;
  // The feature set a pipeline is built with: every bit for project
  // surface shaders and under TAVRIC_DEBUG_SHADER_FEATURES=all; the
  // clustered shaders take one lamp count.
  uint32_t effective_features(uint16_t surface_shader, bool clustered, uint32_t features) const;
  // The cache slot of a colour pipeline (null for a bad index; for a feature
  // set not seen yet, null unless `create`).
  gpu::GraphicsPipeline* color_pipeline_slot(uint32_t index, bool lit_pbr, bool skinned, uint16_t surface_shader,
                                             bool clustered, bool instanced, bool terrain, uint32_t features,
                                             bool create);
  gpu::GraphicsPipeline* feature_pipeline_slot(uint32_t index, bool pbr, bool skinned, uint16_t surface_shader,
                                               bool clustered, bool instanced, bool terrain, uint32_t features,
                                               bool create);
  // This frame's feature sets: the environment's, predicted when the scene
  // begins (the kinds are warmed with it), and `pass_features_`, read from
  // the colour pass's final environment block. TAVRIC_DEBUG_SHADER_FEATURES=all
  // draws everything with the full shaders.
  uint32_t pass_features_ = 0xFFFFFFFFu;
  uint32_t predicted_shader_features() const;
  // A set with the probes as this device looks them up (a CPU device: without
  // the visibility taps, when its choice says so).
  uint32_t with_device_probe_lookup(uint32_t features) const;
  bool all_shader_features_ = false;
  // TAVRIC_DEBUG_CLUSTER_EVERY_DRAW=1: a clustered frame draws everything
  // clustered (the reference of the forward draws it leaves out).
  bool cluster_every_draw_ = false;
  bool mesh_batching_ = true;
  std::vector<const DrawRecord3D*> batch_records_;
  std::vector<uint32_t> shadow_batch_;
  std::vector<uint8_t> batch_rows_;  // the vertex rows of an instanced draw's records
  std::unordered_map<std::string, std::shared_ptr<SharedFragment3D>> fragment_cache_;
  std::unordered_set<uint64_t> failed_pipeline_slots_;
  uint64_t pipeline_generation_ = 0;
  // Every kind with each feature set it was warmed with; the stats' kinds
  // are the distinct `pipeline_kind_key`s.
  std::vector<PipelineKind3D> pipeline_kinds_;
  std::unordered_set<uint64_t> kind_feature_keys_;
  std::unordered_set<uint64_t> pipeline_kind_keys_;
  // The slots the stats count a build for (a narrowed form's full form),
  // once queued; true once installed.
  std::unordered_map<uint64_t, bool> counted_slots_;
  NarrowPipelineCounts3D narrow_{};
  bool clustered_warm_ = false;
  bool decal_warm_ = false;
  uint64_t warmed_ = 0, built_ahead_ = 0, waited_ = 0;
  // The scene's load (its first frame up to its passes) and the queued
  // builds it finished; not in the stats, whose members are the table's.
  bool load_step_ = false;
  uint64_t load_built_ = 0;
  double waited_ms_ = 0.0;
  std::string last_wait_kind_, last_wait_stem_, last_wait_variant_;
  double last_wait_ms_ = 0.0;
  uint64_t last_wait_frame_ = 0;
  int32_t frame_waits_ = 0;
  double frame_wait_ms_ = 0.0;
  uint64_t scene_frames_ = 0;
  std::unordered_set<uint64_t> reported_shader_keys_;
  bool motion_unavailable_reported_ = false;
  std::unordered_set<uint64_t> missing_surface_shaders_;
  std::array<bool, 2> missing_clustered_{};  // by shading: lambert, pbr
  std::vector<uint32_t> draw_order_;
  std::array<gpu::TextureSamplerBinding, 16> bound_samplers_{};
  uint32_t bound_sampler_count_ = 0;
  // The fragment block the last mesh draw pushed, while nothing else pushed since.
  UniformBlock3D<144> held_fragment0_{};
  bool fragment0_held_ = false;
  // Another kind of draw (sky, particles, a new pass) came in between.
  void forget_bound_draw_state() {
    bound_sampler_count_ = 0;
    fragment0_held_ = false;
  }
  gpu::Buffer line_vertex_buffer_{}, line_index_buffer_{};
  gpu::TransferBuffer line_transfer_{};
  uint32_t line_capacity_ = 0;
  uint64_t line_index_uploads_ = 0;

  Render3DSetup setup_{};
  CpuDeviceEffects cpu_effects_{};  // what this device's effects give up (setup)
  CpuFogProbes3D cpu_fog_probes_{};  // and its fog and probe lighting
  DepthFormatChoice3D scene_depth_{};
  DepthFormatChoice3D shadow_depth_{};
  std::string deny_formats_;
  bool overlay_ = false;
  bool depth_sampleable_ = false;
  bool depth_sampling_ = false;
  bool keep_depth_ = false;
  bool core_ready_ = false;
  bool core_failed_ = false;
  bool scene_open_ = false;
  bool scene_pass_ran_ = false;
  bool lines_uploaded_ = false;
  bool active_ = false;
  bool predicted_formats_ = true;

  gpu::Shader mesh_vs_{}, line_vs_{}, shadow_vs_{};
  std::array<gpu::Sampler, 4> samplers_{};  // linear repeat, linear clamp, nearest repeat, nearest clamp
  gpu::Sampler compare_sampler_{};
  // The decal atlas's: linear, clamped, never anisotropic. The decals' box
  // projection flattens a face seen along a box axis into a line; an
  // anisotropic lookup of that footprint never ends on lavapipe, and its taps
  // along the long axis would cross the atlas gutters anyway.
  gpu::Sampler decal_sampler_{};
  gpu::Texture shadow_placeholder_{};
  GpuMesh3D quad_{};

  std::unique_ptr<PipelineJobs3D> jobs_;
  std::unordered_map<int, GpuMesh3D> meshes_;
  int next_mesh_id_ = 1;  // never reset, not even by teardown
  std::unordered_map<int, TerrainGpu3D> terrains_;
  int next_terrain_ = 1;  // never reset, not even by teardown

  gpu::Texture depth_texture_{};
  uint32_t depth_w_ = 0, depth_h_ = 0;
  bool depth_kept_ = false;  // the texture was made sampleable
  uint64_t depth_creations_ = 0;
  TargetFormats3D target_formats_{};
  int32_t requested_samples_ = 1;
  bool motion_wanted_ = false;
  bool sample_usable(int32_t samples) const;
  bool depth_wanted_ = false;  // the depth of field asks for the scene depth
  AntiAliasingSettings aa_settings_{};
  int32_t requested_seen_ = -1;
  int32_t effective_samples_ = 1;
  int32_t last_warned_request_ = 0;
  bool taa_was_on_ = false;
  bool motion_probed_ = false;
  bool motion_supported_ = false;
  gpu::Texture msaa_color_{}, msaa_depth_{}, msaa_motion_{};
  uint32_t msaa_w_ = 0, msaa_h_ = 0;
  int32_t msaa_samples_ = 0;
  bool msaa_on_ = false;
  bool msaa_failed_ = false;
  gpu::Texture motion_texture_{};
  MotionHistory3D motion_history_;
  uint64_t taa_frame_index_ = 0;
  std::pair<float, float> jitter_{0.0f, 0.0f};
  std::vector<float> previous_palettes_;
  gpu::Shader motion_vs_{}, skinned_motion_vs_{};
  bool motion_shaders_failed_ = false;
  std::unordered_set<uint64_t> motion_pipelines_;  // pipelines built with the motion shaders
  bool taa_active_ = false, taa_history_valid_ = false, fxaa_active_ = false;
  AntiAliasing3D anti_aliasing_;

  // Skinned meshes: the frame's palette blocks, the last palette copied and
  // the two skinned vertex shaders with their pipelines.
  std::vector<float> palette_blocks_;
  const float* last_palette_ = nullptr;
  int32_t last_palette_joints_ = 0;
  int32_t last_palette_block_ = -1;
  gpu::Shader skinned_vs_{}, skinned_shadow_vs_{};
  bool skinned_shaders_failed_ = false;
  // [pbr][clustered][index] of skinned geometry.
  std::array<std::array<std::array<gpu::GraphicsPipeline, 15>, 2>, 2> skinned_mesh_pipelines_{};
  // [cull] of skinned geometry.
  std::array<gpu::GraphicsPipeline, 3> skinned_shadow_pipelines_{};
  // Surface shaders: the colour pipelines of each stem id, [skinned][clustered][index].
  std::unordered_map<uint16_t, std::array<std::array<std::array<gpu::GraphicsPipeline, 15>, 2>, 2>>
      surface_pipelines_;
  std::unordered_map<uint16_t, SurfaceHook3D> surface_hooks_;
  HookArena3D hook_arena_;
  double hook_time_ = 0.0, hook_previous_time_ = 0.0;
  bool hook_has_time_ = false;
  bool hook_unsupported_reported_ = false;
  uint64_t hook_draws_ = 0, hook_casters_ = 0;
  // The skinned and surface-shader pipeline families.
  void release_variant_pipelines();

  FrameEnvironment3D frame_env_{};
  std::array<float, 4> viewport_{};
  uint64_t frames_ = 0;
  uint64_t draw_count_ = 0;

  std::vector<DrawRecord3D> draws_;
  std::unordered_map<const Texture*, uint32_t> texture_slots_;
  const Texture* cached_texture_ = nullptr;
  uint32_t cached_slot_ = 0;
  bool slot_cached_ = false;
  std::vector<LineVertex3D> line_vertices_;
  std::vector<LineBatch3D> line_batches_;
  Scene3DCounters counters_{};
  uint64_t draw_submissions_ = 0;
  bool motion_this_frame_ = false;
  bool motion_last_frame_ = false;

  std::vector<ShadowDraw3D> shadow_draws_;
  std::vector<uint32_t> shadow_order_;
  ShadowCounters3D shadow_counters_{};
  gpu::Texture shadow_map_{};
  int32_t shadow_map_size_ = 0;
  uint64_t shadow_map_key_ = 0;  // as the atlas's below, for the sun's map
  gpu::Texture shadow_atlas_{};
  int32_t shadow_atlas_size_ = 0;
  // The key of the draws the atlas holds (0: unknown); a frame with the same
  // key keeps the atlas as it is instead of drawing it again.
  uint64_t shadow_atlas_key_ = 0;
  uint64_t shadow_targets_kept_ = 0;  // shadow targets kept instead of drawn, over the renderer's life
  // [cull] of static geometry.
  std::array<gpu::GraphicsPipeline, 3> shadow_pipelines_{};
  bool sun_casts_ = false;  // the frame's sun has its shadow on
  bool shadow_limit_reported_ = false;
  bool shadow_spot_angle_reported_ = false;

  LightClusters3D clusters_;
  OcclusionModule3D* occlusion_module_ = nullptr;
  ReflectionModule3D* reflection_module_ = nullptr;
  VolumetricFogModule3D* fog_module_ = nullptr;
  // The renderer's own fog as the frame graph sees it.
  class FogPasses final : public VolumetricFogModule3D {
   public:
    explicit FogPasses(Render3D& r) : r_(r) {}
    bool begin(uint32_t, uint32_t) override { return r_.prepare_volumetric_fog(); }
    gpu::Texture volume(FogVolume3D which) const override { return r_.fog_.volume(which); }
    uint32_t grid_width() const override { return r_.fog_.grid().x; }
    uint32_t grid_height() const override { return r_.fog_.grid().y; }
    bool density_pass(gpu::CommandBuffer* cb) override { return r_.fog_density_pass(cb); }
    bool filter_pass(gpu::CommandBuffer* cb, int32_t index) override { return r_.fog_filter_pass(cb, index); }
    bool integrate_pass(gpu::CommandBuffer* cb) override { return r_.fog_integrate_pass(cb); }

   private:
    Render3D& r_;
  };
  FogPasses fog_passes_{*this};
  gpu::Texture fog_scene_texture_{};  // what the scene pass took this frame
  WaterModule3D* water_module_ = nullptr;
  ScreenEffectSwitches3D screen_effects_{};
  SsaoSettings ssfx_environment_{};
  ContactShadowSettings ssfx_contact_{};
  gpu::Texture ssfx_result_{};  // the occlusion result the scene pass binds, or null
  gpu::Texture ssr_result_{};   // the reflection result the PBR draws bind, or null
  Mat4d effect_projection() const;
  // [cull + 9 plain] of static geometry; the decal variant in 0 to 8.
  std::array<gpu::GraphicsPipeline, 18> prepass_pipelines_{};
  bool prepass_decals_reported_ = false;
  // Clustered decals and their buffer (set by the decal tier choice).
  bool decals_clustered_ = false;
  std::vector<AABB> decal_boxes_;  // world boxes of the gathered decals
  gpu::Buffer decal_buffer_{};
  std::array<float, 36> prepass_frame_params_{};

  Sky3D sky_;
  Probes3D probes_;
  ProbeCaptureState3D probe_capture_;
  ProbeFileHashes probe_files_;
  // Mesh pipelines for drawing into the capture targets, [pbr][index].
  std::array<std::array<gpu::GraphicsPipeline, 15>, 2> capture_pipelines_{};
  class CaptureDrawer;
  bool probe_pbr_limit_logged_ = false;
  bool probe_gi_limit_logged_ = false;
  Ssao3D ssao_;
  VolumetricFog3D fog_;
  Ssr3D ssr_;
  Decals3D decals_;
  Water3D water_{*this};
  friend class Water3D;
  TerrainRenderer3D terrain_;
  ParticleBatch3D particles_;
  std::vector<MergedDraw3D> merged_order_;
  LodState3D lod_;
  MultiMeshStore3D multimesh_;
  void begin_multimesh_frame();
  MultiMeshCullState3D cull_;
  bool grow_gpu_buffer(gpu::Buffer& buffer, uint32_t& capacity, uint64_t needed, uint64_t minimum,
                       gpu::BufferUsageFlags usage, const char* label);
  bool grow_upload_buffer(gpu::TransferBuffer& buffer, uint32_t& capacity, uint64_t needed, uint64_t minimum);
  void record_cull_dispatches(gpu::ComputePass* pass, gpu::CommandBuffer* cb,
                              const std::vector<MultiMeshCullJob3D>& jobs, gpu::Buffer entries,
                              const std::vector<bool>* usable);
  // The chunk draw when this frame was culled on the GPU, else null.
  const MultiMeshDraw3D* culled_draw(int32_t index) const;
  // The instance stream a chunk draws from on a side (0 camera, 1 shadow).
  gpu::BufferBinding instance_stream(const MultiMeshDraw3D& d, int side) const;
};

}  // namespace game
