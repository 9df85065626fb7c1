#pragma once
// The frame's lights as the scene hands them to the 3D renderer: one
// directional light and the omni and spot lights nearest the camera.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/basis.h"
#include "core/math/vec3d.h"
#include "core/math/vec2.h"  // Color

namespace game {

inline constexpr int kMaxForwardLights3D = 8;

// An omni (kind 0) or spot (kind 1) light of the frame.
struct LightRecord3D {
  uint8_t kind = 0;
  Vec3d position{};
  Vec3d direction{0.0, 0.0, -1.0};  // spot: where it shines
  Color color{1, 1, 1, 1};          // sRGB
  float energy = 1.0f;
  float range = 5.0f;  // metres
  float attenuation = 1.0f;
  float spot_angle = 45.0f;  // degrees
  float spot_angle_attenuation = 1.0f;
  Basis basis{};  // the light's global basis without scale
  uint8_t shadow = 0;
  float shadow_opacity = 1.0f;
  float shadow_blur = 1.0f;
  Color shadow_color{0, 0, 0, 1};
  uint8_t distance_fade = 0;
  float fade_begin = 40.0f;
  float fade_shadow = 50.0f;
  float fade_length = 10.0f;
  uint32_t light_cull_mask = 0xFFFFFFFFu;
  uint32_t shadow_caster_mask = 0xFFFFFFFFu;
  float volumetric_fog_energy = 1.0f;
};

// The frame's directional light (the sun); it shines along the negative z
// axis of its basis.
struct DirectionalLightRecord3D {
  Vec3d direction{0.0, 1.0, 0.0};  // towards the light
  Basis basis{};
  Color color{1, 1, 1, 1};  // sRGB
  float energy = 1.0f;
  uint8_t shadow = 0;
  float shadow_blur = 1.0f;
  float shadow_opacity = 1.0f;
  Color shadow_color{0, 0, 0, 1};
  uint8_t shadow_mode = 0;  // see shadow_mode_name
  float split_1 = 0.1f;
  float split_2 = 0.2f;
  float split_3 = 0.5f;
  uint8_t blend_splits = 0;
  uint32_t light_cull_mask = 0xFFFFFFFFu;
  uint32_t shadow_caster_mask = 0xFFFFFFFFu;
  float volumetric_fog_energy = 1.0f;
};

struct FrameLightSet3D {
  int32_t directional_count = 0;  // 0 or 1
  DirectionalLightRecord3D directional{};
  int32_t extra_directional = 0;  // visible directional lights beyond the first
  int32_t positional_count = 0;   // 0 to 8
  std::array<LightRecord3D, kMaxForwardLights3D> positional{};
  int32_t dropped = 0;  // visible positional lights beyond the eighth
  int32_t culled = 0;   // outside the view
  int32_t faded = 0;    // beyond their distance fade
  // Every visible positional light after fading, nearest first.
  std::vector<LightRecord3D> visible;
  // Every positional light of the scene as it stands, before the view's
  // culling and fading (what a probe bake lights its region with).
  std::vector<LightRecord3D> scene;
};

// Directional shadow modes: 0 "orthogonal", 1 "parallel_2_splits",
// 2 "parallel_4_splits"; any other value names "orthogonal".
const char* shadow_mode_name(uint8_t mode);
// Exactly one of the three names; false for anything else.
bool parse_shadow_mode(const std::string& text, uint8_t& mode);
// Cascades of a mode: 1, 2 or 4.
int32_t shadow_cascade_count(uint8_t mode);
// False with the message when the splits cannot cut the shadowed depth.
bool validate_shadow_splits(float split_1, float split_2, float split_3, int32_t cascade_count,
                            std::string& message);

}  // namespace game
