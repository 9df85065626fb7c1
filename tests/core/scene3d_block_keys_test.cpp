// The shared voice of the 3D block readers: value texts, prefixed keys with
// and without a fixed code, the first unlisted key in byte order, and the
// block check with its vocabulary hint.
#include "core/scene3d_block_keys.h"

#include <gtest/gtest.h>

#include <array>
#include <string_view>

#include <nlohmann/json.hpp>

namespace {

using game::Scene3DDiag;
using nlohmann::json;

TEST(Scene3DBlockKeys, InvalidValueTexts) {
  struct Case {
    json holder;
    std::string got;  // what follows ", got "
  };
  const Case cases[] = {
      {json::parse(R"({"other": 1})"), "(absent)"},
      {json::parse("[1, 2, 3]"), "(absent)"},  // a holder that is no object
      {json(7), "(absent)"},
      {json::parse(R"({"k": "1, 2, 3"})"), "\"1, 2, 3\""},
      {json::parse(R"({"k": [1, 2, 3]})"), "[1,2,3]"},
      {json::parse(R"({"k": {"z": 1, "a": [true, null]}})"), R"({"a":[true,null],"z":1})"},
      {json::parse(R"({"k": "caf\u00e9 \"q\""})"), "\"caf\xC3\xA9 \\\"q\\\"\""},
  };
  for (const Case& c : cases) {
    Scene3DDiag d;
    game::make_invalid_value_diag(d, c.holder, "k", "a thing");
    EXPECT_EQ(d.detail, "'k' must be a thing, got " + c.got) << c.holder;
    EXPECT_EQ(d.fix, "write 'k' as a thing");
    EXPECT_EQ(d.code, "scene3d.k.invalid");
  }
}

TEST(Scene3DBlockKeys, PrefixedInvalidValue) {
  const json block = json::parse(R"({"alpha": [1,2,3], "cull": "sideways"})");
  struct Case {
    std::string_view prefix;
    std::string_view override_code;
    std::string_view key;
    std::string code;
    std::string key_field;
    std::string detail;
    std::string fix;
  };
  const Case cases[] = {
      {"material.", "scene3d.material.invalid", "cull", "scene3d.material.invalid", "material.cull",
       "'material.cull' must be \"back\" | \"none\", got \"sideways\"", "fix material.cull (\"back\" | \"none\")"},
      // Without an override the code names the bare key, not the prefixed one.
      {"material.", "", "alpha", "scene3d.alpha.invalid", "material.alpha",
       "'material.alpha' must be \"back\" | \"none\", got [1,2,3]", "fix material.alpha (\"back\" | \"none\")"},
      {"", "", "cull", "scene3d.cull.invalid", "cull", "'cull' must be \"back\" | \"none\", got \"sideways\"",
       "fix cull (\"back\" | \"none\")"},
  };
  for (const Case& c : cases) {
    Scene3DDiag d{"old", "old", "old", "old"};
    EXPECT_FALSE(game::make_prefixed_invalid_diag(d, block, c.prefix, c.override_code, c.key, "\"back\" | \"none\""));
    EXPECT_EQ(d.code, c.code);
    EXPECT_EQ(d.key, c.key_field);
    EXPECT_EQ(d.detail, c.detail);
    EXPECT_EQ(d.fix, c.fix);
  }
}

constexpr std::array<std::string_view, 3> kSwayKeys = {"amplitude", "frequency", "weight"};

TEST(Scene3DBlockKeys, FirstUnknownKeyInByteOrder) {
  // Written zeta first; the object holds its keys sorted, so alpha is first.
  EXPECT_EQ(game::find_unknown_key(json::parse(R"({"zeta": 1, "weight": 2, "alpha": 3})"), kSwayKeys), "alpha");
  EXPECT_EQ(game::find_unknown_key(json::parse(R"({"weight": 1, "amplitude": 2})"), kSwayKeys), "");
  EXPECT_EQ(game::find_unknown_key(json::object(), kSwayKeys), "");
  // Exact bytes: a case variant is unlisted.
  EXPECT_EQ(game::find_unknown_key(json::parse(R"({"Weight": 1})"), kSwayKeys), "Weight");
}

TEST(Scene3DBlockKeys, BlockCheck) {
  Scene3DDiag d{"c", "k", "d", "f"};
  EXPECT_TRUE(game::check_block_keys(json::parse(R"({"amplitude": 0.1})"), kSwayKeys, "sway", d));
  EXPECT_EQ(d.code, "c");  // left as it was
  EXPECT_EQ(d.detail, "d");

  EXPECT_FALSE(game::check_block_keys(json::parse(R"({"zeta": 1, "speed": 2})"), kSwayKeys, "sway", d));
  EXPECT_EQ(d.code, "scene3d.sway.invalid");
  EXPECT_EQ(d.key, "sway.speed");
  EXPECT_EQ(d.detail, "'speed' is not a key of this sway block");  // no hint, not even a space
  EXPECT_EQ(d.fix, "use one of: amplitude, frequency, weight");

  constexpr std::array<std::string_view, 2> kMaterialKeys = {"albedo_color", "metallic"};
  EXPECT_FALSE(game::check_block_keys(json::parse(R"({"metalness": 1})"), kMaterialKeys, "material", d));
  EXPECT_EQ(d.key, "material.metalness");
  EXPECT_EQ(d.detail,
            "'metalness' is not a key of this material block (three.js's 'metalness' is 'metallic' in Tavric (same))");
  EXPECT_EQ(d.fix, "use one of: albedo_color, metallic");
}

}  // namespace
