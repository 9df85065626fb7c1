#pragma once
// The `rendering` settings the renderer is initialised with (project.json's
// `rendering` block with the command line's overrides applied). The post
// block and the 3D groups join this record when their readers land.
#include <cstdint>

#include "renderer/render_types.h"

namespace game {

struct RenderingConfig {
  bool hdr = false;
  int32_t hdr_output = 0;      // 0 off, 1 "auto"
  uint32_t texture_filter = 1;  // 1 linear, 2 nearest
  bool snap_2d_transforms_to_pixel = false;
  AntiAliasingSettings anti_aliasing{};
};

}  // namespace game
