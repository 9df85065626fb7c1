#pragma once
// The TAA and FXAA passes of the 3D world. Each effect draws an RGBA16F
// texture, then a copy pass writes its red, green and blue back into the
// scene colour, keeping the scene's alpha. Shaders and pipelines are made
// at the first step that needs them; an effect that cannot be made is
// skipped with one error a renderer.
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "core/math/mat4.h"
#include "gpu/types.h"

namespace game {

namespace gpu {
class Device;
}

// The 112-byte fragment block of both effects.
struct AaUniforms3D {
  std::array<float, 28> f{};
};
static_assert(sizeof(AaUniforms3D) == 112, "the anti-aliasing block is 112 bytes");

// Viewport (x, y, w, h), output size, whether the history holds last
// frame's picture, and the unjittered view-projections of the two frames.
AaUniforms3D make_aa_uniforms(const std::array<float, 4>& viewport, uint32_t output_width, uint32_t output_height,
                              bool history_valid, const Mat4d& previous_view_projection,
                              const Mat4d& current_view_projection);

struct TaaPass {
  // One full-screen pass as the renderer's pass runner records it.
  struct Pass {
    const char* name = "";
    gpu::GraphicsPipeline pipeline{};
    std::array<gpu::TextureSamplerBinding, 4> inputs{};
    uint32_t input_count = 0;
    gpu::Texture target{};
    uint32_t width = 0, height = 0;
    std::array<float, 4> viewport{};
    gpu::LoadOp load = gpu::LoadOp::DontCare;
    const void* uniforms = nullptr;
    uint32_t uniform_size = 0;
  };
};

struct TaaStepInput3D {
  gpu::Texture scene_color{};
  gpu::Texture motion{};
  gpu::Texture motion_previous{};
  gpu::Texture history_previous{};
  gpu::Texture history_current{};  // RGBA16F
  AaUniforms3D uniforms{};
  std::array<float, 4> viewport{};
  uint32_t width = 0, height = 0;
};

struct FxaaStepInput3D {
  gpu::Texture scene_color{};
  gpu::Texture intermediate{};  // RGBA16F
  AaUniforms3D uniforms{};
  std::array<float, 4> viewport{};
  uint32_t width = 0, height = 0;
};

class AntiAliasing3D {
 public:
  using ShaderLoader = std::function<gpu::Shader(const char* stem, uint32_t samplers, uint32_t uniform_buffers)>;
  using PipelineMaker = std::function<gpu::GraphicsPipeline(gpu::Shader fragment, const gpu::ColorTargetDescription&)>;
  using PassRunner = std::function<bool(const TaaPass::Pass&)>;
  struct Configuration {
    gpu::Device* device = nullptr;
    gpu::TextureFormat output_format = gpu::TextureFormat::Invalid;
    gpu::Sampler point_sampler{};
    gpu::Sampler linear_sampler{};
    ShaderLoader shader_loader;
    PipelineMaker pipeline_maker;
    PassRunner pass_runner;
  };

  void configure(Configuration configuration);
  // Renderer (re)initialisation: everything made goes, the new set-up stays.
  void release_targets(Configuration configuration);
  void release();
  bool copy_pipeline();
  bool taa_pass(const TaaStepInput3D& input);
  bool fxaa_pass(const FxaaStepInput3D& input);

  bool taa_failed() const { return taa_failed_; }
  bool fxaa_failed() const { return fxaa_failed_; }

 private:
  bool make_effect(const char* stem, uint32_t samplers, gpu::Shader& shader, gpu::GraphicsPipeline& pipeline);
  void release_pipeline(gpu::GraphicsPipeline& p);
  void release_shader(gpu::Shader& s);

  Configuration config_{};
  gpu::Shader resolve_shader_{}, copy_shader_{}, fxaa_shader_{};
  gpu::GraphicsPipeline resolve_pipeline_{}, copy_pipeline_{}, fxaa_pipeline_{};
  bool taa_failed_ = false, fxaa_failed_ = false;
  bool taa_warned_ = false, fxaa_warned_ = false;
};

}  // namespace game
