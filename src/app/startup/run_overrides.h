#pragma once
// The command line's and the environment's overrides of the render and window
// settings, applied after the project.json sections. A bad value prints its
// message and ends the start-up with status 1.
#include <cstdint>
#include <optional>

#include "core/app_config.h"

namespace game {

// The render settings the overrides write. They become fields of the
// `rendering` record (and the post overrides) once the renderer exists;
// until then main keeps them here.
struct RenderOverrides {
  std::optional<bool> hdr;
  std::optional<int32_t> hdr_output;  // 0 off, 1 auto
  std::optional<int32_t> tonemap;     // 0 clamp, 1 knee, 2 aces, 3 agx, 4 neutral
  std::optional<float> exposure;      // stops
  std::optional<int32_t> msaa_3d;     // 1, 2, 4 or 8 samples
  std::optional<bool> taa;
  std::optional<int32_t> screen_space_aa;  // 0 disabled, 1 fxaa
};

// TAVRIC_RENDER_HDR, --render-hdr, TAVRIC_RENDER_HDR_OUTPUT,
// --render-hdr-output, --render-tonemap, --render-exposure,
// --render-msaa-3d, --render-taa, --render-screen-space-aa, in that order;
// a later value of the same setting replaces an earlier one. False after the
// first bad value (its message printed).
bool apply_render_overrides(int argc, char** argv, RenderOverrides& out);

// --window-mode, --max-fps (false after a bad value), --hidden-window, the
// background flag (agent port above 0 without --foreground), --window-size.
bool apply_window_overrides(int argc, char** argv, AppConfig& config);

// "--max-fps": an optional '-' and digits filling the text, within int32,
// then 0 or [1, 1000].
std::optional<int32_t> parse_max_fps_text(const char* text);

}  // namespace game
