// build/tavric-css as the later CSS issues use it: one dump line on standard
// output, the flushed diagnostics on standard error, status 0.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "testkit/run_process.h"

namespace {

using nlohmann::json;

testkit::ProcessResult run_css(const std::vector<std::string>& args) {
  return testkit::run_process(std::string(TAVRIC_BINARY_DIR) + "/tavric-css", args);
}

TEST(TavricCss, DumpsTheRecordAndFlushesTheDiagnostics) {
  const auto r = run_css({"--declarations",
                          "width: 10px !important; zoom: 2; cursor: pointer; color: purple; "
                          "border: 1px solid rgb(0, 0, 0); float: left; ZOOM: 3",
                          "--path", "ui/menus/main.html"});
  EXPECT_EQ(r.exit_code, 0);
  const auto out = r.out_lines();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(json::parse(out[0]), json::parse(R"({"width":{"unit":"Px","value":10.0},
      "border_width":{"unit":"Px","value":1.0},"border_color":[0.0,0.0,0.0,1.0],"border_style_none":false,
      "border_image_reset":true})"));
  EXPECT_EQ(r.err_lines(), (std::vector<std::string>{
      "UI [main.html]: 2 CSS property(ies) the engine does not implement (declaration ignored): zoom [<style>], "
      "float [<style>] -- status / priority: docs/ui-css-support.md §1",
      "UI [main.html]: 1 unsupported CSS value(s) ignored: color: purple [<style>] -- docs/ui-css-support.md"}));
}

TEST(TavricCss, DefaultDocumentAndCleanInput) {
  auto r = run_css({"--declarations", "height: 2px; width: nope"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(json::parse(r.out), json::parse(R"({"height":{"unit":"Px","value":2.0}})"));
  EXPECT_EQ(r.err_lines(), (std::vector<std::string>{
      "UI [probe.html]: 1 unsupported CSS value(s) ignored: width: nope [<style>] -- docs/ui-css-support.md"}));
  r = run_css({"--declarations", ""});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "{}\n");
  EXPECT_EQ(r.err, "");
}

}  // namespace
