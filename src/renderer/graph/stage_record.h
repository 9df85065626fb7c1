#pragma once
// One render pass the renderer began during a frame, as the statistics
// report lists it; kept in recording order in the frame's statistics.
#include <cstdint>
#include <string>

#include "renderer/graph/render_graph.h"

namespace game {

struct StageRecord {
  std::string name;
  int32_t index = -1;         // -1: none
  RenderTextureRef input{};   // category 0: the pass reads no texture
  RenderTextureRef output{};
  uint32_t format = 0;        // the target stage's format, 0 none
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t depth_format = 0;  // 0: no depth target
  // Declaration position of the graph pass during which the record was
  // made; -1 outside any graph pass.
  int32_t gpu_pass = -1;
};

}  // namespace game
