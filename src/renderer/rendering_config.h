#pragma once
// The `rendering` settings of project.json (RenderSettings), as read by
// read_rendering_settings (renderer/rendering_settings.h) with the command
// line's overrides applied; the renderer is initialised with it.
#include <cstdint>

#include "renderer/post/post_settings.h"
#include "renderer/render_types.h"

namespace game {

enum class ShadingModel : uint8_t { Lambert = 0, Pbr = 1 };
enum class LightsMode : uint8_t { Auto = 0, Forward = 1, Clustered = 2 };

struct Render3DSettings {
  int32_t shadow_size = 2048;
  float shadow_max_distance = 50.0f;
  float shadow_bias = 0.1f;
  float shadow_normal_bias = 1.0f;
  int32_t positional_atlas_size = 2048;
  int32_t positional_max_lights = 4;
  int32_t shading_steps = 0;
  ShadingModel shading_model = ShadingModel::Lambert;
  LightsMode lights_mode = LightsMode::Auto;
  int32_t lights_max_per_view = 256;
  int32_t lights_max_per_cluster = 32;
  struct Ssao {
    uint8_t quality = 2;  // "medium" (0 "very_low" ... 4 "ultra")
    int32_t blur_passes = 2;
    float fade_out_from = 50.0f;
    float fade_out_to = 300.0f;
  } ssao;
  struct VolumetricFog {
    int32_t volume_size = 64;
    int32_t volume_depth = 64;
    bool use_filter = true;
  } volumetric_fog;
  struct ScreenSpaceReflection {
    bool half_size = true;
  } screen_space_reflection;
  struct MeshLod {
    float threshold_px = 1.0f;
  } mesh_lod;
  // Cheaper screen-space effects on a CPU device (cpu_device_effects.h).
  // The engine's run turns it on; a renderer made without it draws every
  // effect at the project's settings on any device.
  bool cpu_device_reductions = false;
};

struct RenderingConfig {
  bool hdr = false;
  int32_t hdr_output = 0;      // 0 off, 1 "auto"
  PostSettings post{};
  // The command line's post layer (--render-exposure, --render-tonemap): it
  // stays a layer of its own, so it beats a scene's post block too.
  PostOverrides post_command_line{};
  uint32_t texture_filter = 1;  // 1 linear, 2 nearest
  bool snap_2d_transforms_to_pixel = false;
  Render3DSettings render_3d{};
  AntiAliasingSettings anti_aliasing{};
};
using RenderSettings = RenderingConfig;

}  // namespace game
