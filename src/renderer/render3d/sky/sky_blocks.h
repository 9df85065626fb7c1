#pragma once
// The sky's GPU data as the shaders read it: the layout of the radiance
// atlas and its octahedral mapping, and the four uniform blocks (the
// background's SkyUniforms, the colour pass's SkyEnvironmentBlock, the
// prefilter's PrefilterUniforms and the atmosphere's AerialPerspectiveBlock),
// byte for byte. Pure functions; the GPU side is in sky3d_gpu.cpp.
#include <array>
#include <cstdint>

#include "core/math/basis.h"
#include "renderer/render3d/sky/cloud_layer_record.h"
#include "renderer/render3d/sky/cloud_noise.h"
#include "renderer/render3d/frame_environment_3d.h"
#include "renderer/render3d/sky/procedural_sky.h"
#include "renderer/render3d/render_view_3d.h"
#include "renderer/render3d/sky/sky_image.h"
#include "renderer/render3d/uniform_block_3d.h"

namespace game {

struct EnvironmentSettings;

// How the background mixes the prefiltered levels for a blurriness.
struct BackgroundBlur {
  uint8_t active = 0;
  int32_t lower = 0;
  int32_t upper = 0;
  float factor = 0.0f;
  uint8_t blend_from_source = 0;  // mix the sharp source with level 1
};

using SkyUniforms = UniformBlock3D<464>;
using SkyEnvironmentBlock = UniformBlock3D<320>;
using PrefilterUniforms = UniformBlock3D<32>;
using AerialPerspectiveBlock = UniformBlock3D<80>;

// Where the aerial block sits in the colour pass's environment block (the
// lit shaders read it there).
inline constexpr uint32_t kAtmosphereSlotOffset3D = 4688;

struct SkyAtlasLevel {
  int32_t x = 0, y = 0, size = 0;  // the tile is size + 2 square, its inner square offset by one texel
};

// 388 x 264 texels, seven levels; level l holds the sky prefiltered for
// roughness l / 6.
struct SkyAtlasLayout {
  int32_t width = 388;
  int32_t height = 264;
  std::array<SkyAtlasLevel, 7> levels{};
  int32_t base_size = 256;
  int32_t samples = 128;
};

const SkyAtlasLayout& sky_atlas_layout();
// The inner square of a level in atlas coordinates (u, v, width, height);
// the level is clamped to [0, 6].
std::array<float, 4> sky_atlas_level_rect(int32_t level);
// The octahedral coordinate in [0, 1]^2 of a direction in the sky's frame;
// (0.5, 0.5) for the zero vector.
std::array<float, 2> sky_octahedral_uv(double x, double y, double z);

// The sun as the atmosphere lights the sky (filled by the atmosphere model).
struct SkySunState {
  uint8_t present = 0;
  std::array<double, 3> direction{0.0, 1.0, 0.0};
  std::array<double, 3> illuminance{};
  std::array<double, 3> transmittance{};
  std::array<double, 3> multiscatter{};
};

// The atmosphere's medium as the aerial perspective reads it (per km).
struct AerialMedium3D {
  std::array<double, 3> rayleigh_scattering{};
  double rayleigh_inverse_scale_height = 0.0;
  double mie_scattering = 0.0;
  double mie_extinction = 0.0;
  double mie_inverse_scale_height = 0.0;
  double mie_g = 0.0;
};


// The no-sky block is build_sky_environment_block(false, 0, identity, zero).
SkyEnvironmentBlock build_sky_environment_block(bool ibl_active, float energy, const Basis& rotation,
                                                const SkySH9& sh);

PrefilterUniforms prefilter_level_uniforms(int32_t level, int32_t source_width, int32_t source_height,
                                           int32_t source_levels);

// Everything but the atmosphere, cloud and blur sections (and the fog
// hand-off, written at draw time). Mode 1 panorama, 2 procedural, 3 atmosphere.
SkyUniforms build_sky_uniforms(const RenderView3D& view, const EnvironmentSettings& environment, int32_t mode,
                               const Basis& rotation, const ProceduralSky& procedural,
                               const ColorConverter3D& convert, float background_level);

// `horizon` is (r, zenith-horizon angle, beta); `azimuth` the sun's (x, z).
void write_atmosphere_uniforms(SkyUniforms& u, const std::array<float, 3>& horizon, const std::array<float, 2>& azimuth,
                               const SkySunState& sun, float sun_disk_scale, float sky_energy);
// Zero unless `clouds.active`.
void write_cloud_uniforms(SkyUniforms& u, const CloudLayer3D& clouds);
void write_background_blur_uniforms(SkyUniforms& u, const BackgroundBlur& blur);

// The paths of the background shader (its specialisation constant 0) that
// the block `u` takes, with or without the volumetric fog's far slice:
// bits 0-1 the mode, 2 the blur, 3 its lower level from the sharp sky, 4
// the fog volume, 5 the sun, 8-12 the cloud march steps, 13-16 the noise
// octaves. kSkyPathsAtRunTime (a block without a mode) leaves every choice
// to the block.
inline constexpr uint32_t kSkyPathsAtRunTime = 0xFFFFFFFFu;
uint32_t sky_background_paths(const SkyUniforms& u, bool fog_volume);

// All zero unless distance_scale > 0.
AerialPerspectiveBlock build_aerial_block(const AerialMedium3D& medium, const SkySunState& sun, float altitude_km,
                                          float distance_scale, float sky_energy);

}  // namespace game
