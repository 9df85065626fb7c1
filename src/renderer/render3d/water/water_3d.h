#pragma once
// The water part of the 3D renderer: the per-draw water uniforms, the
// opaque world's copy the water refracts (RGBA 16-bit float, with the depth
// in alpha), the split of the colour pass around it and the water pass that
// draws the surfaces and everything sorting after them.
#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/math/mat4.h"
#include "gpu/types.h"
#include "renderer/render3d/lighting/fog_water_modules_3d.h"
#include "renderer/render3d/frame_environment_3d.h"
#include "renderer/render3d/water/water_waves_3d.h"

namespace game {

class Render3D;
struct DrawRecord3D;

inline constexpr uint32_t kWaterUniformBytes3D = 752;

// Fragment uniform slot 2 of every water draw (the offsets in floats / 4).
struct WaterUniforms {
  std::array<float, kWaterUniformBytes3D / 4> f{};
};

// What the frame adds to a surface's uniforms.
struct WaterFrameInputs {
  Vec2 wind{1.0f, 0.0f};  // the environment's wind direction (x, z)
  double time = 0.0;
  bool copy_made = false;
  bool depth_available = false;
  Mat4d view_projection{};  // the one the water's positions are in
  uint32_t copy_width = 0;
  uint32_t copy_height = 0;
};

// The rows at bytes 476..607: ripple map present, the placement (corner
// split into high and low floats), the colours through `convert`, the
// absorption per metre, foam, ripples, flow and the wave direction.
void write_water_material_uniforms(const WaterSurfaceState& state, Vec2 wave_direction,
                                   const ColorConverter3D& convert, WaterUniforms& out);
// The whole block of one draw: its 192-byte material block, the packed
// waves of the wind, the frame's values and matrices.
WaterUniforms build_water_uniforms(const WaterSurfaceState& state, const float* material_block,
                                   const WaterFrameInputs& in, const ColorConverter3D& convert);

struct WaterStats3D {
  uint64_t surfaces = 0;
  const char* depth = "none";
  std::string reason;
};

class Water3D final : public WaterModule3D {
 public:
  explicit Water3D(Render3D& renderer) : r_(renderer) {}

  // The frame's preparation at the render size: whether the water passes run.
  bool begin(uint32_t width, uint32_t height) override { return ensure_copy_texture(width, height); }
  gpu::Texture copy_texture() const override { return copy_; }
  bool pass_copy(gpu::CommandBuffer* cb, gpu::Texture scene_color) override;
  bool pass_water(gpu::CommandBuffer* cb, gpu::Texture color_target) override;

  bool ensure_copy_texture(uint32_t width, uint32_t height);
  bool ensure_copy_pipeline();
  // Whether the frame's depth must be sampleable for the copy.
  bool needs_scene_copy() const;
  gpu::Texture copy_depth_source() const;

  // The colour pass's split: water draws are skipped and the draw order
  // stops at the first blended entry, which the water pass starts from.
  bool split_on() const { return split_on_; }
  void set_split_index(uint64_t index) { split_index_ = index; }
  // The environment block as the colour pass pushed it, pushed again by the
  // water pass.
  void keep_scene_uniforms(const void* bytes, uint32_t size);

  // Binds a water draw's 15 samplers (`own`: the draw's 13 PBR bindings) and
  // pushes its uniforms; false when the draw carries no water.
  bool draw_item(gpu::RenderPass* pass, gpu::CommandBuffer* cb, const DrawRecord3D& draw,
                 const gpu::TextureSamplerBinding* own);
  WaterUniforms uniforms_of(const DrawRecord3D& draw) const;
  // The prepass's sampler and uniforms of a water draw.
  void draw_prepass_item(gpu::RenderPass* pass, gpu::CommandBuffer* cb, const DrawRecord3D& draw);

  void write_stats(std::ostream& out) const;
  // Releases the copy texture, its pipeline and shader (renderer teardown).
  void release();

 private:
  void log_unavailable(const char* what);
  void release_copy_texture();

  Render3D& r_;
  gpu::Texture copy_{};
  uint32_t copy_w_ = 0, copy_h_ = 0;
  gpu::GraphicsPipeline copy_pipeline_{};
  gpu::Shader copy_vs_{};
  bool split_on_ = false;
  bool copy_made_ = false;
  bool water_seen_ = false;
  uint64_t split_index_ = 0;
  std::vector<float> scene_uniforms_;
  bool unavailable_logged_ = false;
  bool pipeline_failed_ = false;
  WaterStats3D stats_{};
};

}  // namespace game
