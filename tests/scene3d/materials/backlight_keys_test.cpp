// The backlight and thin-occluder keys of a material block.
#include "scene3d/materials/backlight_keys.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace game {
namespace {

using Json = nlohmann::json;

// Each row is parsed into a fresh spec and diagnostic, so an accepted row also proves that the
// diagnostic stays empty. For backlight the presence of the key counts: even black needs pbr. For
// thin_occluder the value counts: false passes on a blended surface, true does not.
TEST(BacklightKeys, Cases) {
  struct Case {
    const char* block;
    bool pbr, unshaded, blended;
    const char* code;  // empty: accepted
    const char* key;
  };
  // The two [1, 1, 1] rows differ only in pbr and both report the malformed value, so the form is
  // checked before the shading model. The last row shows that unshaded and blended cause no
  // refusal while neither key is written.
  const Case cases[] = {
      {R"({"backlight": [0, 0, 0, 1]})", false, false, false, "scene3d.backlight.needs_pbr", "material.backlight"},
      {R"({"backlight": [0.3, 0.5, 0.1, 1]})", true, true, false, "scene3d.backlight.conflict",
       "material.backlight"},
      {R"({"backlight": [0.3, 0.5, 0.1, 1]})", true, false, false, "", ""},
      {R"({"backlight": [1, 1, 1]})", true, false, false, "scene3d.material.invalid", "material.backlight"},
      {R"({"backlight": [1, 1, 1]})", false, false, false, "scene3d.material.invalid", "material.backlight"},
      {R"({"thin_occluder": true})", false, false, false, "", ""},
      {R"({"thin_occluder": true})", true, false, true, "scene3d.thin_occluder.conflict", "material.thin_occluder"},
      {R"({"thin_occluder": false})", true, false, true, "", ""},
      {R"({"thin_occluder": "yes"})", true, false, false, "scene3d.material.invalid", "material.thin_occluder"},
      {R"({})", false, true, true, "", ""},
  };
  for (const Case& c : cases) {
    Backlight3D b;
    Scene3DDiag d;
    const bool ok = parse_backlight_keys(Json::parse(c.block), "material.", c.pbr, c.unshaded, c.blended, b, d);
    EXPECT_EQ(ok, *c.code == '\0') << c.block;
    EXPECT_EQ(d.code, c.code) << c.block;
    EXPECT_EQ(d.key, c.key) << c.block;
  }
}

TEST(BacklightKeys, ReadsBothAndQuotesTheDocs) {
  Backlight3D b;
  Scene3DDiag d;
  ASSERT_TRUE(parse_backlight_keys(Json::parse(R"({"backlight": [0.3, 0.5, 0.1, 1], "thin_occluder": true})"),
                                   "material.", true, false, false, b, d));
  EXPECT_EQ(b.backlight, (Color{0.3f, 0.5f, 0.1f, 1.0f}));
  EXPECT_TRUE(b.thin_occluder);

  EXPECT_FALSE(parse_backlight_keys(Json::parse(R"({"backlight": [0, 0, 0, 1]})"), "material.", false, false, false,
                                    b, d));
  EXPECT_EQ(d.fix,
            "add \"shading_model\": \"pbr\" to project.json \"rendering\", or remove 'material.backlight' "
            "(docs/3d-look.md\u300CFOLIAGE\u300D)");

  // b already holds a colour from the first parse, so checking for an unchanged default needs a
  // new object.
  Backlight3D untouched;
  EXPECT_FALSE(parse_backlight_keys(Json::parse(R"({"backlight": [1, 1, 1]})"), "material.", true, false, false,
                                    untouched, d));
  EXPECT_EQ(untouched.backlight, (Color{0, 0, 0, 1})) << "a refused form leaves the colour";
  // The refused value is quoted as compact JSON, without spaces. The description of the form is
  // shared by the detail and the fix, so a change to its wording breaks both checks.
  EXPECT_EQ(d.detail,
            "'material.backlight' must be [r, g, b, a] (sRGB, the light from behind that comes through the surface x "
            "this colour; black = none, a unused), got [1,1,1]");
  EXPECT_EQ(d.fix,
            "fix material.backlight ([r, g, b, a] (sRGB, the light from behind that comes through the surface x this "
            "colour; black = none, a unused))");
}

}  // namespace
}  // namespace game
