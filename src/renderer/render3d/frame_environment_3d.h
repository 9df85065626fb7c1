#pragma once
// The per-frame lighting state of the 3D scene: the frame's camera with its
// render origin, the draw template rows, the light counters and the
// environment uniform block (7280 bytes of 32-bit floats, final GPU layout)
// that the colour pass hands to the fragment shaders. Rebuilt every frame.
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "core/math/aabb.h"
#include "core/math/mat4.h"
#include "renderer/render3d/environment_settings.h"
#include "renderer/render3d/lighting/light_records_3d.h"
#include "renderer/render3d/render_view_3d.h"
#include "renderer/render3d/shadows/shadow_atlas_3d.h"
#include "renderer/render3d/uniform_block_3d.h"
#include "renderer/rendering_config.h"

namespace game {

inline constexpr uint32_t kEnvironmentBlockBytes3D = 7280;
// Two rows of the block for the screen-space occlusion: result present,
// light_affect, ao_channel_affect, 0; then 1 / render width and height.
inline constexpr uint32_t kSsfxRowOffset3D = 4656;

// The environment uniform block, addressed by byte offset.
struct EnvironmentBlock3D : UniformBlock3D<kEnvironmentBlockBytes3D> {
  void set_mat(uint32_t offset, const Mat4& m) { std::memcpy(&f[offset / 4], m.m.data(), 64); }
};

using ColorConverter3D = std::function<Color(const Color&)>;

struct FrameEnvironment3D {
  RenderView3D camera{};
  Mat4d view_projection{};  // absolute world
  Vec3d origin{};           // the render origin: the camera position
  Mat4d relative_view_projection{};
  std::array<Plane, 6> planes{};
  std::array<std::array<float, 4>, 9> draw_template{};
  uint32_t light_cull_mask = 0xFFFFFFFFu;
  // The fragment shader features this frame's draws may use (bits of
  // shader_features_3d.h); every bit until the renderer narrows it.
  uint32_t shader_features = 0xFFFFFFFFu;
  uint32_t shadow_caster_mask = 0xFFFFFFFFu;
  float volumetric_fog_energy = 1.0f;
  Color background{};  // converted
  int32_t has_directional = 0;
  EnvironmentBlock3D block{};
  RenderView3D cascade0{};
  int32_t omni_count = 0;
  int32_t spot_count = 0;
  int32_t dropped = 0;
  int32_t culled = 0;
  int32_t faded = 0;
  int32_t shading_steps = 0;
  float directional_blur = 1.0f;
  double time = 0.0;
  float wind_x = 1.0f, wind_z = 0.0f, wind_strength = 0.0f, gust_amplitude = 0.0f, gust_frequency = 0.2f;
  float wind_now = 0.0f;
  float wetness = 0.0f;
  uint8_t shading_model = 0;  // 1 "pbr"
  int32_t cascade_count = 0;
  uint8_t shadow_mode = 0;
  uint8_t blend_active = 0;
  std::array<RenderView3D, 3> cascades{};  // cascades 1 to 3
  PositionalShadows3D positional{};
  // Set later in the frame: the viewport (x, y, w, h) and the two dither
  // values of the visibility fade.
  std::array<float, 4> viewport{};
  std::array<float, 2> fade_dither{};
};

// One light as the shaders read it: five float4 rows (80 bytes).
struct GpuLight3D {
  std::array<float, 20> v{};
};
static_assert(sizeof(GpuLight3D) == 80, "a GPU light is five float4 rows");

GpuLight3D pack_gpu_light(const LightRecord3D& light, const ColorConverter3D& convert, int32_t shadow_slot,
                          const Vec3d& origin);

// Fades, culls and sorts the positional lights (nearest first) and keeps
// the eight nearest in the fixed array; the whole list stays as the scene's.
void build_frame_lights(const std::vector<LightRecord3D>& lights, const RenderView3D& camera, FrameLightSet3D& set);

// The lights a probe capture of `region` sees, whatever the camera does: the
// frame's directional light and the scene's positional lights that reach
// the region, nearest its centre first (eight of them in the fixed array),
// unfaded and without shadow maps.
FrameLightSet3D capture_light_set(const FrameLightSet3D& frame, const AABB& region);

FrameEnvironment3D build_environment_uniforms(const RenderView3D& camera, const EnvironmentSettings& environment,
                                              const FrameLightSet3D& lights, const Color& default_background,
                                              const ColorConverter3D& convert, const Render3DSettings& settings,
                                              double time);

// The value rounded to a float, and the rest rounded to a float: a shader
// adds the two to rebuild the double.
void split_double_to_floats(const Vec3d& v, std::array<float, 4>& high, std::array<float, 4>& low);

}  // namespace game
