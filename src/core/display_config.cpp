/*
 * Fills an AppConfig from the text of project.json, starting from defaults and overwriting the
 * fields whose keys are present. The application section is read first, then display.window with
 * its size, stretch, dpi, handheld, vsync and max_fps parts. Some reads skip or warn about a bad
 * value, while the typed ones throw, which ends the whole reading at that key.
 * check_subpixel_scroll is a separate, strict check on the parsed document that appends
 * diagnostics instead of logging.
 */
#include "core/display_config.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <charconv>
#include <limits>

#include <nlohmann/json.hpp>

#include "platform/log.h"
#include "core/json_depth.h"
#include "core/scene3d_diag.h"

namespace game {
namespace {

using nlohmann::json;

// The result points into the document and is valid only while that lives unchanged. A key whose
// value is JSON null still counts as present, so the pointer is not null.
const json* find_member(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// A section of the wrong type is treated like a missing one, so "window": 5 is passed over without
// an exception.
const json* find_object(const json& object, const char* key) {
  const json* v = find_member(object, key);
  return v != nullptr && v->is_object() ? v : nullptr;
}

// Typed reads: present keys convert to the field's type or throw, which ends
// the lenient reading (numbers and booleans convert to numbers; booleans and
// strings accept only themselves).
template <typename T>
void typed(const json& object, const char* key, T& out) {
  // An absent key leaves the field untouched, which is how defaults survive.
  if (const json* v = find_member(object, key)) out = v->get<T>();
}

// A JSON integer saturated into int32, so an absurd value cannot overflow the
// conversion.
int32_t saturate_int32(const json& v) {
  // Tested first because an unsigned value above the int64 maximum would turn negative if read as
  // signed. 3000000000 becomes 2147483647.
  if (v.is_number_unsigned()) {
    return static_cast<int32_t>(std::min<uint64_t>(v.get<uint64_t>(), std::numeric_limits<int32_t>::max()));
  }
  return static_cast<int32_t>(std::clamp<int64_t>(v.get<int64_t>(), std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// A number the field's type cannot hold is that key's failed typed read, as
// a wrong type is: a value cut to the type's edge would be one the author
// never wrote (and a float conversion out of range is undefined).
[[noreturn]] void throw_out_of_range(const json& v, const char* key, const char* type) {
  // Uses the library's own exception type, which derives from std::exception, so
  // display_config_from_text catches it together with type and parse errors.
  throw json::out_of_range::create(406, std::string("'") + key + "' is " + v.dump() + ", outside the " + type + " range",
                                   &v);
}

// This and the float version must stand before the first call that uses them, since a
// specialization has to be declared before it would be instantiated.
template <>
void typed<int32_t>(const json& object, const char* key, int32_t& out) {
  const json* v = find_member(object, key);
  if (v == nullptr) return;
  if (v->is_boolean()) {
    out = v->get<bool>() ? 1 : 0;
  } else if (v->is_number()) {
    // The fraction is dropped before the range test, so 1280.9 reads as 1280 and 2147483647.5
    // still fits. A double holds both int32 limits exactly.
    const double t = std::trunc(v->get<double>());
    // Written as a negated range so that a NaN, for which both comparisons are false, is refused
    // too.
    if (!(t >= -2147483648.0 && t <= 2147483647.0)) throw_out_of_range(*v, key, "32-bit integer");
    out = v->is_number_float() ? static_cast<int32_t>(t) : v->get<int32_t>();
  } else {
    out = v->get<int32_t>();  // raises the library's type error
  }
}

template <>
void typed<float>(const json& object, const char* key, float& out) {
  const json* v = find_member(object, key);
  if (v == nullptr) return;
  if (v->is_number()) {
    // The test is made on the double, before the narrowing. Booleans bypass it and convert to 0 or
    // 1 below.
    if (beyond_float_range(v->get<double>())) throw_out_of_range(*v, key, "float");
  }
  out = v->get<float>();
}

// Typed string read followed by an enumeration lookup. Empty keeps the value
// silently; an unknown name warns with `warning` (one %s for the text).
template <typename E, typename Lookup>
void typed_enum(const json& object, const char* key, E& out, Lookup lookup, const char* warning) {
  const json* v = find_member(object, key);
  if (v == nullptr) return;
  // A value that is not a string throws here and ends the reading, whereas an unknown name costs
  // just a warning.
  const std::string text = v->get<std::string>();
  if (text.empty()) return;
  if (auto value = lookup(text)) {
    out = *value;
  } else {
    platform::log_warning(warning, text.c_str());
  }
}

// Decimal int32: optional '-', one or more digits, nothing else.
std::optional<int32_t> layer_number(const std::string& key) {
  // Index of the first digit. An empty key and a lone "-" both leave nothing after it and are
  // refused.
  size_t i = key.empty() || key[0] != '-' ? 0 : 1;
  if (i >= key.size()) return std::nullopt;
  for (size_t j = i; j < key.size(); ++j) {
    if (!std::isdigit(static_cast<unsigned char>(key[j]))) return std::nullopt;
  }
  int32_t value = 0;
  // The loop above has checked the characters, so what can still fail here is the range:
  // "2147483648" gives nullopt. Leading zeros pass, so "007" and "7" name the same layer.
  auto [ptr, ec] = std::from_chars(key.data(), key.data() + key.size(), value);
  if (ec != std::errc() || ptr != key.data() + key.size()) return std::nullopt;
  return value;
}

// Types are tested before each conversion, so a bad entry is skipped and the remaining layers are
// still read.
void read_layers(const json& layers, AppConfig& config) {
  for (const auto& [key, value] : layers.items()) {
    const std::optional<int32_t> layer = layer_number(key);
    if (!layer) {
      platform::log_warning("display.stretch.layers: non-integer key '%s' ignored", key.c_str());
      continue;
    }
    if (!value.is_object()) continue;
    LayerStretchOverride entry;
    if (const json* aspect = find_member(value, "aspect"); aspect != nullptr && aspect->is_string()) {
      const std::string name = aspect->get<std::string>();
      // An unknown name leaves the aspect unset, and the scale of the same layer is still read.
      entry.aspect = parse_stretch_aspect(name);
      if (!entry.aspect) {
        platform::log_warning("display.stretch.layers[%d]: unknown aspect '%s' (skipped)", *layer, name.c_str());
      }
    }
    if (const json* scale = find_member(value, "scale"); scale != nullptr && scale->is_number()) {
      const float s = scale->get<float>();
      // Both ends are allowed: 0.5 and 3.0 are stored, while 3.2 is logged and dropped.
      if (s >= 0.5f && s <= 3.0f) {
        entry.scale = s;
      } else {
        platform::log_warning("display.stretch.layers[%d]: scale %.3f out of [0.5, 3.0] (skipped)", *layer,
                              static_cast<double>(s));
      }
    }
    // A layer whose members were all refused adds no entry, so the emptiness test in read_stretch
    // sees real overrides only. Assignment replaces an earlier entry for the same number as a
    // whole and does not merge the two.
    if (entry.aspect || entry.scale) config.layer_stretch[*layer] = entry;
  }
}

// The order of the reads matters when one throws. With "resizable": "yes", the viewport size and
// mode already read are kept, while borderless and everything after it stay at their defaults.
void read_size(const json& size, AppConfig& c) {
  typed(size, "viewport_width", c.viewport_width);
  typed(size, "viewport_height", c.viewport_height);
  // The two overrides are read leniently: a fraction or a string is ignored, and a huge integer is
  // saturated. The pointers refer to fields of the caller's config, so writing through them sets
  // it directly.
  for (auto [key, field] : {std::pair{"window_width_override", &c.window_width_override},
                            std::pair{"window_height_override", &c.window_height_override}}) {
    const json* v = find_member(size, key);
    if (v != nullptr && v->is_number_integer()) *field = saturate_int32(*v);
  }
  // A mode that is not a string throws, like the typed reads around it.
  if (const json* mode = find_member(size, "mode")) c.window_mode = parse_window_mode(mode->get<std::string>(), c.window_mode);
  typed(size, "resizable", c.resizable);
  typed(size, "borderless", c.borderless);
  typed(size, "always_on_top", c.always_on_top);
  typed(size, "transparent", c.transparent);
  typed_enum(size, "appearance", c.appearance, window_appearance_from_name,
             "display: unknown window.size.appearance '%s' (expected system / light / dark, using default)");
}

void read_stretch(const json& stretch, AppConfig& c) {
  typed_enum(stretch, "mode", c.stretch_mode, stretch_mode_from_name, "display: unknown stretch.mode '%s' (using default)");
  typed_enum(stretch, "aspect", c.stretch_aspect, parse_stretch_aspect,
             "display: unknown stretch.aspect '%s' (using default)");
  typed(stretch, "scale", c.stretch_scale);
  typed_enum(stretch, "scale_mode", c.stretch_scale_mode, stretch_scale_mode_from_name,
             "display: unknown stretch.scale_mode '%s' (using default)");
  // A value of another type is passed over silently here; check_subpixel_scroll is what reports
  // it.
  if (const json* v = find_member(stretch, "subpixel_scroll"); v != nullptr && v->is_boolean()) {
    c.subpixel_scroll = v->get<bool>();
  }
  if (const json* layers = find_object(stretch, "layers")) read_layers(*layers, c);
  // Has to follow both the mode and the layers. It tests the resulting mode rather than the text,
  // so an unknown mode name, which keeps canvas_items, also keeps the layers.
  if (c.stretch_mode == StretchMode::viewport && !c.layer_stretch.empty()) {
    platform::log_warning(
        "display.stretch: 'viewport' mode is incompatible with stretch.layers (per-layer overrides). Ignoring "
        "layers.");
    c.layer_stretch.clear();
  }
}

// The path is used just for the max_fps message. Sections are read in a fixed order, so an
// exception in an early one leaves the later ones at their defaults.
void read_window(const json& window, const std::string& path, AppConfig& c) {
  if (const json* size = find_object(window, "size")) read_size(*size, c);
  if (const json* stretch = find_object(window, "stretch")) read_stretch(*stretch, c);
  if (const json* dpi = find_object(window, "dpi")) {
    typed(*dpi, "allow_hidpi", c.allow_hidpi);
    typed(*dpi, "render_scale", c.render_scale);
  }
  if (const json* handheld = find_object(window, "handheld")) {
    if (const json* o = find_member(*handheld, "orientation")) {
      c.handheld_orientation = parse_handheld_orientation(o->get<std::string>(), c.handheld_orientation);
    }
  }
  // Unlike the orientation above, a vsync value that is not a string is ignored and does not
  // throw, so max_fps is still read.
  if (const json* v = find_member(window, "vsync"); v != nullptr && v->is_string()) {
    const std::string text = v->get<std::string>();
    if (!text.empty()) {
      if (auto mode = vsync_mode_from_name(text)) {
        c.vsync = *mode;
      } else {
        platform::log_warning("display: unknown vsync '%s' (using default)", text.c_str());
      }
    }
  }
  // Any present value that parse_max_fps refuses is reported, null and 60.0 included. dump()
  // prints it as JSON, so a string shows with its quotes.
  if (const json* v = find_member(window, "max_fps")) {
    if (auto fps = parse_max_fps(*v)) {
      c.max_fps = *fps;
    } else {
      platform::log_warning(
          "%s: 'display.window.max_fps' must be 0 (unlimited) or an integer in [%d, %d], got %s — running "
          "unlimited. Fix: e.g. \"max_fps\": 60",
          path.c_str(), kMaxFpsMin, kMaxFpsMax, v->dump().c_str());
      // Set outright so that the result agrees with the message whatever the field held before.
      c.max_fps = 0;
    }
  }
}

bool has_non_space(const std::string& s) {
  // The loop variable is unsigned because isspace is undefined for negative values, which the
  // bytes of UTF-8 text can be where char is signed.
  for (unsigned char ch : s) {
    if (!std::isspace(ch)) return true;
  }
  return false;
}

}  // namespace

// Each value is checked for its type before it is read, so a wrong type logs a warning and keeps
// what the config already holds. The caller must therefore set the title first, since the messages
// quote it as the one kept.
void read_application_config(const json& root, const std::string& path, AppConfig& config) {
  const json* app = find_member(root, "application");
  if (app == nullptr) return;
  if (!app->is_object()) {
    platform::log_warning(
        "%s: 'application' must be an object — keeping window title '%s'. Fix: \"application\": { \"name\": "
        "\"<game title>\" }",
        path.c_str(), config.title.c_str());
    return;
  }
  if (const json* q = find_member(*app, "quit_on_escape")) {
    if (q->is_boolean()) {
      config.quit_on_escape = q->get<bool>();
    } else {
      platform::log_warning(
          "%s: 'application.quit_on_escape' must be true or false — keeping %s. Fix: \"quit_on_escape\": false "
          "(Escape no longer quits the app)",
          path.c_str(), config.quit_on_escape ? "true" : "false");
    }
  }
  if (const json* name = find_member(*app, "name")) {
    if (!name->is_string()) {
      platform::log_warning(
          "%s: 'application.name' must be a string — keeping window title '%s'. Fix: set application.name to the "
          "game's display title",
          path.c_str(), config.title.c_str());
    } else if (const std::string& text = name->get_ref<const std::string&>(); has_non_space(text)) {
      config.title = text;
      platform::log_info("application: window title '%s' (project.json application.name)", text.c_str());
    } else {
      platform::log_warning(
          "%s: 'application.name' is empty/blank — keeping window title '%s'. Fix: set application.name to a "
          "non-empty title (or remove the key)",
          path.c_str(), config.title.c_str());
    }
  }
}

// The title and the hidden flag come from the caller and are set before any parsing, so they hold
// even when the text is null or malformed. Only the title can then be replaced by the file.
AppConfig display_config_from_text(const std::string* text, const std::string& path, std::string_view default_title,
                                   bool hidden) {
  AppConfig config;
  config.title = std::string(default_title);
  config.hidden = hidden;
  if (text == nullptr) return config;
  try {
    const json root = parse_project_json<json>(*text);
    // Read ahead of the display section, so an exception there does not lose the title or the
    // Escape setting.
    read_application_config(root, path, config);
    const json* display = find_object(root, "display");
    if (display == nullptr) return config;
    const json* window = find_object(*display, "window");
    if (window == nullptr) return config;
    read_window(*window, path, config);
  } catch (const std::exception& e) {
    platform::log_warning("display config parse failed: %s (defaults applied)", e.what());
  }
  return config;
}

// Returns true when there is nothing to object to, which includes a missing section at any level.
// On false, exactly one diagnostic has been appended.
bool check_subpixel_scroll(const json& root, ConfigDiagnostics& diagnostics) {
  const json* display = find_object(root, "display");
  const json* window = display ? find_object(*display, "window") : nullptr;
  const json* stretch = window ? find_object(*window, "stretch") : nullptr;
  const json* scroll = stretch ? find_member(*stretch, "subpixel_scroll") : nullptr;
  if (scroll == nullptr) return true;
  if (!scroll->is_boolean()) {
    push_config_diagnostic(diagnostics, "display.stretch.subpixel_scroll.type", "display.window.stretch.subpixel_scroll",
                           "'display.window.stretch.subpixel_scroll' must be true or false",
                           "\"subpixel_scroll\": true");
    return false;
  }
  // Switching the option off is valid in every mode, so the mode is not looked at.
  if (!scroll->get<bool>()) return true;
  // Matches the default of AppConfig::stretch_mode and must change with it. A missing mode, or one
  // that is not a string, is judged as this default, so "subpixel_scroll": true alone is refused.
  std::string mode = "canvas_items";
  if (const json* m = find_member(*stretch, "mode"); m != nullptr && m->is_string()) mode = m->get<std::string>();
  // Compared as raw text, so "Viewport" fails here just as it fails the name lookup.
  if (mode == "viewport") return true;
  push_config_diagnostic(
      diagnostics, "display.stretch.subpixel_scroll.requires_viewport", "display.window.stretch.subpixel_scroll",
      "'display.window.stretch.subpixel_scroll' needs \"mode\": \"viewport\" (the sub-pixel shift happens in "
      "viewport mode's NEAREST upscale), but stretch.mode is '" +
          mode + "'",
      "set \"stretch\": { \"mode\": \"viewport\", \"subpixel_scroll\": true } or remove subpixel_scroll");
  return false;
}

}  // namespace game
