// The full material block of a primitive mesh: every key's form and range,
// the pairs that cannot work together, the shading model's keys, and which
// of several problems is the one reported.
#include "scene3d/materials/material_block_3d.h"

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

namespace game {
namespace {

using Json = nlohmann::json;

// Holds what one call of parse_material_3d produced, so that a test can look at the result, the
// spec and the diagnostic together. ok has no initial value; parse() below sets it before the
// outcome is returned.
struct Outcome {
  bool ok;
  MaterialSpec3D spec;
  Scene3DDiag diag;
};

// The block must be well-formed JSON, because Json::parse throws on bad text and the test would
// then fail before the material parser runs. Each call starts from a new Outcome, so nothing
// carries over between blocks.
Outcome parse(const char* block, bool pbr) {
  Outcome o;
  o.ok = parse_material_3d(Json::parse(block), o.spec, o.diag, pbr);
  return o;
}

bool ends_with(const std::string& text, const std::string& tail) {
  // The length is compared first because the sizes are unsigned: with a tail longer than the text
  // the subtraction would wrap to a huge position and compare would throw. For "abcd" and "cd" it
  // compares 2 characters from position 2.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Many rows hold more than one problem, or the same block under both models, because the order of
// the checks is part of what callers see: one diagnostic is reported, and these rows fix which one
// it is. Moving a check inside the parser can therefore fail a row although each block is still
// refused.
TEST(MaterialBlock3D, AcceptedAndRefusedBlocks) {
  struct Case {
    const char* block;
    bool pbr;
    const char* code;  // empty: accepted
    const char* key;
  };
  // The unshaded conflict comes before the shading model: specular 0.2 with unshaded under pbr
  // gives specular.conflict, not specular.pbr, and metallic 0 under lambert gives
  // metallic.conflict, not needs_pbr. Presence is enough for metallic, while specular must be
  // above 0 to conflict. Of ao_strength and emission, emission is named although it sorts later,
  // so the model's keys follow a list order. Unknown keys are sorted instead: beta is named before
  // zeta.
  const Case cases[] = {
      {R"({})", false, "", ""},
      {R"({})", true, "", ""},
      // The shading model's own keys.
      {R"({"specular": 0})", true, "scene3d.specular.pbr", "material.specular"},
      {R"({"specular": 0})", false, "", ""},
      {R"({"metallic": 0})", false, "scene3d.metallic.needs_pbr", "material.metallic"},
      {R"({"metallic": 0})", true, "", ""},
      {R"({"ao_strength": 0.5, "emission": [1, 0, 0, 1]})", false, "scene3d.emission.needs_pbr", "material.emission"},
      {R"({"roughness": 0.3})", false, "", ""},
      {R"({"roughness": 0.3})", true, "", ""},
      {R"({"backlight": [0, 0, 0, 1]})", false, "scene3d.backlight.needs_pbr", "material.backlight"},
      {R"({"shader": "project/moss.frag"})", false, "scene3d.shader.needs_pbr", "material.shader"},
      // Unshaded against the lit and the metallic-roughness keys, in both models.
      {R"({"unshaded": true, "specular": 0})", false, "", ""},
      {R"({"unshaded": true, "specular": 0.2})", false, "scene3d.specular.conflict", "material.specular"},
      {R"({"unshaded": true, "specular": 0.2})", true, "scene3d.specular.conflict", "material.specular"},
      {R"({"unshaded": true, "specular": 0.2, "normal_texture": "n.png"})", false, "scene3d.normal_texture.conflict",
       "material.normal_texture"},
      {R"({"unshaded": true, "wet_response": 0.5})", true, "scene3d.wet_response.conflict", "material.wet_response"},
      {R"({"unshaded": true, "metallic": 0})", true, "scene3d.metallic.conflict", "material.metallic"},
      {R"({"unshaded": true, "metallic": 0})", false, "scene3d.metallic.conflict", "material.metallic"},
      // Blend mode against a written transparency.
      {R"({"blend_mode": "additive"})", false, "", ""},
      {R"({"blend_mode": "additive", "transparency": "opaque"})", false, "scene3d.blend_mode.conflict",
       "material.blend_mode"},
      {R"({"blend_mode": "screen", "transparency": "alpha_test"})", false, "scene3d.blend_mode.conflict",
       "material.blend_mode"},
      {R"({"blend_mode": "additive", "transparency": "blend"})", false, "", ""},
      {R"({"blend_mode": "normal", "transparency": "opaque"})", false, "", ""},
      {R"({"thin_occluder": true, "transparency": "blend"})", true, "scene3d.thin_occluder.conflict",
       "material.thin_occluder"},
      // Any blend mode but normal draws in the blend queue too; a card cut out by alpha_test does not.
      {R"({"thin_occluder": true, "blend_mode": "additive"})", true, "scene3d.thin_occluder.conflict",
       "material.thin_occluder"},
      {R"({"thin_occluder": true, "blend_mode": "normal"})", true, "", ""},
      {R"({"thin_occluder": true, "transparency": "alpha_test"})", true, "", ""},
      {R"({"thin_occluder": false, "blend_mode": "additive"})", true, "", ""},
      // Terrain keys come before the unknown-key check, in their list order.
      {R"({"splat_map": "s.png", "aaa": 1})", false, "scene3d.material.terrain_only", "material.splat_map"},
      {R"({"macro_scale": 2, "terrain_layers": []})", false, "scene3d.material.terrain_only",
       "material.terrain_layers"},
      {R"({"zeta": 1, "beta": 1})", false, "scene3d.material.invalid", "material.beta"},
      // Ranges are inclusive; a value outside, of the wrong type or null is invalid.
      {R"({"alpha_threshold": 1})", false, "", ""},
      {R"({"alpha_threshold": 1.01})", false, "scene3d.material.invalid", "material.alpha_threshold"},
      {R"({"normal_scale": -16})", false, "", ""},
      {R"({"normal_scale": 16})", false, "", ""},
      {R"({"normal_scale": 16.5})", false, "scene3d.material.invalid", "material.normal_scale"},
      {R"({"emission_energy": 1000000})", true, "", ""},
      {R"({"emission_energy": 1000001})", true, "scene3d.material.invalid", "material.emission_energy"},
      {R"({"albedo_texture": ""})", false, "scene3d.material.invalid", "material.albedo_texture"},
      {R"({"albedo_texture": "assets/wood.jpg"})", false, "", ""},
      {R"({"albedo_color": [1, 1, 1, 1.5]})", false, "scene3d.material.invalid", "material.albedo_color"},
      {R"({"texture_filter": "Nearest"})", false, "scene3d.material.invalid", "material.texture_filter"},
      {R"({"cull": null})", false, "scene3d.material.invalid", "material.cull"},
      {R"({"uv_scroll": [1]})", false, "scene3d.material.invalid", "material.uv_scroll"},
      {R"({"disable_fog": 1})", false, "scene3d.material.invalid", "material.disable_fog"},
      {R"({"ao_texture": 3})", true, "scene3d.material.invalid", "material.ao_texture"},
      {R"({"specular": "high"})", false, "scene3d.material.invalid", "material.specular"},
      {R"([])", false, "scene3d.material.invalid", "material"},
      {R"(3)", true, "scene3d.material.invalid", "material"},
  };
  for (const Case& c : cases) {
    // The outcome is built inside the loop, so the empty code and key expected of an accepted row
    // can't be hidden by an earlier failure.
    const Outcome o = parse(c.block, c.pbr);
    // The model is part of the label because blocks such as {"metallic": 0} occur twice with
    // opposite results.
    const std::string where = std::string(c.block) + (c.pbr ? " (pbr)" : " (lambert)");
    EXPECT_EQ(o.ok, *c.code == '\0') << where;
    EXPECT_EQ(o.diag.code, c.code) << where;
    EXPECT_EQ(o.diag.key, c.key) << where;
  }
}

// Compares the wording that users read, for refused blocks only. The messages depend on the model
// as well as the key: the fix for specular under pbr explains how to get a highlight there, while
// the fix for unshaded with specular offers a choice of which key to remove.
TEST(MaterialBlock3D, DiagnosticTexts) {
  struct Case {
    const char* block;
    bool pbr;
    const char* detail;  // empty: not checked
    // An empty fix is not checked either. The '~' form is for a long message of which only the end
    // matters to the row.
    const char* fix;     // the whole fix, or with a leading '~' its ending
  };
  const Case cases[] = {
      {R"({"metallic": 0})", false,
       "'material.metallic' is a PBR (metallic-roughness) input, but project.json rendering.shading_model is "
       "\"lambert\" (the default: the HD-2D equation, which does not read it)",
       "add \"shading_model\": \"pbr\" to project.json \"rendering\" (every lit mesh then takes metallic / roughness "
       "/ emission / ao, glTF's meaning), or remove 'material.metallic'"},
      {R"({"specular": 0})", true, "",
       "remove it: a glossy dielectric = a lower \"roughness\" (0.2 .. 0.4), a metal = \"metallic\": 1 (plan D3)"},
      {R"({"unshaded": true, "emission_energy": 2})", true, "", "~then remove 'emission_energy'"},
      {R"({"unshaded": true, "ao_texture": "ao.png"})", true,
       "'material.ao_texture' is a PBR input, but 'material.unshaded' is true (an unshaded surface takes no light "
       "and draws its albedo as is)",
       "remove 'material.ao_texture' or \"unshaded\": true"},
      {R"({"unshaded": true, "specular": 0.2})", false,
       "'material.specular' changes how the surface takes light, but 'material.unshaded' is true (an unshaded "
       "surface takes no light)",
       "remove 'material.specular' or \"unshaded\": true"},
      {R"({"blend_mode": "additive", "transparency": "opaque"})", false,
       "'material.blend_mode' \"additive\" composites the surface over the world (the blend queue), but "
       "'material.transparency' is \"opaque\" (the opaque queue)",
       "remove 'transparency' (a blend mode other than \"normal\" always draws in the blend queue), or keep "
       "\"blend_mode\": \"normal\" for an opaque / alpha-tested surface"},
      {R"({"splat_map": "s.png"})", false,
       "'material.splat_map' is a key of a Terrain3D's layered material (docs/3d-look.md\u300CTERRAIN\u300D), not "
       "of this mesh's",
       "remove 'splat_map' (a mesh has one material: albedo_texture, normal_texture, ...), or move the layered "
       "material to a Terrain3D"},
      {R"({"bogus_key": 1})", false, "",
       "use one of: albedo_texture, albedo_color, texture_filter, unshaded, cull, transparency, alpha_threshold, "
       "uv_scale, blend_mode, uv_offset, uv_scroll, normal_texture, normal_scale, specular, roughness, wet_response, "
       "disable_fog, metallic, metallic_roughness_texture, emission, emission_energy, emission_texture, ao_texture, "
       "ao_strength, shader, shader_params, backlight, thin_occluder"},
      {R"({"alpha_threshold": 1.01})", false, "'material.alpha_threshold' must be a number in [0, 1], got 1.01",
       "fix material.alpha_threshold (a number in [0, 1])"},
      {R"({"albedo_texture": ""})", false,
       "'material.albedo_texture' must be a non-empty project-relative path, got \"\"",
       "fix material.albedo_texture (a non-empty project-relative path)"},
      {R"({"metallic_roughness_texture": false})", true,
       "'material.metallic_roughness_texture' must be a non-empty project-relative PNG path (read as data: G x "
       "roughness, B x metallic, glTF's channels), got false",
       ""},
      {R"({"normal_texture": 7})", true,
       "'material.normal_texture' must be a non-empty project-relative PNG path (a normal map: glTF / OpenGL, +Y "
       "up; tools/normal_map.py makes one), got 7",
       ""},
      {R"([1, 2])", false, "'material' must be an object, got [1,2]",
       "write {\"albedo_texture\": \"assets/x.png\", \"albedo_color\": [1, 1, 1, 1]}"},
  };
  for (const Case& c : cases) {
    const Outcome o = parse(c.block, c.pbr);
    // ASSERT and not EXPECT: the texts of an accepted block would be empty, and comparing them
    // would only add noise, so the test stops here.
    ASSERT_FALSE(o.ok) << c.block;
    if (*c.detail) {
      EXPECT_EQ(o.diag.detail, c.detail) << c.block;
    }
    // The first character selects the comparison. c.fix + 1 steps over the '~', so "~then remove
    // 'emission_energy'" is matched as "then remove 'emission_energy'" against the end of the fix.
    if (*c.fix == '~') {
      EXPECT_TRUE(ends_with(o.diag.fix, c.fix + 1)) << c.block << ": " << o.diag.fix;
    } else if (*c.fix) {
      EXPECT_EQ(o.diag.fix, c.fix) << c.block;
    }
  }
}

TEST(MaterialBlock3D, ValuesLandInTheirFields) {
  // An empty block must give the same defaults in both models, including the fields that only one
  // of them accepts as keys.
  for (bool pbr : {false, true}) {
    const Outcome empty = parse("{}", pbr);
    ASSERT_TRUE(empty.ok);
    EXPECT_EQ(empty.spec.albedo_color, (Color{1, 1, 1, 1}));
    EXPECT_EQ(empty.spec.alpha_threshold, 0.5f);
    EXPECT_EQ(empty.spec.normal_specular.roughness, 0.5f);
    // The default roughness of 0.5 can't be told from a written 0.5 by its value, so the given
    // flag records whether the key was there.
    EXPECT_FALSE(empty.spec.normal_specular.roughness_given);
    EXPECT_EQ(empty.spec.pbr_inputs.emission, (Color{0, 0, 0, 1}));
    // 0 is the id of a block that names no shader.
    EXPECT_EQ(empty.spec.shader.shader_id, 0);
  }
  // Read as pbr because metallic, emission_energy and ao_strength need it. "multiply" may stand
  // beside a written transparency here since that is "blend"; with "opaque" or "alpha_test" the
  // block would be refused.
  const Outcome o = parse(R"({"albedo_texture": "a.png", "texture_filter": "nearest", "cull": "none",
      "transparency": "blend", "uv_scale": [2, 3], "blend_mode": "multiply", "roughness": 0.25,
      "metallic": 1, "emission_energy": 4, "ao_strength": 0.5, "disable_fog": true})",
                          true);
  ASSERT_TRUE(o.ok) << o.diag.detail;
  EXPECT_EQ(o.spec.albedo_texture, "a.png");
  // The names are stored as small numbers: "nearest" is 1 here, and below it "none" is 2 for cull,
  // "blend" is 2 for transparency and "multiply" is 2 for blend_mode. Reordering one of these
  // value lists breaks the matching line.
  EXPECT_EQ(o.spec.texture_filter, 1);
  EXPECT_EQ(o.spec.cull, 2);
  EXPECT_EQ(o.spec.transparency, 2);
  EXPECT_EQ(o.spec.uv_scale, (Vec2{2, 3}));
  EXPECT_EQ(o.spec.blend_mode, 2u);
  EXPECT_TRUE(o.spec.normal_specular.roughness_given);
  EXPECT_EQ(o.spec.normal_specular.roughness, 0.25f);
  EXPECT_TRUE(o.spec.pbr_inputs.metallic_given);
  EXPECT_TRUE(o.spec.pbr_inputs.emission_energy_given);
  // The block writes emission_energy but not emission, and each key has its own flag: one must not
  // set the other.
  EXPECT_FALSE(o.spec.pbr_inputs.emission_given);
  EXPECT_EQ(o.spec.pbr_inputs.ao_strength, 0.5f);
  EXPECT_TRUE(o.spec.disable_fog);
}

// The default emission is black, as the empty block shows, and a texture scaled by black would
// give no light. A texture without a colour therefore switches the emission to white, while a
// written colour is kept as it is.
TEST(MaterialBlock3D, AnEmissionTextureAloneShowsAtFullStrength) {
  const Outcome alone = parse(R"({"emission_texture": "glow.png"})", true);
  ASSERT_TRUE(alone.ok);
  EXPECT_EQ(alone.spec.pbr_inputs.emission, (Color{1, 1, 1, 1}));
  const Outcome given = parse(R"({"emission_texture": "glow.png", "emission": [0.5, 0.2, 0, 1]})", true);
  ASSERT_TRUE(given.ok);
  EXPECT_EQ(given.spec.pbr_inputs.emission, (Color{0.5f, 0.2f, 0.0f, 1.0f}));
}

// parse_normal_and_specular is called directly here, without the full material block around it.
// The bad specular is then reported as scene3d.specular.invalid under the bare key, where the full
// block reports scene3d.material.invalid under "material.specular".
TEST(MaterialBlock3D, LitKeysAloneUseTheCallersCodeAndPrefix) {
  const Json board = Json::parse(R"({"specular": 2})");
  LitSurfaceSpec3D lit;
  Scene3DDiag d;
  EXPECT_FALSE(parse_normal_and_specular(board, "", "", lit, d));
  EXPECT_EQ(d.code, "scene3d.specular.invalid");
  EXPECT_EQ(d.key, "specular");
  EXPECT_EQ(d.detail, "'specular' must be a number in [0, 1] (0 = no highlight), got 2");
  // The 2 must not reach the spec, not even clamped to 1.
  EXPECT_EQ(lit.specular, 0.0f) << "a refused value is not stored";

  struct Case {
    LitSurfaceSpec3D lit;
    const char* first;
  };
  // Each spec also sets the key that comes next in the order, at full strength, to show that
  // position decides and not size: normal_texture wins over specular 1, and specular 0.1 wins over
  // wet_response 1.
  LitSurfaceSpec3D textured;
  textured.normal_texture = "n.png";
  textured.specular = 1.0f;
  LitSurfaceSpec3D glossy;
  glossy.specular = 0.1f;
  glossy.wet_response = 1.0f;
  LitSurfaceSpec3D wet;
  wet.wet_response = 0.1f;
  LitSurfaceSpec3D written_zero;
  // The key was written, but with the value 0 it asks for no highlight. first_lit_only_key returns
  // null for it, which agrees with the accepted block that has unshaded true and specular 0.
  written_zero.specular_given = true;
  const Case cases[] = {{textured, "normal_texture"}, {glossy, "specular"}, {wet, "wet_response"},
                        {written_zero, nullptr}};
  for (const Case& c : cases) {
    const char* got = first_lit_only_key(c.lit);
    // Null means that no such key is in use. Both sides are turned into strings first because
    // building a std::string from a null pointer is undefined.
    EXPECT_EQ(got ? std::string(got) : "", c.first ? std::string(c.first) : "");
  }
}

}  // namespace
}  // namespace game
