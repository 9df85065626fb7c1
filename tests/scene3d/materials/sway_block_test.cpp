// The sway block: its required amplitude, the ranges, case-sensitive weight
// names, the first unlisted key, and values read before a failure kept.
#include "scene3d/materials/sway_block.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

// Each case gets its own `out` and `diag`, so nothing an earlier block left behind can satisfy a
// later check.
TEST(SwayBlock, RefusedBlocksReportTheFirstProblem) {
  const std::string amplitude = "a number in [0, 10] (metres the swaying end moves at wind strength 1)";
  const std::string weight = "\"top\" (the base stays) | \"bottom\" (the top stays: a hanging lantern) | \"uniform\"";
  struct Case {
    const char* block;
    const char* key;
    std::string detail;
    std::string fix;
  };
  // The last case depends on key order: nlohmann's default object keeps its keys sorted, so
  // `speed` is met before `wind` and is the one reported, although the text writes `wind` first.
  // Frequency 0.0005 is refused here and 0.001 is accepted in the next test, so the lower limit
  // lies between those two.
  const Case cases[] = {
      {"{}", "sway.amplitude", "'sway.amplitude' must be " + amplitude + ", got (absent)",
       "fix sway.amplitude (" + amplitude + ")"},
      {"0.5", "sway", "'sway' must be an object, got 0.5",
       "write {\"amplitude\": 0.08, \"frequency\": 1, \"weight\": \"top\"}"},
      {R"({"amplitude": 10.5})", "sway.amplitude", "'sway.amplitude' must be " + amplitude + ", got 10.5", ""},
      {R"({"amplitude": 1, "frequency": 0})", "sway.frequency", "", ""},
      {R"({"amplitude": 1, "frequency": 0.0005})", "sway.frequency", "", ""},
      {R"({"amplitude": 1, "weight": "Top"})", "sway.weight", "'sway.weight' must be " + weight + ", got \"Top\"",
       "fix sway.weight (" + weight + ")"},
      {R"({"wind": 1, "amplitude": 1, "speed": 2})", "sway.speed", "", "use one of: amplitude, frequency, weight"},
  };
  for (const Case& c : cases) {
    game::SwaySettings3D out;
    game::Scene3DDiag diag;
    EXPECT_FALSE(game::parse_sway(Json::parse(c.block), out, diag)) << c.block;
    EXPECT_EQ(diag.code, "scene3d.sway.invalid") << c.block;
    EXPECT_EQ(diag.key, c.key) << c.block;
    // An empty detail or fix means the text is not compared; code and key are compared for every
    // block.
    if (!c.detail.empty()) {
      EXPECT_EQ(diag.detail, c.detail) << c.block;
    }
    if (!c.fix.empty()) {
      EXPECT_EQ(diag.fix, c.fix) << c.block;
    }
  }
}

TEST(SwayBlock, AcceptedBlocksAndTheValuesKeptOnFailure) {
  struct Case {
    const char* block;
    float amplitude, frequency;
    uint8_t weight;
  };
  // The first block gives only the amplitude, so it pins the defaults: frequency 1 and weight 0.
  // "bottom" reads as 1 and "uniform" as 2.
  const Case cases[] = {
      {R"({"amplitude": 0})", 0.0f, 1.0f, 0},
      {R"({"amplitude": 10, "frequency": 16, "weight": "uniform"})", 10.0f, 16.0f, 2},
      {R"({"amplitude": 0.08, "frequency": 0.001, "weight": "bottom"})", 0.08f, 0.001f, 1},
  };
  for (const Case& c : cases) {
    game::SwaySettings3D out;
    // A leftover phase that the parser has to put back to 0, even though no block mentions it.
    out.phase = 3.0f;
    game::Scene3DDiag diag;
    ASSERT_TRUE(game::parse_sway(Json::parse(c.block), out, diag)) << c.block << diag.detail;
    EXPECT_EQ(out.amplitude, c.amplitude) << c.block;
    EXPECT_EQ(out.frequency, c.frequency) << c.block;
    EXPECT_EQ(out.kind, c.weight) << c.block;
    EXPECT_EQ(out.phase, 0.0f) << "the drawing sets the phase";
  }
  game::SwaySettings3D out;
  game::Scene3DDiag diag;
  // Only the weight is wrong, and by then the two numbers are already stored. A caller that gets
  // false must not assume `out` is unchanged.
  EXPECT_FALSE(game::parse_sway(Json::parse(R"({"amplitude": 0.3, "frequency": 4, "weight": "left"})"), out, diag));
  EXPECT_EQ(out.amplitude, 0.3f);
  EXPECT_EQ(out.frequency, 4.0f);
}

}  // namespace
