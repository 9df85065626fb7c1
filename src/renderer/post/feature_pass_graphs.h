#pragma once
// The frame graph's passes of the 3D screen-space and volume features: the
// depth / normal prepass with ambient occlusion and contact shadows, the
// volumetric fog, the screen-space reflections with their history capture,
// and the water's refraction copy and water pass. Each builder declares the
// module-owned textures as imported (or, for the reflection history,
// persistent) resources and one pass a module step, and declares nothing
// for a feature that is off. The declaration order is the execution order.
#include <cstdint>
#include <functional>
#include <vector>

#include "renderer/render3d/lighting/fog_water_modules_3d.h"
#include "renderer/render3d/screen_effects_3d.h"
#include "renderer/graph/render_graph.h"

namespace game {

// The frame's handles the builders share; -1 for what is not declared. The
// frame assembly resets them when it starts the graph.
struct FeatureGraphHandles {
  int32_t prepass_depth_handle = -1;   // written by the screen-space builder
  int32_t prepass_normal_handle = -1;  // read by the reflection builder
  int32_t ssr_history_handle = -1;     // read by the capture pass
  // Declared by the frame assembly before the builders run;
  // lights_clusters_handle only together with decals_buffer_handle.
  int32_t decals_atlas_handle = -1;
  int32_t lights_clusters_handle = -1;
  int32_t decals_buffer_handle = -1;
  // The culled multimesh instances and their indirect commands.
  int32_t multimesh_instances_handle = -1;
  int32_t multimesh_args_handle = -1;
};

// What every builder needs of the frame.
struct FeatureGraphFrame {
  RenderGraph* graph = nullptr;
  FeatureGraphHandles* handles = nullptr;
  gpu::CommandBuffer* command_buffer = nullptr;  // handed to every step
};

// The screen-space effects: the prepass, then the view-depth mips, the
// contact shadow and the occlusion with max(1, min(blur_passes, 6)) denoise
// passes, as the switches ask. Returns what the colour pass samples:
// "ssfx.result", else "contact_shadow", else -1.
int32_t declare_ssfx_graph(const FeatureGraphFrame& frame, bool enabled, OcclusionModule3D& module,
                           const ScreenEffectSwitches3D& switches, int32_t blur_passes,
                           std::function<void()> prepass);

// The fog's density, the two halves of its filter (when `use_filter`) and
// its integration; returns "volfog.fog", or -1 when not enabled. The three
// handles are the frame's shadow map and light buffers (-1 when absent).
int32_t declare_volumetric_fog_graph(const FeatureGraphFrame& frame, bool enabled, VolumetricFogModule3D& module,
                                     bool use_filter, int32_t shadow_map, int32_t lights_buffer,
                                     int32_t lights_clusters);

// The reflection trace chain over the prepass; returns "ssr.result", or -1
// (declaring nothing) when not enabled or without the prepass.
int32_t declare_ssr_graph(const FeatureGraphFrame& frame, bool enabled, ReflectionModule3D& module);

// "ssr.capture" after the anti-aliasing: the finished scene colour into the
// reflection history, when the reflections were declared. The step runs only
// when `scene_pass_began` says the 3D scene pass began this frame.
void declare_ssr_capture_graph(const FeatureGraphFrame& frame, ReflectionModule3D& module, int32_t scene_color,
                               gpu::Texture scene_texture, std::function<bool()> scene_pass_began);

struct WaterGraphInputs {
  std::vector<int32_t> scene_reads;   // the 3D scene pass's reads
  std::vector<int32_t> scene_writes;  // and writes
  int32_t scene_color = -1;
  int32_t depth = -1;
  int32_t motion = -1;  // -1 without motion vectors
  bool msaa = false;
  gpu::Texture scene_texture{};
  // The 3D renderer's draw counter, read around the water pass.
  std::function<uint64_t()> draw_counter;
  // Told after a step ran: its pass name and the draws it issued.
  std::function<void(const char* pass, uint64_t draws)> ran;
};

// The refraction copy of the opaque scene and the water pass over it, right
// after the 3D scene pass.
void declare_water_graph(const FeatureGraphFrame& frame, WaterModule3D& module, WaterGraphInputs inputs);

}  // namespace game
