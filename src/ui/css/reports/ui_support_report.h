#pragma once
// The UI vocabulary report: every CSS property of the registry and every
// utility class form of the catalogue, with the theme's scales, and the
// samples that the parser or the expansion does not recognise ("drift").
#include <string>
#include <string_view>

namespace game {

struct TailwindTheme;

// The "css" object as compact JSON text: properties, drift, custom_properties.
std::string write_css_support_report();
// The "tailwind" object as compact JSON text: static, prefixes, variants,
// scales, drift.
std::string write_tailwind_support_report(const TailwindTheme& theme);
// True when the class, expanded with every state bit and a viewport of
// 1000000 by 1000000, sets anything (an accepted class included).
bool expand_utility_class_for_report(const TailwindTheme& theme, std::string_view cls);

}  // namespace game
