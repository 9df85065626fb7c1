// The volumetric fog and screen-space reflection blocks: all or nothing,
// range texts, and the reflection's need for the PBR lighting.
#include "scene3d/environment/screen_space_blocks.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "renderer/rendering_settings.h"

namespace game {
namespace {

using Json = nlohmann::json;

// Sets the project-wide shading model for one scope and puts the old one back in the destructor.
// That also happens when a failed ASSERT returns early from the test, so later tests see the model
// they expect. The old value is read in the initializer list, before the body overwrites it; the
// other way round it would save the new model.
class ShadingModelScope {
 public:
  explicit ShadingModelScope(ShadingModel m) : saved_(project_shading_model()) { set_project_shading_model(m); }
  ~ShadingModelScope() { set_project_shading_model(saved_); }

 private:
  ShadingModel saved_;
};


// Any finding must leave the fog at its defaults, even when other keys in the block are valid. The
// keys are compared as an ordered list, so a change in the order of checks fails here as well.
TEST(VolumetricFogBlock, Cases) {
  struct Case {
    const char* block;
    std::vector<std::string> keys;
  };
  // The limits are probed from both sides: a reprojection amount of 0.99 passes and 1 does not, an
  // anisotropy of -0.9 passes and 0.95 does not. The row with four faults expects "enabled" before
  // "albedo", so findings follow the reader's order and not the alphabet.
  const Case cases[] = {
      {R"({})", {}},
      {R"({"temporal_reprojection_amount": 0.99, "anisotropy": -0.9, "length": 10000})", {}},
      {R"({"temporal_reprojection_amount": 1})", {"environment.volumetric_fog.temporal_reprojection_amount"}},
      {R"({"anisotropy": 0.95})", {"environment.volumetric_fog.anisotropy"}},
      {R"({"volumetric_fog_density": 0.1})", {"environment.volumetric_fog.volumetric_fog_density"}},
      {R"({"enabled": "on", "albedo": [1, 1, 1], "emission_energy": 2000, "temporal_reprojection_enabled": 0})",
       {"environment.volumetric_fog.enabled", "environment.volumetric_fog.albedo",
        "environment.volumetric_fog.emission_energy", "environment.volumetric_fog.temporal_reprojection_enabled"}},
      {R"([])", {"environment.volumetric_fog"}},
  };
  for (const Case& c : cases) {
    VolumetricFogSettings fog;
    std::vector<Scene3DDiag> diags;
    const bool ok = parse_volumetric_fog(Json::parse(c.block), fog, diags);
    std::vector<std::string> keys;
    for (const Scene3DDiag& d : diags) keys.push_back(d.key);
    EXPECT_EQ(keys, c.keys) << c.block;
    EXPECT_EQ(ok, c.keys.empty());
    // This holds because no accepted row says "enabled": false. Such a row would parse
    // successfully with the fog off and needs a check of its own, as in the next test.
    EXPECT_EQ(fog.enabled, ok) << c.block;
    if (!ok) {
      EXPECT_EQ(fog, VolumetricFogSettings{});
    }
  }
}

TEST(VolumetricFogBlock, ValuesAndTexts) {
  VolumetricFogSettings fog;
  std::vector<Scene3DDiag> diags;
  ASSERT_TRUE(parse_volumetric_fog(Json::parse(R"({"enabled": false, "density": 0.2})"), fog, diags));
  EXPECT_FALSE(fog.enabled);
  EXPECT_EQ(fog.density, 0.2f);
  // The same fog object is used again on purpose. The density of 0.2 and the false flag from the
  // first parse must be gone, so values never carry over from one block to the next.
  ASSERT_TRUE(parse_volumetric_fog(Json::object(), fog, diags));
  VolumetricFogSettings want;
  want.enabled = true;
  EXPECT_EQ(fog, want);

  ASSERT_FALSE(parse_volumetric_fog(Json::parse(R"({"anisotropy": 0.95})"), fog, diags));
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].code, "scene3d.environment.invalid");
  EXPECT_EQ(diags[0].detail, "'environment.volumetric_fog.anisotropy' must be a number in [-0.9, 0.9], got 0.95");
  EXPECT_EQ(diags[0].fix,
            "the Henyey-Greenstein g: > 0 scatters forward (bright toward the sun), < 0 back (default 0.2)");

  // Emptied so that the count below covers this call alone and not the anisotropy finding.
  diags.clear();
  parse_volumetric_fog(Json::parse(R"({"volumetric_fog_density": 0.1})"), fog, diags);
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].code, "scene3d.environment.unknown_key");
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // test. The hint after the bracket is left open, and the streamed detail shows the whole text on
  // failure.
  EXPECT_EQ(diags[0].detail.rfind("'environment.volumetric_fog.volumetric_fog_density' is not a volumetric fog "
                                  "setting (",
                                  0),
            0u)
      << diags[0].detail;
  EXPECT_EQ(diags[0].fix,
            "use one of: enabled, density, albedo, emission, emission_energy, anisotropy, length, detail_spread, "
            "ambient_inject, sky_affect, temporal_reprojection_enabled, temporal_reprojection_amount");
}

TEST(SsrBlock, Cases) {
  struct Case {
    ShadingModel model;
    const char* block;
    std::vector<std::string> codes;
  };
  // Reflections need PBR only while they are on, so a disabled block passes under Lambert, yet its
  // values are still checked: 7 steps fail even then. A block that is not an object gives just the
  // type finding, without needs_pbr beside it. The value 64.0 is refused although it is whole,
  // because the JSON library stores it as a floating-point number and not as an integer.
  const Case cases[] = {
      {ShadingModel::Lambert, R"({})", {"scene3d.ssr.needs_pbr"}},
      {ShadingModel::Lambert, R"({"enabled": false})", {}},
      {ShadingModel::Lambert, R"({"enabled": false, "max_steps": 7})", {"scene3d.environment.invalid"}},
      {ShadingModel::Pbr, R"({})", {}},
      {ShadingModel::Pbr, R"({"max_steps": 512, "fade_in": 0, "depth_tolerance": 128})", {}},
      {ShadingModel::Pbr, R"({"max_steps": 7})", {"scene3d.environment.invalid"}},
      {ShadingModel::Pbr, R"({"max_steps": 64.5})", {"scene3d.environment.invalid"}},
      {ShadingModel::Pbr, R"({"max_steps": 64.0})", {"scene3d.environment.invalid"}},
      {ShadingModel::Pbr, R"({"depth_tolerance": 0.005})", {"scene3d.environment.invalid"}},
      {ShadingModel::Pbr, R"({"enabled": "yes"})", {"scene3d.environment.invalid"}},
      {ShadingModel::Pbr, R"({"steps": 8})", {"scene3d.environment.unknown_key"}},
      {ShadingModel::Pbr, R"([])", {"scene3d.environment.invalid"}},
      {ShadingModel::Lambert, R"([])", {"scene3d.environment.invalid"}},
  };
  for (const Case& c : cases) {
    // Lives for one pass of the loop, so each row starts from the project's own model whatever the
    // row before used.
    ShadingModelScope scope(c.model);
    SsrSettings ssr;
    std::vector<Scene3DDiag> diags;
    const bool ok = parse_ssr(Json::parse(c.block), ssr, diags);
    std::vector<std::string> codes;
    for (const Scene3DDiag& d : diags) codes.push_back(d.code);
    EXPECT_EQ(codes, c.codes) << c.block;
    EXPECT_EQ(ok, c.codes.empty()) << c.block;
    if (!ok) {
      EXPECT_EQ(ssr, SsrSettings{}) << c.block;
    }
  }
}

TEST(SsrBlock, Texts) {
  ShadingModelScope scope(ShadingModel::Pbr);
  SsrSettings ssr;
  std::vector<Scene3DDiag> diags;
  ASSERT_TRUE(parse_ssr(Json::parse(R"({"max_steps": 512, "fade_out": 3})"), ssr, diags));
  EXPECT_TRUE(ssr.enabled);
  EXPECT_EQ(ssr.max_steps, 512);
  EXPECT_EQ(ssr.fade_out, 3.0f);

  // Both faults come back from one call, max_steps first. The list was empty until here because
  // the parse above succeeded.
  parse_ssr(Json::parse(R"({"max_steps": 64.5, "depth_tolerance": 0.005})"), ssr, diags);
  ASSERT_EQ(diags.size(), 2u);
  EXPECT_EQ(diags[0].detail, "'environment.ssr.max_steps' must be an integer in [8, 512], got 64.5");
  EXPECT_EQ(diags[1].key, "environment.ssr.depth_tolerance");
  EXPECT_EQ(diags[1].detail, "'environment.ssr.depth_tolerance' must be a number in [0.01, 128], got 0.005");

  // Nested in the first scope, so it saves Pbr. Destructors run in reverse order: this one
  // restores Pbr, then the outer one restores the model from before the test.
  ShadingModelScope lambert(ShadingModel::Lambert);
  diags.clear();
  parse_ssr(Json::object(), ssr, diags);
  ASSERT_EQ(diags.size(), 1u);
  // The finding names the whole block, since no single setting in it is at fault.
  EXPECT_EQ(diags[0].key, "environment.ssr");
  EXPECT_EQ(diags[0].fix,
            "add \"shading_model\": \"pbr\" to project.json \"rendering\", or remove environment.ssr "
            "(docs/3d-look.md\u300CSSR\u300D)");
}

}  // namespace
}  // namespace game
