// The vocabulary report's two objects in process: rows as listed, the
// probes that are and are not made, and drift for samples nothing accepts.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ui/css/properties/css_property_registry.h"
#include "ui/css/utilities/tailwind_theme.h"
#include "ui/css/reports/ui_support_report.h"
#include "ui/css/utilities/utility_catalogue.h"

namespace game {
namespace {

using nlohmann::json;

TEST(SupportReport, CssPropertiesKeywordsAndNoopRows) {
  const json css = json::parse(write_css_support_report());
  ASSERT_EQ(css["properties"].size(), kCssPropertyCount);
  EXPECT_EQ(css["drift"], json::array());
  EXPECT_EQ(css["custom_properties"], true);
  size_t noop = 0;
  for (size_t i = 0; i < kCssPropertyCount; ++i) {
    const CssPropertyInfo& row = css_property_registry[i];
    const json& p = css["properties"][i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(p["name"], row.name);
    EXPECT_EQ(p["value"], row.kind);
    EXPECT_EQ(p["sample"], row.sample);
    EXPECT_EQ(p.contains("keywords"), row.grammar != nullptr);
    if (std::string_view(row.kind) == "noop") ++noop;
  }
  EXPECT_GT(noop, 0u);
  for (const json& p : css["properties"]) {
    if (p["name"] == "visibility") {
      EXPECT_EQ(p["keywords"], json::parse(R"(["visible","hidden","collapse"])"));
    }
    if (p["name"] == "z-index") {
      EXPECT_FALSE(p.contains("keywords"));
    }
  }
}

TEST(SupportReport, EveryCatalogueSampleExpands) {
  const TailwindTheme theme;
  for (const UtilityStaticRow& row : utility_static_table) {
    SCOPED_TRACE(row.cls);
    if (row.note == nullptr) {
      EXPECT_TRUE(expand_utility_class_for_report(theme, row.cls));
    }
  }
  for (const UtilityPrefixRow& row : utility_prefix_table) {
    SCOPED_TRACE(row.prefix);
    if (row.sample != nullptr) {
      EXPECT_TRUE(expand_utility_class_for_report(theme, row.sample));
    }
  }
  // Every state variant holds, and breakpoints up to a 1000000 viewport.
  EXPECT_TRUE(expand_utility_class_for_report(theme, "disabled:flex"));
  EXPECT_TRUE(expand_utility_class_for_report(theme, "2xl:flex"));
  EXPECT_TRUE(expand_utility_class_for_report(theme, "placeholder:text-[#f00]"));
  EXPECT_FALSE(expand_utility_class_for_report(theme, "placeholder:flex"));
  EXPECT_FALSE(expand_utility_class_for_report(theme, "dark:flex"));
  EXPECT_FALSE(expand_utility_class_for_report(theme, "bg-nothing"));
}

// Every row of both catalogue tables against an independent copy kept beside
// this test (tab-separated; "-" for an absent column).
TEST(SupportReport, CatalogueRowsAsPublished) {
  std::ifstream in(TAVRIC_SOURCE_DIR "/tests/ui/css/reports/utility_catalogue.tsv");
  ASSERT_TRUE(in) << "utility_catalogue.tsv";
  std::vector<std::string> statics, prefixes;
  for (std::string line; std::getline(in, line);) {
    (line.rfind("static\t", 0) == 0 ? statics : prefixes).push_back(line.substr(line.find('\t') + 1));
  }
  const auto text = [](const char* s) { return std::string(s ? s : "-"); };
  ASSERT_EQ(statics.size(), std::size(utility_static_table));
  for (size_t i = 0; i < statics.size(); ++i) {
    const UtilityStaticRow& r = utility_static_table[i];
    EXPECT_EQ(text(r.cls) + "\t" + text(r.sets) + "\t" + text(r.note), statics[i]) << "static row " << i;
  }
  ASSERT_EQ(prefixes.size(), std::size(utility_prefix_table));
  for (size_t i = 0; i < prefixes.size(); ++i) {
    const UtilityPrefixRow& r = utility_prefix_table[i];
    EXPECT_EQ(text(r.prefix) + "\t" + text(r.value) + "\t" + text(r.sets) + "\t" + text(r.scales) + "\t" +
                  (r.arbitrary ? "yes" : "no") + "\t" + text(r.sample),
              prefixes[i])
        << "prefix row " << i;
  }
}

TEST(SupportReport, TailwindProbesFollowTheTheme) {
  // An empty theme: no screens to probe, no font weight for the font- row,
  // and the samples still expand (they name no scale entry).
  TailwindTheme empty{TailwindTheme::Empty{}};
  json tw = json::parse(write_tailwind_support_report(empty));
  EXPECT_EQ(tw["drift"], json::array());
  EXPECT_EQ(tw["variants"]["breakpoints"], json::object());
  for (const char* scale : {"spacing", "fontSizes", "fontSizeLineHeights", "maxWidth", "borderRadius", "fontWeights",
                            "fontFamily", "colors"}) {
    EXPECT_EQ(tw["scales"][scale], json::object()) << scale;
  }
  EXPECT_EQ(tw["scales"].size(), 8u);

  // Screens past the probe viewport drift, in the table's order after the
  // variant probes; a colour given alone is no palette.
  TailwindTheme theme;
  theme.screens["huge"] = 2000000;
  add_single_palette_color(theme, "brand", Color{1, 0.5f, 0, 1});
  theme.spacing["half"] = 0.05f;
  tw = json::parse(write_tailwind_support_report(theme));
  EXPECT_EQ(tw["drift"], json::parse(R"(["huge:flex"])"));
  EXPECT_EQ(tw["scales"]["colors"]["brand"], json::parse(R"({"palette":false})"));
  EXPECT_EQ(tw["scales"]["colors"]["red"], json::parse(R"({"palette":true})"));
  // The shortest text of the float, not its double expansion.
  EXPECT_NE(write_tailwind_support_report(theme).find("\"half\":0.05,"), std::string::npos);
}

}  // namespace
}  // namespace game
