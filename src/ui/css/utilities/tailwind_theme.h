#pragma once
// The utility theme of a document: the named scales utility classes take
// their values from (palette, spacing, font sizes and their line heights, max
// widths, radii, weights, families, breakpoints). It starts from built-in
// defaults and is merged member by member with a project's
// tailwind.config.json. A theme is built once per document load and only
// read afterwards.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/math/vec2.h"

namespace game {

// Exact byte-wise keys, looked up by string view without a copy.
struct ThemeKeyHash {
  using is_transparent = void;
  size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};
template <typename T>
using ThemeTable = std::unordered_map<std::string, T, ThemeKeyHash, std::equal_to<>>;

// One entry of the palette: a hue of eleven shades (50, 100, ..., 900, 950)
// or a single colour.
struct TailwindPaletteColor {
  bool has_shades = false;
  Color base{0, 0, 0, 1};
  std::array<Color, 11> shades{Color{0, 0, 0, 1}, Color{0, 0, 0, 1}, Color{0, 0, 0, 1}, Color{0, 0, 0, 1},
                               Color{0, 0, 0, 1}, Color{0, 0, 0, 1}, Color{0, 0, 0, 1}, Color{0, 0, 0, 1},
                               Color{0, 0, 0, 1}, Color{0, 0, 0, 1}, Color{0, 0, 0, 1}};
};

struct TailwindTheme {
  ThemeTable<TailwindPaletteColor> colors;
  ThemeTable<float> spacing;              // pixels
  ThemeTable<float> fontSizes;            // pixels
  ThemeTable<float> fontSizeLineHeights;  // pixels, paired with a font size name
  ThemeTable<float> maxWidth;             // pixels
  ThemeTable<float> borderRadius;         // pixels; "DEFAULT" is the bare `rounded`
  ThemeTable<int32_t> fontWeights;
  ThemeTable<std::string> fontFamily;
  ThemeTable<float> screens;  // breakpoint name to minimum viewport width, pixels

  // The built-in default theme.
  TailwindTheme();
  // Nine empty tables.
  struct Empty {};
  explicit TailwindTheme(Empty) {}
};

// Every default table but `screens`, into the theme's tables.
void fill_theme_defaults(TailwindTheme& theme);
// sm 640, md 768, lg 1024, xl 1280, 2xl 1536, each only where absent.
void add_default_screens(TailwindTheme& theme);
// Inserts or replaces `name` as a single colour.
void add_single_palette_color(TailwindTheme& theme, std::string_view name, const Color& color);

// The defaults merged with the configuration file at `path` (read through the
// asset storage). Never fails: an unreadable file gives the defaults quietly,
// text that is not JSON logs "Tailwind: parse error in '<path>': <reason>"
// and gives the defaults, members of the wrong type are ignored.
TailwindTheme load_tailwind_theme(const std::string& path);

// A theme file whose text did not parse, with the reader's message. The load
// goes on with the defaults; the reports that judge a project (the UI scan,
// --validate) take these and count them as errors. One entry per path.
struct TailwindThemeFailure {
  std::string path;
  std::string message;
};
// The failures recorded since the last take, in path order; the record is left empty.
std::vector<TailwindThemeFailure> take_tailwind_theme_failures();

// Whether the breakpoint `name` holds at a viewport of `width` pixels (a known
// name, a width above 0 and not below its minimum).
bool theme_screen_matches(const TailwindTheme& theme, std::string_view name, float width);
// One entry per breakpoint of the theme, in name order: true when it holds at
// `width`. Breakpoint variants change their result exactly when this list
// changes, so a media check that compares it restyles on crossing one.
std::vector<bool> matching_screens(const TailwindTheme& theme, float width);

}  // namespace game
