#pragma once
// The engine's abstract drawing interface. The scene tree, the nodes, the UI,
// the script bindings, the loader, the frame loop and the tools draw and ask
// about the display only through it. Draw calls outside an active frame
// (between a begin_frame that succeeded and end_frame) are ignored.
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/vec2.h"
#include "renderer/render_types.h"

namespace game {

namespace gpu {
class Device;
}
struct Texture;

class Renderer {
 public:
  virtual ~Renderer() = default;

  // The GPU device; null before initialisation and after shutdown.
  virtual gpu::Device* gpu_device() = 0;

  // Starts a frame; `camera` is called once for the default layer and once
  // for each layer with its own viewport. On failure the frame stays inactive.
  virtual void begin_frame(const CameraFunction& camera) = 0;

  // 2D draws, recorded into the current canvas layer's draw list.
  virtual void draw_sprite(const Transform2D& transform, const Texture& texture, const Rect2& uv_rect,
                           const Rect2& dest_rect, const Color& color, const Material* material, bool transposed,
                           uint32_t blend) = 0;
  virtual void draw_quad(const Transform2D& transform, const Rect2& dest_rect, const Color& color,
                         const Material* material) = 0;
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
  // The visible world rectangle of the current layer's camera; false when
  // culling is off for the frame.
  virtual bool view_rect_2d(Rect2& out) = 0;
  // World to logical pixels of the default layer, as begin_frame computed it.
  virtual Transform2D camera_2d() = 0;

  // 3D availability (the 3D submissions come with the 3D renderer).
  virtual bool render3d_available() = 0;
  virtual void count_skipped_3d_draws(uint32_t n) = 0;

  virtual void set_anti_aliasing(const AntiAliasingSettings& settings) = 0;
  virtual AntiAliasingSettings anti_aliasing() = 0;
  virtual AntiAliasingSettings project_anti_aliasing() = 0;

  // Builds and runs the frame's render graph, presents, and leaves the frame.
  virtual void end_frame() = 0;

  // Sizes and canvas layers.
  virtual Vec2 logical_size() = 0;
  virtual Vec2 logical_size_default() = 0;
  virtual void drawable_size(uint32_t& width, uint32_t& height) = 0;
  virtual float stretch_scale() = 0;
  virtual Vec2 layer_logical_size(int layer) = 0;
  virtual Rect2 layer_viewport_rect(int layer) = 0;
  virtual float layer_stretch_scale(int layer) = 0;
  virtual std::vector<int> canvas_layer_ids() = 0;
  // Makes a canvas layer's draw list current (0 is the default layer).
  virtual void select_canvas_layer(int layer) = 0;
  virtual void set_draw_above_ui(bool on) = 0;
  virtual Rect2 viewport_rect() = 0;

  // Frame bookkeeping set before every begin_frame.
  virtual void set_frame_index(uint64_t index) = 0;
  // A new value resets the 3D history once.
  virtual void set_scene_generation(uint64_t generation) = 0;
  virtual void set_frame_time(double total, double delta) = 0;
  virtual bool wait_for_gpu_idle() = 0;

  // Whether 2D transforms snap to whole pixels (rendering.snap_2d_transforms_to_pixel).
  virtual bool snap_2d_transforms_to_pixel() = 0;

  // Per-scene state a scene load resets and sets. The caller keeps the
  // material and texture alive while they are set (null clears).
  virtual void set_postprocess_material(const Material* material) = 0;
  virtual void set_screen_material(const Texture* lut, const Material* material) = 0;
  // Drops the previous scene's 3D caches and resources.
  virtual void clear_3d_resources() = 0;
  // The scene name the probe bake cache is looked up under.
  virtual void set_probe_scene(const std::string& scene) = 0;

  bool frame_active() const { return frame_active_; }

  // Read by every 2D draw call.
  DrawState2D draw_state_2d;

 protected:
  bool frame_active_ = false;
};

}  // namespace game
