#pragma once
// The volumetric fog: a camera-aligned grid of froxels filled each frame
// with the fog's scattering, extinction and light (density pass, blended
// with last frame's result where the history holds), optionally blurred
// along x then y, and integrated front to back into the "volfog.fog"
// volume (rgb in-scattered light, a transmittance) that the colour pass
// and the sky sample. Two density volumes alternate so the pass reads last
// frame's through a sampler. Render thread only.
#include <array>
#include <cstdint>
#include <iosfwd>
#include <vector>

#include "renderer/render3d/effect_records_3d.h"
#include "renderer/render3d/effects/effect_module_3d.h"
#include "renderer/render3d/effects/volumetric_fog_frame.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/lighting/fog_water_modules_3d.h"
#include "renderer/rendering_config.h"

namespace game {

struct VolumetricFogConfig {
  gpu::Device* device = nullptr;
  ComputeLoader3D compute_loader;
  GpuTiers* tiers = nullptr;
  Render3DSettings::VolumetricFog settings{};
};

inline constexpr const char* kFogDensityShader = "volumetric_fog_density.comp";
inline constexpr const char* kFogFilterShader = "volumetric_fog_filter.comp";
inline constexpr const char* kFogIntegrateShader = "volumetric_fog_integrate.comp";

class VolumetricFog3D final : public EffectModule3D {
 public:
  enum Volume : uint8_t { kDensity0 = 0, kDensity1, kFilter0, kFilter1, kFog, kVolumeCount };

  VolumetricFog3D();
  ~VolumetricFog3D() override;

  void configure(VolumetricFogConfig config);
  void destroy();
  void begin_frame();
  bool choose_tier(const VolumetricFogSettings& fog);
  // The grid of this frame ({0, 0, 0} when there is none); true when the
  // fog runs with every resource in place.
  bool ensure_volumes(const FroxelGrid& grid);
  // The 1 x 1 x 1 volume and its sampler the colour pass binds without fog.
  bool ensure_stand_in();
  gpu::Texture stand_in_texture() const { return stand_in_; }
  gpu::Sampler stand_in_sampler() const { return stand_in_sampler_; }

  void store_frame_uniforms(const VolumetricFogUniforms& block, const FogViewState& view);
  void set_sampling_uniforms(const FogSamplingUniforms& u) { sampling_ = u; }

  bool pass_density(gpu::CommandBuffer* cb, gpu::Texture shadow_map, bool shadow_map_present,
                    gpu::TextureSamplerBinding atlas, gpu::Buffer cluster_a, gpu::Buffer cluster_b);
  bool pass_filter(gpu::CommandBuffer* cb, int32_t index);
  bool pass_integrate(gpu::CommandBuffer* cb);

  // The integrated fog when every pass it needs ran this frame, else null.
  gpu::Texture result_texture() const;
  void write_stats(std::ostream& out) const;

  // The frame's fog volumes, in tree order.
  void submit_fog_volume(const FogVolumeRecord3D& record) { volumes_.push_back(record); }
  // With a 3D frame, volumes and no environment fog: one warning per renderer.
  void check_volumes_unused(bool frame_active);
  // Culls, sorts and writes the frame's volumes into `block` (fog running
  // with its textures); the limit warning once per renderer.
  void gather_volumes(const Vec3d& camera, const std::array<Plane, 6>& planes, const Vec3d& render_origin,
                      const ColorConverter3D& convert, VolumetricFogUniforms& block);
  uint32_t volumes_injected() const { return injected_; }
  uint32_t volumes_dropped() const { return dropped_; }

  // ---- what the frame holds (graph, colour pass, stats and tests) ----------------
  bool enabled() const { return enabled_; }
  bool active() const { return active_; }
  const Render3DSettings::VolumetricFog& settings() const { return config_.settings; }
  const VolumetricFogSettings& environment() const { return environment_; }
  // The frame's view of a volume: Density is the one this frame writes.
  gpu::Texture volume(FogVolume3D which) const;
  gpu::Texture own_volume(Volume which) const { return volumes_tex_[which]; }
  const FroxelGrid& grid() const { return grid_; }
  bool history_valid() const { return history_valid_; }
  uint32_t density_index() const { return density_index_; }
  uint32_t temporal_frame() const { return temporal_frame_; }
  const FogSamplingUniforms& sampling_uniforms() const { return sampling_; }
  const FogViewState& previous_view() const { return previous_view_; }
  int32_t filter_passes_run() const { return filter_run_; }
  // The groups of the last dispatch: density, filter, integrate.
  std::array<uint32_t, 3> last_groups(int pass) const { return groups_[static_cast<size_t>(pass)]; }
  uint64_t bytes() const;

 protected:
  void switch_off_effects() override { active_ = false; }

 private:
  enum SamplerSlot : size_t { kLinear = 0, kNearest = 1 };
  enum PipelineSlot : size_t { kDensityPipe = 0, kIntegratePipe = 1, kFilterPipe = 2 };

  bool ensure_pipelines();
  gpu::Texture create_volume_texture(const FroxelGrid& grid, const char* name);
  void release_volumes();
  void release_own();
  bool fail_volumes();

  VolumetricFogConfig config_{};
  VolumetricFogSettings environment_{};
  bool enabled_ = false, active_ = false;
  bool format_checked_ = false;
  VolumetricFogUniforms uniforms_{};
  FogViewState view_{}, previous_view_{};
  FogSamplingUniforms sampling_{};
  std::vector<FogVolumeRecord3D> volumes_;
  uint32_t injected_ = 0, dropped_ = 0;
  bool unused_warned_ = false, limit_warned_ = false;
  gpu::Buffer placeholder_{};
  gpu::Texture stand_in_{};
  gpu::Sampler stand_in_sampler_{};
  std::array<gpu::Texture, kVolumeCount> volumes_tex_{};
  FroxelGrid grid_{};
  uint32_t density_index_ = 0;
  bool history_valid_ = false, history_reset_ = true, density_ran_last_ = false;
  uint32_t temporal_frame_ = 0;
  bool density_ran_ = false, integrate_ran_ = false;
  int32_t filter_run_ = 0;
  uint64_t frames_ = 0;
  std::array<std::array<uint32_t, 3>, 3> groups_{};
};

}  // namespace game
