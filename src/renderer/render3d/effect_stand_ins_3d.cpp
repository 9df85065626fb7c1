// The stand-ins of the effect modules: every feature off, no texture, no
// step runs. They hold no state, so one of each serves every renderer.
#include "renderer/render3d/screen_effects_3d.h"

namespace game {
namespace {

// Answers each query with an empty value and ignores its arguments, so renderer code can call
// through the interface without testing whether an occlusion module is present.
class OcclusionStandIn final : public OcclusionModule3D {
 public:
  ScreenEffectSwitches3D choose_tier(const EnvironmentSettings&, bool, bool) override { return {}; }
  bool declare_resources(uint32_t, uint32_t, const std::array<float, 4>&, const SsfxUniforms&) override {
    return false;
  }
  gpu::Texture prepass_depth() const override { return {}; }
  // Goes with the null prepass depth texture: there is no depth target whose format a pipeline
  // could match.
  gpu::TextureFormat prepass_depth_format() const override { return gpu::TextureFormat::Invalid; }
  gpu::Texture prepass_normal_roughness() const override { return {}; }
  void set_frame_inputs(const PrepassResult3D&) override {}
  gpu::Texture texture(OcclusionTexture3D) const override { return {}; }
  // Zero on both axes, so a caller must not divide by it before knowing that the effect runs.
  std::array<uint32_t, 2> effect_resolution() const override { return {0, 0}; }
  bool pass_depth_mips(gpu::CommandBuffer*) override { return false; }
  bool pass_contact_shadow(gpu::CommandBuffer*) override { return false; }
  bool pass_gtao(gpu::CommandBuffer*) override { return false; }
  bool pass_denoise(gpu::CommandBuffer*, int32_t) override { return false; }
};

// The reflection counterpart: the tier choice and frame preparation both report false, as does
// each pass, without recording anything into the command buffer.
class ReflectionStandIn final : public ReflectionModule3D {
 public:
  bool choose_tier(const EnvironmentSettings&) override { return false; }
  void drop_without_prepass() override {}
  bool prepare_frame(const ReflectionFrameInputs3D&) override { return false; }
  EffectTexture3D texture(ReflectionTexture3D) const override { return {}; }
  bool pass_hiz(gpu::CommandBuffer*) override { return false; }
  bool pass_trace(gpu::CommandBuffer*) override { return false; }
  bool pass_mips(gpu::CommandBuffer*) override { return false; }
  bool pass_resolve(gpu::CommandBuffer*) override { return false; }
  bool pass_capture(gpu::CommandBuffer*, gpu::Texture) override { return false; }
};

}  // namespace

OcclusionModule3D& occlusion_stand_in() {
  // Built on the first call, which C++ makes thread-safe, and alive until the program exits.
  // Callers share the reference and must not delete it.
  static OcclusionStandIn module;
  return module;
}

ReflectionModule3D& reflection_stand_in() {
  static ReflectionStandIn module;
  return module;
}

}  // namespace game
