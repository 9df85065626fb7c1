/*
 * Supplies the inputs and the wording of the HDR output decision: it parses a forced headroom,
 * turns what the window reports into a usable display record, and names the first condition that
 * keeps the output SDR. The functions keep no state. The reasons are plain strings that the
 * explanation compares by exact text, so both functions have to change together.
 */
#include "renderer/post/hdr_output.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

namespace game {

std::optional<float> parse_forced_headroom(std::string_view text) {
  // strtof would skip leading white space, so it is rejected first.
  if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
  const std::string s(text);
  char* end = nullptr;
  const float v = std::strtof(s.c_str(), &end);
  // The number must use up the whole text: "2.5" passes, "2.5x" does not.
  if (end != s.c_str() + s.size()) return std::nullopt;
  if (!(v >= kForcedHeadroomMin && v <= kForcedHeadroomMax)) return std::nullopt;  // NaN fails too
  return v;
}

DisplayHdr display_hdr_record(std::optional<float> forced_headroom, bool has_window,
                              std::optional<bool> hdr_enabled, std::optional<float> headroom,
                              std::optional<float> sdr_white_level) {
  DisplayHdr d;
  // A forced value wins over the window, even without one. Forcing 4 enables HDR; forcing 1 leaves
  // it disabled but still marks the record as forced.
  if (forced_headroom) {
    d.enabled = *forced_headroom > 1.0f;
    d.headroom = *forced_headroom;
    d.sdr_white_level = 1.0f;
    d.forced = true;
    return d;
  }
  if (!has_window) return d;
  d.enabled = hdr_enabled.value_or(false);
  const float h = headroom.value_or(0.0f);
  // An absent, NaN or below-1 headroom becomes 1, so it is never less than SDR white.
  d.headroom = (std::isnan(h) || h < 1.0f) ? 1.0f : h;
  const float w = sdr_white_level.value_or(0.0f);
  d.sdr_white_level = (std::isnan(w) || !(w > 0.0f)) ? 1.0f : w;
  return d;
}

// The order decides which reason is given when several apply. An empty result also means "not
// requested", so callers must check that separately.
std::string hdr_output_reason(const HdrDecisionInput& in) {
  if (!in.requested) return std::string();
  if (!in.has_swapchain) return "no_swapchain";
  if (!in.scene_is_float) return "scene_not_float";
  if (!in.backend_supports_extended_linear) return "backend_unsupported";
  if (!in.display_hdr_enabled) return "display_not_hdr";
  return std::string();
}

const char* hdr_reason_explanation(std::string_view reason, bool hdr_scene_requested) {
  if (reason == "scene_not_float") {
    return hdr_scene_requested
               ? "the HDR scene itself was degraded (see the warning above): an 8-bit scene has nothing above SDR "
                 "white to present"
               : "set \"rendering\": { \"hdr\": true } (or --render-hdr=on): an 8-bit scene has nothing above SDR "
                 "white to present";
  }
  if (reason == "backend_unsupported") return "this GPU backend / window cannot present HDR_EXTENDED_LINEAR";
  if (reason == "display_not_hdr") {
    return "the window's display reports no HDR headroom right now (an SDR display, HDR switched off in the OS, or "
           "a hidden window)";
  }
  if (reason == "no_swapchain") return "the window has no swapchain (headless run)";
  return "";
}

}  // namespace game
