// The atmosphere sky's keys and its cloud layer: which findings they give,
// what a refused value leaves in place, and the cloud map file's check.
#include "scene3d/environment/atmosphere_block.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../../assets/sky_file_fixtures.h"
#include "core/vocab/vocab_hint.h"
#include "scene3d/environment/sky_block.h"

namespace game {
namespace {

using Json = nlohmann::json;

// Reduces the findings to their keys in the order they were reported, so one comparison covers
// count, order and duplicates. A key reported twice stays in the list twice, which the
// fractal_octaves row in Findings relies on.
std::vector<std::string> keys_of(const std::vector<Scene3DDiag>& diags) {
  std::vector<std::string> keys;
  for (const Scene3DDiag& d : diags) keys.push_back(d.key);
  return keys;
}

// Each case is an atmosphere sky block without its "type"; it goes through
// the sky reader, so a finding also leaves no sky.
TEST(AtmosphereBlock, Findings) {
  // An empty keys list means that the block is accepted. The detail stays null in rows that only
  // pin the key, and the loop then skips the text comparison.
  struct Case {
    const char* keys_json;
    std::vector<std::string> keys;
    const char* detail = nullptr;  // of the first finding
  };
  // Many rows pair a value that loads with its refused neighbour: steps 0 loads and 17 does not,
  // mie_eccentricity 0.999 loads and 0.9995 does not. For the height rule, altitude 3 and
  // thickness 1 put the top at 3 + 1 / 2 = 3.5 km; an atmosphere of 3.5 km is refused and one of
  // 3.6 km accepted. An integer key also refuses 5.0, because the JSON parser stores it as a
  // floating-point number.
  const Case cases[] = {
      {R"({"cloud_layer": {}})", {}},
      {R"({"cloud_layer": []})", {"environment.sky.cloud_layer"}, "'environment.sky.cloud_layer' must be an object, got []"},
      {R"({"cloud_layer": {"texture": "assets/sky/Clouds.PNG"}})", {}},
      {R"({"cloud_layer": {"texture": "assets/sky/clouds.jpg"}})", {"environment.sky.cloud_layer.texture"},
       "'environment.sky.cloud_layer.texture' must be the project-relative path of a .png cloud map, got "
       "\"assets/sky/clouds.jpg\""},
      {R"({"cloud_layer": {"texture": ""}})", {"environment.sky.cloud_layer.texture"}},
      {R"({"cloud_layer": {"texture": 5}})", {"environment.sky.cloud_layer.texture"}},
      {R"({"cloud_layer": {"texture": "c.png", "wind_speed": 3, "frequency": 0.2}})",
       {"environment.sky.cloud_layer.frequency", "environment.sky.cloud_layer.wind_speed"},
       "'environment.sky.cloud_layer.frequency' is a procedural cloud key, but the layer reads the cloud map 'c.png'"},
      // The procedural keys are still read: a bad one is reported on its own as well.
      {R"({"cloud_layer": {"texture": "c.png", "fractal_octaves": 0}})",
       {"environment.sky.cloud_layer.fractal_octaves", "environment.sky.cloud_layer.fractal_octaves"}},
      {R"({"atmosphere_height": 3.5, "cloud_layer": {"altitude": 3, "thickness": 1}})",
       {"environment.sky.cloud_layer.altitude"},
       "the cloud layer's top (altitude 3.000000 + thickness / 2) is above the atmosphere (atmosphere_height "
       "3.500000 km)"},
      {R"({"atmosphere_height": 3.6, "cloud_layer": {"altitude": 3, "thickness": 1}})", {}},
      // The defaults (altitude 3, thickness 1) under a low atmosphere.
      {R"({"atmosphere_height": 2, "cloud_layer": {}})", {"environment.sky.cloud_layer.altitude"}},
      {R"({"cloud_layer": {"steps": 0}})", {}},
      {R"({"cloud_layer": {"steps": 17}})", {"environment.sky.cloud_layer.steps"},
       "'environment.sky.cloud_layer.steps' must be an integer in [0, 16], got 17"},
      {R"({"cloud_layer": {"fractal_octaves": 0}})", {"environment.sky.cloud_layer.fractal_octaves"}},
      {R"({"cloud_layer": {"fractal_octaves": 11}})", {"environment.sky.cloud_layer.fractal_octaves"}},
      {R"({"cloud_layer": {"fractal_octaves": 5.0}})", {"environment.sky.cloud_layer.fractal_octaves"},
       "'environment.sky.cloud_layer.fractal_octaves' must be an integer in [1, 10], got 5.0"},
      {R"({"cloud_layer": {"fractal_octaves": 10}})", {}},
      {R"({"cloud_layer": {"coverage": 1.5, "shadow_size": 99}})",
       {"environment.sky.cloud_layer.coverage", "environment.sky.cloud_layer.shadow_size"}},
      {R"({"cloud_layer": {"cast_shadows": 1}})", {"environment.sky.cloud_layer.cast_shadows"},
       "'environment.sky.cloud_layer.cast_shadows' must be true / false, got 1"},
      {R"({"cloud_layer": {"tint": [1, 1, 1, 0.5], "shadow_tint": [0.2, 0.3, 0.4, 1]}})", {}},
      {R"({"cloud_layer": {"tint": [1.01, 1, 1, 1], "shadow_tint": [1, 2, 1, 1]}})",
       {"environment.sky.cloud_layer.shadow_tint", "environment.sky.cloud_layer.tint"}},
      {R"({"cloud_layer": {"zzz": 1}})", {"environment.sky.cloud_layer.zzz"},
       "'environment.sky.cloud_layer.zzz' is not a cloud layer setting"},
      {R"({"mie_eccentricity": -0.999})", {}},
      {R"({"mie_eccentricity": 0.999})", {}},
      {R"({"mie_eccentricity": 0.9995})", {"environment.sky.mie_eccentricity"},
       "'environment.sky.mie_eccentricity' must be a number in (-1, 1): the haze's forward scattering g (godot's "
       "mie_eccentricity; the Earth: 0.8 = a bright halo around the sun), got 0.9995"},
      {R"({"mie_eccentricity": 1})", {"environment.sky.mie_eccentricity"}},
      {R"({"rayleigh_scattering": [0.01, 0.02, 11]})", {"environment.sky.rayleigh_scattering"}},
      {R"({"ozone_absorption": [0, 0, -0.001]})", {"environment.sky.ozone_absorption"}},
      {R"({"ozone_absorption": "blue"})", {"environment.sky.ozone_absorption"}},
      {R"({"rayleigh_scattering": [10, 0, 0.5], "ozone_absorption": {"x": 0, "y": 1, "z": 2}})", {}},
      {R"({"ground_color": [1.2, 1, 1, 1]})", {"environment.sky.ground_color"},
       "'environment.sky.ground_color' must be [r, g, b, a] (sRGB) with rgb in [0, 1] (an albedo reflects at most "
       "what it receives), got [1.2,1,1,1]"},
      {R"({"sun_transmittance": "yes"})", {"environment.sky.sun_transmittance"},
       "'environment.sky.sun_transmittance' must be true or false, got \"yes\""},
      {R"({"planet_radius": 100001, "atmosphere_height": 0, "sun_disk_scale": 100, "aerial_perspective_distance_scale": 1000})",
       {"environment.sky.planet_radius", "environment.sky.atmosphere_height"}},
  };
  for (const Case& c : cases) {
    // The parsed object keeps its keys sorted by name, not as written, so the expected order of
    // the findings cannot depend on how a row orders its text.
    Json block = Json::parse(c.keys_json);
    block["type"] = "atmosphere";
    SkySettings sky;
    std::vector<Scene3DDiag> diags;
    // Both the record and the list are new for each row, so nothing from an earlier row can reach
    // this comparison.
    const bool ok = parse_sky_block(block, sky, diags);
    EXPECT_EQ(keys_of(diags), c.keys) << c.keys_json;
    // The return value has to agree with the list: true exactly when there is no finding.
    EXPECT_EQ(ok, c.keys.empty()) << c.keys_json;
    // A finding inside the nested cloud layer costs the whole sky, just as one in the atmosphere's
    // own keys does; there is no sky without its refused part.
    EXPECT_EQ(sky.type, c.keys.empty() ? SkyType::Atmosphere : SkyType::None) << c.keys_json;
    // EXPECT_EQ lets the test run on after a failure, so the list can still be empty here although
    // the row expects a finding. Reading diags[0] without this check would then be out of bounds.
    if (c.detail && !diags.empty()) {
      EXPECT_EQ(diags[0].detail, c.detail) << c.keys_json;
    }
  }
}

// Calls the key readers directly, beneath the sky reader. Through parse_sky_block one finding
// would leave no sky at all, and the field-by-field fallback checked here would not show.
TEST(AtmosphereBlock, RefusedValuesKeepTheirDefaults) {
  const Json sky = Json::parse(R"({"rayleigh_scattering": [0.01, 0.02, 11], "ground_color": [1.2, 1, 1, 1],
                                   "mie_scattering": 0.02, "atmosphere_height": 2000})");
  AtmosphereSettings a;
  std::vector<Scene3DDiag> diags;
  parse_atmosphere_keys(sky, a, diags);
  // The expected order is that of the reader: atmosphere_height comes first although the text
  // writes it last, and rayleigh_scattering comes before ground_color although it sorts after it.
  EXPECT_EQ(keys_of(diags), (std::vector<std::string>{"environment.sky.atmosphere_height",
                                                       "environment.sky.rayleigh_scattering",
                                                       "environment.sky.ground_color"}));
  const AtmosphereSettings defaults;
  // Only the third component, 11, is too large (10 loads in Findings), yet 0.01 and 0.02 are not
  // kept either: a triple is taken whole or not at all.
  EXPECT_EQ(a.rayleigh_scattering, defaults.rayleigh_scattering);
  EXPECT_EQ(a.ground_color, defaults.ground_color);
  EXPECT_EQ(a.atmosphere_height, defaults.atmosphere_height);
  // A good value between refused ones is still stored, so one finding does not stop the reading of
  // the other keys.
  EXPECT_FLOAT_EQ(a.mie_scattering, 0.02f);
  // The text has no cloud_layer key, so the layer stays undeclared.
  EXPECT_FALSE(a.cloud_layer.declared);

  CloudLayerSettings layer;
  // The text below does not mention coverage, so 0.9 would survive if the reader only wrote the
  // keys it finds. The check for 0.5 at the end depends on this preset.
  layer.coverage = 0.9f;
  diags.clear();
  parse_cloud_layer_block(Json::parse(R"({"steps": 17, "fractal_octaves": 5.0, "tint": [2, 1, 1, 1], "density": 8})"),
                          100.0f, layer, diags);
  // The three are steps (17 is over 16), fractal_octaves (5.0 is not an integer) and tint (2 is
  // over 1). Density 8 gives none.
  EXPECT_EQ(diags.size(), 3u);
  // Findings inside the block do not undo the declaration; it is enough that the block is an
  // object.
  EXPECT_TRUE(layer.declared);
  EXPECT_EQ(layer.steps, 8);
  // The default is 5 as well, so the refusal of 5.0 shows in the count of findings above and not
  // in this value.
  EXPECT_EQ(layer.fractal_octaves, 5);
  EXPECT_EQ(layer.tint, (Color{1.0f, 1.0f, 1.0f, 1.0f}));
  EXPECT_FLOAT_EQ(layer.density, 8.0f);
  EXPECT_FLOAT_EQ(layer.coverage, 0.5f) << "the record starts from its defaults";
}

TEST(AtmosphereBlock, CloudLayerRecord) {
  std::vector<Scene3DDiag> diags;
  CloudLayerSettings empty;
  parse_cloud_layer_block(Json::object(), 100.0f, empty, diags);
  EXPECT_TRUE(diags.empty());
  CloudLayerSettings expected;
  // Only this flag is set by hand, so the comparison says that an empty object changes nothing
  // else in a default record.
  expected.declared = true;
  EXPECT_EQ(empty, expected) << "{} is a procedural layer with every default";

  CloudLayerSettings undeclared;
  // Set beforehand so that the false expected below must come from the reader. Starting from a
  // default record, a reader that returned early without resetting it would pass too.
  undeclared.declared = true;
  parse_cloud_layer_block(Json::array(), 100.0f, undeclared, diags);
  // The list still is the one from the first call, which had to leave it empty; the single finding
  // is therefore the array's. The ASSERT also stops the test when the count is off.
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_FALSE(undeclared.declared);

  // Drops the array's finding, so that the check for an empty list below speaks of the next call
  // alone.
  diags.clear();
  // This block sets a texture, so it leaves out frequency, fractal_octaves and wind_speed: each of
  // them is a finding beside a cloud map. Some values test the ends of what loads, such as steps 0
  // and a shadow_size of 100000, where Findings has 99 refused.
  CloudLayerSettings full;
  parse_cloud_layer_block(Json::parse(R"({"texture": "sky/c.png", "coverage": 0.7, "density": 2, "thickness": 0.5,
      "altitude": 8, "rotation": -360, "tint": [0.9, 0.9, 1, 0.5], "opacity": 0.4, "steps": 0, "cast_shadows": true,
      "shadow_multiplier": 0.5, "shadow_tint": [0.1, 0.1, 0.2, 1], "shadow_size": 100000})"),
                          100.0f, full, diags);
  EXPECT_TRUE(diags.empty());
  EXPECT_EQ(full.texture, "sky/c.png");
  EXPECT_FLOAT_EQ(full.coverage, 0.7f);
  EXPECT_FLOAT_EQ(full.density, 2.0f);
  EXPECT_FLOAT_EQ(full.thickness, 0.5f);
  EXPECT_FLOAT_EQ(full.altitude, 8.0f);
  // A negative full turn is stored as written and not wrapped to 0.
  EXPECT_FLOAT_EQ(full.rotation, -360.0f);
  EXPECT_EQ(full.tint, (Color{0.9f, 0.9f, 1.0f, 0.5f}));
  EXPECT_FLOAT_EQ(full.opacity, 0.4f);
  EXPECT_EQ(full.steps, 0);
  EXPECT_TRUE(full.cast_shadows);
  EXPECT_FLOAT_EQ(full.shadow_multiplier, 0.5f);
  EXPECT_EQ(full.shadow_tint, (Color{0.1f, 0.1f, 0.2f, 1.0f}));
  EXPECT_FLOAT_EQ(full.shadow_size, 100000.0f);

  CloudLayerSettings copy;
  // The target is the first argument and the source the second; swapped, the call would overwrite
  // the full record with defaults.
  copy_cloud_layer_settings(copy, full);
  EXPECT_EQ(copy, full);
}

TEST(AtmosphereBlock, UnknownCloudKeys) {
  // The expected hint comes from the vocabulary itself, so a change in its wording does not break
  // the test; what is pinned is where the hint stands in the message.
  const std::string hint = vocab_hint("cloud_layer", "octaves");
  // Without a hint the message has no parentheses at all, as the 'zzz' row in Findings shows, so
  // the text built below would not fit an empty one.
  ASSERT_FALSE(hint.empty());
  CloudLayerSettings layer;
  std::vector<Scene3DDiag> diags;
  parse_cloud_layer_block(Json::parse(R"({"octaves": 4})"), 100.0f, layer, diags);
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].code, "scene3d.environment.unknown_key");
  EXPECT_EQ(diags[0].detail, "'environment.sky.cloud_layer.octaves' is not a cloud layer setting (" + hint + ")");
  // The fix lists every key the layer takes in a fixed order, so a new cloud key has to be added
  // to this text too.
  EXPECT_EQ(diags[0].fix,
            "a cloud layer takes: texture, coverage, density, thickness, altitude, frequency, fractal_octaves, "
            "fractal_gain, rotation, tint, opacity, wind_speed, steps, cast_shadows, shadow_multiplier, shadow_tint, "
            "shadow_size");
}

TEST(AtmosphereBlock, PngExtension) {
  struct Case {
    const char* path;
    bool png;
  };
  // Only the last four characters count and their case does not: 'A.PNG' and a bare '.png' pass,
  // 'a.png.jpg' does not. Names shorter than four characters, the empty one included, must give
  // false.
  const Case cases[] = {{"a.png", true}, {"A.PNG", true}, {".png", true}, {"png", false},
                        {"a.png.jpg", false}, {"", false}, {"a.pn", false}};
  for (const Case& c : cases) EXPECT_EQ(has_png_extension(c.path), c.png) << c.path;
}

TEST(AtmosphereBlock, CloudMapFile) {
  struct Case {
    std::string data;
    // Tells a file that could not be read from one that was read and is empty. The data is "" in
    // both rows, but the expected codes differ.
    bool missing;
    const char* code;  // empty: accepted
    const char* detail;
  };
  // The size rows stand at the limits: 8192 wide loads and 8193 does not. The 1 x 1 map breaks the
  // width and the row limit at once and still gives one finding that names both.
  const Case cases[] = {
      {testkit::png_header_only(8192, 2048), false, "", ""},
      {testkit::png_header_only(4, 4), false, "", ""},  // the pixels are cut off: only the header counts
      {testkit::png_header_only(8193, 10), false, "scene3d.environment.sky.invalid",
       "'sky/c.png': the map is 8193 x 10: it must be 2 to 8192 wide and at least 2 rows"},
      {testkit::png_header_only(1, 1), false, "scene3d.environment.sky.invalid",
       "'sky/c.png': the map is 1 x 1: it must be 2 to 8192 wide and at least 2 rows"},
      {"", false, "scene3d.environment.sky.invalid", "'sky/c.png': the file is empty"},
      {testkit::hdr_header_only(8, 4), false, "scene3d.environment.sky.invalid",
       "'sky/c.png': not a PNG file (a cloud map is a PNG: grey on black, or white with alpha)"},
      {"", true, "scene3d.environment.sky.missing", "'sky/c.png' could not be read"},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = testkit::bytes_of(c.data);
    Scene3DDiag diag;
    // A null pointer stands for an unreadable file and gives the 'missing' code; a pointer to no
    // bytes gives 'invalid'.
    const bool ok = load_sky_cloud_layer(c.missing ? nullptr : &bytes, "sky/c.png", diag);
    // The first character of an empty C string is its terminator, so *c.code == 0 holds for the
    // accepted rows only.
    EXPECT_EQ(ok, *c.code == 0) << c.detail;
    // Runs for accepted rows as well, where code and detail must both have stayed empty in the new
    // record.
    EXPECT_EQ(diag.code, c.code);
    EXPECT_EQ(diag.detail, c.detail);
    if (*c.code) {
      EXPECT_EQ(diag.key, "environment.sky.cloud_layer.texture");
    }
  }
}

}  // namespace
}  // namespace game
