#pragma once
// The engine's abstract drawing interface. The scene tree, the nodes, the UI,
// the script bindings, the loader, the frame loop and the tools draw and ask
// about the display only through it. Draw calls outside an active frame
// (between a begin_frame that succeeded and end_frame) are ignored.
//
// The operations are declared in slot order.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/math/vec2.h"
#include "renderer/post/post_settings.h"
#include "renderer/render_types.h"
#include "renderer/renderer_records.h"

namespace game {

namespace gpu {
class Device;
}
struct Texture;
struct Transform3D;

class Renderer {
 public:
  // A mask-image (or gradient mask) over a subtree, copied into a shared
  // record when pushed.
  struct UIMask {
    Transform2D transform{};  // mask-box space to UI logical pixels
    float width = 0.0f, height = 0.0f;
    Rect2 image_rect{};  // one tile of the image, in mask-box space
    const Texture* image = nullptr;  // not owned; null: not an image mask
    // A prepared gradient (its first value the stop count; 2 or more makes
    // this a gradient mask).
    std::array<float, 48> gradient{};
    uint8_t repeat_x = 0, repeat_y = 0;
    uint8_t luminance = 0;
  };
  // One layer effect of a filter group.
  struct UIFilterEffect {
    uint8_t kind = 0;      // 0 blur, 1 drop shadow, 2 bloom
    float sigma = 0.0f;    // logical pixels; below 0 counts as 0
    float offset_x = 0.0f, offset_y = 0.0f;  // drop shadow
    Color color{0, 0, 0, 1};                 // drop shadow
    float strength = 0.0f;                   // bloom
  };
  // A subtree drawn offscreen, its effects applied in order, then
  // composited with its colour functions.
  struct UIFilterGroup {
    Transform2D transform{};  // the node's; scales the effect radii
    std::vector<UIFilterEffect> effects;
    std::vector<ColorMatrix> color_filters;
  };

  // 0
  virtual ~Renderer() = default;
  // 1: null before initialisation and after shutdown.
  virtual gpu::Device* gpu_device() = 0;
  // 2: `camera` is called once for the default layer and once for each layer
  // with its own viewport. On failure the frame stays inactive.
  virtual void begin_frame(const CameraFunction& camera) = 0;

  // 3-10: 2D draws, recorded into the current canvas layer's draw list.
  virtual void draw_sprite(const Transform2D& transform, const Texture& texture, const Rect2& uv_rect,
                           const Rect2& dest_rect, const Color& color, const Material* material, bool transposed,
                           uint32_t blend) = 0;
  virtual void draw_quad(const Transform2D& transform, const Rect2& dest_rect, const Color& color,
                         const Material* material) = 0;
  // Many sprites of one texture, quad, material, flag and blend: the same as
  // one draw_sprite per entry in order, but a renderer may set up the shared
  // part once (a particle effect draws thousands a frame).
  virtual void draw_sprites(const Texture& texture, const SpriteDraw2D* sprites, size_t count,
                            const Rect2& dest_rect, const Material* material, bool transposed, uint32_t blend) {
    for (size_t i = 0; i < count; ++i) {
      draw_sprite(sprites[i].transform, texture, sprites[i].uv_rect, dest_rect, sprites[i].color, material,
                  transposed, blend);
    }
  }
  virtual void draw_mesh(const Transform2D& transform, const Texture& texture, const MeshVertex2D* vertices,
                         int vertex_count, const uint16_t* indices, int index_count, uint32_t blend,
                         const Color& color) = 0;
  virtual void draw_textured_mesh(const Transform2D& transform, const Texture& texture,
                                  const MeshVertex2D* vertices, int vertex_count, const uint16_t* indices,
                                  int index_count, uint32_t blend, const Color& color) = 0;
  virtual void draw_colored_mesh(const Transform2D& transform, const MeshVertex2D* vertices, int vertex_count,
                                 const uint16_t* indices, int index_count, uint32_t blend, const Color& color) = 0;
  // Tile chunks: 0 on failure; an unknown id does nothing.
  virtual int create_tile_chunk_mesh(const TileChunkVertex* vertices, int vertex_count, const uint16_t* indices,
                                     int index_count) = 0;
  virtual void destroy_tile_chunk_mesh(int id) = 0;
  virtual void draw_tile_chunk(const Transform2D& transform, const Texture& texture, int chunk_id,
                               const Color& color) = 0;
  // 11: the visible world rectangle of the current layer's camera; false
  // when culling is off for the frame.
  virtual bool view_rect_2d(Rect2& out) = 0;
  // 12: world to logical pixels of the default layer, as begin_frame computed it.
  virtual Transform2D camera_2d() = 0;

  // 13-49: 3D (carried out by the 3D renderer).
  virtual void draw_scene_3d(const RenderView3D& camera, const EnvironmentSettings& environment,
                             const FrameLightSet3D& lights) = 0;
  virtual void set_anti_aliasing(const AntiAliasingSettings& settings) = 0;
  virtual AntiAliasingSettings anti_aliasing() = 0;
  virtual AntiAliasingSettings project_anti_aliasing() = 0;
  virtual bool read_pixel(int x, int y, std::array<float, 4>& rgba, std::string& message) = 0;
  virtual int create_mesh_3d(const MeshVertex3D* vertices, uint32_t vertex_count, const uint32_t* indices,
                             int index_count) = 0;
  virtual void destroy_mesh_3d(int id) = 0;
  virtual int create_skinned_mesh_3d(const MeshVertex3D* vertices, const SkinInfluence3D* skin, uint32_t vertex_count,
                                     const uint32_t* indices, int index_count) = 0;
  virtual void set_mesh_lods(int id, const MeshLodSet3D& lods) = 0;
  virtual bool render3d_available() = 0;
  virtual void count_skipped_3d_draws(uint32_t n) = 0;
  // The scene's 3D particle budget counters of this frame (statistics only).
  virtual void report_particles3d_budget(const ParticleBudget3D& budget) = 0;
  // `draw_key`: the node id shifted left by 8 plus the surface index; 0 = none.
  virtual void draw_mesh_3d(const Transform3D& world, uint32_t mesh, const DrawParams3D& params,
                            const UvTransform3D& uv, uint64_t draw_key) = 0;
  virtual void draw_skinned_mesh_3d(const Transform3D& world, uint32_t mesh, const DrawParams3D& params,
                                    const UvTransform3D& uv, const JointPalette3D& joints, uint64_t draw_key) = 0;
  // The shared sprite quad (the unit square in the XY plane) under `world`.
  virtual void draw_sprite_3d(const Transform3D& world, const DrawParams3D& params, const UvTransform3D& uv,
                              uint64_t draw_key) = 0;
  // Two points a segment; `depth_tested` 1 depth-tested, 0 overlay.
  virtual void draw_lines_3d(const Vec3d* segments, int count, const Color& color, int depth_tested) = 0;
  virtual void draw_particles_3d(const ParticleBatchParams3D& params, const ParticleQuad3D* quads, int count) = 0;
  virtual void draw_trail_3d(const TrailRibbonParams3D& params, const TrailRibbonVertex3D* vertices, int quads) = 0;
  // A 3D particle system (of blend 0-3) or a trail (`trail`) that draws
  // nothing this frame but may from the next: the renderer can build what
  // it will draw with before then.
  virtual void expect_particles_3d(int32_t blend, bool trail) {
    (void)blend;
    (void)trail;
  }
  virtual int create_multimesh_3d(const MultiMeshInstanceData3D* instances, int count) = 0;
  virtual void destroy_multimesh_3d(int id) = 0;
  // One chunk of an instance set, `mesh` drawn at each of its instances
  // under `world`; `draw_key` as for draw_mesh_3d.
  virtual void draw_multimesh_3d(const Transform3D& world, uint32_t mesh, const DrawParams3D& params,
                                 const UvTransform3D& uv, const MultiMeshDrawArgs3D& args, uint64_t draw_key) = 0;
  virtual void set_multimesh_gpu_cull(bool on) = 0;
  virtual bool multimesh_gpu_cull() = 0;
  virtual bool verify_multimesh_cull(std::string& report, std::string& message) = 0;
  virtual int upload_terrain(const TerrainUploadDesc3D& data) = 0;
  virtual bool update_terrain(int id, const TerrainUploadDesc3D& data) = 0;
  virtual void destroy_terrain(int id) = 0;
  virtual void draw_terrain(const TerrainDraw3D& draw) = 0;
  virtual bool can_draw_3d() = 0;
  // True while a frame is recorded and the probe bake records its capture
  // draws in it: nodes with extra capture geometry ask first.
  virtual bool probe_capture_recording() = 0;
  virtual void submit_fog_volume(const FogVolumeRecord3D& volume) = 0;
  virtual void submit_probe_gi(const ProbeGIRecord3D& volume) = 0;
  virtual void submit_decal(const DecalRecord3D& decal) = 0;
  virtual void submit_reflection_probe(const ReflectionProbeRecord3D& probe) = 0;
  // The scene name the probe bake cache is looked up under.
  virtual void set_probe_scene(const std::string& scene) = 0;
  virtual void set_probe_cache_mode(uint8_t mode) = 0;
  virtual ProbeBakeStatus probe_bake_status() = 0;
  virtual bool take_probe_bake(std::vector<uint8_t>& bytes, std::string& message) = 0;
  virtual bool sample_probes(const ProbeSampleRequest& request, ProbeSampleReport& report) = 0;

  // 50-70: UI drawing and text.
  virtual void draw_ui_rect(float x, float y, float width, float height, const Color& color) = 0;
  virtual void push_color_filter(const std::vector<ColorMatrix>& chain) = 0;
  virtual void pop_color_filter() = 0;
  virtual void push_ui_mask(std::shared_ptr<UIMask> mask) = 0;
  virtual void pop_ui_mask() = 0;
  virtual void begin_filter_group(std::shared_ptr<UIFilterGroup> group) = 0;
  virtual void end_filter_group() = 0;
  virtual void draw_ui_box(float x, float y, float width, float height, const Color& fill, const UIBoxStyle& style,
                           const UITransform& transform) = 0;
  virtual void draw_world_ui_box(const Transform2D& world, float x, float y, float width, float height,
                                 const Color& color, const UIBoxStyle& style) = 0;
  virtual void draw_text(const Transform2D& transform, const char* text, float x, float y, float size,
                         const Color& color, const UITextStyle& style) = 0;
  virtual void draw_ui_texture(float x, float y, float width, float height, const Texture& texture,
                               const Color& tint, const UITransform& transform) = 0;
  virtual void draw_ui_material(float x, float y, float width, float height, const Texture& texture,
                                const Color& tint, const std::string& shader_name, const std::array<float, 4>& params,
                                const UITransform& transform) = 0;
  virtual void draw_ui_text(const char* text, float x, float y, float size, const Color& color,
                            const UITransform& transform, const UITextStyle& style) = 0;
  virtual int find_font(const char* family, int weight, bool italic) = 0;
  virtual FontMetrics font_metrics(float size, int face) = 0;
  virtual void push_scissor(const Rect2& rect) = 0;
  virtual void push_clip_rect(const Rect2& rect, const UITransform& transform) = 0;
  virtual void push_clip_shape(const Rect2& rect, const std::array<float, 8>& radii,
                               const UITransform& transform) = 0;
  virtual void pop_clip() = 0;
  virtual float measure_text(const char* text, float size, int face, float letter_spacing) = 0;
  virtual WrappedText wrap_text(const std::string& text, float size, float max_width, int face, float letter_spacing,
                                bool break_anywhere) = 0;

  // 71: builds and runs the frame's render graph, presents, leaves the frame.
  virtual void end_frame() = 0;

  // 72-82: sizes and canvas layers.
  virtual Vec2 logical_size() = 0;
  virtual Vec2 logical_size_default() = 0;
  virtual void drawable_size(uint32_t& width, uint32_t& height) = 0;
  virtual std::array<float, 4> ui_base_rect() = 0;
  virtual void set_ui_base_rect(const std::array<float, 4>& rect) = 0;
  virtual float stretch_scale() = 0;
  virtual Vec2 layer_logical_size(int layer) = 0;
  virtual Rect2 layer_viewport_rect(int layer) = 0;
  virtual float layer_stretch_scale(int layer) = 0;
  virtual std::vector<int> canvas_layer_ids() = 0;
  // Makes a canvas layer's draw list current (0 is the default layer).
  virtual void select_canvas_layer(int layer) = 0;

  // 83-92: reports, UI layer, above-UI routing, post settings and materials.
  virtual std::string inspect_render_stats() = 0;
  virtual std::string inspect_render_graph() = 0;
  virtual void set_command_trace_enabled(bool on) = 0;
  virtual void set_ui_canvas_layer(int layer) = 0;
  virtual void set_draw_above_ui(bool on) = 0;
  virtual Rect2 viewport_rect() = 0;
  // The caller keeps the material and texture alive while they are set
  // (null clears).
  virtual void set_postprocess_material(const Material* material) = 0;
  virtual void set_post_settings(const PostSettings& settings) = 0;
  virtual PostSettings post_settings() = 0;
  virtual void set_screen_material(const Texture* lut, const Material* material) = 0;

  // 93-106: frame bookkeeping, 3D history and pipelines, capture, time.
  virtual void set_frame_index(uint64_t index) = 0;
  // A new value resets the 3D history once.
  virtual void set_scene_generation(uint64_t generation) = 0;
  virtual void reset_3d_history() = 0;
  // Drops the previous scene's 3D caches and resources.
  virtual void clear_3d_resources() = 0;
  virtual PipelineWaits pipeline_waits_this_frame() = 0;
  virtual uint64_t pipeline_job_count() = 0;
  virtual uint64_t wait_pipeline_jobs() = 0;
  virtual void set_window_capture_enabled(bool on) = 0;
  virtual WindowCaptureFrame window_capture_frame() = 0;
  virtual void set_fixed_time(double time, double step) = 0;
  virtual void clear_fixed_time() = 0;
  virtual void set_frame_time(double total, double delta) = 0;
  virtual bool wait_for_gpu_idle() = 0;
  virtual bool save_screenshot(const std::string& path, uint32_t& width, uint32_t& height, CaptureTarget target) = 0;

  // Not slots: the engine's own additions the scene tree reads.
  // Whether 2D transforms snap to whole pixels (rendering.snap_2d_transforms_to_pixel).
  virtual bool snap_2d_transforms_to_pixel() = 0;
  bool frame_active() const { return frame_active_; }

  // Read by every 2D draw call.
  DrawState2D draw_state_2d;

 protected:
  bool frame_active_ = false;
};

}  // namespace game
