// The environment's sky block: which findings a block gives, and that any of
// them leaves the scene without a sky; then the panorama file's check.
#include "scene3d/environment/sky_block.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../../assets/sky_file_fixtures.h"
#include "core/vocab/vocab_hint.h"

namespace game {
namespace {

using Json = nlohmann::json;

// The complete fix text for keys that a procedural sky does not take. It is matched word for word,
// so adding, renaming or reordering a sky key means changing it here too.
constexpr const char* kProceduralTakes =
    "a procedural sky takes: type, energy, rotation, sky_top_color, sky_horizon_color, sky_curve, "
    "ground_bottom_color, ground_horizon_color, ground_curve, sun_angle_max, sun_curve";
constexpr const char* kAtmosphereTakes =
    "a atmosphere sky takes: type, energy, planet_radius, atmosphere_height, rayleigh_scattering, "
    "rayleigh_scale_height, mie_scattering, mie_absorption, mie_scale_height, mie_eccentricity, ozone_absorption, "
    "ground_color, sun_disk_scale, sun_transmittance, aerial_perspective_distance_scale, cloud_layer";

// The result of one parse, returned by value so that a test can hold several skies side by side.
struct Read {
  bool ok = false;
  SkySettings sky;
  std::vector<Scene3DDiag> diags;
};

// Runs the sky reader on deliberately used inputs and returns what it left behind. The text must
// be well-formed JSON, since Json::parse throws otherwise; only the content of the block is under
// test.
Read read(const std::string& text) {
  Read r;
  r.sky.energy = 9.0f;  // the reader starts from the defaults whatever it is given
  r.sky.path = "stale.hdr";
  r.diags.push_back({"earlier", "", "", ""});  // findings of other blocks stay and do not count
  r.ok = parse_sky_block(Json::parse(text), r.sky, r.diags);
  // Takes the planted finding out again so that diags[0] is the block's own first one. This relies
  // on the reader appending behind what is already there.
  r.diags.erase(r.diags.begin());
  return r;
}

// Each row lists the keys of all findings in order. Success must coincide with an empty list, and
// the detail and fix texts are compared only for the first finding of rows that give them.
TEST(SkyBlock, Findings) {
  struct Case {
    const char* block;
    std::vector<std::string> keys;  // the findings' keys in order; empty: the sky loads
    // Null means the row does not check the text. Rows may leave out both trailing fields and get
    // null for them.
    const char* detail = nullptr;   // of the first finding
    const char* fix = nullptr;
  };
  // A missing or unknown type ends the reading, so "zzz" is not reported beside it. With a known
  // type, keys of another sky type are told apart from keys no sky has. Ranges can be half open: a
  // sky_curve of 0 fails and 1 passes. The value 1e39 fits a double but exceeds the largest float,
  // about 3.4e38. The path is judged by its ending, ignoring case, so "sky/A.HDR" passes, ".hdr"
  // passes, and "hdr" fails for want of the dot.
  const Case cases[] = {
      {R"("blue")", {"environment.sky"}, "'environment.sky' must be an object, got \"blue\""},
      {R"([{"type": "procedural"}])", {"environment.sky"}, "'environment.sky' must be an object, got [{\"type\":\"procedural\"}]"},
      {R"({"path": "x.png", "zzz": 1})", {"environment.sky.type"}, "'environment.sky' needs a \"type\""},
      {R"({"type": "Procedural", "zzz": 1})", {"environment.sky.type"},
       "'environment.sky.type' must be \"panorama\", \"procedural\" or \"atmosphere\", got \"Procedural\""},
      {R"({"type": "none"})", {"environment.sky.type"}},
      {R"({"type": 2})", {"environment.sky.type"}},
      {R"({"type": "atmosphere", "rotation": [0, 90, 0]})", {"environment.sky.rotation"},
       "an atmosphere sky has no rotation: its up is the world's +Y and its sun is the frame's DirectionalLight3D"},
      {R"({"type": "panorama", "path": "a.hdr", "cloud_layer": {}})", {"environment.sky.cloud_layer"},
       "'environment.sky.cloud_layer' is a atmosphere sky key, but type is \"panorama\"",
       "a panorama sky takes: type, energy, rotation, path"},
      {R"({"type": "procedural", "path": "a.hdr"})", {"environment.sky.path"},
       "'environment.sky.path' is a panorama sky key, but type is \"procedural\"", kProceduralTakes},
      {R"({"type": "atmosphere", "sun_curve": 0.5})", {"environment.sky.sun_curve"},
       "'environment.sky.sun_curve' is a procedural sky key, but type is \"atmosphere\"", kAtmosphereTakes},
      {R"({"type": "panorama", "path": "a.hdr", "zzz": 1})", {"environment.sky.zzz"},
       "'environment.sky.zzz' is not a sky setting"},
      // Keys in ascending order, each refused on its own.
      {R"({"type": "procedural", "zeta": 1, "alpha": 2, "planet_radius": 10})",
       {"environment.sky.alpha", "environment.sky.planet_radius", "environment.sky.zeta"}},
      {R"({"type": "procedural", "energy": 0})", {}},
      {R"({"type": "procedural", "energy": 64})", {}},
      {R"({"type": "procedural", "energy": 64.5})", {"environment.sky.energy"},
       "'environment.sky.energy' must be a number in [0, 64], got 64.5"},
      {R"({"type": "procedural", "energy": "1"})", {"environment.sky.energy"}},
      {R"({"type": "procedural", "energy": 1e39})", {"environment.sky.energy"}},  // infinite as a float
      {R"({"type": "procedural", "energy": -0.5})", {"environment.sky.energy"}},
      {R"({"type": "panorama", "path": "a.hdr", "rotation": [0, 90]})", {"environment.sky.rotation"},
       "'environment.sky.rotation' must be [x, y, z] degrees, got [0,90]"},
      {R"({"type": "procedural", "sky_curve": 0})", {"environment.sky.sky_curve"},
       "'environment.sky.sky_curve' must be a number in (0, 1]: how fast sky_top_color fades into "
       "sky_horizon_color, got 0",
       "fix environment.sky.sky_curve (godot ProceduralSkyMaterial's value)"},
      {R"({"type": "procedural", "sky_curve": 1, "sun_angle_max": 180})", {}},
      {R"({"type": "procedural", "sun_angle_max": 180.5})", {"environment.sky.sun_angle_max"}},
      {R"({"type": "procedural", "ground_curve": -0.1})", {"environment.sky.ground_curve"}},
      {R"({"type": "procedural", "sky_top_color": [1, 1, 1]})", {"environment.sky.sky_top_color"},
       "'environment.sky.sky_top_color' must be [r, g, b, a] (sRGB), got [1,1,1]"},
      {R"({"type": "procedural", "sky_curve": 0, "ground_bottom_color": "red"})",
       {"environment.sky.ground_bottom_color", "environment.sky.sky_curve"}},
      {R"({"type": "panorama", "path": "sky/A.HDR"})", {}},
      {R"({"type": "panorama", "path": "sky/a.png"})", {"environment.sky.path"}, "'sky/a.png' is not a .hdr file"},
      {R"({"type": "panorama", "path": "hdr"})", {"environment.sky.path"}, "'hdr' is not a .hdr file"},
      {R"({"type": "panorama", "path": ".hdr"})", {}},
      {R"({"type": "panorama", "path": ""})", {"environment.sky.path"},
       "'environment.sky.path' must be a non-empty string, got \"\""},
      {R"({"type": "panorama", "path": 3})", {"environment.sky.path"},
       "'environment.sky.path' must be a non-empty string, got 3"},
      {R"({"type": "panorama"})", {"environment.sky.path"}, "a panorama sky needs \"path\""},
      {R"({"type": "atmosphere"})", {}},
      // A faulty cloud layer takes the whole sky with it.
      {R"({"type": "atmosphere", "cloud_layer": {"steps": 17}})", {"environment.sky.cloud_layer.steps"}},
      {R"({"type": "atmosphere", "planet_radius": 0.5})", {"environment.sky.planet_radius"}},
  };
  for (const Case& c : cases) {
    const Read r = read(c.block);
    std::vector<std::string> keys;
    for (const Scene3DDiag& d : r.diags) keys.push_back(d.key);
    EXPECT_EQ(keys, c.keys) << c.block;
    EXPECT_EQ(r.ok, c.keys.empty()) << c.block;
    if (!c.keys.empty()) {
      // The planted energy of 9 and the path "stale.hdr" must be gone too, so a refused block has
      // to reset the settings and not just leave them untouched.
      EXPECT_EQ(r.sky, SkySettings{}) << "any finding leaves no sky: " << c.block;
    } else {
      // Without this a reader that returned success but stored nothing would pass every accepted
      // row.
      EXPECT_NE(r.sky.type, SkyType::None) << c.block;
    }
    // The key comparison above does not stop the test when it fails, so the list may be empty here
    // even though the row expects a finding.
    if (c.detail && !r.diags.empty()) {
      EXPECT_EQ(r.diags[0].detail, c.detail) << c.block;
    }
    if (c.fix && !r.diags.empty()) {
      EXPECT_EQ(r.diags[0].fix, c.fix) << c.block;
    }
  }
}

// A key borrowed from another vocabulary is still refused, but the message adds a hint in
// brackets. The hint is looked up under the "sky" topic, and the fix lists the keys of the type
// the block declared.
TEST(SkyBlock, UnknownKeysCarryTheForeignVocabularyHint) {
  const std::string hint = vocab_hint("sky", "clouds");
  // The expected detail is built from this same hint, so an empty one has to be ruled out first or
  // the comparison would prove little.
  ASSERT_FALSE(hint.empty());
  const Read r = read(R"({"type": "atmosphere", "clouds": {}})");
  ASSERT_EQ(r.diags.size(), 1u);
  EXPECT_EQ(r.diags[0].code, "scene3d.environment.unknown_key");
  EXPECT_EQ(r.diags[0].detail, "'environment.sky.clouds' is not a sky setting (" + hint + ")");
  EXPECT_EQ(r.diags[0].fix, kAtmosphereTakes);
}

// One block of each sky type, checking that given values arrive unchanged and that the rest fall
// back to the defaults, not to what read() planted.
TEST(SkyBlock, AcceptedValuesAreKept) {
  const Read p = read(R"({"type": "panorama", "path": "assets/sky/Day.HDR", "energy": 2.5, "rotation": [0, 90, 10]})");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.sky.type, SkyType::Panorama);
  // The ending is compared without regard to case, but the path itself keeps its capitals.
  EXPECT_EQ(p.sky.path, "assets/sky/Day.HDR");
  EXPECT_FLOAT_EQ(p.sky.energy, 2.5f);
  EXPECT_EQ(p.sky.rotation, (Vec3d{0.0, 90.0, 10.0}));
  // A procedural setting in a panorama sky stays at its default.
  EXPECT_EQ(p.sky.sky_curve, SkySettings{}.sky_curve);

  const Read q = read(R"({"type": "procedural", "sky_top_color": [2, 0.5, 0.25, 1], "ground_curve": 0.5,
                          "sun_angle_max": 180, "sun_curve": 1})");
  ASSERT_TRUE(q.ok);
  EXPECT_EQ(q.sky.type, SkyType::Procedural);
  EXPECT_EQ(q.sky.sky_top_color, (Color{2.0f, 0.5f, 0.25f, 1.0f}));  // over-bright is allowed
  EXPECT_FLOAT_EQ(q.sky.ground_curve, 0.5f);
  EXPECT_FLOAT_EQ(q.sky.sun_angle_max, 180.0f);
  EXPECT_FLOAT_EQ(q.sky.sun_curve, 1.0f);
  // read() put "stale.hdr" here beforehand, so an empty path shows that it was cleared.
  EXPECT_TRUE(q.sky.path.empty());

  const Read a = read(R"({"type": "atmosphere", "energy": 3, "planet_radius": 100, "sun_transmittance": true,
                          "cloud_layer": {"coverage": 0.25}})");
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(a.sky.type, SkyType::Atmosphere);
  EXPECT_FLOAT_EQ(a.sky.energy, 3.0f);
  EXPECT_FLOAT_EQ(a.sky.atmosphere.planet_radius, 100.0f);
  EXPECT_TRUE(a.sky.atmosphere.sun_transmittance);
  // Nobody sets this flag in the JSON: the presence of the cloud_layer object turns it on.
  EXPECT_TRUE(a.sky.atmosphere.cloud_layer.declared);
  EXPECT_FLOAT_EQ(a.sky.atmosphere.cloud_layer.coverage, 0.25f);

  SkySettings copy;
  // The destination comes first. The atmosphere sky is a good source for this check because its
  // settings are nested two levels deep, down to the cloud layer, and a copy that missed a changed
  // value there would compare unequal.
  copy_sky_settings(copy, a.sky);
  EXPECT_EQ(copy, a.sky);
}

TEST(SkyBlock, TypeNames) {
  EXPECT_STREQ(sky_type_name(SkyType::None), "none");
  EXPECT_STREQ(sky_type_name(SkyType::Panorama), "panorama");
  EXPECT_STREQ(sky_type_name(SkyType::Procedural), "procedural");
  EXPECT_STREQ(sky_type_name(SkyType::Atmosphere), "atmosphere");
  // A value that matches none of the named types still gives a usable string, the same one as for
  // None.
  EXPECT_STREQ(sky_type_name(static_cast<SkyType>(9)), "none");
}

TEST(SkyBlock, PanoramaFile) {
  struct Case {
    std::string data;
    // Kept apart from data because an unreadable file and an empty one are different findings: the
    // first gives the code ending in "missing", the second the one ending in "invalid".
    bool missing;  // the file could not be read
    const char* code;  // empty: accepted
    const char* detail;
  };
  // The size limit is inclusive, so 4096 x 2048 passes. 8192 x 4096 has the right shape and fails
  // on size alone, while 1000 x 600 is small enough but would have to be 1200 wide. Both
  // signatures, RADIANCE and RGBE, are taken. The PNG row has valid dimensions, so it can only
  // fail on its format.
  const Case cases[] = {
      {testkit::hdr_header_only(4096, 2048), false, "", ""},
      {testkit::hdr_header_only(2, 1, "#?RGBE"), false, "", ""},
      {testkit::hdr_header_only(8192, 4096), false, "scene3d.environment.sky.invalid",
       "'assets/sky/x.hdr': the image is 8192 x 4096, above the 4096 x 2048 limit"},
      {testkit::hdr_header_only(1000, 600), false, "scene3d.environment.sky.invalid",
       "'assets/sky/x.hdr': a panorama is an equirect image twice as wide as it is tall (got 1000 x 600)"},
      {"", false, "scene3d.environment.sky.invalid", "'assets/sky/x.hdr': the file is empty"},
      {testkit::png_header_only(4096, 2048), false, "scene3d.environment.sky.invalid",
       "'assets/sky/x.hdr': not a Radiance .hdr file (the panorama is an RGBE .hdr: \"#?RADIANCE\" / \"#?RGBE\")"},
      {"", true, "scene3d.environment.sky.missing", "'assets/sky/x.hdr' could not be read"},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> bytes = testkit::bytes_of(c.data);
    Scene3DDiag diag;
    // A null pointer stands for the file that could not be read. In the other rows the pointer
    // refers to the local vector, which outlives the call.
    const bool ok = load_sky_panorama(c.missing ? nullptr : &bytes, "assets/sky/x.hdr", diag);
    EXPECT_EQ(ok, *c.code == 0) << c.detail;
    EXPECT_EQ(diag.code, c.code);
    EXPECT_EQ(diag.detail, c.detail);
    // Every refusal points at the path key and offers some fix, whose wording is left open here.
    if (*c.code) {
      EXPECT_EQ(diag.key, "environment.sky.path");
      EXPECT_FALSE(diag.fix.empty());
    }
  }
}

}  // namespace
}  // namespace game
