// The environment's fog block: all or nothing, every key's expected text.
#include "scene3d/environment/environment_fog_block.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace game {
namespace {

using Json = nlohmann::json;

TEST(EnvironmentFogBlock, Cases) {
  struct Case {
    const char* block;
    std::vector<std::string> keys;  // the findings' keys; empty: accepted
  };
  // Limits can lie close together: a curve of 0.0001 loads and 0 does not. Height and
  // height_density may be negative, but 17 is too large for the latter. A block that is not an
  // object gives one finding under 'environment.fog' itself, with no key below it.
  const Case cases[] = {
      {R"({})", {}},
      {R"({"curve": 0.0001})", {}},
      {R"({"height": -50, "height_density": -2})", {}},
      {R"({"curve": 0})", {"environment.fog.curve"}},
      {R"({"mode": "linear"})", {"environment.fog.mode"}},
      {R"({"colour": [1, 1, 1, 1]})", {"environment.fog.colour"}},
      {R"("thick")", {"environment.fog"}},
      {R"({"enabled": 1, "depth_end": -1, "sky_affect": 2})",
       {"environment.fog.enabled", "environment.fog.depth_end", "environment.fog.sky_affect"}},
      {R"({"color": [1, 1, 1, 2], "depth_begin": 2000000, "height_density": 17})",
       {"environment.fog.color", "environment.fog.depth_begin", "environment.fog.height_density"}},
      // Unknown keys first, in byte order, then the fields in their reading order.
      {R"({"zz": 1, "sky_affect": 2, "mode": "linear", "enabled": 1, "height": "up", "color": 5, "curve": 0,
          "aa": 0, "density": -1})",
       {"environment.fog.aa", "environment.fog.zz", "environment.fog.enabled", "environment.fog.mode",
        "environment.fog.color", "environment.fog.density", "environment.fog.curve", "environment.fog.height",
        "environment.fog.sky_affect"}},
  };
  for (const Case& c : cases) {
    EnvironmentFogSettings fog;
    fog.density = 5.0f;  // the reader starts from the defaults
    std::vector<Scene3DDiag> diags;
    const bool ok = parse_environment_fog(Json::parse(c.block), fog, diags);
    std::vector<std::string> keys;
    for (const Scene3DDiag& d : diags) keys.push_back(d.key);
    // Comparing the full list pins the order and shows that the reader goes on after the first bad
    // key, so an author sees all the problems at once.
    EXPECT_EQ(keys, c.keys) << c.block;
    EXPECT_EQ(ok, c.keys.empty()) << c.block;
    if (!ok) {
      // The density of 5 set above must be gone as well: a refusal resets the record and does not
      // just leave it as it came in.
      EXPECT_EQ(fog, EnvironmentFogSettings{}) << c.block << ": a refused block is the default fog, off";
    }
  }
}

TEST(EnvironmentFogBlock, AnEmptyBlockTurnsOnTheDefaultFog) {
  EnvironmentFogSettings fog;
  std::vector<Scene3DDiag> diags;
  ASSERT_TRUE(parse_environment_fog(Json::object(), fog, diags));
  // An exponential fog of 0.01 a metre in a grey-blue, depth 10 to 100 m,
  // linear, no height fog, all of it on a drawn sky.
  const EnvironmentFogSettings want{true, 1, Color{0.518f, 0.553f, 0.608f, 1.0f}, 0.01f, 10.0f, 100.0f, 1.0f,
                                    0.0f, 0.0f, 1.0f};
  // The wanted record is filled by position, so its values follow the order of the fields in the
  // struct; moving a field there shifts them. The 1 after true is the exponential mode.
  EXPECT_EQ(fog, want);
  EnvironmentFogSettings off = want;
  // An empty block and a refused one differ in this flag alone: {} asks for fog and gets it with
  // each default, while a refused block leaves it off.
  off.enabled = false;
  EXPECT_EQ(EnvironmentFogSettings{}, off) << "a refused block goes back to the same fog, off";

  // The record still holds the fog that was on. An "enabled" of false in the text wins over the
  // rule that a present block turns the fog on, and the other keys are read all the same.
  ASSERT_TRUE(parse_environment_fog(Json::parse(R"({"enabled": false, "mode": "depth", "curve": 2})"), fog, diags));
  EXPECT_FALSE(fog.enabled);
  // "depth" is stored as 0 and "exponential" as 1.
  EXPECT_EQ(fog.mode, 0);
  EXPECT_EQ(fog.curve, 2.0f);
}

TEST(EnvironmentFogBlock, Texts) {
  struct Case {
    const char* block;
    const char* detail;
    const char* fix;
  };
  // The description of what a key expects appears twice, after 'must be' in the detail and in
  // parentheses in the fix, so a changed range has to be changed in both columns. An unknown key
  // gets the list of keys instead, and a block of the wrong type gets an example to copy.
  const Case cases[] = {
      {R"({"density": 20})",
       "'environment.fog.density' must be a number in [0, 16] (exponential: per metre; depth: the maximum amount), "
       "got 20",
       "fix environment.fog.density (a number in [0, 16] (exponential: per metre; depth: the maximum amount))"},
      {R"({"mode": "linear"})", "'environment.fog.mode' must be \"depth\" | \"exponential\", got \"linear\"",
       "fix environment.fog.mode (\"depth\" | \"exponential\")"},
      {R"({"colour": 1})", "'environment.fog.colour' is not a fog setting",
       "use one of: enabled, mode, color, density, depth_begin, depth_end, curve, height, height_density, sky_affect"},
      {R"(["thick"])", "'environment.fog' must be an object, got [\"thick\"]",
       "write {\"mode\": \"exponential\", \"density\": 0.02, \"color\": [..]}"},
  };
  for (const Case& c : cases) {
    EnvironmentFogSettings fog;
    std::vector<Scene3DDiag> diags;
    // The result is not looked at, since each row here is refused; the single finding asserted
    // next says so.
    parse_environment_fog(Json::parse(c.block), fog, diags);
    ASSERT_EQ(diags.size(), 1u) << c.block;
    EXPECT_EQ(diags[0].detail, c.detail);
    EXPECT_EQ(diags[0].fix, c.fix);
  }
}

}  // namespace
}  // namespace game
