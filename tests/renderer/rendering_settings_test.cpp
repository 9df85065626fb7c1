// The `rendering` section reader: accepted values, every finding with its
// code, key and message, and the all-or-nothing rule; the option parsers.
#include "renderer/rendering_settings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace game {
namespace {

using nlohmann::json;

// Feeds small JSON documents to read_rendering_settings and checks what it stores and what it
// reports. The JSON tests share read(), which parses a text and returns the flag, the settings and
// the findings in one Read, so nothing carries over from one document to the next. The table tests
// wrap a fragment in a "rendering" object and compare the findings in the order they came. A
// section is taken whole or not at all, so the failing cases also look for default settings.
// Warnings come from a second call, validate_post_settings, and the option parsers are tested on
// plain strings.
struct Read {
  bool ok;
  RenderSettings settings;
  ConfigDiagnostics findings;
};

// json::parse throws on malformed text, so a typo in a test's JSON ends that test with an
// exception instead of showing up as a finding.
Read read(const std::string& text) {
  Read r;
  r.ok = read_rendering_settings(json::parse(text), r.settings, r.findings);
  return r;
}

TEST(RenderingSettings, AcceptedValuesAreStored) {
  // Several values sit on the closed end of their range: 16 steps, shadow size 4096, bias 0,
  // normal bias 10 and distance 10000. Tightening one of those limits by mistake makes this read
  // fail.
  const Read r = read(R"({"rendering": {"hdr": true, "hdr_output": "auto", "texture_filter": "nearest",
      "snap_2d_transforms_to_pixel": true, "shading_steps": 16, "shading_model": "pbr",
      "shadow": {"size": 4096, "bias": 0, "normal_bias": 10, "max_distance": 10000, "positional_max_lights": 8},
      "lights": {"mode": "clustered", "max_per_view": 8, "max_per_cluster": 128},
      "anti_aliasing": {"msaa_3d": "4x", "use_taa": true, "screen_space_aa": "fxaa"},
      "post": {"exposure": 1.5, "tonemap": {"operator": "aces"}, "bloom": {"intensity": 2, "levels": 4}}}})");
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.findings.empty());
  EXPECT_TRUE(r.settings.hdr);
  // Names are stored as numbers: "auto" is 1 here, and "nearest" below is 2, while 1 is the
  // filter's default.
  EXPECT_EQ(r.settings.hdr_output, 1);
  EXPECT_EQ(r.settings.texture_filter, 2u);
  EXPECT_TRUE(r.settings.snap_2d_transforms_to_pixel);
  EXPECT_EQ(r.settings.render_3d.shading_steps, 16);
  EXPECT_EQ(r.settings.render_3d.shading_model, ShadingModel::Pbr);
  EXPECT_EQ(r.settings.render_3d.shadow_size, 4096);
  EXPECT_FLOAT_EQ(r.settings.render_3d.shadow_bias, 0.0f);
  EXPECT_FLOAT_EQ(r.settings.render_3d.shadow_max_distance, 10000.0f);
  EXPECT_EQ(r.settings.render_3d.lights_mode, LightsMode::Clustered);
  // The three members in order: "4x" as the count 4, the TAA flag, and "fxaa" as 1.
  EXPECT_EQ(r.settings.anti_aliasing, (AntiAliasingSettings{4, true, 1}));
  EXPECT_FLOAT_EQ(r.settings.post.exposure, 1.5f);
  EXPECT_EQ(r.settings.post.tonemap_operator, TonemapOperator::aces);
  // The JSON never says that bloom is on; it only gives a bloom block with two values in it.
  EXPECT_TRUE(r.settings.post.bloom_enabled);
  EXPECT_FLOAT_EQ(r.settings.post.bloom_intensity, 2.0f);
  EXPECT_EQ(r.settings.post.bloom_levels, 4u);
  // The threshold is absent from the JSON, so it must keep its default. Comparing with a fresh
  // PostSettings instead of a literal keeps this line right when the default changes.
  EXPECT_FLOAT_EQ(r.settings.post.bloom_threshold, PostSettings{}.bloom_threshold);
}

// The lowest values each range takes are taken, not refused: continuous light
// (0), two bands, and the smallest shadow maps.
TEST(RenderingSettings, TheLowerBoundsAreAccepted) {
  // Each row sets one key and expects the other two columns at their defaults, 0 steps and 2048
  // texels, so a value stored in the wrong member is noticed too.
  struct Case {
    const char* rendering;
    int32_t shading_steps, shadow_size, atlas_size;
  };
  const Case cases[] = {
      {R"({"shading_steps": 0})", 0, 2048, 2048},
      {R"({"shading_steps": 2})", 2, 2048, 2048},
      {R"({"shadow": {"size": 512}})", 0, 512, 2048},
      {R"({"shadow": {"positional_atlas_size": 512}})", 0, 2048, 512},
  };
  for (const Case& c : cases) {
    // The second row, for example, becomes {"rendering": {"shading_steps": 2}}.
    const Read r = read(std::string(R"({"rendering": )") + c.rendering + "}");
    EXPECT_TRUE(r.ok) << c.rendering;
    EXPECT_TRUE(r.findings.empty()) << c.rendering;
    EXPECT_EQ(r.settings.render_3d.shading_steps, c.shading_steps) << c.rendering;
    EXPECT_EQ(r.settings.render_3d.shadow_size, c.shadow_size) << c.rendering;
    EXPECT_EQ(r.settings.render_3d.positional_atlas_size, c.atlas_size) << c.rendering;
  }
}

// The post block is read with the project's codes and keys; any finding in
// it fails the whole section, post included.
TEST(RenderingSettings, ThePostBlockIsCheckedKeyByKey) {
  struct Case {
    const char* post;
    // The expected code and key of each finding, in reporting order. The vectors are compared
    // whole, so an extra or a missing finding fails the row as well.
    std::vector<std::pair<std::string, std::string>> code_key;
    const char* first_fix;  // null: not checked
  };
  const Case cases[] = {
      {R"({"blom": {}})", {{"project.rendering.unknown_key", "rendering.post.blom"}},
       "remove it, or use one of: dof, bloom, exposure, tonemap, above_ui, screen"},
      {R"({"bloom": {"intensity": 9, "levels": 6.0}})",
       {{"project.rendering.range", "rendering.post.bloom.intensity"},
        {"project.rendering.type", "rendering.post.bloom.levels"}},
       nullptr},
      {R"({"tonemap": {"operator": "reinhard"}})", {{"project.rendering.operator", "rendering.post.tonemap.operator"}},
       nullptr},
      {R"({"dof": {"mode": "depth"}})", {{"project.rendering.incomplete", "rendering.post.dof"}}, nullptr},
      {R"(7)", {{"project.rendering.type", "rendering.post"}}, nullptr},
      // A foreign engine's name inside the block gets its hint before the list.
      {R"({"msaa": "4x"})", {{"project.rendering.unknown_key", "rendering.post.msaa"}},
       "Godot / Unity's 'msaa' is 'anti_aliasing.msaa_3d' in Tavric"},
  };
  for (const Case& c : cases) {
    // "hdr": true is valid by itself and differs from the default. Finding it false after the read
    // therefore shows that an error inside post also discards good values outside it.
    const Read r = read(std::string(R"({"rendering": {"hdr": true, "post": )") + c.post + "}}");
    EXPECT_FALSE(r.ok) << c.post;
    std::vector<std::pair<std::string, std::string>> got;
    for (const ConfigDiagnostic& d : r.findings) got.emplace_back(d.code, d.key);
    EXPECT_EQ(got, c.code_key) << c.post;
    // The comparison above does not stop the test when it fails, so the list may still be empty
    // here and findings[0] needs the guard.
    if (c.first_fix && !r.findings.empty()) {
      // rfind with position 0 can match only at the start, which makes this a prefix test: the fix
      // text may go on after first_fix.
      EXPECT_EQ(r.findings[0].fix.rfind(c.first_fix, 0), 0u) << c.post << ": " << r.findings[0].fix;
    }
    // The whole record went back to its defaults.
    EXPECT_FALSE(r.settings.hdr) << c.post;
    // clamp is the default operator.
    EXPECT_EQ(r.settings.post.tonemap_operator, TonemapOperator::clamp) << c.post;
  }
}

TEST(RenderingSettings, PostWarningsComeFromTheValidatePass) {
  // knee and white only matter under the "knee" operator.
  const json root = json::parse(R"({"rendering": {"post": {"tonemap": {"operator": "aces", "knee": 0.5}}}})");
  // read() takes text, so the parsed root is dumped again; the read and the validate call then
  // judge the same document. The read accepts it without a finding, and only the second call
  // mentions the idle knee.
  const Read r = read(root.dump());
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.findings.empty());
  const ConfigDiagnostics warnings = validate_post_settings(root);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].code, "project.rendering.unused");
  EXPECT_EQ(warnings[0].key, "rendering.post.tonemap.knee");
  // A block with errors gives no warnings here: the read reported it.
  EXPECT_TRUE(validate_post_settings(json::parse(R"({"rendering": {"post": {"tonemap": {"operator": "aces",
      "knee": 0.5}, "bogus": 1}}})")).empty());
  // With the operator "knee" the same value is in use, so there is nothing to warn about.
  EXPECT_TRUE(validate_post_settings(json::parse(R"({"rendering": {"post": {"tonemap": {"operator": "knee",
      "knee": 0.5}}}})")).empty());
  // A root or a section that is not an object yields an empty list.
  EXPECT_TRUE(validate_post_settings(json::parse("[1]")).empty());
  EXPECT_TRUE(validate_post_settings(json::parse(R"({"rendering": 3})")).empty());
}

TEST(RenderingSettings, NoSectionOrNoObjectRootIsFine) {
  // A missing section is no error, and neither is a root that is an array or a number. A
  // "rendering" that is present but no object is refused, as the next test's first row shows.
  for (const char* text : {"{}", "[1, 2]", "3", R"({"display": {}})"}) {
    const Read r = read(text);
    EXPECT_TRUE(r.ok) << text;
    EXPECT_TRUE(r.findings.empty()) << text;
  }
}

TEST(RenderingSettings, FindingsCarryTheirCodeKeyAndMessage) {
  struct Case {
    const char* rendering;
    std::vector<std::pair<std::string, std::string>> code_key;
    // Null leaves the message unchecked; the code and key are still compared.
    const char* first_message;
  };
  // The row with zeta and alpha expects alpha first although zeta is written first, because
  // nlohmann::json keeps object keys sorted. The rows with 3.0 and 2048.0 expect a type finding,
  // not a range one: the parser keeps a number with a decimal point as a float, even when its
  // value is whole.
  const Case cases[] = {
      {R"([1])", {{"project.rendering.type", "rendering"}}, "'rendering' must be an object"},
      {R"({"exposure": 2})", {{"project.rendering.moved", "rendering.exposure"}},
       "'rendering.exposure' moved to 'rendering.post.exposure'"},
      {R"({"zeta": 1, "alpha": 2})",
       {{"project.rendering.unknown_key", "rendering.alpha"}, {"project.rendering.unknown_key", "rendering.zeta"}},
       "'rendering.alpha' is not a rendering setting"},
      {R"({"texture_filter": "inherit"})", {{"project.rendering.texture_filter", "rendering.texture_filter"}},
       "'rendering.texture_filter' is 'inherit': expected \"linear\" or \"nearest\" (\"inherit\" is a Node2D value)"},
      {R"({"texture_filter": 2})", {{"project.rendering.type", "rendering.texture_filter"}},
       "'rendering.texture_filter' must be a string: \"linear\" or \"nearest\""},
      {R"({"hdr_output": "on"})", {{"project.rendering.hdr_output", "rendering.hdr_output"}},
       "'rendering.hdr_output' is 'on': expected \"off\" or \"auto\""},
      {R"({"shading_steps": 1})", {{"project.rendering.range", "rendering.shading_steps"}},
       "'rendering.shading_steps' is 1: expected 0 (continuous) or 2..16"},
      {R"({"shading_steps": -3})", {{"project.rendering.range", "rendering.shading_steps"}},
       "'rendering.shading_steps' is -3: expected 0 (continuous) or 2..16"},
      {R"({"shading_steps": 17})", {{"project.rendering.range", "rendering.shading_steps"}}, nullptr},
      {R"({"shading_steps": 3.0})", {{"project.rendering.type", "rendering.shading_steps"}}, nullptr},
      {R"({"shadow": {"max_distance": 0}})", {{"project.rendering.range", "rendering.shadow.max_distance"}},
       "'rendering.shadow.max_distance' is 0: expected (0, 10000]"},
      {R"({"shadow": {"size": 2048.0}})", {{"project.rendering.type", "rendering.shadow.size"}},
       "'rendering.shadow.size' must be an integer (texels per side)"},
      {R"({"shadow": {"size": 100}})", {{"project.rendering.range", "rendering.shadow.size"}},
       "'rendering.shadow.size' is 100: expected [512, 4096]"},
      {R"({"shadow": {"pcf": true}})", {{"project.rendering.moved", "rendering.shadow.pcf"}}, nullptr},
      {R"({"lights": {"mode": 3}})", {{"project.rendering.type", "rendering.lights.mode"}},
       "'rendering.lights.mode' is 3: expected \"auto\", \"forward\" or \"clustered\""},
      {R"({"lights": {"mode": "Auto"}})", {{"project.rendering.range", "rendering.lights.mode"}}, nullptr},
      {R"({"shading_model": "standard"})", {{"project.rendering.shading_model", "rendering.shading_model"}},
       "'rendering.shading_model' is 'standard': expected \"lambert\" or \"pbr\" (a physically based material is "
       "\"pbr\" in Tavric)"},
      {R"({"shading_model": "Standard"})", {{"project.rendering.shading_model", "rendering.shading_model"}},
       "'rendering.shading_model' is 'Standard': expected \"lambert\" or \"pbr\""},
      {R"({"anti_aliasing": {"msaa_3d": 4}})", {{"project.rendering.type", "rendering.anti_aliasing.msaa_3d"}},
       "'rendering.anti_aliasing.msaa_3d' must be a string (4 given)"},
      {R"({"anti_aliasing": {"fxaa": true}})",
       {{"project.rendering.unknown_key", "rendering.anti_aliasing.fxaa"}}, nullptr},
      // Any finding sends everything back to the defaults, good values included.
      {R"({"hdr": true, "snap_2d_transforms_to_pixel": "yes"})",
       {{"project.rendering.type", "rendering.snap_2d_transforms_to_pixel"}}, nullptr},
  };
  for (const Case& c : cases) {
    const Read r = read(std::string(R"({"rendering": )") + c.rendering + "}");
    EXPECT_FALSE(r.ok) << c.rendering;
    // This must be an ASSERT: the loop below indexes code_key by the number of findings and would
    // run past its end if there were more findings than expected.
    ASSERT_EQ(r.findings.size(), c.code_key.size()) << c.rendering;
    for (size_t i = 0; i < r.findings.size(); ++i) {
      EXPECT_EQ(r.findings[i].code, c.code_key[i].first) << c.rendering;
      EXPECT_EQ(r.findings[i].key, c.code_key[i].second) << c.rendering;
    }
    if (c.first_message != nullptr) {
      EXPECT_EQ(r.findings[0].message, c.first_message) << c.rendering;
    }
    // This matters most for the last row, where hdr is given as true and only the snap value is
    // wrong.
    EXPECT_FALSE(r.settings.hdr) << c.rendering;
    EXPECT_EQ(r.settings.texture_filter, 1u) << c.rendering;
  }
}

TEST(RenderingSettings, FixTextsOfTheChecks) {
  // Two faults in one block give two findings, so the reader goes on after the first. size is
  // reported before bias although the parsed object holds bias first, which means the order is
  // that of the checks and not of the keys.
  Read r = read(R"({"rendering": {"shadow": {"size": 2048.0, "bias": 11}}})");
  ASSERT_EQ(r.findings.size(), 2u);
  // For a whole number written as a float, the fix is the corrected pair itself, 2048.0 turned
  // into 2048.
  EXPECT_EQ(r.findings[0].fix, "\"size\": 2048");
  EXPECT_EQ(r.findings[1].message, "'rendering.shadow.bias' is 11: expected [0, 10]");
  EXPECT_EQ(r.findings[1].fix, "use a value in that range (default 0.1)");
  r = read(R"({"rendering": {"frobnicate": 1}})");
  ASSERT_EQ(r.findings.size(), 1u);
  // A search instead of an equality leaves the text around the list open, but the list's names and
  // their order are pinned. A new rendering key has to be added here too.
  EXPECT_EQ(r.findings[0].fix.find("remove it, or use one of: hdr, hdr_output, post, texture_filter, "
                                   "snap_2d_transforms_to_pixel, shadow, shading_steps, shading_model, lights, "
                                   "anti_aliasing, ssao, volumetric_fog, screen_space_reflection, mesh_lod") !=
                std::string::npos,
            true);
}

TEST(RenderingSettings, OptionParsersAndNames) {
  EXPECT_EQ(parse_exposure_arg("16"), 16.0f);
  EXPECT_EQ(parse_exposure_arg("-16"), -16.0f);
  // 16 is taken and 16.5 is not. Trailing text, an empty string and the non-finite names are
  // refused as well.
  for (const char* bad : {"16.5", "1e9", "2x", "", "nan", "inf"}) EXPECT_FALSE(parse_exposure_arg(bad)) << bad;
  EXPECT_EQ(parse_on_off("on"), true);
  // The words are case-sensitive.
  EXPECT_FALSE(parse_on_off("On"));
  EXPECT_EQ(parse_tonemap_operator("neutral"), 4);
  EXPECT_EQ(parse_msaa_mode("8x"), 8u);
  EXPECT_FALSE(parse_msaa_mode("16x"));
  EXPECT_EQ(parse_texture_filter("inherit"), 0u);
  EXPECT_STREQ(msaa_mode_name(1), "disabled");
  // 3 is no sample count that has a name, so it falls back to "disabled"; the unknown 7 below does
  // the same.
  EXPECT_STREQ(msaa_mode_name(3), "disabled");
  EXPECT_STREQ(lights_mode_name(LightsMode::Clustered), "clustered");
  EXPECT_STREQ(screen_space_aa_name(7), "disabled");
  EXPECT_EQ(format_config_number(50), "50");
  EXPECT_EQ(format_config_number(0.1), "0.1");
  // Whole numbers print without a decimal point or an exponent: 10000, not 1e+04.
  EXPECT_EQ(format_config_number(10000), "10000");
}

}  // namespace
}  // namespace game
