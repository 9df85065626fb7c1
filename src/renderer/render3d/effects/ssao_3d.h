#pragma once
// The screen-space occlusion module: it owns the depth / normal-roughness
// prepass targets, turns the prepass depth into view depth with up to five
// mips, computes ground-truth ambient occlusion with its edge-aware denoise
// passes, marches the sun's contact shadow, and merges both into one RGBA8
// result (r ambient occlusion, g contact shadow) for the colour pass. It
// keeps the prepass targets alive when only the reflection needs them.
// Render thread only.
#include <algorithm>
#include <array>
#include <cstdint>
#include <iosfwd>
#include <span>

#include "renderer/render3d/effects/effect_module_3d.h"
#include "renderer/render3d/effects/ssfx_uniforms.h"
#include "renderer/render3d/screen_effects_3d.h"
#include "renderer/rendering_config.h"

namespace game {

struct SsaoConfig3D {
  gpu::Device* device = nullptr;
  gpu::Texture fallback_texture{};  // 1 x 1 white: the contact shadow when there is none
  ComputeLoader3D compute_loader;
  GpuTiers* tiers = nullptr;
  Render3DSettings::Ssao settings{};
  gpu::TextureFormat depth_format = gpu::TextureFormat::Invalid;  // renderable and sampleable, or Invalid
  // 2: the occlusion term and its denoise at half the work size, the last
  // denoise pass widening it to every pixel (a CPU device); 1: full size.
  uint32_t occlusion_scale = 1;
};

// The name of a quality index ("medium" for one beyond the table).
const char* ssao_quality_name(uint8_t quality);
// Denoise passes a frame runs for `blur_passes`: at least one, at most six.
int32_t denoise_pass_count(int32_t blur_passes);
// The block a denoise pass reads: its beta (the noisy term passes through
// when the frame's beta is 1000 or more) and whether it writes the result.
SsfxUniforms set_denoise_pass_uniforms(SsfxUniforms frame, int32_t index, int32_t count);

class Ssao3D final : public EffectModule3D, public OcclusionModule3D {
 public:
  enum Tex : uint8_t {
    kDepth = 0,
    kNormalRoughness,
    kViewDepth,
    kEdges,
    kTerm0,
    kTerm1,
    kResult,
    kContact,
    kTextureCount
  };

  Ssao3D();
  ~Ssao3D() override;

  void configure(SsaoConfig3D config);
  void begin_frame();
  bool prepare_frame(uint32_t render_width, uint32_t render_height, const std::array<float, 4>& viewport,
                     const SsfxUniforms& uniforms);
  gpu::Texture result_texture() const override;
  // The "ssao", "contact_shadow" and "prepass" stats sections.
  void write_stats(std::ostream& out) const;
  void destroy();

  // ---- OcclusionModule3D -------------------------------------------------------
  ScreenEffectSwitches3D choose_tier(const EnvironmentSettings& environment, bool has_directional,
                                     bool reflection_wanted) override;
  bool declare_resources(uint32_t width, uint32_t height, const std::array<float, 4>& viewport,
                         const SsfxUniforms& parameters) override {
    return prepare_frame(width, height, viewport, parameters);
  }
  gpu::Texture prepass_depth() const override { return textures_[kDepth]; }
  gpu::TextureFormat prepass_depth_format() const override { return setup_.depth_format; }
  gpu::Texture prepass_normal_roughness() const override { return textures_[kNormalRoughness]; }
  void set_frame_inputs(const PrepassResult3D& result) override;
  gpu::Texture texture(OcclusionTexture3D which) const override;
  std::array<uint32_t, 2> effect_resolution() const override { return {work_w_, work_h_}; }
  bool pass_depth_mips(gpu::CommandBuffer* cb) override;
  bool pass_contact_shadow(gpu::CommandBuffer* cb) override;
  bool pass_gtao(gpu::CommandBuffer* cb) override;
  bool pass_denoise(gpu::CommandBuffer* cb, int32_t index) override;

  // ---- what the frame did (stats and tests) -------------------------------------
  bool ao_active() const { return active_.occlusion != 0; }
  bool contact_active() const { return active_.contact_shadow != 0; }
  int32_t denoise_ran() const { return denoise_ran_; }
  uint32_t view_depth_mips() const { return view_depth_mips_; }
  gpu::Texture own_texture(Tex which) const { return textures_[which]; }
  // The groups of the last dispatch of each pass: depth mips, contact, GTAO, denoise.
  std::array<uint32_t, 2> last_groups(int pass) const { return groups_[static_cast<size_t>(pass)]; }
  // The mip each of the depth-mips pass's five storage bindings named last.
  std::array<uint32_t, 5> depth_mip_bindings() const { return mip_bindings_; }
  // The denoise blur beta each pass of the frame read.
  float denoise_beta(int32_t index) const { return betas_[static_cast<size_t>(std::clamp(index, 0, 5))]; }

 protected:
  void switch_off_effects() override;

 private:
  bool check_formats();
  bool ensure_pipelines();
  bool make(Tex which, gpu::TextureFormat format, uint32_t width, uint32_t height, uint32_t mips,
            gpu::TextureUsageFlags usage);
  void release(Tex which);
  void release_textures();
  // One pass over the work size in groups of side x side; records the groups in `pass_slot`.
  bool dispatch(gpu::CommandBuffer* cb, bool ready, const char* name, size_t pipe,
                std::span<const gpu::StorageTextureReadWriteBinding> storage,
                std::span<const gpu::TextureSamplerBinding> samplers, const SsfxUniforms& block, uint32_t side,
                int pass_slot, bool& ran, std::array<uint32_t, 2> size);

  SsaoConfig3D setup_{};
  ScreenEffectSwitches3D requested_{};
  ScreenEffectSwitches3D active_{};
  SsaoSettings ao_env_{};
  ContactShadowSettings contact_env_{};
  SsfxUniforms uniforms_{};
  bool no_sun_warned_ = false;
  std::array<gpu::Texture, kTextureCount> textures_{};
  uint32_t render_w_ = 0, render_h_ = 0, work_w_ = 0, work_h_ = 0, term_w_ = 0, term_h_ = 0;
  uint32_t view_depth_mips_ = 0;
  bool ao_set_made_ = false;
  bool contact_made_ = false;
  bool prepass_ran_ = false, depth_mips_ran_ = false, contact_ran_ = false, gtao_ran_ = false;
  int32_t denoise_ran_ = 0;
  PrepassResult3D counters_{};
  uint64_t prepass_frames_ = 0;
  std::array<std::array<uint32_t, 2>, 4> groups_{};
  std::array<uint32_t, 5> mip_bindings_{};
  std::array<float, 6> betas_{};
};

}  // namespace game
