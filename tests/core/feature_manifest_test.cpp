/*
 * Pins the text of the built-in feature manifest, the lookups on the feature catalog and the check
 * of a project's required_features list. The check tests run through the helpers check and
 * check_text, which capture the log during one call and parse each message as JSON. A test can
 * then compare both the verdict and the exact diagnostics. The expected values depend on the
 * features this build enables, so changing that set means updating them.
 */
#include "core/feature_manifest.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "testkit/log_capture.h"

namespace {

using nlohmann::json;

TEST(FeatureManifest, TextShape) {
  const std::string& text = game::feature_manifest_json();
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.front(), '\n');
  EXPECT_EQ(text.back(), '\n');
  // The search starts at index 1 to skip the leading newline, so the next newline found has to be
  // the closing one.
  EXPECT_EQ(text.find('\n', 1), text.size() - 1);  // one line of JSON
  const json m = json::parse(text);
  EXPECT_EQ(m["$schema"], "../schemas/feature-manifest.json");
  EXPECT_EQ(m["cmake_cache_hash"].get<std::string>().size(), 64u);
  EXPECT_EQ(m["engine_version"].get<std::string>().size(), 8u);
  std::vector<std::string> ids;
  for (const json& f : m["enabled_features"]) ids.push_back(f["id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"asset-resolver", "audio", "input", "physics-2d", "save", "scripting",
                                           "tween", "ui"}));
  // Index 4 is "save" because of the id order asserted just above; a feature sorting before it
  // would shift the index.
  const json& save = m["enabled_features"][4];
  EXPECT_EQ(save["lua_modules"], json::array({"Save"}));
  EXPECT_TRUE(save["cmake_option"].is_null());
  EXPECT_TRUE(save["notice_required"].get<bool>());
  EXPECT_EQ(save["spdx_id"], "MIT");
  // Members serialise in name order, as the manifest is stored.
  EXPECT_EQ(text.substr(0, 30), "\n{\"$schema\":\"../schemas/featur");
  EXPECT_LT(text.find("\"cmake_option\""), text.find("\"distribution_kind\""));
}

TEST(FeatureManifest, Lookups) {
  EXPECT_STREQ(game::feature_for_node_type("RigidBody2D"), "physics-2d");
  // "spine" is absent from the enabled ids above, so the lookup also answers for features that are
  // not built in.
  EXPECT_STREQ(game::feature_for_node_type("Spine"), "spine");
  EXPECT_EQ(game::feature_for_node_type("rigidbody2d"), nullptr);
  EXPECT_EQ(game::feature_for_node_type(nullptr), nullptr);
  EXPECT_STREQ(game::feature_build_option("hot-reload"), "GAME_ENGINE_ENABLE_HOT_RELOAD");
  // Null here means that no build option belongs to the feature, although "audio" is enabled.
  EXPECT_EQ(game::feature_build_option("audio"), nullptr);
}

struct Check {
  bool ok;
  std::vector<json> lines;
};

// The capture has to be alive before the call so that it receives the diagnostics. A message that
// is not JSON makes json::parse throw and fails the test. A null text stands for an absent project
// file.
Check check(const std::string* text) {
  testkit::LogCapture log;
  Check c;
  c.ok = game::check_required_features(text, "/p/project.json", "/p/");
  for (const std::string& m : log.messages()) c.lines.push_back(json::parse(m));
  return c;
}

Check check_text(const std::string& text) { return check(&text); }

TEST(FeatureManifest, CheckPassesWhenEverythingIsThere) {
  // An absent key, an empty list and a list of enabled features all pass without logging a line.
  for (const char* text : {R"({})", R"({"required_features":[]})", R"({"required_features":["audio","ui"]})"}) {
    const Check c = check_text(text);
    EXPECT_TRUE(c.ok) << text;
    EXPECT_TRUE(c.lines.empty()) << text;
  }
}

TEST(FeatureManifest, ProjectFileProblems) {
  const Check missing = check(nullptr);
  EXPECT_FALSE(missing.ok);
  ASSERT_EQ(missing.lines.size(), 1u);
  EXPECT_EQ(missing.lines[0], json::parse(R"({"code":"project.manifest.missing","file":"/p/project.json",
      "fix":"Create project.json in the selected project root, or pass --project <dir>."})"));

  const Check trailing = check_text(R"({"a":1,})");
  ASSERT_EQ(trailing.lines.size(), 1u);
  EXPECT_EQ(trailing.lines[0]["code"], "project.manifest.invalid_json");
  // Only the presence of the error text is checked, since its wording comes from the JSON parser.
  EXPECT_FALSE(trailing.lines[0]["error"].get<std::string>().empty());

  const Check comment = check_text("// no comments\n{}");
  EXPECT_EQ(comment.lines.at(0)["code"], "project.manifest.invalid_json");

  const Check array = check_text("[]");
  EXPECT_EQ(array.lines.at(0), json::parse(R"({"code":"project.manifest.invalid","file":"/p/project.json",
      "fix":"project.json must be a JSON object."})"));

  // An explicit null is rejected, unlike an absent key, which passes.
  for (const char* value : {"\"audio\"", "null"}) {
    const Check c = check_text(std::string(R"({"required_features":)") + value + "}");
    EXPECT_FALSE(c.ok);
    ASSERT_EQ(c.lines.size(), 1u);
    EXPECT_EQ(c.lines[0], json::parse(R"({"code":"project.required_features.invalid","file":"/p/project.json",
        "fix":"Set required_features to an array of feature id strings.","key":"required_features"})"));
  }
}

TEST(FeatureManifest, EveryMissingEntryIsReported) {
  // Five entries give four lines in list order: 3 is not a string, "spine" is not built in,
  // "Audio" fails on its capital letter, "audio" passes, and the second "spine" is reported again.
  const Check c = check_text(R"({"required_features":[3,"spine","Audio","audio","spine"]})");
  EXPECT_FALSE(c.ok);
  ASSERT_EQ(c.lines.size(), 4u);
  EXPECT_EQ(c.lines[0], json::parse(R"({"code":"project.required_features.invalid_item","file":"/p/project.json",
      "fix":"Every required_features entry must be a feature id string.","key":"required_features"})"));
  EXPECT_EQ(c.lines[1], json::parse(R"({"code":"engine.feature.missing","feature":"spine","file":"/p/project.json",
      "fix":"rebuild engine with -DGAME_ENGINE_ENABLE_SPINE=ON, OR remove this feature from project.json required_features",
      "key":"required_features","project":"/p/"})"));
  // Ids are case-sensitive, so "Audio" is unknown to the catalog and the fix has no build option
  // to name.
  EXPECT_EQ(c.lines[2]["feature"], "Audio");
  EXPECT_EQ(c.lines[2]["fix"],
            "remove this feature from project.json required_features, or add it to the engine feature catalog");
  EXPECT_EQ(c.lines[3]["feature"], "spine");  // duplicates are checked each time
}

// A missing feature alone refuses the project, wherever it stands.
TEST(FeatureManifest, AMissingFeatureAloneRefusesTheProject) {
  for (const char* list : {R"(["spine"])", R"(["Audio"])", R"(["audio","spine"])", R"(["spine","ui"])"}) {
    const Check c = check_text(std::string(R"({"required_features":)") + list + "}");
    EXPECT_FALSE(c.ok) << list;
    ASSERT_EQ(c.lines.size(), 1u) << list;
    EXPECT_EQ(c.lines[0]["code"], "engine.feature.missing") << list;
  }
}

}  // namespace
