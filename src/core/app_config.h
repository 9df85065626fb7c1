#pragma once
// The start-up record main builds from project.json and the command line, and
// the window host and the Application copy: window size and mode, window
// flags, stretch rules, DPI, handheld orientation, vsync, frame cap, title
// and Escape behaviour. Enumeration values are stored in the order listed;
// their names match exactly and case-sensitively.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json_fwd.hpp>

namespace game {

enum class StretchMode : uint8_t { disabled, canvas_items, viewport };
enum class StretchAspect : uint8_t { ignore, keep, keep_width, keep_height, expand };
enum class StretchScaleMode : uint8_t { fractional, integer };
enum class WindowMode : uint8_t { windowed, fullscreen, exclusive_fullscreen, maximized, minimized };
enum class WindowAppearance : uint8_t { system, light, dark };
enum class HandheldOrientation : uint8_t {
  landscape,
  portrait,
  reverse_landscape,
  reverse_portrait,
  sensor_landscape,
  sensor_portrait,
  sensor
};
enum class VsyncMode : uint8_t { disabled, enabled, adaptive };

// A canvas layer's own stretch settings; stored only when one member is set.
struct LayerStretchOverride {
  std::optional<StretchAspect> aspect;
  std::optional<float> scale;
};

// Frame cap range of display.window.max_fps and --max-fps (0 is unlimited).
inline constexpr int32_t kMaxFpsMin = 1;
inline constexpr int32_t kMaxFpsMax = 1000;

struct AppConfig {
  int32_t viewport_width = 1280;
  int32_t viewport_height = 720;
  std::string title = "game-engine";
  bool quit_on_escape = true;
  bool hidden = false;
  bool background = false;
  StretchMode stretch_mode = StretchMode::canvas_items;
  StretchAspect stretch_aspect = StretchAspect::expand;
  float stretch_scale = 1.0f;
  StretchScaleMode stretch_scale_mode = StretchScaleMode::fractional;
  bool subpixel_scroll = false;
  std::unordered_map<int32_t, LayerStretchOverride> layer_stretch;
  bool allow_hidpi = true;
  float render_scale = 1.0f;
  WindowMode window_mode = WindowMode::windowed;
  bool resizable = true;
  bool borderless = false;
  bool always_on_top = false;
  bool transparent = false;
  WindowAppearance appearance = WindowAppearance::system;
  int32_t window_width_override = 0;   // below 1: the design width
  int32_t window_height_override = 0;  // below 1: the design height
  HandheldOrientation handheld_orientation = HandheldOrientation::sensor_landscape;
  VsyncMode vsync = VsyncMode::enabled;
  int32_t max_fps = 0;  // 0: unlimited
  // The `rendering` record and the command line's post overrides join this
  // record when the renderer exists; until then main keeps the parsed render
  // overrides apart (app/render_overrides.h).
};

// Name lookups; nullopt for anything but the exact names.
std::optional<StretchMode> stretch_mode_from_name(std::string_view name);
std::optional<StretchScaleMode> stretch_scale_mode_from_name(std::string_view name);
std::optional<WindowMode> window_mode_from_name(std::string_view name);
std::optional<WindowAppearance> window_appearance_from_name(std::string_view name);
std::optional<HandheldOrientation> handheld_orientation_from_name(std::string_view name);
std::optional<VsyncMode> vsync_mode_from_name(std::string_view name);
std::string_view window_mode_name(WindowMode mode);

// A mode name gives its value; empty keeps `current` silently; anything else
// warns "display: unknown window.size.mode '<text>' (using default)" and
// keeps `current`. Also the reader of --window-mode.
WindowMode parse_window_mode(std::string_view text, WindowMode current);
// The five aspect names; nullopt (no message) otherwise.
std::optional<StretchAspect> parse_stretch_aspect(std::string_view text);
// As parse_window_mode, warning "display: unknown handheld.orientation '<text>' (using default)".
HandheldOrientation parse_handheld_orientation(std::string_view text, HandheldOrientation current);
// A JSON integer (signed or unsigned) that is 0 or within [1, 1000]; nullopt
// for anything else, numbers with a fraction part included.
std::optional<int32_t> parse_max_fps(const nlohmann::json& value);

}  // namespace game
