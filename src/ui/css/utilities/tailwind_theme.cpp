/*
 * Builds the theme that utility classes read: named tables of colours, sizes, fonts and screens. A
 * load starts empty, fills in the built-in values, lays the project's JSON over them key by key,
 * then adds the default screens that the file did not name, so a file can change one key and keep
 * the rest. A default-constructed theme copies one built once without a file. Parse errors are
 * logged and also stored by path, under a mutex, until they are taken. The last two functions test
 * a width against the screens.
 */
#include "ui/css/utilities/tailwind_theme.h"

#include <algorithm>
#include <limits>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "assets/asset_read.h"
#include "core/json_depth.h"
#include "platform/log.h"
#include "ui/css/properties/css_text.h"
#include "ui/css/values/css_values.h"

namespace game {
namespace {

using nlohmann::json;

// A palette row holds exactly eleven shades, and fill_theme_defaults indexes it by the size of the
// theme entry's own shade array, so the two sizes must agree.
struct Hue {
  const char* name;
  std::array<const char*, 11> shades;
};

constexpr Hue kHues[] = {
#define TAILWIND_HUE(name, a, b, c, d, e, f, g, h, i, j, k) {name, {a, b, c, d, e, f, g, h, i, j, k}},
#include "ui/css/utilities/tailwind_palette.inc"
#undef TAILWIND_HUE
};

// The keys are also the source of the values: each is read as a number and multiplied by 4, so
// "2.5" gives 10. A key that is not a number needs its own line, as "px" has.
constexpr const char* kSpacingKeys[] = {"0",  "0.5", "1",  "1.5", "2",  "2.5", "3",  "3.5", "4",  "5",  "6",  "7",
                                        "8",  "9",   "10", "11",  "12", "14",  "16", "20",  "24", "28", "32", "36",
                                        "40", "44",  "48", "52",  "56", "60",  "64", "72",  "80", "96"};

// Size and line height stay paired in one row here but go into two separate tables, so that a
// project file can drop one without the other.
struct SizeRow {
  const char* name;
  float size;
  float line_height;
};
constexpr SizeRow kFontSizes[] = {{"xs", 12, 16},  {"sm", 14, 20},  {"base", 16, 24}, {"lg", 18, 28}, {"xl", 20, 28},
                                  {"2xl", 24, 32}, {"3xl", 30, 36}, {"4xl", 36, 40},  {"5xl", 48, 48}, {"6xl", 60, 60},
                                  {"7xl", 72, 72}, {"8xl", 96, 96}, {"9xl", 128, 128}};

template <typename T>
struct Named {
  const char* name;
  T value;
};
constexpr Named<float> kMaxWidths[] = {{"xs", 320},  {"sm", 384},  {"md", 448},  {"lg", 512},
                                       {"xl", 576},  {"2xl", 672}, {"3xl", 768}, {"4xl", 896},
                                       {"5xl", 1024}, {"6xl", 1152}, {"7xl", 1280}};
constexpr Named<float> kRadii[] = {{"none", 0}, {"sm", 2},   {"DEFAULT", 4}, {"md", 6},     {"lg", 8},
                                   {"xl", 12},  {"2xl", 16}, {"3xl", 24},    {"full", 9999}};
constexpr Named<int32_t> kWeights[] = {{"thin", 100},   {"extralight", 200}, {"light", 300},
                                       {"normal", 400}, {"medium", 500},     {"semibold", 600},
                                       {"bold", 700},   {"extrabold", 800},  {"black", 900}};
constexpr Named<const char*> kFamilies[] = {{"sans", "sans-serif"}, {"serif", "serif"}, {"mono", "monospace"}};
constexpr Named<float> kScreens[] = {{"sm", 640}, {"md", 768}, {"lg", 1024}, {"xl", 1280}, {"2xl", 1536}};

// A colour text, or opaque black when it does not read.
Color color_or_black(std::string_view text) {
  return parse_css_color_text(text).value_or(Color{0, 0, 0, 1});
}

// GCC 12 at -O3 warns falsely (-Wmaybe-uninitialized) on the fully
// initialised entry (GCC meta-bug 24639); off for this function only.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
void read_theme_colors(TailwindTheme& theme, const json& section) {
  // A string gives a single colour, a non-empty array gives shades, and anything else is skipped,
  // which keeps the built-in entry of that name.
  for (auto it = section.begin(); it != section.end(); ++it) {
    const json& v = it.value();
    TailwindPaletteColor entry;
    if (v.is_string()) {
      entry.base = color_or_black(v.get_ref<const std::string&>());
    } else if (v.is_array() && !v.empty()) {
      entry.has_shades = true;
      // Shades past the eleventh are ignored.
      const size_t given = std::min<size_t>(v.size(), entry.shades.size());
      for (size_t i = 0; i < given; ++i) {
        // An element that is not a string leaves that shade at its initial value; it still counts
        // as given, so as the last element it is what the tail repeats.
        if (v[i].is_string()) entry.shades[i] = color_or_black(v[i].get_ref<const std::string&>());
      }
      // Fewer than eleven: the rest repeat the last given shade.
      for (size_t i = given; i < entry.shades.size(); ++i) entry.shades[i] = entry.shades[given - 1];
    } else {
      continue;
    }
    // The whole entry is replaced, not merged: a plain string for "blue" removes all the built-in
    // blue shades.
    theme.colors[it.key()] = entry;
  }
}
#pragma GCC diagnostic pop

// A value that is not a number, such as the string "12px", is skipped and the entry already in the
// table stays.
void read_theme_numbers(ThemeTable<float>& table, const json& section) {
  for (auto it = section.begin(); it != section.end(); ++it) {
    if (it.value().is_number()) table[it.key()] = it.value().get<float>();
  }
}

// Only JSON integers that fit 32 bits: a fraction, an exponent or a value out
// of range is ignored rather than truncated or wrapped.
void read_theme_integers(ThemeTable<int32_t>& table, const json& section) {
  for (auto it = section.begin(); it != section.end(); ++it) {
    const json& v = it.value();
    // Tested first because is_number_integer is also true for unsigned values, and reading a huge
    // one as int64_t would wrap: 18446744073709551615 would become -1 and pass the range check.
    if (v.is_number_unsigned()) {
      const uint64_t n = v.get<uint64_t>();
      if (n <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) table[it.key()] = static_cast<int32_t>(n);
    } else if (v.is_number_integer()) {
      const int64_t n = v.get<int64_t>();
      if (n >= std::numeric_limits<int32_t>::min() && n <= std::numeric_limits<int32_t>::max())
        table[it.key()] = static_cast<int32_t>(n);
    }
  }
}

// Takes a string, or the first element of an array: ["Body", "serif"] stores "Body" and drops the
// fallback.
void read_theme_families(ThemeTable<std::string>& table, const json& section) {
  for (auto it = section.begin(); it != section.end(); ++it) {
    const json& v = it.value();
    if (v.is_string()) {
      table[it.key()] = v.get<std::string>();
    } else if (v.is_array() && !v.empty() && v[0].is_string()) {
      table[it.key()] = v[0].get<std::string>();
    }
  }
}

// The object member `key` of `root`, or null when absent or not an object.
const json* section_of(const json& root, const char* key) {
  // The pointer returned points into root, so it is good only while root lives and is not changed.
  auto it = root.find(key);
  if (it == root.end() || !it->is_object()) return nullptr;
  return &*it;
}

void merge_config(TailwindTheme& theme, const json& root) {
  // Valid JSON that is not an object, such as a list, changes nothing and is not reported as a
  // failure.
  if (!root.is_object()) return;
  if (const json* s = section_of(root, "colors")) read_theme_colors(theme, *s);
  if (const json* s = section_of(root, "spacing")) read_theme_numbers(theme.spacing, *s);
  if (const json* s = section_of(root, "fontSizes")) {
    read_theme_numbers(theme.fontSizes, *s);
    // A size the file names has no paired line height, whatever its value.
    for (auto it = s->begin(); it != s->end(); ++it) theme.fontSizeLineHeights.erase(it.key());
  }
  if (const json* s = section_of(root, "borderRadius")) read_theme_numbers(theme.borderRadius, *s);
  if (const json* s = section_of(root, "fontWeights")) read_theme_integers(theme.fontWeights, *s);
  if (const json* s = section_of(root, "maxWidth")) read_theme_numbers(theme.maxWidth, *s);
  if (const json* s = section_of(root, "fontFamily")) read_theme_families(theme.fontFamily, *s);
  if (const json* s = section_of(root, "screens")) read_theme_numbers(theme.screens, *s);
}

const TailwindTheme& built_in_theme() {
  static const TailwindTheme theme = [] {
    // The Empty constructor is essential: the default constructor copies built_in_theme(), so
    // using it here would enter this static's initialiser again while it is still running.
    TailwindTheme t{TailwindTheme::Empty{}};
    fill_theme_defaults(t);
    add_default_screens(t);
    return t;
  }();
  return theme;
}

}  // namespace

TailwindTheme::TailwindTheme() : TailwindTheme(built_in_theme()) {}

// Leaves the screens out on purpose of order: they are added by add_default_screens, which a load
// calls after reading the project file.
void fill_theme_defaults(TailwindTheme& theme) {
  for (const Hue& hue : kHues) {
    TailwindPaletteColor entry;
    entry.has_shades = true;
    for (size_t i = 0; i < entry.shades.size(); ++i) entry.shades[i] = color_or_black(hue.shades[i]);
    theme.colors[hue.name] = entry;
  }
  add_single_palette_color(theme, "white", Color{1, 1, 1, 1});
  add_single_palette_color(theme, "black", Color{0, 0, 0, 1});
  add_single_palette_color(theme, "transparent", Color{0, 0, 0, 0});

  theme.spacing["px"] = 1;
  for (const char* key : kSpacingKeys) {
    size_t used = 0;
    // "0.5" gives 2 and "96" gives 384. The count of characters read is not needed, as the keys
    // are constants.
    theme.spacing[key] = 4 * css_strtof(key, &used);
  }
  for (const SizeRow& r : kFontSizes) {
    theme.fontSizes[r.name] = r.size;
    theme.fontSizeLineHeights[r.name] = r.line_height;
  }
  for (const auto& r : kMaxWidths) theme.maxWidth[r.name] = r.value;
  for (const auto& r : kRadii) theme.borderRadius[r.name] = r.value;
  for (const auto& r : kWeights) theme.fontWeights[r.name] = r.value;
  for (const auto& r : kFamilies) theme.fontFamily[r.name] = r.value;
}

void add_default_screens(TailwindTheme& theme) {
  // try_emplace never overwrites, so a screen from the project file wins: with "md" set to 800
  // there, md stays 800 and the other four defaults are added.
  for (const auto& r : kScreens) theme.screens.try_emplace(r.name, r.value);
}

// Replaces an existing entry of that name, shades included.
void add_single_palette_color(TailwindTheme& theme, std::string_view name, const Color& color) {
  TailwindPaletteColor entry;
  entry.base = color;
  theme.colors.insert_or_assign(std::string(name), entry);
}

namespace {

std::mutex& theme_failures_mutex() {
  static std::mutex mutex;
  return mutex;
}

// The caller must hold theme_failures_mutex for as long as it uses the returned reference. There
// is one message for each path, so a newer failure replaces an older one.
std::map<std::string, std::string>& theme_failures() {
  static std::map<std::string, std::string> failures;
  return failures;
}

}  // namespace

TailwindTheme load_tailwind_theme(const std::string& path) {
  TailwindTheme theme{TailwindTheme::Empty{}};
  fill_theme_defaults(theme);
  std::string text;
  // When the file cannot be read, the theme keeps its defaults and no failure is recorded here.
  if (read_asset_text(path, text)) {
    try {
      // The text is parsed in full before merge_config starts, so a syntax error leaves the
      // defaults untouched instead of half merged.
      merge_config(theme, parse_project_json<json>(text));
    } catch (const json::parse_error& e) {
      platform::log_error("Tailwind: parse error in '%s': %s", path.c_str(), e.what());
      std::lock_guard<std::mutex> lock(theme_failures_mutex());
      theme_failures()[path] = e.what();
    }
  }
  add_default_screens(theme);
  return theme;
}

// Hands over the stored failures, ordered by path, and clears them under the same lock, so each is
// returned once and none recorded meanwhile is lost.
std::vector<TailwindThemeFailure> take_tailwind_theme_failures() {
  std::lock_guard<std::mutex> lock(theme_failures_mutex());
  std::vector<TailwindThemeFailure> out;
  for (auto& [path, message] : theme_failures()) out.push_back({path, std::move(message)});
  theme_failures().clear();
  return out;
}

// The bound is inclusive: with the default screens, "md" matches at 768 but not at 767. An unknown
// name, or a width that is zero, negative or NaN, matches nothing.
bool theme_screen_matches(const TailwindTheme& theme, std::string_view name, float width) {
  auto it = theme.screens.find(name);
  return it != theme.screens.end() && width > 0 && !(width < it->second);
}

std::vector<bool> matching_screens(const TailwindTheme& theme, float width) {
  // The views point at the theme's own keys, so nothing is copied; they are used only inside this
  // call.
  std::vector<std::pair<std::string_view, float>> named(theme.screens.begin(), theme.screens.end());
  // Sorting by name fixes which bit belongs to which screen. The default order is 2xl, lg, md, sm,
  // xl, so a width of 800 gives false, false, true, true, false.
  std::sort(named.begin(), named.end());
  std::vector<bool> bits;
  bits.reserve(named.size());
  for (const auto& [name, min] : named) bits.push_back(width > 0 && !(width < min));
  return bits;
}

}  // namespace game
