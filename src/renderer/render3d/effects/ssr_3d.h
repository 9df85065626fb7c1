#pragma once
// The screen-space reflection module: each frame it reduces the prepass
// depth into a hierarchical depth pyramid (hi-z), marches every traced
// pixel's reflected ray through it, fetches the reflected colour from last
// frame's picture (reprojected), builds a mip chain of that colour so rough
// surfaces read blurred reflections, and resolves a full-size result for
// the PBR draws. After the scene it captures the frame as the next frame's
// history. Render thread only.
#include <array>
#include <cstdint>
#include <iosfwd>

#include "core/math/mat4.h"
#include "renderer/render3d/effects/cpu_device_effects.h"
#include "renderer/render3d/effects/effect_module_3d.h"
#include "renderer/render3d/effects/ssr_uniforms.h"
#include "renderer/render3d/screen_effects_3d.h"

namespace game {

struct SsrConfig3D {
  gpu::Device* device = nullptr;
  ComputeLoader3D compute_loader;
  GpuTiers* tiers = nullptr;
  bool half_size = true;
  CpuDeviceEffects cpu_effects{};  // reduced: a CPU device caps a ray's steps
  // A CPU device's march: the steps are equal strides over the ray's whole
  // length on screen instead of hi-z iterations, so fewer keep the reach.
  bool strided = false;
};

class Ssr3D final : public EffectModule3D, public ReflectionModule3D {
 public:
  enum Tex : uint8_t { kHiz0 = 0, kHiz1, kChain0, kChain1, kAux, kHistory, kResult, kTextureCount };

  Ssr3D();
  ~Ssr3D() override;

  void configure(SsrConfig3D config);
  void destroy();
  void begin_frame();
  void write_stats(std::ostream& out) const;

  // ---- ReflectionModule3D ------------------------------------------------------
  bool choose_tier(const EnvironmentSettings& environment) override;
  void drop_without_prepass() override;
  bool prepare_frame(const ReflectionFrameInputs3D& in) override;
  void request_history_reset() override { history_reset_requested_ = true; }
  EffectTexture3D texture(ReflectionTexture3D which) const override;
  bool pass_hiz(gpu::CommandBuffer* cb) override;
  bool pass_trace(gpu::CommandBuffer* cb) override;
  bool pass_mips(gpu::CommandBuffer* cb) override;
  bool pass_resolve(gpu::CommandBuffer* cb) override;
  bool pass_capture(gpu::CommandBuffer* cb, gpu::Texture scene_color) override;
  gpu::Texture result_texture() const override;

  // ---- what the frame did (stats and tests) -------------------------------------
  bool history_valid() const { return history_valid_; }
  const SsrUniforms& frame_uniforms() const { return uniforms_; }
  gpu::Texture own_texture(Tex which) const { return textures_[which]; }
  // The groups of the last dispatch of each pass: hi-z 0, hi-z 1, trace,
  // mips, resolve, capture.
  std::array<uint32_t, 2> last_groups(int pass) const { return groups_[static_cast<size_t>(pass)]; }

 protected:
  void switch_off_effects() override { active_ = false; }

 private:
  bool check_formats();
  bool ensure_objects();
  bool make(Tex which, gpu::TextureFormat format, uint32_t width, uint32_t height, uint32_t mips);
  void release_textures();
  bool dispatch(gpu::CommandBuffer* cb, bool ready, const char* name, size_t pipe,
                std::span<const gpu::StorageTextureReadWriteBinding> storage,
                std::span<const gpu::TextureSamplerBinding> samplers, const SsrUniforms& block, uint32_t groups_x,
                uint32_t groups_y, int pass_slot, bool& ran);

  SsrConfig3D setup_{};
  bool requested_ = false;
  bool active_ = false;
  SsrSettings environment_{};
  std::array<gpu::Texture, kTextureCount> textures_{};
  SsrDims dims_{};
  uint32_t render_w_ = 0, render_h_ = 0;
  gpu::Texture depth_{};
  gpu::Texture normal_roughness_{};
  SsrUniforms uniforms_{};
  uint64_t frame_counter_ = 0;
  uint64_t last_capture_frame_ = 0;
  bool history_reset_requested_ = false;
  bool history_valid_ = false;
  Mat4d previous_view_projection_{};
  Mat4d current_view_projection_{};
  bool hiz_ran_ = false, trace_ran_ = false, mips_ran_ = false, resolve_ran_ = false, captured_ = false;
  uint64_t frames_ = 0, captures_ = 0;
  std::array<std::array<uint32_t, 2>, 6> groups_{};
};

}  // namespace game
