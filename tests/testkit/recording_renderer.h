#pragma once
// A Renderer that draws nothing and records every call, for scene and UI
// tests that check what would be drawn, in which order and with which state.
#include <string>
#include <vector>

#include "renderer/renderer.h"

namespace testkit {

class RecordingRenderer : public game::Renderer {
 public:
  struct Call {
    std::string what;          // "draw_sprite", "select_canvas_layer 2", ...
    const void* source = nullptr;  // texture or material the call named
    game::Transform2D transform{};
    game::Rect2 rect{};
    game::Color color{};
    game::DrawState2D state{};  // the 2D draw state at the call
    game::Rect2 uv{};           // draw_sprite only
    bool rotated = false;       // draw_sprite only
    const game::Material* material = nullptr;  // draw_sprite only
  };
  std::vector<Call> calls;
  bool snap = false;
  bool available_3d = false;
  uint32_t skipped_3d = 0;
  game::Vec2 logical{320.0f, 180.0f};

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const Call& c : calls) out.push_back(c.what);
    return out;
  }

  game::gpu::Device* gpu_device() override { return nullptr; }
  void begin_frame(const game::CameraFunction& camera) override {
    frame_active_ = true;
    camera_ = camera ? camera(logical) : game::Transform2D{};
    record("begin_frame");
  }
  void draw_sprite(const game::Transform2D& t, const game::Texture& texture, const game::Rect2& uv,
                   const game::Rect2& dest, const game::Color& color, const game::Material* material, bool rotated,
                   uint32_t) override {
    record("draw_sprite", &texture, t, dest, color);
    calls.back().uv = uv;
    calls.back().rotated = rotated;
    calls.back().material = material;
    last_uv = uv;
  }
  void draw_quad(const game::Transform2D& t, const game::Rect2& dest, const game::Color& color,
                 const game::Material* material) override {
    record("draw_quad", material, t, dest, color);
  }
  void draw_mesh(const game::Transform2D& t, const game::Texture& texture, const game::MeshVertex2D*, int, const uint16_t*,
                 int, uint32_t, const game::Color& color) override {
    record("draw_mesh", &texture, t, {}, color);
  }
  void draw_textured_mesh(const game::Transform2D& t, const game::Texture& texture, const game::MeshVertex2D*, int,
                          const uint16_t*, int, uint32_t, const game::Color& color) override {
    record("draw_textured_mesh", &texture, t, {}, color);
  }
  void draw_colored_mesh(const game::Transform2D& t, const game::MeshVertex2D*, int, const uint16_t*, int, uint32_t,
                         const game::Color& color) override {
    record("draw_colored_mesh", nullptr, t, {}, color);
  }
  int create_tile_chunk_mesh(const game::TileChunkVertex*, int, const uint16_t*, int) override { return ++chunks_; }
  void destroy_tile_chunk_mesh(int id) override { record("destroy_tile_chunk_mesh " + std::to_string(id)); }
  void draw_tile_chunk(const game::Transform2D& t, const game::Texture& texture, int chunk_id,
                       const game::Color& color) override {
    record("draw_tile_chunk " + std::to_string(chunk_id), &texture, t, {}, color);
  }
  bool view_rect_2d(game::Rect2& out) override {
    if (view_known) out = view;
    return view_known;
  }
  game::Transform2D camera_2d() override { return camera_; }
  bool render3d_available() override { return available_3d; }
  void count_skipped_3d_draws(uint32_t n) override { skipped_3d += n; }
  void set_anti_aliasing(const game::AntiAliasingSettings& s) override { aa_ = s; }
  game::AntiAliasingSettings anti_aliasing() override { return aa_; }
  game::AntiAliasingSettings project_anti_aliasing() override { return {}; }
  void end_frame() override {
    record("end_frame");
    frame_active_ = false;
  }
  game::Vec2 logical_size() override { return logical; }
  game::Vec2 logical_size_default() override { return logical; }
  void drawable_size(uint32_t& w, uint32_t& h) override {
    w = static_cast<uint32_t>(logical.x);
    h = static_cast<uint32_t>(logical.y);
  }
  float stretch_scale() override { return 1.0f; }
  game::Vec2 layer_logical_size(int) override { return logical; }
  game::Rect2 layer_viewport_rect(int) override { return {0.0f, 0.0f, logical.x, logical.y}; }
  float layer_stretch_scale(int) override { return 1.0f; }
  std::vector<int> canvas_layer_ids() override { return {}; }
  void select_canvas_layer(int layer) override { record("select_canvas_layer " + std::to_string(layer)); }
  void set_draw_above_ui(bool on) override { record(on ? "above_ui on" : "above_ui off"); }
  game::Rect2 viewport_rect() override { return {0.0f, 0.0f, logical.x, logical.y}; }
  void set_frame_index(uint64_t) override {}
  void set_scene_generation(uint64_t) override {}
  void set_frame_time(double, double) override {}
  bool wait_for_gpu_idle() override { return true; }
  bool snap_2d_transforms_to_pixel() override { return snap; }
  void set_postprocess_material(const game::Material* material) override {
    postprocess_material = material;
    record("set_postprocess_material", material);
  }
  void set_screen_material(const game::Texture* lut, const game::Material* material) override {
    record("set_screen_material", material);
    screen_lut = lut;
  }
  void clear_3d_resources() override { record("clear_3d_resources"); }
  void set_probe_scene(const std::string& scene) override { record("set_probe_scene " + scene); }

  const game::Material* postprocess_material = nullptr;
  const game::Texture* screen_lut = nullptr;

  game::Rect2 last_uv{};
  // What view_rect_2d reports (2D culling off by default).
  bool view_known = false;
  game::Rect2 view{};

 private:
  void record(std::string what, const void* source = nullptr, const game::Transform2D& t = {},
              const game::Rect2& rect = {}, const game::Color& color = {}) {
    calls.push_back(Call{std::move(what), source, t, rect, color, draw_state_2d});
  }
  game::Transform2D camera_{};
  game::AntiAliasingSettings aa_{};
  int chunks_ = 0;
};

}  // namespace testkit
