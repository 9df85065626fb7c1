// HDR output: the forced headroom, the display record and the decision to
// present in extended-linear HDR.
#include "core/command_line.h"
#include "gpu/device.h"
#include "platform/log.h"
#include "renderer/sdl_gpu_renderer.h"

namespace game {

// Decides whether the swapchain presents in extended-linear HDR and keeps the display levels the
// drawing code reads. setup_hdr_output parses the forced headroom first, because the display
// record is built from that member, then gathers the inputs, tries the swapchain switch and logs
// the outcome. It returns false only for a malformed environment value; an unavailable HDR output
// still returns true, with a reason stored. refresh_display_hdr later re-reads the record and
// updates the levels, but does not revisit the decision in hdr_output_.active.
DisplayHdr SDLGpuRenderer::query_display_hdr() const {
  // SDL2 has no window HDR properties ("SDL.window.HDR_enabled",
  // "SDL.window.HDR_headroom", "SDL.window.SDR_white_level"): a window
  // reports them as absent, which reads as an SDR display.
  return display_hdr_record(forced_headroom_, window_ != nullptr, std::nullopt, std::nullopt, std::nullopt);
}

bool SDLGpuRenderer::setup_hdr_output() {
  // Cleared first, so a repeated call with the variable unset does not carry an earlier forced
  // value into query_display_hdr.
  forced_headroom_.reset();
  if (const std::optional<std::string> text = env_value("TAVRIC_DEBUG_HDR_OUTPUT_HEADROOM")) {
    forced_headroom_ = parse_forced_headroom(*text);
    if (!forced_headroom_) {
      platform::log(platform::LogCategory::Render, platform::LogPriority::Error,
                    "[render] TAVRIC_DEBUG_HDR_OUTPUT_HEADROOM: expected a headroom in [%g, %g], got '%s'",
                    static_cast<double>(kForcedHeadroomMin), static_cast<double>(kForcedHeadroomMax), text->c_str());
      return false;
    }
  }
  display_hdr_ = query_display_hdr();

  HdrDecisionInput in;
  in.requested = hdr_output_.requested;
  in.has_swapchain = has_swapchain_;
  in.scene_is_float = is_float_scene_format(scene_format_.actual);
  // The device is asked only when there is a swapchain; without one the answer is false.
  in.backend_supports_extended_linear =
      has_swapchain_ && device_->window_supports_swapchain_composition(gpu::SwapchainComposition::HDRExtendedLinear);
  in.display_hdr_enabled = display_hdr_.enabled;
  hdr_output_.reason = hdr_output_reason(in);
  // An empty reason alone is not enough: HDR must also have been requested.
  hdr_output_.active = hdr_output_.requested && hdr_output_.reason.empty();

  if (hdr_output_.active) {
    if (!device_->set_swapchain_parameters(gpu::SwapchainComposition::HDRExtendedLinear, gpu::PresentMode::Vsync)) {
      platform::log(platform::LogCategory::Render, platform::LogPriority::Warning,
                    "[render] SetGPUSwapchainParameters with HDR_EXTENDED_LINEAR failed: %s", device_->error().c_str());
      hdr_output_.active = false;
      // The reason was empty to get here; without a new one log_hdr_decision would stay silent
      // about the failed switch.
      hdr_output_.reason = "backend_unsupported";
    } else if (device_->swapchain_texture_format() != gpu::TextureFormat::R16G16B16A16_FLOAT) {
      platform::log(platform::LogCategory::Render, platform::LogPriority::Warning,
                    "[render] HDR_EXTENDED_LINEAR swapchain is %s, expected %s",
                    texture_format_name(device_->swapchain_texture_format()), "rgba16_float");
      // The switch itself succeeded in this branch, so the swapchain has to be put back to SDR;
      // otherwise it would stay extended-linear while active says false.
      device_->set_swapchain_parameters(gpu::SwapchainComposition::SDR, gpu::PresentMode::Vsync);
      hdr_output_.active = false;
      hdr_output_.reason = "backend_unsupported";
    }
  }
  log_hdr_decision();
  return true;
}

void SDLGpuRenderer::log_hdr_decision() {
  if (hdr_output_.active) {
    platform::log(platform::LogCategory::Render, platform::LogPriority::Info,
                  "[render] HDR output on: swapchain = %s (extended linear sRGB, 1.0 = SDR white), headroom=%g "
                  "sdr_white_level=%g%s",
                  "rgba16_float", static_cast<double>(display_hdr_.headroom),
                  static_cast<double>(display_hdr_.sdr_white_level),
                  display_hdr_.forced ? " (forced by TAVRIC_DEBUG_HDR_OUTPUT_HEADROOM)" : "");
    return;
  }
  if (hdr_output_.reason.empty()) return;
  platform::log(platform::LogCategory::Render, platform::LogPriority::Warning,
                "[render] HDR output requested (project.json rendering.hdr_output / --render-hdr-output=auto) but "
                "not available on GPU backend '%s' (reason: %s): %s. The output stays SDR — the same picture, "
                "clipped at SDR white",
                driver_label(), hdr_output_.reason.c_str(),
                hdr_reason_explanation(hdr_output_.reason, scene_format_.hdr_requested));
}

void SDLGpuRenderer::refresh_display_hdr() {
  const DisplayHdr next = query_display_hdr();
  const bool changed = next.enabled != display_hdr_.enabled || next.headroom != display_hdr_.headroom ||
                       next.sdr_white_level != display_hdr_.sdr_white_level;
  // Stored even when HDR output is inactive or nothing changed; only the log line depends on
  // those. The old record must be compared before this assignment.
  display_hdr_ = next;
  if (hdr_output_.active && changed) {
    platform::log(platform::LogCategory::Render, platform::LogPriority::Info,
                  "[render] HDR output: display HDR state changed: enabled=%s headroom=%g sdr_white_level=%g (the "
                  "output stays HDR; only the levels follow)",
                  next.enabled ? "true" : "false", static_cast<double>(next.headroom),
                  static_cast<double>(next.sdr_white_level));
  }
}

}  // namespace game
