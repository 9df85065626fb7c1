#pragma once
// The procedural sky: two gradients (sky and ground) toward the horizon and
// the glow and disc of the frame's sun, baked into an equirect image.
#include <array>
#include <cstdint>

#include "core/math/basis.h"
#include "renderer/render3d/frame_environment_3d.h"  // ColorConverter3D
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render3d/sky/sky_image.h"
#include "renderer/render3d/sky/sky_settings.h"

namespace game {

struct ProceduralSky {
  std::array<double, 3> sky_top{}, sky_horizon{}, ground_bottom{}, ground_horizon{};  // linear
  float sky_exponent = 4.0f;
  float ground_exponent = 30.0f;
  float glow_cosine = 0.866f;
  float glow_exponent = 22.78f;
  uint8_t has_sun = 0;
  std::array<double, 3> sun_direction{0.0, 1.0, 0.0};  // in the sky's frame
  std::array<double, 3> sun_colour{};                   // linear, times energy
  float disc_cosine = 1.0f;
};

// The converter's result for (r, g, b, 1) times energy.
std::array<double, 3> light_radiance(const ColorConverter3D& convert, const Color& colour, float energy);

// `sun` may be null (no directional light this frame). The sun's world
// direction is turned into the sky's frame by the rotation's transpose.
ProceduralSky build_procedural_sky(const SkySettings& settings, const DirectionalLightRecord3D* sun,
                                   const Basis& rotation, const ColorConverter3D& convert);

// Radiance along the unit direction v (energy not applied).
std::array<double, 3> procedural_sky_radiance(const ProceduralSky& sky, const std::array<double, 3>& v);

// max(2, width) x half of it, each channel clamped to [0, 65504]; rows are
// baked in parallel.
RgbFloatImage bake_procedural_panorama(const ProceduralSky& sky, int32_t width);

}  // namespace game
