// The scene's environment block: which findings a document gives, in which
// order, and what of the block survives.
#include "scene3d/environment/environment_block.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/vocab/vocab_hint.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

using Json = nlohmann::json;

// Keeps the return value, the record and the findings of one parse together, since most tests need
// to compare at least two of them.
struct Read {
  bool ok = false;
  EnvironmentSettings env;
  std::vector<Scene3DDiag> diags;
};

// Takes the whole scene document and not just the block, so the texts carry the "environment" key
// themselves. The text must be valid JSON, since Json::parse throws on anything else.
Read read(const char* text) {
  Read r;
  r.env.wetness = 0.7f;  // the reader starts from the defaults whatever it is given
  r.ok = parse_environment(Json::parse(text), r.env, r.diags);
  return r;
}

// Writes one line per finding, as 'code key: detail'. It serves as the failure message, where a
// bare list of keys would not say why a value was refused.
std::string lines(const std::vector<Scene3DDiag>& diags) {
  std::string s;
  for (const Scene3DDiag& d : diags) s += d.code + " " + d.key + ": " + d.detail + "\n";
  return s;
}

TEST(EnvironmentBlock, Findings) {
  struct Case {
    const char* doc;
    std::vector<std::string> keys;  // the findings' keys in order; empty: the block loads
  };
  // A document without the key, or one that is no object such as [1, 2], loads without a finding;
  // only an "environment" of the wrong type is refused. Unknown keys are reported before bad
  // values: alpha and zeta, sorted, come ahead of wetness. Limits belong to their range, so
  // ambient_energy 64 loads and 64.5 does not, and mode names are matched with their case, so
  // "Sky" is refused.
  const Case cases[] = {
      {R"({})", {}},
      {R"({"environment": {}})", {}},
      {R"([1, 2])", {}},
      {R"({"environment": []})", {"environment"}},
      {R"({"environment": {"zeta": 1, "alpha": 2, "wetness": 3}})",
       {"environment.alpha", "environment.zeta", "environment.wetness"}},
      {R"({"environment": {"background_color": [0, 0, 0, 2]}})", {"environment.background_color"}},
      {R"({"environment": {"ambient_color": [1, 1]}})", {"environment.ambient_color"}},
      {R"({"environment": {"ambient_energy": 64}})", {}},
      {R"({"environment": {"ambient_energy": 64.5}})", {"environment.ambient_energy"}},
      {R"({"environment": {"background_blurriness": 1.5}})", {"environment.background_blurriness"}},
      {R"({"environment": {"background_mode": "sky"}})", {"environment.background_mode"}},
      {R"({"environment": {"ambient_source": "Sky"}})", {"environment.ambient_source"}},
      {R"({"environment": {"background_mode": "color", "ambient_source": "sky", "sky": {"type": "procedural"}}})", {}},
      {R"({"environment": {"wind": {"direction": [0, 0]}}})", {"environment.wind.direction"}},
      {R"({"environment": {"wind": {"direction": [1]}}})", {"environment.wind.direction"}},
      {R"({"environment": {"wind": "east"}})", {"environment.wind"}},
      {R"({"environment": {"wind": {"speed": 1, "strength": 2}}})",
       {"environment.wind.speed", "environment.wind.strength"}},
      {R"({"environment": {"wind": {"gust": 1, "strength": 2}}})",
       {"environment.wind.strength", "environment.wind.gust"}},
      {R"({"environment": {"wind": {"gust": {"amplitude": 2, "frequency": 17, "period": 1}}}})",
       {"environment.wind.gust.period", "environment.wind.gust.amplitude", "environment.wind.gust.frequency"}},
      // The sub-blocks report into the same list, in reading order.
      {R"({"environment": {"wetness": -1, "fog": {"density": 20}, "ssao": {"radius": 0}}})",
       {"environment.fog.density", "environment.ssao.radius", "environment.wetness"}},
  };
  for (const Case& c : cases) {
    // Each row gets its own record and list through read(), which also presets the wetness that
    // the last check of the loop looks at.
    const Read r = read(c.doc);
    std::vector<std::string> keys;
    for (const Scene3DDiag& d : r.diags) keys.push_back(d.key);
    EXPECT_EQ(keys, c.keys) << c.doc << "\n" << lines(r.diags);
    EXPECT_EQ(r.ok, c.keys.empty()) << c.doc;
    // Holds for each row: those without a wetness must lose the preset 0.7, and the two that write
    // one give 3 and -1, which are refused and leave the default 0.
    EXPECT_EQ(r.env.wetness, 0.0f) << c.doc;
  }
}

TEST(EnvironmentBlock, AnArrayIsOneFindingAndNothingIsRead) {
  const Read r = read(R"({"environment": []})");
  // The ASSERT ends the test on a wrong count, so diags[0] is read only when it exists.
  ASSERT_EQ(r.diags.size(), 1u);
  EXPECT_EQ(r.diags[0].code, "scene3d.environment.invalid");
  EXPECT_EQ(r.diags[0].detail, "'environment' must be an object, got []");
  // Compares the whole record, so the wetness preset in read() has to be gone too: the reset to
  // defaults comes even when the block cannot be read.
  EXPECT_EQ(r.env, EnvironmentSettings{});
}

TEST(EnvironmentBlock, UnknownKeysCarryTheHintAndTheKeyList) {
  // Two keys resemble no setting, the third is a known one in camel case. They are reported
  // sorted, so backgroundBlurriness stands between alpha and zeta although it is written last.
  const Read r = read(R"({"environment": {"zeta": 1, "alpha": 2, "backgroundBlurriness": 0.5}})");
  ASSERT_EQ(r.diags.size(), 3u);
  for (const Scene3DDiag& d : r.diags) {
    EXPECT_EQ(d.code, "scene3d.environment.unknown_key");
    // The fix is the same for each unknown key and names the settings in a fixed order; a new
    // setting has to be added here as well.
    EXPECT_EQ(d.fix,
              "use one of: ambient_color, ambient_energy, background_color, fog, wind, wetness, sky, background_mode, "
              "ambient_source, background_blurriness, ssao, contact_shadow, volumetric_fog, ssr");
  }
  // With no hint for the key the message ends here, without empty parentheses.
  EXPECT_EQ(r.diags[0].detail,
            "'environment.alpha' is not an environment setting");
  EXPECT_EQ(r.diags[1].key, "environment.backgroundBlurriness");
  EXPECT_EQ(r.diags[1].detail, "'environment.backgroundBlurriness' is not an environment setting (" +
                                   vocab_hint("environment", "backgroundBlurriness") + ")");
  EXPECT_EQ(r.diags[2].key, "environment.zeta");
}

TEST(EnvironmentBlock, ValuesThatLoad) {
  // Several values stand at their upper limit: ambient_energy 64, wetness 1, gust frequency 16.
  const Read r = read(R"({"environment": {"ambient_color": [2, 0.5, 0, 1], "ambient_energy": 64,
      "background_color": [0, 0, 0, 1], "wetness": 1, "background_blurriness": 0.5,
      "wind": {"direction": [0, 3], "strength": 0.5, "gust": {"amplitude": 0.3, "frequency": 16}}}})");
  ASSERT_TRUE(r.ok) << lines(r.diags);
  // A colour channel may exceed 1, as the red of 2 does; it is stored unclamped. An alpha of 2 is
  // refused, as the background_color row in Findings shows.
  EXPECT_EQ(r.env.ambient_color, (Color{2, 0.5f, 0, 1}));
  EXPECT_EQ(r.env.ambient_energy, 64.0f);
  // A separate flag says that a colour was given and accepted; for a refused one it stays false.
  EXPECT_TRUE(r.env.background_color_set);
  EXPECT_EQ(r.env.background_color, (Color{0, 0, 0, 1}));
  EXPECT_EQ(r.env.wetness, 1.0f);
  EXPECT_EQ(r.env.background_blurriness, 0.5f);
  // The direction is stored with length 1: [0, 3] has length 3 and becomes (0 / 3, 3 / 3) = (0,
  // 1). The second number goes to z, since the wind blows along the ground.
  EXPECT_EQ(r.env.wind.direction_x, 0.0f);
  EXPECT_EQ(r.env.wind.direction_z, 1.0f);
  EXPECT_EQ(r.env.wind.strength, 0.5f);
  EXPECT_EQ(r.env.wind.gust_amplitude, 0.3f);
  EXPECT_EQ(r.env.wind.gust_frequency, 16.0f);
}

TEST(EnvironmentBlock, RefusedValuesKeepTheirDefaults) {
  Read r = read(R"({"environment": {"background_color": [0, 0, 0, 2], "ambient_energy": 64.5}})");
  // The alpha of 2 makes the colour invalid, and the flag must then stay false as well, or the
  // default colour would count as one the scene asked for.
  EXPECT_FALSE(r.env.background_color_set);
  EXPECT_EQ(r.env.background_color, EnvironmentSettings{}.background_color);
  EXPECT_EQ(r.env.ambient_energy, 1.0f);
  ASSERT_EQ(r.diags.size(), 2u);
  // The energy is reported first although the text writes the colour first.
  EXPECT_EQ(r.diags[0].detail, "'environment.ambient_energy' must be a number in [0, 64], got 64.5");
  EXPECT_EQ(r.diags[1].detail, "'environment.background_color' must be [r, g, b, a] (sRGB), got [0,0,0,2]");
  EXPECT_EQ(r.diags[1].fix, "the 3D pass clears to this colour");

  // Wind is read key by key, unlike fog, where one bad key refuses the block: the zero direction
  // and the wrong gust are both reported, and the strength between them is still stored.
  r = read(R"({"environment": {"wind": {"direction": [0, 0], "strength": 0.25, "gust": 1}}})");
  ASSERT_EQ(r.diags.size(), 2u);
  EXPECT_EQ(r.diags[0].detail, "'environment.wind.direction' must not be [0, 0]");
  EXPECT_EQ(r.diags[1].detail, "'environment.wind.gust' must be an object, got 1");
  // [0, 0] has no length to divide by, so the default direction along +x stays.
  EXPECT_EQ(r.env.wind.direction_x, 1.0f);
  EXPECT_EQ(r.env.wind.strength, 0.25f) << "strength is read before the gust";
}

TEST(EnvironmentBlock, SourceModes) {
  struct Case {
    // Holds the inside of the environment block only, because the mode reader is called without
    // parse_environment around it.
    const char* env;
    EnvironmentSourceMode background, ambient;
    const char* detail;  // of the one finding; empty: none
  };
  const Case cases[] = {
      {R"({})", EnvironmentSourceMode::Unset, EnvironmentSourceMode::Unset, ""},
      {R"({"background_mode": "color", "ambient_source": "color"})", EnvironmentSourceMode::Color,
       EnvironmentSourceMode::Color, ""},
      {R"({"background_mode": "sky"})", EnvironmentSourceMode::Sky, EnvironmentSourceMode::Unset,
       "'environment.background_mode' is \"sky\" but the environment has no sky"},
      {R"({"ambient_source": 1})", EnvironmentSourceMode::Unset, EnvironmentSourceMode::Unset,
       "'environment.ambient_source' must be \"sky\" or \"color\", got 1"},
      // A sky key counts even when its block comes to nothing.
      {R"({"background_mode": "sky", "sky": "blue"})", EnvironmentSourceMode::Sky, EnvironmentSourceMode::Unset,
       ""},
  };
  for (const Case& c : cases) {
    const Json env = Json::parse(c.env);
    // Both start as Color so that the rows expecting Unset prove something: the reader has to
    // write the mode even when the key is absent or its value refused.
    EnvironmentSourceMode background = EnvironmentSourceMode::Color, ambient = EnvironmentSourceMode::Color;
    std::vector<Scene3DDiag> diags;
    // The third argument only says whether a "sky" key is there, not whether its block is valid.
    // Without one, the mode "sky" gives a finding, yet the mode is still stored as Sky.
    const bool a = read_environment_source_mode(env, "background_mode", env.contains("sky"), background, diags);
    // Both results are taken before they are combined below. With the calls written inside a && b,
    // a failed first read would skip the second and leave ambient at its preset.
    const bool b = read_environment_source_mode(env, "ambient_source", env.contains("sky"), ambient, diags);
    EXPECT_EQ(background, c.background) << c.env;
    EXPECT_EQ(ambient, c.ambient) << c.env;
    EXPECT_EQ(a && b, *c.detail == '\0') << c.env;
    // One list serves both reads, so the count covers both keys: one finding for a row with a
    // text, none for the others.
    ASSERT_EQ(diags.size(), *c.detail ? 1u : 0u) << c.env;
    if (*c.detail) {
      EXPECT_EQ(diags[0].detail, c.detail);
    }
  }

  // Through the whole block: a sky block that comes to nothing reports its own
  // finding only, and the modes still count it as a sky.
  const Read r = read(R"({"environment": {"background_mode": "sky", "ambient_source": "sky", "sky": "blue"}})");
  EXPECT_FALSE(r.ok);
  ASSERT_EQ(r.diags.size(), 1u) << lines(r.diags);
  // rfind with position 0 tests only the start of the string, so this asks whether the key begins
  // with 'environment.sky' and leaves open which key below it is named.
  EXPECT_EQ(r.diags[0].key.rfind("environment.sky", 0), 0u) << lines(r.diags);
  // The refused sky does not reset the modes: they keep what the scene wrote.
  EXPECT_EQ(r.env.background_mode, EnvironmentSourceMode::Sky);
  EXPECT_EQ(r.env.ambient_source, EnvironmentSourceMode::Sky);
}

TEST(EnvironmentBlock, UnusedKeysAreWarnings) {
  struct Case {
    const char* env;
    SkyType sky;
    std::vector<std::string> codes;
  };
  // With no sky both colours are in use. With one, each is reported unless its mode says "color".
  // Blurriness needs a sky that is drawn: it is reported when there is none or when
  // background_mode is "color". The value 0 blurs nothing and gives no warning even without a sky.
  const Case cases[] = {
      {R"({"ambient_color": [1, 1, 1, 1], "background_color": [0, 0, 0, 1]})", SkyType::None, {}},
      {R"({"ambient_color": [1, 1, 1, 1], "background_color": [0, 0, 0, 1]})", SkyType::Procedural,
       {"scene3d.environment.ambient_color.unused", "scene3d.environment.background_color.unused"}},
      {R"({"ambient_color": [1, 1, 1, 1], "ambient_source": "color"})", SkyType::Procedural, {}},
      {R"({"background_color": [0, 0, 0, 1], "background_mode": "color"})", SkyType::Panorama, {}},
      {R"({"background_blurriness": 0.5})", SkyType::None, {"scene3d.environment.background_blurriness.unused"}},
      {R"({"background_blurriness": 0.5})", SkyType::Panorama, {}},
      {R"({"background_blurriness": 0.5, "background_mode": "color"})", SkyType::Atmosphere,
       {"scene3d.environment.background_blurriness.unused"}},
      {R"({"background_blurriness": 0})", SkyType::None, {}},
  };
  for (const Case& c : cases) {
    Json doc;
    doc["environment"] = Json::parse(c.env);
    EnvironmentSettings env;
    std::vector<Scene3DDiag> diags;
    // Unused keys are no errors: the parse succeeds for each row, and the warnings come from a
    // separate check that needs the document and the finished record. The ASSERT keeps that check
    // from running on a failed read.
    ASSERT_TRUE(parse_environment(doc, env, diags)) << c.env;
    // The sky reader is elsewhere: the finished record says which sky there is.
    env.sky.type = c.sky;
    std::vector<std::string> codes;
    for (const Scene3DDiag& d : check_environment_unused_keys(doc, env)) codes.push_back(d.code);
    EXPECT_EQ(codes, c.codes) << c.env;
  }
  // An environment that is not an object has no keys to warn about, so the check returns an empty
  // list; the wrong type itself is reported by parse_environment.
  EXPECT_TRUE(check_environment_unused_keys(Json::parse(R"({"environment": 3})"), EnvironmentSettings{}).empty());

  const Read r = read(R"({"environment": {"background_blurriness": 0.5}})");
  ASSERT_TRUE(r.ok);
  // The check gets the same document the record was read from, this time to pin the full wording
  // instead of the code.
  const std::vector<Scene3DDiag> u = check_environment_unused_keys(Json::parse(R"({"environment": {"background_blurriness": 0.5}})"), r.env);
  ASSERT_EQ(u.size(), 1u);
  EXPECT_EQ(u[0].detail,
            "background_blurriness is unused: the environment has no sky (it blurs the sky drawn behind the world, "
            "never a background_color)");
  EXPECT_EQ(u[0].fix, "add environment.sky (a panorama .hdr or a procedural sky), or remove background_blurriness");
}

TEST(EnvironmentBlock, TheSkyIsReadWithTheBlock) {
  const char* doc = R"({"environment": {"sky": {"type": "procedural", "sun_curve": 0.5},
                                        "ambient_color": [1, 1, 1, 1], "wetness": 0.25}})";
  const Read r = read(doc);
  // The warning below does not make the read fail: ok covers findings only.
  EXPECT_TRUE(r.ok) << lines(r.diags);
  EXPECT_EQ(r.env.sky.type, SkyType::Procedural);
  EXPECT_FLOAT_EQ(r.env.sky.sun_curve, 0.5f);
  // A declared sky lights the world, so the ambient colour goes unused.
  const std::vector<Scene3DDiag> unused = check_environment_unused_keys(Json::parse(doc), r.env);
  ASSERT_EQ(unused.size(), 1u);
  EXPECT_EQ(unused[0].code, "scene3d.environment.ambient_color.unused");

  // A bad sky leaves the scene without one; the rest of the block loads.
  const Read bad = read(R"({"environment": {"sky": {"type": "procedural", "sun_curve": 0}, "wetness": 0.25}})");
  EXPECT_FALSE(bad.ok);
  ASSERT_EQ(bad.diags.size(), 1u);
  EXPECT_EQ(bad.diags[0].key, "environment.sky.sun_curve");
  // The whole sky falls back, so the valid type "procedural" is lost along with the refused
  // sun_curve.
  EXPECT_EQ(bad.env.sky, SkySettings{});
  EXPECT_FLOAT_EQ(bad.env.wetness, 0.25f);
}

}  // namespace
}  // namespace game
