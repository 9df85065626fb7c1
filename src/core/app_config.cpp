/*
 * Turns text and JSON numbers from project.json or the command line into the typed values of
 * AppConfig. One table per enumeration pairs names with values, and a shared scan searches it. The
 * *_from_name readers report a miss as nullopt and stay silent, while parse_window_mode and
 * parse_handheld_orientation build on them, log the miss and fall back to the caller's current
 * value. Nothing here holds state, so the readers may be called in any order.
 */
#include "core/app_config.h"

#include <array>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/log.h"

namespace game {
namespace {

// Linear scan that returns the first pair whose name equals the text, so "Viewport" misses
// "viewport". The tables are small enough that no map is needed.
template <typename E, size_t N>
std::optional<E> lookup(const std::array<std::pair<std::string_view, E>, N>& names, std::string_view name) {
  for (const auto& [n, value] : names) {
    if (n == name) return value;
  }
  return std::nullopt;
}

// The count in each table's type must equal its number of rows. A larger count still compiles and
// fills the rest with empty names paired with the zero enumerator, and lookup would then accept an
// empty string.
constexpr std::array<std::pair<std::string_view, StretchMode>, 3> kStretchModes{{
    {"disabled", StretchMode::disabled}, {"canvas_items", StretchMode::canvas_items},
    {"viewport", StretchMode::viewport}}};
constexpr std::array<std::pair<std::string_view, StretchAspect>, 5> kStretchAspects{{
    {"ignore", StretchAspect::ignore}, {"keep", StretchAspect::keep}, {"keep_width", StretchAspect::keep_width},
    {"keep_height", StretchAspect::keep_height}, {"expand", StretchAspect::expand}}};
constexpr std::array<std::pair<std::string_view, StretchScaleMode>, 2> kScaleModes{{
    {"fractional", StretchScaleMode::fractional}, {"integer", StretchScaleMode::integer}}};
constexpr std::array<std::pair<std::string_view, WindowMode>, 5> kWindowModes{{
    {"windowed", WindowMode::windowed}, {"fullscreen", WindowMode::fullscreen},
    {"exclusive_fullscreen", WindowMode::exclusive_fullscreen}, {"maximized", WindowMode::maximized},
    {"minimized", WindowMode::minimized}}};
constexpr std::array<std::pair<std::string_view, WindowAppearance>, 3> kAppearances{{
    {"system", WindowAppearance::system}, {"light", WindowAppearance::light}, {"dark", WindowAppearance::dark}}};
constexpr std::array<std::pair<std::string_view, HandheldOrientation>, 7> kOrientations{{
    {"landscape", HandheldOrientation::landscape}, {"portrait", HandheldOrientation::portrait},
    {"reverse_landscape", HandheldOrientation::reverse_landscape},
    {"reverse_portrait", HandheldOrientation::reverse_portrait},
    {"sensor_landscape", HandheldOrientation::sensor_landscape},
    {"sensor_portrait", HandheldOrientation::sensor_portrait}, {"sensor", HandheldOrientation::sensor}}};
constexpr std::array<std::pair<std::string_view, VsyncMode>, 3> kVsyncModes{{
    {"disabled", VsyncMode::disabled}, {"enabled", VsyncMode::enabled}, {"adaptive", VsyncMode::adaptive}}};

}  // namespace

std::optional<StretchMode> stretch_mode_from_name(std::string_view name) { return lookup(kStretchModes, name); }
std::optional<StretchScaleMode> stretch_scale_mode_from_name(std::string_view name) {
  return lookup(kScaleModes, name);
}
std::optional<WindowMode> window_mode_from_name(std::string_view name) { return lookup(kWindowModes, name); }
std::optional<WindowAppearance> window_appearance_from_name(std::string_view name) {
  return lookup(kAppearances, name);
}
std::optional<HandheldOrientation> handheld_orientation_from_name(std::string_view name) {
  return lookup(kOrientations, name);
}
std::optional<VsyncMode> vsync_mode_from_name(std::string_view name) { return lookup(kVsyncModes, name); }

// The reverse scan of the same table, so a mode added to kWindowModes is covered both ways. The
// view points at a string literal and stays valid for the whole run. A value outside the table
// reads as "windowed".
std::string_view window_mode_name(WindowMode mode) {
  for (const auto& [n, value] : kWindowModes) {
    if (value == mode) return n;
  }
  return "windowed";
}

WindowMode parse_window_mode(std::string_view text, WindowMode current) {
  // Tested before the lookup, because an empty text is not in the table and would otherwise log a
  // warning.
  if (text.empty()) return current;
  if (auto mode = window_mode_from_name(text)) return *mode;
  // A string_view need not end in a null byte, so the length is passed as the precision of "%.*s",
  // which must be an int.
  platform::log_warning("display: unknown window.size.mode '%.*s' (using default)", static_cast<int>(text.size()),
                        text.data());
  return current;
}

std::optional<StretchAspect> parse_stretch_aspect(std::string_view text) { return lookup(kStretchAspects, text); }

HandheldOrientation parse_handheld_orientation(std::string_view text, HandheldOrientation current) {
  if (text.empty()) return current;
  if (auto o = handheld_orientation_from_name(text)) return *o;
  platform::log_warning("display: unknown handheld.orientation '%.*s' (using default)",
                        static_cast<int>(text.size()), text.data());
  return current;
}

// The library stores signed and unsigned integers apart, and is_number_integer() is true for both,
// so the unsigned case has to be tested first.
std::optional<int32_t> parse_max_fps(const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    const uint64_t v = value.get<uint64_t>();
    // Compared at 64 bits before narrowing: 4294967297 would become 1 if it were cast first. Zero
    // and the lower bound need no test, since every unsigned value up to 1000 is allowed.
    if (v <= static_cast<uint64_t>(kMaxFpsMax)) return static_cast<int32_t>(v);
    return std::nullopt;
  }
  if (value.is_number_integer()) {
    const int64_t v = value.get<int64_t>();
    // Reached by signed values such as -5, which is refused. Zero is named apart because it lies
    // below kMaxFpsMin.
    if (v == 0 || (v >= kMaxFpsMin && v <= kMaxFpsMax)) return static_cast<int32_t>(v);
  }
  return std::nullopt;
}

}  // namespace game
