#pragma once
// The volumetric fog's frame data: the froxel grid that follows the
// viewport's aspect, the camera as the fog sees it, the 5056-byte block of
// the density pass with its temporal jitter and previous camera, the small
// blocks of the filter and integrate passes and the 80 bytes the colour
// pass reads the fog with. Slices lie at depth = length * (s / slices)^spread.
#include <array>
#include <cstdint>

#include "core/math/vec3d.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/frame_environment_3d.h"
#include "renderer/render3d/render_view_3d.h"
#include "renderer/render3d/uniform_block_3d.h"
#include "renderer/rendering_config.h"

namespace game {

inline constexpr uint32_t kFogUniformBytes = 5056;
inline constexpr uint32_t kFogSamplingBytes = 80;
inline constexpr uint32_t kFogPassBytes = 32;
// Where the colour pass's environment block carries the fog sampling rows.
inline constexpr uint32_t kFogSamplingOffset3D = 4768;
inline constexpr uint32_t kFogVolumeLimit = 32;

using VolumetricFogUniforms = UniformBlock3D<kFogUniformBytes>;
using FogSamplingUniforms = UniformBlock3D<kFogSamplingBytes>;
using FogPassUniforms = UniformBlock3D<kFogPassBytes>;

struct FroxelGrid {
  uint32_t x = 0, y = 0, z = 0;
  bool operator==(const FroxelGrid&) const = default;
};

// x * y stays near size^2 and follows the aspect; a viewport of zero counts as 1 x 1.
FroxelGrid froxel_grid_size(const Render3DSettings::VolumetricFog& settings, float width, float height);

struct FogViewState {
  Vec3d position{};
  Vec3d right{}, up{}, forward{};
  // Projection elements 0, 5, 8, 9, 12, 13, 11, 15 (column-major).
  std::array<float, 8> projection{};
  float length = 64.0f;
  float detail_spread = 2.0f;

  // The six camera rows at `offset` (the current camera at 32, the previous at 544).
  void write_rows(VolumetricFogUniforms& block, uint32_t offset) const;
};

FogViewState make_fog_view_state(const RenderView3D& camera, float length, float detail_spread);

// Offsets 0..191 from the grid, the view (relative to the render origin)
// and the environment's fog; the previous camera rows hold the current one.
VolumetricFogUniforms build_volumetric_fog_uniforms(const FroxelGrid& grid, const FogViewState& view,
                                                    const VolumetricFogSettings& fog,
                                                    const std::array<double, 3>& ambient,
                                                    const ColorConverter3D& convert);

// Row i of the jitter table: Halton bases 2, 3 and 5 of i + 1.
std::array<float, 3> fog_jitter_row(uint32_t i);
// The frame whose jitter row the fog takes: TAA's sequence number minus 1
// while TAA runs and has counted a frame, else the fog's own counter.
uint32_t fog_jitter_frame(bool taa_on, uint64_t taa_sequence, uint32_t fog_counter);
void set_fog_temporal_jitter(VolumetricFogUniforms& block, bool temporal, uint32_t frame, float amount);
// The previous frame's view, its position made relative to this frame's
// render origin (the origin moves when the camera travels far).
void set_previous_fog_view(VolumetricFogUniforms& block, FogViewState previous, const Vec3d& render_origin);

// The sun and its cascades (only with a sun above energy 0.001), the lights
// and the cloud-shadow rows, copied from the colour pass's block.
void copy_fog_lighting(VolumetricFogUniforms& block, const FrameEnvironment3D& env, bool clustered);

FogSamplingUniforms make_fog_sampling_uniforms(const FogViewState& view);
// The filter pass `index`'s block, or the integrate pass's (index < 0).
FogPassUniforms make_fog_pass_uniforms(const VolumetricFogUniforms& block, int32_t index);

}  // namespace game
