/*
 * Turns environment variables and command-line options into render and window settings. Render
 * values are fetched as text, parsed by take() and stored in RenderOverrides, where an unset field
 * means that no override was given. Window options are written straight into AppConfig, so that
 * record must already hold the project's values. Both entry points return false at the first value
 * they reject, and whatever was written before it stays written.
 */
#include "app/startup/run_overrides.h"

#include <charconv>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/command_line.h"
#include "platform/log.h"
#include "renderer/rendering_settings.h"

namespace game {
namespace {

// One named override: unset leaves `out` alone; a text the parser accepts
// sets it; anything else prints `message` (one %s for the value).
template <typename T, typename Parse>
bool take(const std::optional<std::string>& value, Parse parse, std::optional<T>& out, const char* message) {
  if (!value) return true;
  if (auto v = parse(*value)) {
    // The cast allows a parser whose result type differs from the field's type T.
    out = static_cast<T>(*v);
    return true;
  }
  platform::log_error(message, value->c_str());
  return false;
}

// An option given with an empty text counts as not given, so take() leaves its field alone and
// prints no error.
std::optional<std::string> option(int argc, char** argv, const char* name) {
  std::string v = option_value(argc, argv, name);
  if (v.empty()) return std::nullopt;
  return v;
}

// `hdr_output` picks parser and target together: true fills out.hdr_output, false fills out.hdr.
// The override is logged only once its value is accepted, so a bad one yields just the error from
// take().
bool env_override(const char* variable, const char* setting_log, const char* message, bool hdr_output,
                  RenderOverrides& out) {
  const std::optional<std::string> value = env_value(variable);
  if (!value) return true;
  const bool ok = hdr_output ? take(value, parse_hdr_output, out.hdr_output, message)
                             : take(value, parse_on_off, out.hdr, message);
  if (ok) platform::log_info(setting_log, value->c_str());
  return ok;
}

}  // namespace

std::optional<int32_t> parse_max_fps_text(const char* text) {
  if (text == nullptr) return std::nullopt;
  const std::string_view s = text;
  // The minus is skipped for the digit scan only; from_chars still reads it. A lone "-" gives 1 >=
  // 1 and an empty text 0 >= 0, so both are refused here.
  const size_t digits_from = !s.empty() && s[0] == '-' ? 1 : 0;
  if (digits_from >= s.size()) return std::nullopt;
  for (size_t i = digits_from; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
  }
  int32_t value = 0;
  // Digits alone can still overflow: "99999999999" does not fit int32_t, ec is set and the text is
  // refused instead of being clipped.
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return parse_max_fps(nlohmann::json(value));
}

bool apply_render_overrides(int argc, char** argv, RenderOverrides& out) {
  // The variable is read before its flag because take() overwrites: with TAVRIC_RENDER_HDR=off and
  // "--render-hdr on", out.hdr ends as true. A bad variable stops the run even when a valid flag
  // follows.
  if (!env_override("TAVRIC_RENDER_HDR", "[render] TAVRIC_RENDER_HDR=%s overrides project.json rendering.hdr",
                    "TAVRIC_RENDER_HDR: expected on or off, got '%s'", false, out)) {
    return false;
  }
  if (!take(option(argc, argv, "--render-hdr"), parse_on_off, out.hdr, "--render-hdr: expected on or off, got '%s'")) {
    return false;
  }
  if (!env_override("TAVRIC_RENDER_HDR_OUTPUT",
                    "[render] TAVRIC_RENDER_HDR_OUTPUT=%s overrides project.json rendering.hdr_output",
                    "TAVRIC_RENDER_HDR_OUTPUT: expected off or auto, got '%s'", true, out)) {
    return false;
  }
  if (!take(option(argc, argv, "--render-hdr-output"), parse_hdr_output, out.hdr_output,
            "--render-hdr-output: expected off or auto, got '%s'")) {
    return false;
  }
  if (!take(option(argc, argv, "--render-tonemap"), parse_tonemap_operator, out.tonemap,
            "--render-tonemap: expected clamp, knee, aces, agx or neutral, got '%s'")) {
    return false;
  }
  if (!take(option(argc, argv, "--render-exposure"), parse_exposure_arg, out.exposure,
            "--render-exposure: expected stops in [-16, 16], got '%s'")) {
    return false;
  }
  if (!take(option(argc, argv, "--render-msaa-3d"), parse_msaa_mode, out.msaa_3d,
            "--render-msaa-3d: expected disabled, 2x, 4x or 8x, got '%s'")) {
    return false;
  }
  if (!take(option(argc, argv, "--render-taa"), parse_on_off, out.taa, "--render-taa: expected on or off, got '%s'")) {
    return false;
  }
  return take(option(argc, argv, "--render-screen-space-aa"), parse_screen_space_aa, out.screen_space_aa,
              "--render-screen-space-aa: expected disabled or fxaa, got '%s'");
}

bool apply_window_overrides(int argc, char** argv, AppConfig& config) {
  if (auto mode = option(argc, argv, "--window-mode")) config.window_mode = parse_window_mode(*mode, config.window_mode);
  if (auto fps = option(argc, argv, "--max-fps")) {
    const std::optional<int32_t> value = parse_max_fps_text(fps->c_str());
    if (!value) {
      platform::log_error("--max-fps: expected 0 (unlimited) or an integer in [%d, %d], got '%s'", kMaxFpsMin,
                          kMaxFpsMax, fps->c_str());
      return false;
    }
    config.max_fps = *value;
  }
  // Must come after "--window-mode", since a hidden window is forced to windowed whatever mode was
  // asked for.
  if (has_flag(argc, argv, "--hidden-window")) {
    config.hidden = true;
    config.window_mode = WindowMode::windowed;
  }
  config.background = agent_port_option(argc, argv) > 0 && !has_flag(argc, argv, "--foreground");
  if (auto size = option(argc, argv, "--window-size")) {
    // "1280x720" splits at index 4 into 1280 and 720. A text without 'x', or with a side that is
    // not above 0, changes neither override and is no error; width and height are set together or
    // not at all.
    const size_t x = size->find('x');
    if (x != std::string::npos) {
      const int32_t w = atol_int32(std::string_view(*size).substr(0, x));
      const int32_t h = atol_int32(std::string_view(*size).substr(x + 1));
      if (w > 0 && h > 0) {
        config.window_width_override = w;
        config.window_height_override = h;
      }
    }
  }
  return true;
}

}  // namespace game
