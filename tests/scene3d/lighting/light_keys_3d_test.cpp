// The light scene keys: what each kind of light takes, what it refuses and
// the first problem it reports, with the texts an author reads.
#include "scene3d/lighting/light_keys_3d.h"

#include <gtest/gtest.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "scene3d/lighting/light_3d.h"

namespace game {
namespace {

using nlohmann::json;

// Gives each case a new light with its defaults. The type must be a name make_light_node accepts:
// for another the result would be null, and the callers dereference it unchecked.
std::unique_ptr<Light3D> light_of(const char* type) {
  std::unique_ptr<Node3D> node;
  make_light_node(node, type, "L");
  // A unique_ptr does not convert from base to derived, so ownership is let go as a Node3D and
  // taken up again at once as a Light3D. Nothing in between can throw and leak the node.
  return std::unique_ptr<Light3D>(static_cast<Light3D*>(node.release()));
}

// The fixed part of the split order message. The full detail opens with the three split values, so
// this text is searched for inside it and not compared whole.
const char* kOrderMessage =
    "parallel_4_splits needs increasing splits: 0 < directional_shadow_split_1 < directional_shadow_split_2 < "
    "directional_shadow_split_3 < 1";

// Each row parses one set of keys into a new light and names the single problem that must come
// back. Where a row holds two problems it fixes their order: with energy -1 and a spot_angle on an
// omni, the unsupported spot_angle is reported and the bad energy is not. Changing the order of
// the checks in the parser changes what authors see first, and fails here.
TEST(LightKeys, FirstProblemOfEachKind) {
  // Several rows sit in pairs on either side of a limit. Energy 10000 passes and 10000.5 fails;
  // range 0.0001 passes and 0.00005 fails; a split of 0.999 passes and 1 fails. A spot with a
  // shadow may open to 89.9 degrees but not 90, while without a shadow it may go up to 180.
  const struct {
    // For the split order rows, keys left out count with the light's defaults. A second split of
    // 0.05 alone fails because the first stays at 0.1. The key reported is one the author wrote:
    // split_1 when both were given, split_2 when it stood alone. With parallel_2_splits the same
    // falling order, 0.5 / 0.2 / 0.1, is accepted.
    const char* type;
    const char* keys;
    const char* code;    // empty: accepted
    const char* key;
    const char* detail;  // empty: not checked; else the whole detail, or its end after "..."
  } cases[] = {
      {"DirectionalLight3D", R"({"range": 10})", "scene3d.range.unsupported", "range",
       "'range' is not a DirectionalLight3D property: a directional light reaches everywhere with no falloff"},
      // The falloff row is asked before the fade row, whatever the key order.
      {"DirectionalLight3D", R"({"distance_fade_begin": 5, "attenuation": 2})", "scene3d.attenuation.unsupported",
       "attenuation", ""},
      {"DirectionalLight3D", R"({"distance_fade_enabled": true})", "scene3d.distance_fade_enabled.unsupported",
       "distance_fade_enabled",
       "'distance_fade_enabled' is not a DirectionalLight3D property: a directional light has no position to fade "
       "out from (godot: the light LOD pertains to omni / spot lights only)"},
      // Refusals come before any value is read.
      {"OmniLight3D", R"({"energy": -1, "spot_angle": 30})", "scene3d.spot_angle.unsupported", "spot_angle",
       "'spot_angle' is not a OmniLight3D property: an omni light shines in every direction"},
      {"SpotLight3D", R"({"directional_shadow_mode": "orthogonal"})", "scene3d.directional_shadow_mode.unsupported",
       "directional_shadow_mode",
       "'directional_shadow_mode' is not a SpotLight3D property: only the DirectionalLight3D splits its shadow map "
       "into cascades (an omni light's shadow is its six cube faces, a spot's one map of its cone)"},
      {"OmniLight3D", R"({"energy": 10000})", "", "", ""},
      {"OmniLight3D", R"({"energy": 10000.5})", "scene3d.energy.invalid", "energy",
       "'energy' must be a number >= 0 (multiplier, 1 = as authored), got 10000.5"},
      {"SpotLight3D", R"({"range": 0.0001})", "", "", ""},
      {"SpotLight3D", R"({"range": 0})", "scene3d.range.invalid", "range", "'range' must be a number > 0 (metres), got 0"},
      {"OmniLight3D", R"({"range": 0.00005})", "scene3d.range.invalid", "range", ""},
      {"OmniLight3D", R"({"color": [1, 1, 1, 2]})", "scene3d.color.invalid", "color", ""},
      {"OmniLight3D", R"({"shadow": 1})", "scene3d.shadow.invalid", "shadow", "'shadow' must be true or false, got 1"},
      {"OmniLight3D", R"({"shadow_blur": 4.5})", "scene3d.shadow_blur.invalid", "shadow_blur", ""},
      {"OmniLight3D", R"({"attenuation": 9})", "scene3d.attenuation.invalid", "attenuation", ""},
      {"OmniLight3D", R"({"distance_fade_length": -1})", "scene3d.distance_fade_length.invalid",
       "distance_fade_length", ""},
      {"SpotLight3D", R"({"spot_angle": 0.001})", "", "", ""},
      {"SpotLight3D", R"({"spot_angle": 180})", "", "", ""},
      {"SpotLight3D", R"({"spot_angle": 0})", "scene3d.spot_angle.invalid", "spot_angle", ""},
      {"SpotLight3D", R"({"spot_angle_attenuation": 129})", "scene3d.spot_angle_attenuation.invalid",
       "spot_angle_attenuation", ""},
      {"SpotLight3D", R"({"shadow": true, "spot_angle": 89.9})", "", "", ""},
      {"SpotLight3D", R"({"shadow": true, "spot_angle": 90})", "scene3d.shadow.spot_angle", "shadow",
       "...got 90.000000"},
      {"SpotLight3D", R"({"spot_angle": 120})", "", "", ""},  // no shadow, no limit
      {"OmniLight3D", R"({"shadow_color": [0.2, 0.2, 0.2, 0.5]})", "scene3d.shadow_color.invalid", "shadow_color",
       "'shadow_color' must be [r, g, b, 1] (sRGB, rgb in [0, 1]: the colour the blocked light keeps; alpha must be "
       "1 \xE2\x80\x94 the strength is shadow_opacity), got [0.2,0.2,0.2,0.5]"},
      {"DirectionalLight3D", R"({"shadow_color": [1.5, 0, 0, 1]})", "scene3d.shadow_color.invalid", "shadow_color",
       ""},
      {"DirectionalLight3D", R"({"shadow_color": {"r": 0.2, "g": 0.2, "b": 0.2, "a": 1}})", "", "", ""},
      {"DirectionalLight3D", R"({"directional_shadow_mode": "Orthogonal"})",
       "scene3d.directional_shadow_mode.invalid", "directional_shadow_mode", ""},
      {"DirectionalLight3D", R"({"directional_shadow_mode": 0})", "scene3d.directional_shadow_mode.invalid",
       "directional_shadow_mode",
       "'directional_shadow_mode' must be \"orthogonal\" (one map, the default) | \"parallel_2_splits\" | "
       "\"parallel_4_splits\" (godot's PSSM cascades), got 0"},
      {"DirectionalLight3D", R"({"directional_shadow_split_1": 0})", "scene3d.directional_shadow_split_1.invalid",
       "directional_shadow_split_1", ""},
      {"DirectionalLight3D", R"({"directional_shadow_split_1": 1})", "scene3d.directional_shadow_split_1.invalid",
       "directional_shadow_split_1", ""},
      // Splits are checked in every mode, though orthogonal uses one map.
      {"DirectionalLight3D", R"({"directional_shadow_split_3": 1.5})", "scene3d.directional_shadow_split_3.invalid",
       "directional_shadow_split_3", ""},
      {"DirectionalLight3D", R"({"directional_shadow_split_1": 0.999})", "", "", ""},
      {"DirectionalLight3D",
       R"({"directional_shadow_mode": "parallel_4_splits", "directional_shadow_split_1": 0.3,
           "directional_shadow_split_2": 0.2})",
       "scene3d.directional_shadow_split_1.order", "directional_shadow_split_1",
       "the directional shadow splits are 0.300000 / 0.200000 / 0.500000: parallel_4_splits needs increasing "
       "splits: 0 < directional_shadow_split_1 < directional_shadow_split_2 < directional_shadow_split_3 < 1"},
      {"DirectionalLight3D", R"({"directional_shadow_mode": "parallel_4_splits", "directional_shadow_split_2": 0.05})",
       "scene3d.directional_shadow_split_2.order", "directional_shadow_split_2", ""},
      {"DirectionalLight3D",
       R"({"directional_shadow_mode": "parallel_2_splits", "directional_shadow_split_1": 0.5,
           "directional_shadow_split_2": 0.2, "directional_shadow_split_3": 0.1})",
       "", "", ""},
      {"DirectionalLight3D", R"({"directional_shadow_blend_splits": "yes"})",
       "scene3d.directional_shadow_blend_splits.invalid", "directional_shadow_blend_splits", ""},
      {"OmniLight3D", R"([1, 2])", "", "", ""},  // not an object: no keys
  };
  for (const auto& c : cases) {
    const json d = json::parse(c.keys);
    auto light = light_of(c.type);
    // New for each row, so that a code or detail left by the row before cannot satisfy this one.
    Scene3DDiag diag;
    const bool ok = parse_light_properties(d, *light, diag);
    const std::string what = std::string(c.type) + " " + c.keys;
    // An empty code marks a row that must be accepted. The diagnostic is printed with a mismatch,
    // so a row refused by surprise says why.
    EXPECT_EQ(ok, c.code[0] == '\0') << what << ": " << diag.code << " " << diag.detail;
    // Accepted rows end here. What the diagnostic holds after a success is not checked.
    if (c.code[0] == '\0') continue;
    EXPECT_EQ(diag.code, c.code) << what;
    EXPECT_EQ(diag.key, c.key) << what;
    const std::string detail = c.detail;
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // starts-with test. After the dots comes the ending to match: "...got 90.000000" compares the
    // last 13 characters of the detail.
    if (detail.rfind("...", 0) == 0) {
      const std::string tail = detail.substr(3);
      // The size is compared first because the subtraction is unsigned: with a detail shorter than
      // the tail it would wrap round to a huge position, and compare would throw instead of
      // failing the check.
      EXPECT_TRUE(diag.detail.size() >= tail.size() &&
                  diag.detail.compare(diag.detail.size() - tail.size(), tail.size(), tail) == 0)
          << what << ": " << diag.detail;
    } else if (!detail.empty()) {
      EXPECT_EQ(diag.detail, detail) << what;
    }
    // A refused value must also come with a fix that opens by naming its key, such as "write
    // 'range' as ". The codes ending in .unsupported, .order or .spot_angle are not held to that
    // wording.
    if (diag.code.ends_with(".invalid")) {
      EXPECT_EQ(diag.fix.rfind("write '" + diag.key + "' as ", 0), 0u) << what << ": " << diag.fix;
    }
  }
}

// Parsing reports success separately from storing, so this test reads the fields back. The values
// differ from the known defaults, such as range 12 against 5 and spot_angle 30 against 45, so a
// key that was accepted but never stored would show.
TEST(LightKeys, AcceptedValuesReachTheNode) {
  auto spot = light_of("SpotLight3D");
  Scene3DDiag diag;
  // An assertion, because the checks below mean nothing if the parse stopped part of the way.
  ASSERT_TRUE(parse_light_properties(
      json::parse(R"({"color": [1, 0.5, 0.25, 1], "energy": 4, "shadow": true, "shadow_blur": 2,
                      "shadow_opacity": 0.5, "shadow_color": [0.1, 0.2, 0.3, 1], "range": 12, "attenuation": 2,
                      "distance_fade_enabled": true, "distance_fade_begin": 20, "distance_fade_shadow": 25,
                      "distance_fade_length": 4, "spot_angle": 30, "spot_angle_attenuation": 2})"),
      *spot, diag))
      << diag.detail;
  auto& s = static_cast<SpotLight3D&>(*spot);
  EXPECT_EQ(s.color.g, 0.5f);
  EXPECT_EQ(s.energy, 4.0f);
  EXPECT_TRUE(s.shadow);
  EXPECT_EQ(s.shadow_blur, 2.0f);
  EXPECT_EQ(s.shadow_opacity, 0.5f);
  // JSON holds 0.3 as a double. The node keeps floats, so the exact comparison is with 0.3f.
  EXPECT_EQ(s.shadow_color.b, 0.3f);
  EXPECT_EQ(s.range, 12.0f);
  EXPECT_EQ(s.attenuation, 2.0f);
  EXPECT_TRUE(s.distance_fade_enabled);
  EXPECT_EQ(s.distance_fade_begin, 20.0f);
  EXPECT_EQ(s.distance_fade_shadow, 25.0f);
  EXPECT_EQ(s.distance_fade_length, 4.0f);
  EXPECT_EQ(s.spot_angle, 30.0f);
  EXPECT_EQ(s.spot_angle_attenuation, 2.0f);

  auto sun = light_of("DirectionalLight3D");
  // The splits rise as parallel_4_splits demands: 0 < 0.05 < 0.15 < 0.6 < 1.
  ASSERT_TRUE(parse_light_properties(
      json::parse(R"({"directional_shadow_mode": "parallel_4_splits", "directional_shadow_split_1": 0.05,
                      "directional_shadow_split_2": 0.15, "directional_shadow_split_3": 0.6,
                      "directional_shadow_blend_splits": true})"),
      *sun, diag))
      << diag.detail;
  auto& d = static_cast<DirectionalLight3D&>(*sun);
  // The mode's name is stored as a number, with "parallel_4_splits" becoming 2. That number is
  // what the light's record then carries as shadow_mode.
  EXPECT_EQ(d.directional_shadow_mode, 2);
  EXPECT_EQ(d.directional_shadow_split_1, 0.05f);
  EXPECT_EQ(d.directional_shadow_split_3, 0.6f);
  EXPECT_TRUE(d.directional_shadow_blend_splits);

  // Refused splits leave the node's splits as they were.
  auto refused = light_of("DirectionalLight3D");
  // Only the first split is given. At 0.3 it breaks the order against the defaults of the two left
  // out, so the check has to look at the merged set and not just at the keys present.
  EXPECT_FALSE(parse_light_properties(
      json::parse(R"({"directional_shadow_mode": "parallel_4_splits", "directional_shadow_split_1": 0.3})"), *refused,
      diag));
  // Still the default 0.1, not the refused 0.3: the order is checked before a split is written to
  // the node.
  EXPECT_EQ(static_cast<DirectionalLight3D&>(*refused).directional_shadow_split_1, 0.1f);
  EXPECT_NE(diag.detail.find(kOrderMessage), std::string::npos) << diag.detail;
}

}  // namespace
}  // namespace game
