#pragma once
// game::SDLGpuRenderer: the one implementation of game::Renderer, on the GPU
// layer (game::gpu). Construction makes no GPU object; initialize() chooses
// the stage formats and the HDR output and creates the core objects;
// shutdown() (and the destructor) give every GPU object back.
//
// The implementation is split by concern: renderer_state.cpp (construction
// and the small accessors), renderer_device.cpp (initialisation),
// renderer_hdr.cpp (HDR output and the display record), renderer_release.cpp
// (release and shutdown), renderer_frame.cpp (frame begin, stretch views,
// canvas layers), frame_graph.cpp (frame end: the render graph of the frame,
// the output passes, submit), dof_passes.cpp (the depth of field's
// callbacks and graph pass), draw_commands_2d.cpp (recording the 2D draws,
// tile chunks), sprite_batch.cpp (uploads, batching, draw-list execution),
// renderer_pipelines.cpp and shader_loader.cpp (pipelines and shaders),
// renderer_slots.cpp (slots of subsystems not built yet, reports),
// gpu_failures.cpp (the failure counter), device_report.cpp (--render-caps).
#include <array>
#include <deque>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/math/transform2d.h"
#include "core/math/vec2.h"
#include "gpu/types.h"
#include "renderer/device/gpu_failures.h"
#include "renderer/device/gpu_tiers.h"
#include "renderer/post/hdr_output.h"
#include "renderer/graph/render_stages.h"
#include "renderer/canvas/draw_commands_2d.h"
#include "renderer/post/bloom_plan.h"
#include "renderer/post/dof_pass.h"
#include "renderer/post/feature_pass_graphs.h"
#include "renderer/device/gpu_pass_timing.h"
#include "renderer/post/output_plan.h"
#include "renderer/post/post_settings.h"
#include "renderer/graph/render_graph.h"
#include "renderer/render3d/render3d.h"
#include "renderer/renderer.h"
#include "renderer/rendering_config.h"
#include "renderer/ui/ui_draw_command.h"
#include "renderer/ui/ui_blocks.h"
#include "renderer/ui/ui_blur_plan.h"
#include "renderer/ui/ui_state_stacks.h"

struct SDL_Window;

namespace game {

class FontLibrary;
struct AssetReadSnapshot;

// A whole shader blob read through the asset service (override folder,
// mounted packs, loose roots); empty when missing or unreadable. Main thread.
std::vector<uint8_t> read_blob_bytes(const std::string& path);
// The sampler count of a ".samplers" text: 1 (warned) without a leading
// number, 16 (warned) above 16; `stem` names the shader in the warnings.
uint32_t parse_sampler_count(const std::string& text, const std::string& stem);

// The stretch settings the window host copies into the renderer after a
// successful initialisation (numbering as in core/app_config.h).
struct RendererStretch {
  uint8_t aspect = 4;      // "expand"
  uint8_t mode = 1;        // "canvas_items"
  uint8_t scale_mode = 0;  // "fractional"
  float scale = 1.0f;
  bool subpixel_scroll = false;
  struct LayerOverride {
    int32_t layer = 0;
    bool has_aspect = false;
    uint8_t aspect = 4;
    bool has_scale = false;
    float scale = 1.0f;
  };
  std::vector<LayerOverride> layer_overrides;
};

// The four samplers, by index.
enum SamplerIndex : uint32_t { kLinearClamp = 0, kLinearRepeat = 1, kNearestClamp = 2, kNearestRepeat = 3 };

// One pooled render target.
struct RenderTargetSlot {
  gpu::Texture texture{};
  int32_t stage = -1;
  uint32_t width = 0;
  uint32_t height = 0;
  gpu::TextureFormat format = gpu::TextureFormat::Invalid;
};
inline constexpr int kRenderTargetPools = 15;
inline constexpr int kRenderTargetSlots = 8;
using RenderTargetPool = std::array<RenderTargetSlot, kRenderTargetSlots>;

class SDLGpuRenderer : public Renderer {
 public:
  SDLGpuRenderer();
  ~SDLGpuRenderer() override;
  SDLGpuRenderer(const SDLGpuRenderer&) = delete;
  SDLGpuRenderer& operator=(const SDLGpuRenderer&) = delete;

  // ---- device start-up, failures, shutdown ---------------------------------
  // `window` may be null or a window the device has not claimed (headless):
  // the device's headless image then stands in for the swapchain.
  bool initialize(gpu::Device* device, SDL_Window* window, const std::string& shader_dir, Vec2 design_size,
                  const RenderingConfig& config);
  // Counts one failed per-frame GPU call (see GpuFailureCounter).
  void report_gpu_failure(const char* message);
  bool device_lost() const { return failures_.device_lost(); }
  // Frames whose present ran and whose submit succeeded (the window host
  // compares it across a frame to see whether anything was presented).
  uint64_t frames_presented() const { return frames_presented_; }
  // Nanoseconds spent waiting for swapchain images, summed over the run.
  uint64_t swapchain_wait_ns() const { return swapchain_wait_ns_; }
  // TAVRIC_DEBUG_GPU_FAIL_AFTER_FRAMES as read at initialisation (0: off).
  uint64_t gpu_fail_after_frames() const { return gpu_fail_after_frames_; }
  void release_gpu_resources();
  void shutdown() { release_gpu_resources(); }
  // Re-reads the display HDR record (window HDR state changed).
  void refresh_display_hdr();
  // Appends the GPU frame times (ms) collected since the last call to `out`
  // and empties the list (gpu_pass_timing_frame.cpp).
  void take_gpu_times(std::vector<float>& out);
  const GpuTimingWindow& gpu_timing_window() const { return gpu_window_; }
  // Test hook: a timer that measures; its frames are collected at frame begin.
  void set_gpu_timing_source(std::function<void(std::vector<GpuFrameTiming>&)> source) {
    gpu_timing_source_ = std::move(source);
  }
  // The clock of the failure counter and the frame timing (tests).
  void set_clock(GpuClock clock);
  const GpuFailureCounter& failures() const { return failures_; }

  // ---- device facts ------------------------------------------------------
  const StageTable& stages() const { return stages_; }
  std::string stage_table_text() const { return game::stage_table_text(stages_); }
  const SceneFormatRecord& scene_format() const { return scene_format_; }
  const HdrOutputState& hdr_output() const { return hdr_output_; }
  const DisplayHdr& display_hdr() const { return display_hdr_; }
  bool has_swapchain() const { return has_swapchain_; }
  const GpuTiers& gpu_tiers() const { return gpu_tiers_; }
  GpuTiers& gpu_tiers() { return gpu_tiers_; }
  gpu::Sampler sampler(SamplerIndex index) const { return samplers_[index]; }
  gpu::Texture white_texture() const { return white_texture_; }
  gpu::Buffer quad_vertex_buffer() const { return quad_vb_; }
  SDL_Window* window() const { return window_; }
  // Scene format check of the initialisation and the device report: refused
  // when TAVRIC_DEBUG_DENY_SCENE_FORMATS names it, else whether the device
  // can sample and render to it as a 2D texture.
  static bool float_render_target_ok(const gpu::Device& device, gpu::TextureFormat format);
  // The --render-caps report: one line of JSON in a fixed key order.
  static std::string device_report_json(gpu::Device& device, const std::string& shader_dir);
  // A compute pipeline from "<dir><stem>.spv" and its ".compute.json"
  // reflection, read afresh every call (compute_pipelines.h); the caller owns
  // it. Null with `error` saying why.
  static gpu::ComputePipeline create_compute_pipeline(gpu::Device& device, const std::string& shader_dir,
                                                      const std::string& stem, std::string& error);

  // ---- window host's settings ----------------------------------------------
  void set_stretch(const RendererStretch& stretch);
  const RendererStretch& stretch() const { return stretch_; }
  std::array<float, 4> ui_base_rect() override { return ui_base_rect_; }
  void set_ui_base_rect(const std::array<float, 4>& rect) override { ui_base_rect_ = rect; }
  // The pointer in window points and the window's size in points, as the
  // window host last saw them; begin_frame scales them to logical units.
  void set_window_mouse(Vec2 position, Vec2 window_size) {
    mouse_window_ = position;
    mouse_window_size_ = window_size;
  }
  // The pointer in logical units as the frame's shaders see it.
  Vec2 mouse_logical() const { return mouse_logical_; }
  // The frame's clear colour until the render graph draws the scene.
  void set_clear_color(const Color& color) { clear_color_ = color; }
  // Uploads bytes into a new GPU buffer through a transfer buffer; null on
  // failure (logged).
  gpu::Buffer upload_buffer(const void* bytes, uint32_t size, gpu::BufferUsageFlags usage);

  // ---- game::Renderer ------------------------------------------------------
  gpu::Device* gpu_device() override { return device_; }
  void begin_frame(const CameraFunction& camera) override;
  void draw_sprite(const Transform2D& transform, const Texture& texture, const Rect2& uv_rect,
                   const Rect2& dest_rect, const Color& color, const Material* material, bool transposed,
                   uint32_t blend) override;
  void draw_quad(const Transform2D& transform, const Rect2& dest_rect, const Color& color,
                 const Material* material) override;
  void draw_sprites(const Texture& texture, const SpriteDraw2D* sprites, size_t count, const Rect2& dest_rect,
                    const Material* material, bool transposed, uint32_t blend) override;
  void draw_mesh(const Transform2D& transform, const Texture& texture, const MeshVertex2D* vertices,
                 int vertex_count, const uint16_t* indices, int index_count, uint32_t blend,
                 const Color& color) override;
  void draw_textured_mesh(const Transform2D& transform, const Texture& texture, const MeshVertex2D* vertices,
                          int vertex_count, const uint16_t* indices, int index_count, uint32_t blend,
                          const Color& color) override;
  void draw_colored_mesh(const Transform2D& transform, const MeshVertex2D* vertices, int vertex_count,
                         const uint16_t* indices, int index_count, uint32_t blend, const Color& color) override;
  int create_tile_chunk_mesh(const TileChunkVertex* vertices, int vertex_count, const uint16_t* indices,
                             int index_count) override;
  void destroy_tile_chunk_mesh(int id) override;
  void draw_tile_chunk(const Transform2D& transform, const Texture& texture, int chunk_id,
                       const Color& color) override;
  bool view_rect_2d(Rect2& out) override;
  Transform2D camera_2d() override { return camera_2d_; }
  bool render3d_available() override { return render3d_ready(); }
  void count_skipped_3d_draws(uint32_t n) override { render3d_.count_skipped_draws(n); }
  void report_particles3d_budget(const ParticleBudget3D& budget) override {
    render3d_.particle_batch().set_budget(budget);
  }
  void set_anti_aliasing(const AntiAliasingSettings& settings) override { anti_aliasing_ = settings; }
  AntiAliasingSettings anti_aliasing() override { return anti_aliasing_; }
  AntiAliasingSettings project_anti_aliasing() override { return project_anti_aliasing_; }
  void end_frame() override;
  Vec2 logical_size() override;
  Vec2 logical_size_default() override { return logical_size(); }
  void drawable_size(uint32_t& width, uint32_t& height) override;
  float stretch_scale() override { return stretch_.scale; }
  Vec2 layer_logical_size(int layer) override;
  Rect2 layer_viewport_rect(int layer) override;
  float layer_stretch_scale(int layer) override;
  std::vector<int> canvas_layer_ids() override;
  void select_canvas_layer(int layer) override;
  void set_draw_above_ui(bool on) override { draw_above_ui_ = on; }
  Rect2 viewport_rect() override { return viewport_rect_; }
  void set_frame_index(uint64_t index) override { frame_index_ = index; }
  void set_scene_generation(uint64_t generation) override;
  void set_frame_time(double total, double delta) override;
  // The pair the shaders' time block reads once set_frame_time was called.
  double frame_time_total() const { return frame_total_time_; }
  float frame_time_delta() const { return frame_delta_; }
  bool wait_for_gpu_idle() override;
  bool snap_2d_transforms_to_pixel() override { return snap_2d_; }
  void set_postprocess_material(const Material* material) override { postprocess_material_ = material; }
  void set_screen_material(const Texture* lut, const Material* material) override {
    screen_lut_ = lut;
    screen_material_ = material;
  }
  void clear_3d_resources() override { render3d_.reset_scene_caches(); }
  void set_probe_scene(const std::string& scene) override {
    render3d_.set_probe_scene(scene);
  }

  // The 3D slots forward to the 3D renderer (renderer_slots.cpp); the UI,
  // text and screenshot slots follow.
  void draw_scene_3d(const RenderView3D& camera, const EnvironmentSettings& environment,
                     const FrameLightSet3D& lights) override;
  bool read_pixel(int x, int y, std::array<float, 4>& rgba, std::string& message) override;
  int create_mesh_3d(const MeshVertex3D* vertices, uint32_t vertex_count, const uint32_t* indices,
                     int index_count) override;
  void destroy_mesh_3d(int id) override;
  int create_skinned_mesh_3d(const MeshVertex3D* vertices, const SkinInfluence3D* skin, uint32_t vertex_count,
                             const uint32_t* indices, int index_count) override;
  void set_mesh_lods(int id, const MeshLodSet3D& lods) override;
  void draw_mesh_3d(const Transform3D& world, uint32_t mesh, const DrawParams3D& params, const UvTransform3D& uv,
                    uint64_t draw_key) override;
  void draw_skinned_mesh_3d(const Transform3D& world, uint32_t mesh, const DrawParams3D& params,
                            const UvTransform3D& uv, const JointPalette3D& joints, uint64_t draw_key) override;
  void draw_sprite_3d(const Transform3D& world, const DrawParams3D& params, const UvTransform3D& uv,
                      uint64_t draw_key) override;
  void draw_lines_3d(const Vec3d* segments, int count, const Color& color, int depth_tested) override;
  void draw_particles_3d(const ParticleBatchParams3D& params, const ParticleQuad3D* quads, int count) override;
  void draw_trail_3d(const TrailRibbonParams3D& params, const TrailRibbonVertex3D* vertices, int quads) override;
  int create_multimesh_3d(const MultiMeshInstanceData3D* instances, int count) override;
  void destroy_multimesh_3d(int id) override;
  void draw_multimesh_3d(const Transform3D& world, uint32_t mesh, const DrawParams3D& params, const UvTransform3D& uv,
                         const MultiMeshDrawArgs3D& args, uint64_t draw_key) override;
  void set_multimesh_gpu_cull(bool on) override { render3d_.set_multimesh_gpu_cull(on); }
  bool multimesh_gpu_cull() override { return render3d_.multimesh_gpu_cull(); }
  bool verify_multimesh_cull(std::string& report, std::string& message) override;
  int upload_terrain(const TerrainUploadDesc3D& data) override;
  bool update_terrain(int id, const TerrainUploadDesc3D& data) override;
  void destroy_terrain(int id) override;
  void draw_terrain(const TerrainDraw3D& draw) override;
  bool can_draw_3d() override { return render3d_ready(); }
  bool probe_capture_recording() override { return frame_active_ && render3d_.probe_capture_recording(); }
  void submit_fog_volume(const FogVolumeRecord3D& volume) override;
  void submit_probe_gi(const ProbeGIRecord3D& volume) override;
  void submit_decal(const DecalRecord3D& decal) override;
  void submit_reflection_probe(const ReflectionProbeRecord3D& probe) override;
  void set_probe_cache_mode(uint8_t mode) override {
    render3d_.set_probe_cache_mode(mode);
  }
  ProbeBakeStatus probe_bake_status() override { return render3d_.probe_bake_status(); }
  bool take_probe_bake(std::vector<uint8_t>& bytes, std::string& message) override;
  bool sample_probes(const ProbeSampleRequest& request, ProbeSampleReport& report) override;
  void draw_ui_rect(float x, float y, float width, float height, const Color& color) override;
  void push_color_filter(const std::vector<ColorMatrix>& chain) override;
  void pop_color_filter() override;
  void push_ui_mask(std::shared_ptr<UIMask> mask) override;
  void pop_ui_mask() override;
  void begin_filter_group(std::shared_ptr<UIFilterGroup> group) override;
  void end_filter_group() override;
  void draw_ui_box(float x, float y, float width, float height, const Color& fill, const UIBoxStyle& style,
                   const UITransform& transform) override;
  void draw_world_ui_box(const Transform2D& world, float x, float y, float width, float height, const Color& color,
                         const UIBoxStyle& style) override;
  void draw_text(const Transform2D& transform, const char* text, float x, float y, float size, const Color& color,
                 const UITextStyle& style) override;
  void draw_ui_texture(float x, float y, float width, float height, const Texture& texture, const Color& tint,
                       const UITransform& transform) override;
  void draw_ui_material(float x, float y, float width, float height, const Texture& texture, const Color& tint,
                        const std::string& shader_name, const std::array<float, 4>& params,
                        const UITransform& transform) override;
  void draw_ui_text(const char* text, float x, float y, float size, const Color& color, const UITransform& transform,
                    const UITextStyle& style) override;
  int find_font(const char* family, int weight, bool italic) override;
  FontMetrics font_metrics(float size, int face) override;
  void push_scissor(const Rect2& rect) override;
  void push_clip_rect(const Rect2& rect, const UITransform& transform) override;
  void push_clip_shape(const Rect2& rect, const std::array<float, 8>& radii, const UITransform& transform) override;
  void pop_clip() override;
  float measure_text(const char* text, float size, int face, float letter_spacing) override;
  WrappedText wrap_text(const std::string& text, float size, float max_width, int face, float letter_spacing,
                        bool break_anywhere) override;
  std::string inspect_render_stats() override;
  std::string inspect_render_graph() override;
  void set_command_trace_enabled(bool on) override { command_trace_enabled_ = on; }
  void set_ui_canvas_layer(int layer) override { ui_canvas_layer_ = layer; }
  int ui_canvas_layer() const { return ui_canvas_layer_; }
  void set_post_settings(const PostSettings& settings) override { post_settings_ = settings; }
  PostSettings post_settings() override { return post_settings_; }
  void reset_3d_history() override {
    history_reset_ = true;
    render3d_.reset_temporal_history();
  }
  PipelineWaits pipeline_waits_this_frame() override;
  void expect_particles_3d(int32_t blend, bool trail) override;
  uint64_t pipeline_job_count() override;
  uint64_t wait_pipeline_jobs() override;
  void set_window_capture_enabled(bool on) override;
  // This renderer never hands a captured frame to the frame recorder.
  WindowCaptureFrame window_capture_frame() override { return WindowCaptureFrame{}; }
  void set_fixed_time(double time, double step) override {
    fixed_time_ = std::make_pair(static_cast<float>(time), static_cast<float>(step));
  }
  void clear_fixed_time() override { fixed_time_.reset(); }
  // Screenshots and read-back (screenshots.cpp): between frames only, each
  // call waits for the GPU with a fence and says every failure in words.
  bool save_screenshot(const std::string& path, uint32_t& width, uint32_t& height, CaptureTarget target) override;
  // The display-referred scene image of the Scene capture, drawn into
  // `cb`; null inside a frame or without a scene target or pipeline.
  gpu::Texture resolve_scene_for_capture(gpu::CommandBuffer* cb);
  // The HDR display target as raw little-endian half floats.
  bool save_display_float(const std::string& path, uint32_t& width, uint32_t& height);
  // The motion target (four 16-bit float channels) the last frame's 3D
  // graph drew, which read_pixel reads; the 3D frame assembly sets it.
  void set_motion_target(gpu::Texture texture, uint32_t width, uint32_t height) {
    motion_target_ = texture;
    motion_w_ = width;
    motion_h_ = height;
  }
  bool capture_complete() const { return capture_complete_; }

  // ---- text (text_drawing.cpp) -------------------------------------------------
  // Attaches the font library (not owned) and installs its page callbacks, so
  // every page it creates from now on is a GPU texture. Call before any face
  // is added.
  void set_font_library(FontLibrary* library);
  FontLibrary* font_library() const { return font_library_; }
  bool fonts_available() const;
  // The library's page callbacks: an R8 page texture, zero-filled, released
  // with the renderer (0 on failure); a region upload on a command buffer of
  // its own, submitted without waiting.
  static uint64_t create_font_page(void* renderer, int width, int height);
  static void upload_font_region(void* renderer, uint64_t handle, int x, int y, int width, int height,
                                 const uint8_t* pixels);
  size_t font_page_count() const { return font_pages_.size(); }
  // One layer of UI text as text_glyph commands of the UI draw list.
  void emit_ui_text_layer(const char* text, float x, float y, float size, const Color& color,
                          const UITransform& transform, int face, float outline_width, const Color& outline_color,
                          float softness, float letter_spacing);
  // The UI draw list of the frame (emptied at frame end).
  const std::vector<UIDrawCommand>& ui_draw_list() const { return ui_draw_list_; }
  // The UI stacks of the frame (emptied by the UI pass).
  const UIClipStack& ui_clip_stack() const { return ui_clips_; }
  const UIColorFilterStack& ui_color_filter_stack() const { return ui_filters_; }
  // The UI pass of the last frame: whether it drew, and how many layers
  // (masks, filter groups) it composited or hid (tests).
  struct UIPassStats {
    bool drawn = false;
    uint32_t layers_composited = 0;
    uint32_t layers_hidden = 0;
    std::vector<UIBlurPlan> blurs;
    // above_ui bloom: the sigmas (physical px) blurred and added this frame.
    std::vector<float> above_ui_bloom_sigmas;
    bool above_ui_layer = false;  // above_ui drew into a layer of its own
    // The UI pass's own draws, instanced runs of boxes or glyphs and
    // pipeline binds (the report's counters are the 2D draw list's).
    uint64_t draw_calls = 0;
    uint64_t instanced_runs = 0;
    uint64_t pipeline_binds = 0;
  };
  const UIPassStats& ui_pass_stats() const { return ui_pass_stats_; }
  // Test hook: the UI draws into a layer of its own ("ui_layer", composited
  // by "ui_composite") as under HDR output, which this device may lack,
  // composited as onto a display whose SDR white is `sdr_white`.
  void force_ui_layer(bool on, float sdr_white = 1.0f) {
    ui_layer_forced_ = on;
    ui_layer_forced_white_ = sdr_white;
  }
  // Test hook: called with each frame's graph just before it compiles (to
  // declare a pass that breaks the declarations, say).
  void set_frame_graph_hook(std::function<void(RenderGraph&)> hook) { frame_graph_hook_ = std::move(hook); }
  // Test hook: the frame has no UI target (the UI pass draws nothing).
  void set_ui_target_disabled(bool off) { ui_target_disabled_ = off; }
  // The commands a canvas layer recorded this frame (null when none).
  const LayerDrawList* recorded_draw_list(int layer) const;

  // ---- frame and 2D path (render graph, draw lists, post passes) -----------
  // The last frame's render graph (its dump is the inspect-render-graph report).
  const RenderGraph& render_graph() const { return graph_; }
  Render3D& render3d() { return render3d_; }
  const Render3D& render3d() const { return render3d_; }
  // Set up, with a depth format, and its core resources not failed.
  bool render3d_ready() const {
    return render3d_.initialized() && render3d_.depth_format() != gpu::TextureFormat::Invalid &&
           !render3d_.core_failed();
  }
  // The counters of the last frame (reset at frame begin).
  const FrameStats2D& frame_stats() const { return stats_; }
  // The last frame's bloom plan (levels 0: no bloom was drawn).
  const BloomPlan& bloom_plan() const { return bloom_plan_; }
  // Test hook: the bloom step with this ordinal (0 the prefilter, counted in
  // declaration order) fails in the next frame that draws bloom.
  void fail_bloom_step_next_frame(int ordinal) { bloom_fail_step_ = ordinal; }
  // The depth of field of the last frame (its parameters, repeat, report).
  // Test and benchmark hook, until the 3D renderer draws: the frame's 3D view
  // (a colour texture of the scene stage's format, a depth texture, camera
  // and viewport) that the depth of field reads in place of the 3D pass's.
  void set_3d_view_stand_in(std::optional<DofFrameView> view) { view_3d_stand_in_ = view; }
  // A pooled render target's texture, null when it holds none (tests).
  gpu::Texture render_target_texture(int pool, int slot) const {
    return pool >= 0 && pool < kRenderTargetPools && slot >= 0 && slot < kRenderTargetSlots
               ? rt_pools_[pool][slot].texture
               : gpu::Texture{};
  }
  bool render_target_pooled(int pool, int slot) const { return static_cast<bool>(render_target_texture(pool, slot)); }
  // The UI backdrop blur: the largest radius (UI logical pixels) queued in
  // this frame sizes it; the UI backdrop items queue theirs, tests directly.
  void queue_backdrop_blur(float radius);
  // Whether the last frame's blurred backdrop ("backdrop_blur.b") was made.
  bool backdrop_blur_ready() const { return backdrop_blur_ready_; }
  // The output routing of the last frame (tests).
  const OutputPlan& output_plan() const { return output_plan_; }
  const HdrPathFlags& hdr_path() const { return hdr_path_; }
  // The folder of the project's compiled shaders ("project/" stems); by
  // default the project-relative default_project_shader_dir(), found over
  // the override folder, the mounted packs and the loose roots. Tests name
  // a folder of their own.
  void set_project_shader_dir(std::string dir);
  // Test and tool hook: a fence-waited copy of the last presented composite
  // image as B8G8R8A8 (or R8G8B8A8) bytes, width x height x 4; false without
  // one. Only between frames.
  void request_frame_readback(bool on) { readback_requested_ = on; }
  // Test and benchmark hook: draw sprite runs in the instanced form (one
  // unit quad, a 76-byte SpriteInstance a sprite, `count` instances) instead
  // of four vertices a sprite. Takes effect from the next frame.
  void set_sprite_runs_instanced(bool on) { sprite_runs_instanced_ = on; }
  bool read_back_last_frame(std::vector<uint8_t>& pixels, uint32_t& width, uint32_t& height,
                            gpu::TextureFormat& format);
  // Which canvas layer's views are in force this frame (tests).
  const Rect2& frame_viewport() const { return viewport_rect_; }
  bool subpixel_active() const { return subpixel_active_; }
  Vec2 subpixel_offset() const { return subpixel_offset_; }
  const std::string& subpixel_inactive_reason() const { return subpixel_inactive_reason_; }
  Vec2 scene_target_size() const { return Vec2{static_cast<float>(scene_rt_w_), static_cast<float>(scene_rt_h_)}; }
  // Fragment shaders by stem, loaded once; a stem that failed is tried again
  // on the next request.
  gpu::Shader material_shader(const std::string& stem, uint32_t uniform_buffers, uint32_t storage_buffers);
  std::string srgb_variant_stem(const std::string& stem, RenderStage stage) const;
  static std::pair<std::string, bool> resolve_fragment_stem(const std::string& stem);
  // The counts a registered fragment shader was created with (samplers: 1,
  // uniform buffers: 0 for a stem that is not registered).
  uint32_t registered_samplers(const std::string& stem) const;
  uint32_t registered_uniform_buffers(const std::string& stem) const;
  // The pipeline of a scene's postprocess Material: `stem` as given (the
  // caller passes the stage's variant), drawn with source-alpha blending
  // over its target. Null when the shader or the pipeline cannot be made;
  // nothing is cached then, so the next call tries again.
  gpu::GraphicsPipeline postprocess_pipeline(const std::string& stem, RenderStage stage);
  // The project's compiled-shader folder as a project-relative path.
  static std::string default_project_shader_dir();
  // A fragment shader as a job: preset when cached, else loaded where the
  // job runs and registered by its finish step (main thread).
  std::shared_ptr<FragmentShaderJob3D> load_fragment_source(const std::string& stem, uint32_t uniform_buffers,
                                                            uint32_t storage_buffers);
  uint64_t shader_load_attempts() const { return shader_load_attempts_; }

 private:
  // shader_loader.cpp
  // One fragment shader to load: its counts, its two files and the asset
  // snapshot every read of it goes through (so a worker thread never
  // touches the live resolver). Only the load step writes `samplers`.
  struct FragmentSource_ {
    std::string stem;
    uint32_t uniform_buffers = 1;
    uint32_t storage_buffers = 0;
    std::string blob_path;
    std::string samplers_path;
    std::shared_ptr<const AssetReadSnapshot> snapshot;
    uint32_t samplers = 1;
  };
  std::shared_ptr<FragmentSource_> make_fragment_source(const std::string& stem, uint32_t uniform_buffers,
                                                        uint32_t storage_buffers);
  // Safe on a worker thread: reads only the source (through its snapshot)
  // and creates the shader.
  gpu::Shader load_shader_file(FragmentSource_& source) const;
  // The main-thread registration of a loaded (or failed) fragment source.
  gpu::Shader check_srgb_variant(const FragmentSource_& source, gpu::Shader shader);
  // An engine or batch shader from a complete blob path.
  gpu::Shader load_shader(const std::string& path, gpu::ShaderStage stage, uint32_t samplers,
                          uint32_t uniform_buffers, uint32_t storage_buffers);
  gpu::Shader engine_vertex_shader(const char* stem, uint32_t uniform_buffers);
  gpu::Shader stage_fragment_shader(const std::string& base_stem, RenderStage stage);
  std::string shader_path(const std::string& stem, const char* suffix) const;
  bool shader_blob_exists(const std::string& stem) const;
  bool read_text_file(const std::string& path, std::string& out) const;
  uint32_t read_sampler_count(const std::string& stem) const;
  uint32_t read_uniform_buffer_count(const std::string& stem) const;
  // renderer_pipelines.cpp
  enum class PipelineKind : uint8_t {
    Sprite,
    SpriteBatch,  // unit quad plus 76-byte instances (UI glyph runs)
    SpriteQuads,  // four 48-byte vertices a sprite (2D sprite runs)
    TexturedMesh,
    Mesh,
    Tilemap,
    Fullscreen,
    UIBoxBatch
  };
  // The vertex shader and layout of 2D sprite runs in the form in force.
  const char* sprite_run_vertex_shader() const;
  PipelineKind sprite_run_kind() const;
  gpu::GraphicsPipeline cached_pipeline(const std::string& key, PipelineKind kind, gpu::Shader vs, gpu::Shader fs,
                                        RenderStage stage, uint32_t blend, const char* label, int fullscreen_blend = 0,
                                        const gpu::ColorTargetBlendState* blend_override = nullptr,
                                        const std::vector<uint32_t>& fragment_constants = {});
  gpu::GraphicsPipeline sprite_pipeline(const std::string& stem, uint32_t blend, RenderStage stage);
  gpu::GraphicsPipeline sprite_batch_pipeline(uint32_t blend, RenderStage stage);
  struct BatchChoice {
    gpu::GraphicsPipeline pipeline{};
    uint32_t sampler_count = 1;
    uint32_t uniform_buffers = 0;
  };
  // The instanced pipeline of a sprite command: the built-in one for
  // "quad.frag", else the material's ".batch.frag" variant (none: drawn alone).
  BatchChoice batch_pipeline_for(const DrawCommand2D& command, RenderStage stage);
  gpu::GraphicsPipeline textured_mesh_pipeline(uint32_t blend, RenderStage stage);
  gpu::GraphicsPipeline tilemap_pipeline(RenderStage stage);
  gpu::GraphicsPipeline fullscreen_pipeline(const std::string& frag_stem, RenderStage stage, int blend = 0);
  bool stage_accepts_shader(const char* stem, RenderStage stage);
  bool stage_encoded(RenderStage stage) const;
  void release_pipelines_and_shaders();
  // draw_commands_2d.cpp (recording)
  DrawCommand2D make_command_head(uint8_t kind, const Transform2D& model);
  // make_command_head into a command already in place, without its mvp.
  void fill_command_head(DrawCommand2D& head, uint8_t kind) const;
  // `mvp` false: the caller makes the mvp later (sprites, see DrawCommand2D).
  void to_above_ui_head(DrawCommand2D& head, const Transform2D& model, bool mvp = true);
  void snap_command(DrawCommand2D& head, Transform2D& model, bool mvp = true);
  Color stage_color(const Color& color, RenderStage stage, uint32_t blend) const;
  uint8_t pick_sampler(bool repeat) const;
  RenderStage recording_stage() const;
  bool sprite_culled(const Transform2D& model) const;
  void record_sprite(const Transform2D& transform, const Texture* texture, gpu::Texture handle, const Rect2& uv,
                     const Rect2& dest, const Color& color, const Material* material, bool transposed,
                     uint32_t blend);
  // What the sprites of one recording call share: the list, the command
  // head, the material, the stage and the opacity.
  struct SpriteRecording {
    std::vector<DrawCommand2D>* commands = nullptr;
    uint8_t kind = kDrawSprite;
    int32_t layer = 0;
    bool above_ui = false;
    Transform2D camera{};
    Vec2 logical_size{};
    Rect2 viewport{};
    const Material* material = nullptr;
    const Texture* texture = nullptr;
    gpu::Texture handle{};
    bool transposed = false;
    uint32_t blend = 0;
    RenderStage stage = RenderStage::Scene;
    float opacity = 1.0f;
  };
  bool begin_sprite_recording(SpriteRecording& rec, const Texture* texture, gpu::Texture handle,
                              const Material* material, bool transposed, uint32_t blend);
  void record_sprite_with(const SpriteRecording& rec, const Transform2D& transform, const Rect2& uv,
                          const Rect2& dest, const Color& color);
  void record_textured_mesh(const Transform2D& transform, const Texture* texture, gpu::Texture handle,
                            const MeshVertex2D* vertices, int vertex_count, const uint16_t* indices,
                            int index_count, uint32_t blend, const Color& color);
  bool check_mesh_indices(const char* what, const uint16_t* indices, int index_count, int vertex_count);
  void release_tile_chunks();
  // sprite_batch.cpp (execution)
  void upload_mesh_vertices(gpu::CopyPass* copy);
  void build_sprite_batches();
  void batch_draw_list(LayerDrawList& list);
  bool upload_sprite_quads(gpu::CopyPass* copy);
  bool upload_sprite_instances(gpu::CopyPass* copy);
  void draw_command_list(LayerDrawList& list);
  void count_and_trace_command(const DrawCommand2D& command);
  void draw_sprite_command(const DrawCommand2D& command);
  void draw_sprite_batch(const LayerDrawList& list, const SpriteBatch& batch);
  void draw_mesh_command(const DrawCommand2D& command);
  void draw_tile_chunk_command(const DrawCommand2D& command);
  void bind_pipeline(gpu::GraphicsPipeline pipeline);
  void push_material_uniforms(const Color& color, const float* params, Vec2 logical);
  void release_2d_buffers();
  // text_drawing.cpp
  void record_world_text(const Transform2D& transform, const char* text, float x, float y, float size,
                         const Color& color, int face, float outline_width, const Color& outline_color,
                         float softness);
  void draw_world_text_command(const DrawCommand2D& command);
  gpu::GraphicsPipeline ui_text_pipeline(RenderStage stage);
  void release_font_pages();
  // ui_drawing.cpp (recording), ui_pass.cpp (execution)
  void attach_ui_state(UIDrawCommand& command) const;
  void append_ui_command(UIDrawCommand&& command, const UITransform* transform);
  UIClipStack ui_clips_;
  UIColorFilterStack ui_filters_;
  UIPassStats ui_pass_stats_;
  bool ui_target_disabled_ = false;
  bool ui_layer_warned_ = false;
  bool ui_sigma_warned_ = false;
  std::unordered_set<std::string> ui_sampler_warned_;
  struct UIOffscreen {
    gpu::Texture texture{};
    uint32_t width = 0, height = 0;
  };
  std::array<UIOffscreen, 4> ui_offscreen_{};
  struct UIBlurLevel {
    gpu::Texture a{}, b{};
    uint32_t width = 0, height = 0;
  };
  std::array<UIBlurLevel, 6> ui_blur_levels_{};
  void declare_ui_pass(int32_t target, gpu::Texture target_tex, RenderStage stage, uint32_t w, uint32_t h);
  void run_ui_pass(gpu::Texture target, RenderStage stage, uint32_t w, uint32_t h);
  gpu::GraphicsPipeline ui_plain_pipeline(RenderStage stage);
  // path: 0 every box kind, 1 boxes without gradient or image, 2 outer shadows.
  gpu::GraphicsPipeline ui_sdf_pipeline(RenderStage stage, int path = 0);
  gpu::GraphicsPipeline ui_backdrop_pipeline(RenderStage stage);
  gpu::GraphicsPipeline ui_mask_pipeline(RenderStage stage);
  gpu::GraphicsPipeline ui_group_pipeline(int mode, RenderStage stage, int shader_mode = -1);
  gpu::GraphicsPipeline ui_blur_down_pipeline();
  gpu::GraphicsPipeline ui_material_pipeline(const std::string& shader, RenderStage stage, uint32_t& samplers);
  bool ui_blur_targets(int level, uint32_t& w, uint32_t& h, bool two);
  gpu::Texture blur_ui_group(gpu::Texture source, uint32_t source_w, uint32_t source_h, int32_t x, int32_t y,
                             int32_t w, int32_t h, float sigma, int& levels, int& out_w, int& out_h);
  void release_ui_targets();
  void run_above_ui_pass(gpu::Texture target, uint32_t w, uint32_t h);
  bool ui_own_layer() const { return hdr_output_.active || ui_layer_forced_; }
  // Begins the UI layer's first pass of the frame with a clear.
  bool take_ui_layer_clear(gpu::Texture target);
  // `white`: the display's SDR white in the target (the output transform's).
  void run_ui_composite_pass(gpu::Texture target, RenderStage stage, uint32_t w, uint32_t h, float white);
  // Runs of UI glyphs that share texture, colour, text parameters, clip and
  // colour chain, drawn as one instanced draw (instances after the sprites').
  struct UIGlyphRun {
    size_t first = 0;
    uint32_t count = 0;
    uint32_t first_instance = 0;
    uint32_t features = 0;  // box runs: what the batch shader needs (ui_rect_batch_body.glsl)
  };
  std::vector<UIGlyphRun> ui_glyph_runs_;
  void build_ui_glyph_batches();
  gpu::GraphicsPipeline ui_text_batch_pipeline(RenderStage stage, uint32_t features);
  // Runs of consecutive plain boxes and outer shadows under one scissor,
  // clip and filter state, drawn as one instanced quad each, with a build of
  // the batch shader that holds only the run's features.
  std::vector<UIGlyphRun> ui_box_runs_;
  void build_ui_box_batches();
  gpu::GraphicsPipeline ui_box_batch_pipeline(RenderStage stage, uint32_t features);
  RenderStage ui_pass_stage_ = RenderStage::Swapchain;  // the stage of this frame's UI pass (box colours)
  bool ui_layer_forced_ = false;
  float ui_layer_forced_white_ = 1.0f;
  // This frame's pooled "ui_layer" and "above_ui" textures (null: none).
  gpu::Texture ui_layer_rt_{};
  uint32_t ui_layer_w_ = 0, ui_layer_h_ = 0;
  bool ui_layer_pending_clear_ = false;
  gpu::Texture above_ui_layer_{};
  bool above_ui_bloom_warned_ = false;
  bool above_ui_layer_warned_ = false;
  bool above_ui_blend_warned_ = false;
  bool above_ui_hdr_blend_warned_ = false;
  // Test hook: the above_ui layer cannot be allocated.
 public:
  void fail_above_ui_layer(bool on) { above_ui_layer_fails_ = on; }

 private:
  bool above_ui_layer_fails_ = false;
  void draw_world_rect_command(const DrawCommand2D& command);
  FontLibrary* font_library_ = nullptr;
  std::vector<gpu::Texture> font_pages_;
  std::vector<UIDrawCommand> ui_draw_list_;
  bool outline_budget_warned_ = false;
  // frame_graph.cpp (begin/end assembly), post_passes.cpp
  bool prepare_scene_target(uint32_t w, uint32_t h);
  void compute_stretch_views(const CameraFunction& camera, uint32_t w, uint32_t h);
  void compute_cull_rect();
  void load_list_viewport(LayerDrawList& list);
  void reset_draw_lists();
  gpu::Texture create_render_target(uint8_t pool, uint8_t slot, uint8_t stage, uint32_t w, uint32_t h,
                                    gpu::TextureFormat format);
  void begin_frame_graph(const Rect2& image_rect);
  void declare_scene_passes(int32_t scene_handle);
  void run_canvas_layer_pass(int layer, LayerDrawList& list, bool first);
  void run_frame_graph();
  bool draw_fullscreen_pass(const char* name, int index, gpu::GraphicsPipeline pipeline, gpu::Texture source,
                            gpu::Sampler sampler, gpu::Texture target, uint32_t w, uint32_t h,
                            const Rect2* viewport, gpu::LoadOp load, const void* uniforms, uint32_t uniform_size);
  void fill_time_block(float* block16, const std::array<float, 4>& params, const std::array<float, 4>& extra) const;
  void fill_output_transform_block(float* block12, float white_scale, Vec2 uv_offset, Vec2 uv_scale) const;
  // The tone-map operator the output transform applies at this output white
  // scale ("knee" falls back to "clamp" when it would change nothing).
  uint8_t output_operator(float white_scale) const;
  // "post_output.frag" for the stage, specialised for the operator at this
  // white scale: one pipeline per operator, so "clamp" runs no curve code.
  gpu::GraphicsPipeline output_pipeline(RenderStage stage, float white_scale, bool encoded_bytes = false);
  // Whether this frame's output transform into `target_stage` changes no byte of the scene: 8-bit sRGB scene,
  // exposure 0, effective "clamp", white scale 1, an 8-bit sRGB-encoded target and the scene mapped 1:1 onto
  // its pixels. The pass then moves the scene's stored bytes on without decoding and encoding them again.
  bool output_is_identity(RenderStage target_stage, float white_scale, const Rect2& image_rect, uint32_t w,
                          uint32_t h) const;
  // The strip size of the screen LUT in force, 0 without one.
  int32_t screen_lut_strip() const;
  void record_pass(const char* name, int index);
  // The same with the pass's source and target, for the statistics.
  void record_pass_target(const char* name, int index, gpu::Texture source, gpu::Texture target, uint32_t w,
                          uint32_t h);
  RenderTextureRef texture_ref_of(gpu::Texture texture) const;
  void keep_readback_copy(gpu::Texture source, uint32_t w, uint32_t h);
  // screen_post_passes.cpp
  OutputPlan plan_output(bool capture, const Rect2& image_rect, RenderStage composite_stage);
  gpu::GraphicsPipeline screen_post_pipeline(const OutputPlan& plan, RenderStage stage);
  gpu::GraphicsPipeline screen_material_pipeline(const std::string& shader, RenderStage stage);
  gpu::Texture screen_lut_volume(gpu::Texture strip, int32_t n);
  gpu::Texture white_volume();
  void release_screen_lut_volumes();
  void declare_screen_post_passes(const OutputPlan& plan, const Rect2& image_rect, gpu::Texture target,
                                  int32_t target_handle, bool target_is_swapchain);
  bool screen_post_passes(const OutputPlan& plan, const Rect2& image_rect, gpu::Texture target, bool material_step);
  // One full-target quad in a pass of its own, optionally limited to a
  // scissor rectangle; a null name records no stage (the UI pass's composites
  // belong to its own "ui" stage).
  bool draw_fullscreen_pass_bound(const char* name, gpu::GraphicsPipeline pipeline,
                                  const gpu::TextureSamplerBinding* bindings, uint32_t count, gpu::Texture target,
                                  uint32_t w, uint32_t h, const Rect2* viewport, gpu::LoadOp load,
                                  const void* uniforms, uint32_t uniform_size, int index = -1,
                                  const gpu::Rect* scissor = nullptr);
  OutputPlan output_plan_{};
  HdrPathFlags hdr_path_{};  // set by each frame's end, read by the statistics
  // gpu_pass_timing_frame.cpp
  void collect_gpu_timings();
  RenderGraph::PassHook make_pass_timing_hook();
  void finish_pass_timing();
  void write_gpu_timing_section(std::ostream& out) const;
  // render_stats_report.cpp: the statistics report's sections.
  void write_stage_records(std::ostream& out) const;
  void write_output_sections(std::ostream& out) const;
  void write_screen_post_section(std::ostream& out) const;
  void write_frame_tail(std::ostream& out) const;
  // The tone map the output pass applied last (-1 before the first).
  mutable int last_tonemap_effective_ = -1;
  uint64_t command_high_water_ = 0;
  Vec2 subpixel_camera_origin_{};
  Vec2 subpixel_camera_origin_drawn_{};
  GpuPassTimer gpu_timer_;
  GpuTimingWindow gpu_window_;
  std::deque<float> gpu_frame_times_;
  std::function<void(std::vector<GpuFrameTiming>&)> gpu_timing_source_;
  uint64_t timing_attributed_ = 0;
  int32_t timing_current_pass_ = -1;
  // dof_passes.cpp
  float pixels_per_logical_unit();
  gpu::GraphicsPipeline create_dof_pipeline(gpu::Shader fs, const gpu::ColorTargetDescription& target,
                                            const char* label = "dof");
  bool run_dof_pass(const DofPass::Pass& pass);
  DofPassContext dof_pass_context();
  DofFrameView dof_input(bool depth_readable);
  // The "depth" import of the stand-in view; -1 without one.
  int32_t declare_3d_stand_in();
  void declare_dof_pass(int32_t scene_handle, int32_t depth_handle);
  void update_undeclared_dof();
  // ,"dof":{...} of the statistics report.
  std::string dof_stats_member() const;
  DofPass dof_pass_;
  std::optional<DofFrameView> view_3d_stand_in_;
  // bloom_passes.cpp
  // 0 down, 1 up, 2 composite; `one_tap` picks the down or up shader's
  // one-tap variant, which the steps into the largest levels use.
  gpu::GraphicsPipeline bloom_pipeline(int step, bool one_tap = false);
  float bloom_pixel_ratio();
  void release_bloom_levels(uint32_t from);
  void declare_bloom_passes(int32_t scene_handle);
  void declare_bloom_step(const char* name, int index, int step, gpu::Texture source, uint32_t sw, uint32_t sh,
                          gpu::Texture target, uint32_t tw, uint32_t th, gpu::LoadOp load, BloomStepParams params,
                          std::vector<int32_t> reads, int32_t write, uint32_t write_level);
  BloomPlan bloom_plan_{};
  // backdrop_blur_passes.cpp
  int32_t declare_backdrop_blur_passes(int32_t scene_handle, float radius, Vec2 ui_logical, float ui_scale,
                                       bool& ready);
  void declare_blur_step_pass(const char* name, int32_t read, gpu::Texture source, int32_t write, gpu::Texture target,
                              uint32_t tw, uint32_t th, float sx, float sy, float dx, float dy, bool last, bool& ready);
  float backdrop_blur_radius_ = 0.0f;
  int32_t backdrop_blur_handle_ = -1;
  bool backdrop_blur_ready_ = false;
  bool bloom_ok_ = false;
  int bloom_fail_step_ = -1;
  int bloom_frame_fail_step_ = -1;
  int bloom_step_ordinal_ = 0;
  bool subpixel_active_ = false;
  Vec2 subpixel_offset_{};
  Vec2 subpixel_base_size_{};
  std::string subpixel_inactive_reason_;
  mutable Color last_linear_in_{1.0f, 1.0f, 1.0f, 1.0f};
  mutable Color last_linear_out_{1.0f, 1.0f, 1.0f, 1.0f};
  int ui_canvas_layer_ = 0;
  bool window_capture_enabled_ = false;
  // Window capture: the composited copy of the frame (composite stage
  // format, drawable size) while capture is enabled.
  gpu::Texture window_capture_rt_{};
  uint32_t window_capture_w_ = 0, window_capture_h_ = 0;
  bool capture_complete_ = false;
  bool display_complete_ = false;
  // The Scene capture holds the post_display pool texture between frames.
  bool post_display_claimed_ = false;
  gpu::Texture motion_target_{};
  uint32_t motion_w_ = 0, motion_h_ = 0;
  void prepare_window_capture_target(uint32_t w, uint32_t h);

  // frame and 2D state
  RenderGraph graph_;
  FrameStats2D stats_;
  uint64_t stats_serial_ = 0;
  bool command_trace_enabled_ = false;
  std::map<int, LayerDrawList> draw_lists_;
  LayerDrawList above_ui_draw_list_;
  LayerDrawList* current_draw_list_ = nullptr;
  std::vector<int> layer_order_;
  struct CanvasLayerView {
    Vec2 logical_size{};
    Rect2 viewport{};
    Transform2D view_transform{};
    Transform2D stretch_transform{};
    float scale = 1.0f;
  };
  std::unordered_map<int, CanvasLayerView> layer_views_;
  Transform2D frame_camera_{};
  Transform2D stretch_transform_{};
  Transform2D view_transform_{};
  Transform2D current_transform_{};
  Vec2 current_logical_size_{};
  Vec2 padded_logical_size_{};
  Rect2 cull_rect_{};
  bool cull_valid_ = false;
  float shader_time_ = 0.0f;
  float shader_delta_ = 0.0f;
  Vec2 mouse_window_{}, mouse_window_size_{};
  Vec2 mouse_logical_{};
  std::optional<std::pair<float, float>> fixed_time_;
  gpu::Texture scene_rt_{};
  // The separate display stage's target of this frame (HDR output only).
  gpu::Texture display_rt_{};
  uint32_t scene_rt_w_ = 0, scene_rt_h_ = 0;
  bool scene_cleared_ = false;
  std::vector<MeshVertex2D> mesh_vertices_;
  std::vector<uint16_t> mesh_indices_;
  std::vector<SpriteInstance> instances_;
  // Batched sprites as four vertices each, drawn with a shared index
  // pattern (0 1 2, 2 1 3 per quad) that is filled only when it grows.
  std::vector<SpriteQuadVertex> sprite_quads_;
  bool sprite_runs_instanced_ = false;
  gpu::Buffer sprite_vb_{}, sprite_ib_{};
  gpu::TransferBuffer sprite_vb_tb_{}, sprite_ib_tb_{};
  uint32_t sprite_vb_cap_ = 0, sprite_ib_cap_ = 0, sprite_ib_filled_ = 0;
  gpu::Buffer mesh_vb_{}, mesh_ib_{}, instance_buffer_{};
  gpu::TransferBuffer mesh_vb_tb_{}, mesh_ib_tb_{}, instance_tb_{};
  uint32_t mesh_vb_cap_ = 0, mesh_ib_cap_ = 0, instance_cap_ = 0;
  bool batch_shaders_ok_ = false;
  bool tile_shaders_ok_ = false;
  bool mesh2d_shaders_ok_ = false;
  struct TileChunkMesh {
    gpu::Buffer vb{}, ib{};
    uint32_t index_count = 0;
  };
  std::unordered_map<int32_t, TileChunkMesh> tile_chunks_;
  int32_t next_chunk_id_ = 1;
  RenderStage current_stage_ = RenderStage::Scene;
  gpu::RenderPass* current_pass_ = nullptr;
  gpu::GraphicsPipeline last_pipeline_{};
  uint32_t pass_target_w_ = 0, pass_target_h_ = 0;
  // shaders and pipelines
  struct FragmentInfo {
    gpu::Shader shader{};
    uint32_t samplers = 1;
    uint32_t uniform_buffers = 1;
  };
  std::unordered_map<std::string, FragmentInfo> fragment_shaders_;
  std::unordered_map<std::string, gpu::Shader> vertex_shaders_;
  std::unordered_map<std::string, gpu::GraphicsPipeline> pipelines_;
  struct BatchRecord {
    gpu::Shader shader{};
    uint32_t samplers = 1;
    uint32_t uniform_buffers = 0;  // 1 once a shader was made
  };
  std::unordered_map<std::string, BatchRecord> batch_records_;
  std::string project_shader_dir_ = default_project_shader_dir();
  uint64_t shader_load_attempts_ = 0;
  std::unordered_set<std::string> reported_keys_;
  bool graph_invalid_reported_ = false;
  std::function<void(RenderGraph&)> frame_graph_hook_;
  // the frame's present pass drew
  bool presented_this_frame_ = false;
  // read-back of the last frame
  gpu::TransferBuffer readback_tb_{};
  gpu::Fence readback_fence_{};
  uint32_t readback_w_ = 0, readback_h_ = 0;
  gpu::TextureFormat readback_format_ = gpu::TextureFormat::Invalid;
  bool readback_requested_ = false;
  PostSettings post_settings_{};
  bool choose_shader_format();
  void choose_scene_format();
  bool setup_hdr_output();
  void log_hdr_decision();
  bool build_stage_table();
  // The core shaders and pipelines (quad vertex shaders, sprite and post
  // output pipelines); filled in with the shader loader.
  bool create_core_pipelines();
  bool create_core_objects();
  bool create_samplers();
  bool create_white_texture();
  DisplayHdr query_display_hdr() const;
  const char* driver_label() const;
  void release_render_target(int pool, int slot);
  void release_render_target_pool(int pool);

  // device and window
  gpu::Device* device_ = nullptr;
  SDL_Window* window_ = nullptr;
  std::string shader_root_;
  Vec2 design_size_{};
  bool has_swapchain_ = false;

  // stage table, HDR output
  StageTable stages_{};
  SceneFormatRecord scene_format_{};
  HdrOutputState hdr_output_{};
  DisplayHdr display_hdr_{};
  std::optional<float> forced_headroom_;

  // core GPU objects
  std::array<gpu::Sampler, 4> samplers_{};
  gpu::Buffer quad_vb_{};
  gpu::Buffer quad_ib_{};
  gpu::Texture white_texture_{};

  // render-target pools
  std::array<RenderTargetPool, kRenderTargetPools> rt_pools_{};

  // frame
  gpu::CommandBuffer* command_buffer_ = nullptr;
  gpu::Texture swapchain_texture_{};
  uint64_t frames_begun_ = 0;
  uint64_t frames_presented_ = 0;
  uint64_t swapchain_wait_ns_ = 0;
  Vec2 frame_drawable_size_{};
  Rect2 viewport_rect_{};
  std::array<float, 4> ui_base_rect_{0.0f, 0.0f, 0.0f, 0.0f};
  Vec2 stretch_logical_size_{};
  Transform2D camera_2d_{};
  int current_layer_ = 0;
  bool draw_above_ui_ = false;
  Color clear_color_{26.0f / 255.0f, 31.0f / 255.0f, 41.0f / 255.0f, 1.0f};

  // stretch
  RendererStretch stretch_{};

  // anti-aliasing
  AntiAliasingSettings anti_aliasing_{};
  AntiAliasingSettings project_anti_aliasing_{};

  // post and time (the materials are not owned)
  const Material* postprocess_material_ = nullptr;
  const Texture* screen_lut_ = nullptr;
  // The strip as an N x N x N volume, made from it on the GPU (null until a
  // LUT is used), and the 1 x 1 x 1 volume bound while the LUT is off.
  gpu::Texture lut_volume_{};
  gpu::Texture lut_volume_source_{};
  int32_t lut_volume_size_ = 0;
  gpu::Texture white_volume_{};
  const Material* screen_material_ = nullptr;
  uint64_t frame_index_ = 0;
  double frame_total_time_ = 0.0;
  float frame_delta_ = 0.0f;
  bool frame_time_valid_ = false;
  uint64_t start_time_ns_ = 0;
  uint64_t previous_frame_ns_ = 0;

  // temporal
  uint64_t scene_generation_ = 0;
  bool history_reset_ = true;

  // diagnostics
  uint64_t queue_command_warn_ = 50000;
  uint64_t staging_warn_bytes_ = 16777216;
  bool sprite_batching_ = true;
  uint32_t texture_filter_ = 1;
  bool snap_2d_ = false;
  bool hdr_requested_ = false;

  // GPU failures
  GpuFailureCounter failures_;
  uint64_t gpu_fail_after_frames_ = 0;

  // GPU tiers
  GpuTiers gpu_tiers_;

  // 3D
  Render3D render3d_;
  bool scene3d_drawn_ = false;  // draw_scene_3d opened the 3D scene this frame
  void setup_render3d(const RenderingConfig& config);
  int32_t declare_scene3d_passes(int32_t scene_handle);
  // anti_aliasing_passes.cpp: the motion target, TAA and FXAA.
  void configure_anti_aliasing_3d();
  bool run_anti_aliasing_pass(const TaaPass::Pass& pass);
  void declare_motion_target();
  void declare_taa_passes(int32_t scene_handle);
  void declare_fxaa_passes(int32_t scene_handle, int32_t depth_handle);
  int32_t motion_handle_ = -1;
  int32_t motion_previous_handle_ = -1;
  bool motion_history_valid_ = false;
  // The shadow map and atlas imports with their passes; -1 for those not declared.
  std::array<int32_t, 2> declare_shadow_passes(const Frame3DFeatures& features);
  // feature_passes.cpp: the screen-space and volume features' passes.
  FeatureGraphHandles feature_handles_;
  FeatureGraphFrame feature_graph_frame();
  int32_t declare_ssfx_passes(bool enabled);
  int32_t declare_volumetric_fog_passes(bool enabled, int32_t shadow_map, int32_t lights_buffer,
                                        int32_t lights_clusters);
  int32_t declare_ssr_passes(bool enabled);
  void declare_ssr_capture_pass(int32_t scene_color);
  void declare_water_passes(std::vector<int32_t> scene_reads, std::vector<int32_t> scene_writes, int32_t scene_color,
                            int32_t depth, int32_t motion, bool msaa);
};

}  // namespace game
