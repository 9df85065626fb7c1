#pragma once
// The probe section of the frame graph: the atlas the scene pass reads and,
// in a frame that bakes, the capture shadow, capture and integration steps.
#include <cstdint>
#include <functional>

#include "renderer/graph/render_graph.h"

namespace game {

class Render3D;
struct Frame3DFeatures;

struct ProbeGraphPasses {
  int32_t shadow_atlas = -1;  // the renderer's positional shadow atlas, when declared
  int32_t sky_atlas = -1;     // "sky.atlas", when declared
  uint8_t stage = 0;          // the render stage the textures belong to
  // The bodies of the three steps.
  std::function<void()> shadow;
  std::function<void()> capture;
  std::function<void()> integrate;
};

// Adds the section before the scene pass; returns the "probes.atlas" handle
// the scene pass reads, -1 while no finished atlas exists.
int32_t declare_probe_passes(RenderGraph& graph, const Render3D& render3d, const Frame3DFeatures& features,
                             const ProbeGraphPasses& steps);

}  // namespace game
