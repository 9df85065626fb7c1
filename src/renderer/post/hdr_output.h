#pragma once
// The records of the HDR decision: what the scene stage got, what the
// display reports, and whether the output is presented in extended-linear
// HDR. The decision itself is a pure function so every branch is testable
// without an HDR display.
#include <optional>
#include <string>
#include <string_view>

#include "gpu/types.h"

namespace game {

struct SceneFormatRecord {
  gpu::TextureFormat requested = gpu::TextureFormat::R8G8B8A8_UNORM_SRGB;
  gpu::TextureFormat actual = gpu::TextureFormat::R8G8B8A8_UNORM_SRGB;
  std::string fallback_reason;  // empty or "float_render_target_unsupported"
  bool hdr_requested = false;
};

struct DisplayHdr {
  bool enabled = false;
  float headroom = 1.0f;         // multiples of SDR white the display can show
  float sdr_white_level = 1.0f;  // above 0
  bool forced = false;
  bool operator==(const DisplayHdr&) const = default;
};

struct HdrOutputState {
  bool requested = false;  // rendering.hdr_output is "auto"
  bool active = false;
  std::string reason;  // empty, "no_swapchain", "scene_not_float", "backend_unsupported", "display_not_hdr"
};

inline constexpr float kForcedHeadroomMin = 1.0f;
inline constexpr float kForcedHeadroomMax = 64.0f;

// TAVRIC_DEBUG_HDR_OUTPUT_HEADROOM: no leading white space, the whole text a
// float within [1, 64]; nullopt otherwise.
std::optional<float> parse_forced_headroom(std::string_view text);

// The record from a forced headroom, or from what the window reports
// (SDL2 reports nothing: a window passes nullopt for every property).
DisplayHdr display_hdr_record(std::optional<float> forced_headroom, bool has_window,
                              std::optional<bool> hdr_enabled, std::optional<float> headroom,
                              std::optional<float> sdr_white_level);

struct HdrDecisionInput {
  bool requested = false;
  bool has_swapchain = false;
  bool scene_is_float = false;
  bool backend_supports_extended_linear = false;
  bool display_hdr_enabled = false;
};
// The reason the output stays SDR ("" when it may go HDR; also "" when not
// requested).
std::string hdr_output_reason(const HdrDecisionInput& in);

// The explanation the "not available" warning gives for a reason.
const char* hdr_reason_explanation(std::string_view reason, bool hdr_scene_requested);

}  // namespace game
