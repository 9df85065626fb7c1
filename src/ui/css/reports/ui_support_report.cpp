/*
 * Turns the CSS property registry and the utility catalogue into two compact JSON texts. Each
 * writer copies table rows into JSON entries and runs sample texts through the real declaration
 * parser or utility expansion; a sample that sets nothing is listed as drift, which shows where a
 * table and the code behind it disagree. The Tailwind writer also reads the theme it is given, for
 * its scales, breakpoints and some of its probes. Nothing is kept between calls.
 */
#include "ui/css/reports/ui_support_report.h"

#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "ui/css/cascade/css_declarations.h"
#include "ui/css/properties/css_property_registry.h"
#include "ui/css/utilities/tailwind_theme.h"
#include "ui/css/ui_style.h"
#include "ui/css/utilities/utility_catalogue.h"
#include "ui/css/utilities/utility_classes.h"

namespace game {
namespace {

using nlohmann::json;

// These names go into the report as they stand, while kVariantProbes holds the classes that test
// them. The two lists are matched only by hand, so a state added here without a probe there is
// reported but never checked for drift.
constexpr const char* kStateVariants[] = {"hover", "focus", "focus-visible", "active", "disabled", "checked",
                                          "placeholder"};
constexpr const char* kVariantProbes[] = {"hover:flex",    "focus:flex",   "focus-visible:flex",
                                          "active:flex",   "disabled:flex", "checked:flex",
                                          "placeholder:text-[#f00]"};
constexpr const char* kGradientDirections[] = {"r", "l", "t", "b", "tr", "tl", "br", "bl"};

// Empty pieces are kept: "a||b" split at '|' gives ["a", "", "b"], and an empty text gives [""]
// rather than an empty array.
json split(std::string_view text, char separator) {
  json out = json::array();
  size_t start = 0;
  while (true) {
    const size_t at = text.find(separator, start);
    out.push_back(std::string(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start)));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return out;
}

// The shortest decimal that reads back as the same float, so 0.05f prints as
// 0.05 rather than its double expansion; a whole value stays a float (640.0).
json float_number(float value) {
  // Nine significant digits with sign, point and exponent take about 15 characters, so 32 leaves
  // room to spare.
  char buf[32];
  // Nine significant digits are enough to tell any two floats apart, so the loop finds a match for
  // every finite value; most theme numbers stop after a few. For 0.05f the first pass already
  // prints "0.05", which reads back equal.
  for (int digits = 1; digits <= 9; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(value));
    if (std::strtof(buf, nullptr) == value) break;
  }
  // Read back as a double, not a float: widening the float itself would make the JSON show
  // 0.05000000074505806.
  return json(std::strtod(buf, nullptr));
}

template <typename T, typename Fn>
json scale_object(const ThemeTable<T>& table, Fn&& value) {
  json out = json::object();
  for (const auto& [name, v] : table) out[name] = value(v);
  return out;
}

json theme_scales(const TailwindTheme& theme) {
  const auto number = [](float v) { return float_number(v); };
  json scales = json::object();
  scales["spacing"] = scale_object(theme.spacing, number);
  scales["fontSizes"] = scale_object(theme.fontSizes, number);
  scales["fontSizeLineHeights"] = scale_object(theme.fontSizeLineHeights, number);
  scales["maxWidth"] = scale_object(theme.maxWidth, number);
  scales["borderRadius"] = scale_object(theme.borderRadius, number);
  // Weights bypass float_number so that they stay JSON integers, 700 and not 700.0.
  scales["fontWeights"] = scale_object(theme.fontWeights, [](int32_t v) { return json(v); });
  scales["fontFamily"] = scale_object(theme.fontFamily, [](const std::string& v) { return json(v); });
  // Only whether the name takes a shade is reported, not the colours themselves.
  scales["colors"] = scale_object(theme.colors, [](const TailwindPaletteColor& c) {
    return json{{"palette", c.has_shades}};
  });
  return scales;
}

// Returns the classes that expand to nothing. The theme matters as well as the catalogue, because
// a sample may name a key that the theme lacks.
json utility_drift(const TailwindTheme& theme) {
  json drift = json::array();
  const auto probe = [&](const std::string& cls) {
    if (!expand_utility_class_for_report(theme, cls)) drift.push_back(cls);
  };
  for (const UtilityStaticRow& row : utility_static_table) {
    // A row with a note is left out of the check but still appears in the report, note included.
    if (row.note == nullptr) probe(row.cls);
  }
  // A row without a sample is not probed, except "font-": its probe is built from the first weight
  // name in the theme, for example "font-black", and is skipped when the theme has no weights.
  for (const UtilityPrefixRow& row : utility_prefix_table) {
    if (row.sample != nullptr) {
      probe(row.sample);
    } else if (std::string_view(row.prefix) == "font-" && !theme.fontWeights.empty()) {
      probe("font-" + theme.fontWeights.begin()->first);
    }
  }
  for (const char* p : kVariantProbes) probe(p);
  for (const auto& [name, width] : theme.screens) probe(name + ":flex");
  return drift;
}

}  // namespace

bool expand_utility_class_for_report(const TailwindTheme& theme, std::string_view cls) {
  const CssMediaContext viewport{1000000, 1000000, false};
  // 255 sets all eight state bits at once, so a probe such as "hover:flex" is not held back by its
  // state condition.
  return expand_utility_class(cls, theme, 255, viewport).any_set();
}

std::string write_css_support_report() {
  json properties = json::array();
  json drift = json::array();
  for (const CssPropertyInfo& row : css_property_registry) {
    json entry = {{"name", row.name}, {"value", row.kind}, {"sample", row.sample}};
    if (row.grammar != nullptr) entry["keywords"] = split(row.grammar, '|');
    properties.push_back(std::move(entry));
    // A "noop" row is listed among the properties but not parsed, so it can never count as drift.
    if (std::string_view(row.kind) == "noop") continue;
    // The same text serves as parser input and as the drift entry, so a reported line can be fed
    // to the parser again unchanged.
    const std::string text = std::string(row.name) + ": " + row.sample;
    if (!parse_css_declarations(text).any_set()) drift.push_back(text);
  }
  const json out = {{"properties", properties}, {"drift", drift}, {"custom_properties", true}};
  return out.dump();
}

std::string write_tailwind_support_report(const TailwindTheme& theme) {
  json statics = json::array();
  for (const UtilityStaticRow& row : utility_static_table) {
    json entry = {{"class", row.cls}, {"sets", row.sets}};
    if (row.note != nullptr) entry["note"] = row.note;
    statics.push_back(std::move(entry));
  }
  json prefixes = json::array();
  for (const UtilityPrefixRow& row : utility_prefix_table) {
    json entry = {{"prefix", row.prefix}, {"value", row.value}, {"sets", row.sets}, {"arbitrary", row.arbitrary}};
    if (row.scales != nullptr) entry["scales"] = split(row.scales, ',');
    if (row.sample != nullptr) entry["sample"] = row.sample;
    if (std::string_view(row.prefix) == "bg-gradient-to-") entry["keywords"] = kGradientDirections;
    prefixes.push_back(std::move(entry));
  }
  json breakpoints = json::object();
  for (const auto& [name, width] : theme.screens) breakpoints[name] = float_number(width);
  const json variants = {{"state", kStateVariants}, {"breakpoints", breakpoints}};
  const json out = {{"static", statics},       {"prefixes", prefixes},       {"variants", variants},
                    {"scales", theme_scales(theme)}, {"drift", utility_drift(theme)}};
  return out.dump();
}

}  // namespace game
