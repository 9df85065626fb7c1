// The ambient occlusion and contact shadow blocks.
#include "scene3d/environment/occlusion_blocks.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/vocab/vocab_hint.h"

namespace game {
namespace {

using Json = nlohmann::json;

// Unlike the FogVolume reader, this one collects findings in a list, so one block can give
// several. Each row checks three things together: the keys found and their order, success exactly
// when there are none, and settings equal to the defaults after a failure.
TEST(OcclusionBlocks, Ssao) {
  struct Case {
    const char* block;
    std::vector<std::string> keys;
  };
  // Radius 16 and intensity 0 are accepted, so those limits are inclusive. A block that is not an
  // object is reported under the block's own key. The last row expects power, light_affect,
  // ao_channel_affect, which is not alphabetical: values are checked in the reader's own order.
  const Case cases[] = {
      {R"({})", {}},
      {R"({"enabled": false})", {}},
      {R"({"radius": 16, "intensity": 0, "power": 0.1, "sharpness": 1})", {}},
      {R"(true)", {"environment.ssao"}},
      {R"({"radius": 0})", {"environment.ssao.radius"}},
      {R"({"quality": 2, "radius": 2})", {"environment.ssao.quality"}},
      {R"({"enabled": "yes"})", {"environment.ssao.enabled"}},
      {R"({"power": 9, "light_affect": -1, "ao_channel_affect": 2})",
       {"environment.ssao.power", "environment.ssao.light_affect", "environment.ssao.ao_channel_affect"}},
  };
  for (const Case& c : cases) {
    SsaoSettings s;
    std::vector<Scene3DDiag> diags;
    const bool ok = parse_ssao_block(Json::parse(c.block), s, diags);
    std::vector<std::string> keys;
    for (const Scene3DDiag& d : diags) keys.push_back(d.key);
    EXPECT_EQ(keys, c.keys) << c.block;
    EXPECT_EQ(ok, c.keys.empty()) << c.block;
    if (!ok) {
      // One bad key discards the good ones too: with "quality" unknown, the valid radius of 2 must
      // not be left in the settings.
      EXPECT_EQ(s, SsaoSettings{}) << c.block;
    }
  }

  SsaoSettings s;
  std::vector<Scene3DDiag> diags;
  // An empty object is enough to switch the effect on, with every other field at its default.
  ASSERT_TRUE(parse_ssao_block(Json::object(), s, diags));
  SsaoSettings want;
  want.enabled = true;
  EXPECT_EQ(s, want);
  // Switching the block off does not drop its values: the radius of 3 is kept for when the effect
  // is turned on later.
  ASSERT_TRUE(parse_ssao_block(Json::parse(R"({"enabled": false, "radius": 3})"), s, diags));
  EXPECT_FALSE(s.enabled);
  EXPECT_EQ(s.radius, 3.0f);
}

TEST(OcclusionBlocks, Texts) {
  struct Case {
    bool ssao;
    const char* block;
    // These are std::string and not const char* because some rows are put together at run time
    // with vocab_hint.
    std::string detail, fix;
  };
  const Case cases[] = {
      {true, R"({"radius": 0})", "'environment.ssao.radius' must be a number in [0.01, 16], got 0",
       "the world-space radius (m) GTAO looks for occluders in (godot ssao_radius, default 1)"},
      {true, R"({"quality": 2})", "'environment.ssao.quality' is not a ssao setting (" + vocab_hint("ssao", "quality") + ")",
       "use one of: enabled, radius, intensity, power, sharpness, light_affect, ao_channel_affect"},
      {true, R"({"enabled": "yes"})", "'environment.ssao.enabled' must be true or false, got \"yes\"",
       "false = declared but off (set-environment / a later patch turns it on)"},
      {false, R"({"length": 9})", "'environment.contact_shadow.length' must be a number in [0.01, 8], got 9",
       "how far (m) each pixel looks toward the sun for an occluder (default 0.3)"},
      {false, R"({"opacity": 1})",
       "'environment.contact_shadow.opacity' is not a contact_shadow setting (" +
           vocab_hint("contact_shadow", "opacity") + ")",
       "use one of: enabled, length, thickness"},
      {false, R"([])", "'environment.contact_shadow' must be an object, got []",
       "write {\"length\": 0.3, \"thickness\": 0.2} (declaring the block turns the sun's contact shadow on)"},
  };
  for (const Case& c : cases) {
    std::vector<Scene3DDiag> diags;
    if (c.ssao) {
      SsaoSettings s;
      parse_ssao_block(Json::parse(c.block), s, diags);
    } else {
      ContactShadowSettings s;
      parse_contact_shadow_block(Json::parse(c.block), s, diags);
      EXPECT_EQ(s, ContactShadowSettings{});
    }
    // This has to be an ASSERT: the next lines index diags[0], which is undefined on an empty
    // vector.
    ASSERT_EQ(diags.size(), 1u) << c.block;
    EXPECT_EQ(diags[0].detail, c.detail);
    EXPECT_EQ(diags[0].fix, c.fix);
  }
  // The expected text above is built with the same vocab_hint call, so an empty hint would still
  // match it. This check makes sure there is a hint to show.
  EXPECT_FALSE(vocab_hint("ssao", "quality").empty());
}

TEST(OcclusionBlocks, ContactShadow) {
  ContactShadowSettings s;
  std::vector<Scene3DDiag> diags;
  ASSERT_TRUE(parse_contact_shadow_block(Json::parse(R"({"length": 8, "thickness": 0.01})"), s, diags));
  EXPECT_TRUE(s.enabled);
  EXPECT_EQ(s.length, 8.0f);
  EXPECT_EQ(s.thickness, 0.01f);
  // s still holds the length of 8 from the previous parse. Comparing equal to the defaults shows
  // that the reader starts afresh on each call, and that the default state is off.
  ASSERT_TRUE(parse_contact_shadow_block(Json::parse(R"({"enabled": false})"), s, diags));
  EXPECT_EQ(s, ContactShadowSettings{});
}

}  // namespace
}  // namespace game
