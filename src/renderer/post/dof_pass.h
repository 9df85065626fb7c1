#pragma once
// game::DofPass: the depth of field of the 3D picture. Every frame it turns
// the effective DofSettings and the frame's 3D view into DofParams; when they
// are active it runs two full-screen passes through the callbacks the
// renderer handed it: "dof.coc" copies the scene colour into the renderer's
// depth-of-field target with the circle of confusion in alpha, "dof.gather"
// blurs that target back into the scene colour (red, green and blue only).
// When its GPU objects cannot be made it draws nothing and says so once.
#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>

#include "gpu/types.h"
#include "renderer/post/post_settings.h"
#include "renderer/graph/render_graph.h"

namespace game {

namespace gpu {
class Device;
}

enum class DofReason : uint8_t {
  active = 0,
  not_declared = 1,
  disabled = 2,
  incomplete = 3,
  blur_zero = 4,
  no_3d = 5,
  depth_unreadable = 6,
  unavailable = 7,
};
// "" for active.
const char* dof_reason_name(DofReason reason);

// What compute_dof_params looks at of the frame.
struct DofFrameContext {
  uint8_t has_3d = 0;
  uint8_t depth_readable = 0;
  float pixel_scale = 1.0f;  // picture pixels per logical pixel: the blur is in logical pixels
  uint32_t target_width = 0;
  uint32_t target_height = 0;
  std::array<float, 4> viewport{};  // x, y, width, height of the 3D picture in the target
  float near = 0.05f;
  float far = 200.0f;
  uint8_t orthographic = 0;
  uint8_t depth_in_blue = 0;
};

// The 96-byte block both shaders get in fragment uniform slot 0: six vec4s.
inline constexpr uint32_t kDofBlockFloats = 24;
struct DofParams {
  DofReason reason = DofReason::not_declared;
  DofStatus gap = DofStatus::complete;  // why the settings are incomplete
  float radius_px = 0.0f;
  std::array<float, kDofBlockFloats> block{};
};
static_assert(sizeof(DofParams::block) == 96);

// No side effects.
DofParams compute_dof_params(const DofSettings& settings, const DofFrameContext& frame);

// The frame's 3D view, as the renderer hands it over every frame.
struct DofFrameView {
  gpu::Texture scene_color{};
  gpu::Texture scene_depth{};  // none unless the 3D pass drew and its depth can be sampled
  // The depth is the blue channel of `scene_depth` (the motion target, which
  // carries it under MSAA), not the red.
  bool depth_in_blue = false;
  bool has_3d = false;
  float pixel_scale = 1.0f;
  uint32_t target_width = 0;
  uint32_t target_height = 0;
  std::array<float, 4> viewport{};
  float near = 0.05f;
  float far = 200.0f;
  bool orthographic = false;
};

// One full-screen pass of the depth of field (game::DofPass::Pass). The
// reference tags tell the renderer which of its textures a handle is.
struct DofPassDraw {
  const char* name = "";
  gpu::GraphicsPipeline pipeline{};
  gpu::Texture source0{};
  RenderTextureRef source0_ref{};
  gpu::Texture source1{};
  gpu::Sampler sampler{};
  gpu::Texture target{};
  RenderTextureRef target_ref{};
  uint32_t target_width = 0;
  uint32_t target_height = 0;
  std::array<float, 6> viewport{0, 0, 0, 0, 0.0f, 1.0f};  // x, y, w, h, min depth, max depth
  gpu::LoadOp load = gpu::LoadOp::Load;                   // Load or DontCare
  const void* uniforms = nullptr;
  uint32_t uniform_size = 0;
};

// What the renderer hands the pass at initialisation.
struct DofPassContext {
  gpu::Device* device = nullptr;
  gpu::TextureFormat color_format = gpu::TextureFormat::Invalid;  // the scene colour's
  gpu::Sampler sampler{};
  // (stem, samplers, uniform buffers) -> fragment shader or none.
  std::function<gpu::Shader(const char*, uint32_t, uint32_t)> load_shader;
  // (fragment shader, colour target) -> full-screen pipeline or none.
  std::function<gpu::GraphicsPipeline(gpu::Shader, const gpu::ColorTargetDescription&)> create_pipeline;
  // (width, height) -> the renderer's depth-of-field target of that size, or none.
  std::function<gpu::Texture(uint32_t, uint32_t)> acquire_target;
  std::function<void()> release_target;
  std::function<bool(const DofPassDraw&)> run_pass;
};

// The parameters' view of the frame (depth readable: a depth texture came).
DofFrameContext dof_frame_context(const DofFrameView& view);

class DofPass {
 public:
  using Pass = DofPassDraw;

  DofPass() = default;
  DofPass(const DofPass&) = delete;
  DofPass& operator=(const DofPass&) = delete;

  // Frees what the previous context made, takes over `context` and reads
  // TAVRIC_DEBUG_DOF_REPEAT. The once-only line stays said.
  void initialize(DofPassContext context);
  // Back to the not-yet-made state; the callbacks stay.
  void release();
  // Loads the two shaders and makes the two pipelines; after a failure it
  // fails without retrying until release or initialize.
  bool ensure_pipelines();
  // The per-frame body: parameters, then the passes when they are active.
  void render(const DofSettings& settings, const DofFrameView& view);
  // Appends ,"dof":{...} to the render statistics text.
  void dof_stats_json(std::ostream& out, const DofSettings& settings) const;

  const DofParams& params() const { return params_; }
  int32_t repeat() const { return repeat_; }
  bool depth_readable() const { return depth_readable_; }
  bool failed() const { return failed_; }
  bool coc_shader_loaded() const { return static_cast<bool>(coc_shader_); }
  bool gather_shader_loaded() const { return static_cast<bool>(gather_shader_); }

 private:
  void free_gpu_objects();

  DofPassContext context_;
  gpu::Shader coc_shader_{};
  gpu::Shader gather_shader_{};
  gpu::GraphicsPipeline coc_pipeline_{};
  gpu::GraphicsPipeline gather_pipeline_{};
  bool failed_ = false;
  bool unavailable_reported_ = false;
  int32_t repeat_ = 1;
  DofParams params_{};
  bool depth_readable_ = false;
};

// TAVRIC_DEBUG_DOF_REPEAT's text as the gather count: a decimal integer
// (anything else reads as 0) clamped to [1, 64]; null text gives 1.
int32_t dof_repeat_from_text(const char* text);

}  // namespace game
