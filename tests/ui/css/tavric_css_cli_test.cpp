// build/tavric-css as the later CSS issues use it: one dump line on standard
// output, the flushed diagnostics on standard error, status 0.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "testkit/run_process.h"

namespace {

using nlohmann::json;

// Starts the built program from the build directory, so it must exist there before these tests
// run.
testkit::ProcessResult run_css(const std::vector<std::string>& args) {
  return testkit::run_process(std::string(TAVRIC_BINARY_DIR) + "/tavric-css", args);
}

TEST(TavricCss, DumpsTheRecordAndFlushesTheDiagnostics) {
  // Each declaration takes a different way out: zoom and ZOOM share one entry, cursor is a no-op
  // that shows up in neither stream, and purple is reported as a value, not as a property.
  const auto r = run_css({"--declarations",
                          "width: 10px !important; zoom: 2; cursor: pointer; color: purple; "
                          "border: 1px solid rgb(0, 0, 0); float: left; ZOOM: 3",
                          "--path", "ui/menus/main.html"});
  EXPECT_EQ(r.exit_code, 0);
  const auto out = r.out_lines();
  ASSERT_EQ(out.size(), 1u);
  // Comparing the whole object also proves that no color key is present. The border shorthand
  // writes the width, colour and style slots and flags the image reset.
  EXPECT_EQ(json::parse(out[0]), json::parse(R"({"width":{"unit":"Px","value":10.0},
      "border_width":{"unit":"Px","value":1.0},"border_color":[0.0,0.0,0.0,1.0],"border_style_none":false,
      "border_image_reset":true})"));
  EXPECT_EQ(r.err_lines(), (std::vector<std::string>{
      "UI [main.html]: 2 CSS property(ies) the engine does not implement (declaration ignored): zoom [<style>], "
      "float [<style>] -- status / priority: docs/ui-css-support.md §1",
      "UI [main.html]: 1 unsupported CSS value(s) ignored: color: purple [<style>] -- docs/ui-css-support.md"}));
}

TEST(TavricCss, DefaultDocumentAndCleanInput) {
  // Without --path the document is called probe.html. The bad width does not cost the valid height
  // beside it.
  auto r = run_css({"--declarations", "height: 2px; width: nope"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(json::parse(r.out), json::parse(R"({"height":{"unit":"Px","value":2.0}})"));
  EXPECT_EQ(r.err_lines(), (std::vector<std::string>{
      "UI [probe.html]: 1 unsupported CSS value(s) ignored: width: nope [<style>] -- docs/ui-css-support.md"}));
  // Empty input still prints a record, the empty object, and leaves standard error empty.
  r = run_css({"--declarations", ""});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "{}\n");
  EXPECT_EQ(r.err, "");
}


// The value families as a game author meets them in the harness.
TEST(TavricCss, ShowsTheValueFamilies) {
  auto r = run_css({"--declarations",
                    "transform: translate(10px, 50%) scale(2); filter: sharpen(1); "
                    "grid-template-columns: repeat(2, minmax(0, 1fr)); transition: opacity 300ms; "
                    "-tavric-bloom: 50%; mask-image: image-set(a.png)"});
  EXPECT_EQ(r.exit_code, 0);
  const json dump = json::parse(r.out);
  EXPECT_EQ(dump["transform"]["translate_x"], 10.0);
  // Pixels and percentages of a translation live in separate fields, so 10px and 50% can stand
  // together.
  EXPECT_EQ(dump["transform"]["translate_y_percent"], 50.0);
  EXPECT_EQ(dump["transform"]["scale_x"], 2.0);
  // The single argument of scale(2) fills both axes.
  EXPECT_EQ(dump["transform"]["scale_y"], 2.0);
  EXPECT_FALSE(dump.contains("filter_matrices_pre"));
  EXPECT_FALSE(dump.contains("bloom_layers"));
  // The repeat is expanded while parsing: two tracks, not one repeat entry.
  EXPECT_EQ(dump["grid_template_columns"].size(), 2u);
  EXPECT_EQ(dump["grid_template_columns"][1]["min_auto"], false);
  // Durations are held in seconds, so 300ms reads 0.3, compared as a float because 0.3 has no
  // exact binary form.
  EXPECT_FLOAT_EQ(dump["transitions"][0]["duration"].get<float>(), 0.3f);
  // The three rejected values share one line, in the order they were declared.
  EXPECT_EQ(r.err_lines(), (std::vector<std::string>{
      "UI [probe.html]: 3 unsupported CSS value(s) ignored: filter: sharpen(1) [<style>], -tavric-bloom: 50% "
      "[<style>], mask-image: image-set(a.png) [<style>] -- docs/ui-css-support.md"}));
}

}  // namespace
