// Materials made drawable: textures as colour or data, with mip chains
// unless "nearest"; the override step of glTF mesh nodes, its refusals and
// the diagnostics that name the override key and the material files.
#include "loader/meshes3d/mesh_material_loads.h"

#include "../loader_test_support.h"
#include "renderer/rendering_settings.h"
#include "scene3d/materials/gltf_material_block.h"
#include "scene3d/materials/material_override.h"
#include "scene3d/meshes/mesh_asset_3d.h"
#include "scene3d/meshes/mesh_instance_3d.h"
#include "testkit/gltf_writer.h"

namespace loader_test {
namespace {

using Json = nlohmann::json;
using testkit::GltfWriter;

// The fixture writes small glTF files and texture files into the test's project, sets the loaded
// mesh on node_, and runs the override step through apply(). Each result is read from three
// places: node_ for what will be drawn, diag_ for a refusal, and textures_.specs for the textures
// asked for. Cases in a loop share one node_, so each must be checked before the next apply()
// changes it.
class MeshMaterialLoadsTest : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    // The switch is set through a free function and not on loader_, so it outlives this fixture
    // unless TearDown() turns it off again.
    game::set_textures_without_gpu(true);
    // The files hold the text "png" and no image data. Tests of a missing texture use paths left
    // out of this list, such as tex/none.png and tex/gone.png.
    for (const char* t : {"tex/a.png", "tex/n.png", "tex/mr.png", "tex/e.png", "tex/ao.png"}) write(t, "png");
  }
  void TearDown() override {
    game::set_textures_without_gpu(false);
    // The shading model also outlasts a test. Some tests set Pbr, and one left in place would
    // change the default roughness and the PBR refusals seen by the next test.
    game::set_project_shading_model(game::ShadingModel::Lambert);
  }
  // A mesh whose surfaces draw the named glTF materials, each with its
  // base colour factor.
  std::shared_ptr<const game::MeshAsset3D> mesh(const std::string& path, const std::vector<std::string>& names,
                                                const std::vector<float>& base_colours = {}) {
    GltfWriter w;
    std::vector<Json> primitives;
    // One triangle per name, each with its own material, so surface i draws names[i]. In {"bark",
    // "leaf", "moss"} the override key "1" therefore means "leaf".
    for (size_t i = 0; i < names.size(); ++i) {
      // A surface without a given factor gets 1, which is white, so a colour multiplied onto it
      // comes out unchanged.
      const float c = i < base_colours.size() ? base_colours[i] : 1.0f;
      const int m = w.add_material({{"name", names[i]}, {"pbrMetallicRoughness", {{"baseColorFactor", {c, c, c, 1}}}}});
      primitives.push_back(w.triangles(testkit::kTriangle, testkit::kUp, testkit::kUvs, {}, m));
    }
    // All primitives go into a single mesh under a single root node, which makes the number of
    // surfaces equal to names.size().
    w.add_root(w.add_node({{"mesh", w.add_mesh(primitives)}}));
    const std::vector<uint8_t> glb = w.glb();
    // The GLB is binary and may hold zero bytes. The iterator pair copies its full length, where a
    // C string would end at the first zero.
    write(path, std::string(glb.begin(), glb.end()));
    game::MeshResolveError3D error;
    auto asset = loader_.load_gltf_mesh(path, error);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this method has one to
    // return. After a failed load the caller gets a null mesh.
    EXPECT_TRUE(asset) << error.message;
    return asset;
  }
  bool apply(const char* descriptor, bool multimesh = false) {
    // Cleared first, so that a diagnostic left by an earlier case cannot satisfy the checks of
    // this one.
    diag_ = {};
    return game::apply_material_overrides(loader_, Json::parse(descriptor), node_, multimesh, diag_);
  }
  // Keys come in the order of the requests, so comparing the list checks order as well as
  // suffixes. They add up over several apply() calls until textures_.specs is cleared.
  std::vector<std::string> requested_keys() const {
    std::vector<std::string> keys;
    for (const auto& s : textures_.specs) keys.push_back(s.key);
    return keys;
  }

  game::MeshInstance3D node_{"Rock"};
  game::Scene3DDiag diag_;
  testkit::LogCapture log_;  // the loader's own lines about missing files
};

TEST_F(MeshMaterialLoadsTest, SurfaceOverridesFillTheirSlotsAndTheNodeWideOneWins) {
  node_.set_mesh(mesh("props/trio.glb", {"bark", "leaf", "moss"}));
  // A descriptor without override keys succeeds and leaves the surface list empty; it is not
  // filled with absent entries.
  ASSERT_TRUE(apply("{}"));
  EXPECT_FALSE(node_.material_override.present);
  EXPECT_TRUE(node_.surface_overrides.empty());

  ASSERT_TRUE(apply(R"({"surface_material_override": {"1": {"albedo_color": [1, 0, 0, 1]}}})")) << diag_.detail;
  // One override for surface 1 sizes the list to the whole mesh, so the index in the list is the
  // surface index. Slots 0 and 2 exist but are marked absent, and looking up an absent slot gives
  // null.
  ASSERT_EQ(node_.surface_overrides.size(), 3u);
  EXPECT_FALSE(node_.surface_overrides[0].present);
  EXPECT_TRUE(node_.surface_overrides[1].present);
  EXPECT_FALSE(node_.surface_overrides[2].present);
  EXPECT_EQ(node_.surface_draw_params(1).albedo_color, (game::Color{1, 0, 0, 1}));
  EXPECT_EQ(node_.surface_override(0), nullptr);

  ASSERT_TRUE(apply(R"({"material_override": {"albedo_color": [0, 1, 0, 1]},
                        "surface_material_override": {"1": {"albedo_color": [1, 0, 0, 1]}}})"))
      << diag_.detail;
  // The surface's own override stays stored even though it is not drawn. The node-wide one wins at
  // lookup, not by emptying the slot.
  EXPECT_TRUE(node_.surface_overrides[1].present);
  for (size_t i = 0; i < 3; ++i) {
    // Addresses are compared, so the lookup must hand out the node's own override and not an equal
    // copy.
    EXPECT_EQ(node_.surface_override(i), &node_.material_override) << i;
    EXPECT_EQ(node_.surface_draw_params(i).albedo_color, (game::Color{0, 1, 0, 1})) << i;
  }
}

TEST_F(MeshMaterialLoadsTest, NodesWithoutFileMaterialsRefuseOverridesOnce) {
  struct Case {
    bool gltf;
    bool multimesh;
    const char* descriptor;
    const char* key;
    const char* fix;
  };
  // The first case gives both keys and expects only material_override to be named, so the
  // node-wide key is reported ahead of the surface one. The third has a glTF mesh, which would
  // otherwise accept overrides, and is refused for the multimesh flag alone.
  const Case cases[] = {
      {false, false, R"({"surface_material_override": {"0": {}}, "material_override": {}})", "material_override",
       game::kOverrideOnPrimitiveFix},
      {false, false, R"({"surface_material_override": {"0": {}}})", "surface_material_override",
       game::kOverrideOnPrimitiveFix},
      {true, true, R"({"material_override": {}})", "material_override", game::kOverrideOnMultiMeshFix},
      // A MultiMeshInstance3D is refused as one whatever mesh it draws.
      {false, true, R"({"material_override": {}})", "material_override", game::kOverrideOnMultiMeshFix},
  };
  const auto asset = mesh("props/one.glb", {"stone"});
  for (const Case& c : cases) {
    // A null mesh puts the node in the state of one that draws a primitive: there are no file
    // materials to override.
    node_.set_mesh(c.gltf ? asset : nullptr);
    EXPECT_FALSE(apply(c.descriptor, c.multimesh)) << c.descriptor;
    EXPECT_EQ(diag_.code, std::string("scene3d.") + c.key + ".unsupported") << c.descriptor;
    EXPECT_EQ(diag_.key, c.key);
    EXPECT_EQ(diag_.fix, c.fix);
    // A refused override must not leave the node half changed.
    EXPECT_FALSE(node_.material_override.present);
  }
}

TEST_F(MeshMaterialLoadsTest, TexturesLoadAsColourOrDataWithMipsUnlessNearest) {
  // Pbr is needed before the PBR inputs in this block: under Lambert such an input can be refused,
  // as metallic is with scene3d.metallic.needs_pbr.
  game::set_project_shading_model(game::ShadingModel::Pbr);
  node_.set_mesh(mesh("props/one.glb", {"stone"}));
  struct Case {
    const char* filter;
    std::vector<std::string> keys;
  };
  // Albedo and emission are colours and carry no "#data"; normal, metallic-roughness and occlusion
  // are data. The expected order is the loader's own: nlohmann::json sorts its object keys, which
  // would put ao second.
  const Case cases[] = {
      {"nearest", {"tex/a.png", "tex/n.png#data", "tex/mr.png#data", "tex/e.png", "tex/ao.png#data"}},
      {"linear",
       {"tex/a.png#mip", "tex/n.png#data#mip", "tex/mr.png#data#mip", "tex/e.png#mip", "tex/ao.png#data#mip"}},
  };
  for (const Case& c : cases) {
    // Without this the second case would compare ten keys with its five.
    textures_.specs.clear();
    Json d = {{"material_override",
               {{"texture_filter", c.filter},
                {"albedo_texture", "tex/a.png"},
                {"normal_texture", "tex/n.png"},
                {"metallic_roughness_texture", "tex/mr.png"},
                {"emission_texture", "tex/e.png"},
                {"ao_texture", "tex/ao.png"}}}};
    ASSERT_TRUE(apply(d.dump().c_str())) << diag_.detail;
    EXPECT_EQ(requested_keys(), c.keys) << c.filter;
    const game::MeshMaterialSettings3D& m = node_.material_override.material;
    EXPECT_TRUE(m.albedo_texture && m.normal_texture && m.metallic_roughness_texture && m.emission_texture &&
                m.occlusion_texture)
        << c.filter;
    // The block names no emission colour. The texture is multiplied by this colour, so black here
    // would hide it.
    EXPECT_EQ(m.emission, (game::Color{1, 1, 1, 1})) << "an emission texture alone shows";
    EXPECT_EQ(loader_.scene_pins().count(m.albedo_texture.get()), 1u) << "pinned for the scene";
  }
}

TEST_F(MeshMaterialLoadsTest, RoughnessAndShadingFollowTheProjectAndTheBlock) {
  node_.set_mesh(mesh("props/one.glb", {"stone"}));
  struct Case {
    game::ShadingModel model;
    const char* block;
    float roughness;
    uint8_t shading;
  };
  // An empty block takes its roughness from the project's model, 1.0 for Pbr and 0.5 for Lambert,
  // while a written 0.3 wins over both. "unshaded" moves shading from 2 to 0 and leaves roughness
  // at the Lambert default.
  const Case cases[] = {
      {game::ShadingModel::Pbr, R"({})", 1.0f, 2},
      {game::ShadingModel::Lambert, R"({})", 0.5f, 2},
      {game::ShadingModel::Pbr, R"({"roughness": 0.3})", 0.3f, 2},
      {game::ShadingModel::Lambert, R"({"unshaded": true})", 0.5f, 0},
  };
  for (const Case& c : cases) {
    // The model has to be set before apply(), because the default roughness is already stored in
    // the override when apply() returns.
    game::set_project_shading_model(c.model);
    const std::string d = std::string(R"({"material_override": )") + c.block + "}";
    ASSERT_TRUE(apply(d.c_str())) << d << ": " << diag_.detail;
    EXPECT_EQ(node_.material_override.material.roughness, c.roughness) << d;
    EXPECT_EQ(node_.surface_draw_params(0).shading, c.shading) << d;
  }
}

TEST_F(MeshMaterialLoadsTest, DiagnosticsNameTheOverrideKeyAndTheMaterialFiles) {
  node_.set_mesh(mesh("props/trio.glb", {"bark", "leaf", "moss"}));
  // The metallic value sits in the base file only. moss extends stone, so it inherits an input
  // that Lambert refuses although its own text does not mention it.
  write("mats/stone.material3d.json", R"({"albedo_texture": "tex/a.png", "metallic": 1})");
  write("mats/moss.material3d.json", R"({"$extends": "mats/stone.material3d.json", "albedo_color": [0, 1, 0, 1]})");
  write("mats/lost.material3d.json", R"({"albedo_texture": "tex/none.png"})");
  // The ending added to a detail when the block comes from files: the file the descriptor names
  // first, then the one it extends.
  const std::string files = " (the block is built from the material file 'mats/moss.material3d.json', which extends "
                            "'mats/stone.material3d.json')";
  struct Case {
    game::ShadingModel model;
    const char* descriptor;
    const char* code;
    const char* key;
    std::string detail;
    std::string fix;  // empty: not checked
  };
  // Keys spell the full path to the bad value, with the surface index in the middle, as in
  // surface_material_override.2.albedo_texture. In the first case albedo and normal exist, so
  // emission is the one to be named. An alpha_threshold of 2 lies outside [0, 1], and an array is
  // no valid override. The lost.material3d.json case extends nothing further, so its detail names
  // one file.
  const Case cases[] = {
      {game::ShadingModel::Pbr,
       R"({"material_override": {"albedo_texture": "tex/a.png", "normal_texture": "tex/n.png",
                                 "emission_texture": "tex/none.png"}})",
       "scene3d.material.emission_texture.missing", "material_override.emission_texture",
       "'tex/none.png' could not be loaded", "check the path (a project-root relative PNG; read as an sRGB colour, x "
                                             "emission)"},
      {game::ShadingModel::Lambert, R"({"surface_material_override": {"2": {"albedo_texture": "tex/none.png"}}})",
       "scene3d.material.albedo_texture.missing", "surface_material_override.2.albedo_texture",
       "'tex/none.png' could not be loaded", "check the path (project-root relative PNG)"},
      {game::ShadingModel::Lambert, R"({"surface_material_override": {"0": {"normal_texture": "tex/none.png"}}})",
       "scene3d.material.normal_texture.missing", "surface_material_override.0.normal_texture",
       "'tex/none.png' could not be loaded", ""},
      {game::ShadingModel::Lambert, R"({"surface_material_override": {"1": {"alpha_threshold": 2}}})",
       "scene3d.material.invalid", "surface_material_override.1.alpha_threshold",
       "'surface_material_override.1.alpha_threshold' must be a number in [0, 1], got 2",
       "fix surface_material_override.1.alpha_threshold (a number in [0, 1])"},
      {game::ShadingModel::Lambert, R"({"material_override": [1]})", "scene3d.material_override.invalid",
       "material_override", "", ""},
      {game::ShadingModel::Lambert, R"({"material_override": "mats/moss.material3d.json"})",
       "scene3d.metallic.needs_pbr", "material_override.metallic",
       "'material_override.metallic' is a PBR (metallic-roughness) input, but project.json rendering.shading_model "
       "is \"lambert\" (the default: the HD-2D equation, which does not read it)" +
           files,
       "add \"shading_model\": \"pbr\" to project.json \"rendering\" (every lit mesh then takes metallic / roughness "
       "/ emission / ao, glTF's meaning), or remove 'material_override.metallic'"},
      {game::ShadingModel::Lambert,
       R"({"surface_material_override": {"0": {"$extends": "mats/lost.material3d.json"}}})",
       "scene3d.material.albedo_texture.missing", "surface_material_override.0.albedo_texture",
       "'tex/none.png' could not be loaded (the block is built from the material file 'mats/lost.material3d.json')",
       ""},
      {game::ShadingModel::Lambert, R"({"material_override": "mats/none.material3d.json"})",
       "material3d.file.missing", "material_override", "'mats/none.material3d.json' could not be read", ""},
  };
  for (const Case& c : cases) {
    game::set_project_shading_model(c.model);
    EXPECT_FALSE(apply(c.descriptor)) << c.descriptor;
    EXPECT_EQ(diag_.code, c.code) << c.descriptor;
    EXPECT_EQ(diag_.key, c.key) << c.descriptor;
    // An empty detail means it is not compared, the same rule as for fix; only code and key are
    // checked in every case.
    if (!c.detail.empty()) {
      EXPECT_EQ(diag_.detail, c.detail) << c.descriptor;
    }
    if (!c.fix.empty()) {
      EXPECT_EQ(diag_.fix, c.fix) << c.descriptor;
    }
  }
  // The descriptor refused under Lambert now succeeds, so the model alone was the reason. The
  // result joins moss's own green with the metallic 1 inherited from stone.
  game::set_project_shading_model(game::ShadingModel::Pbr);
  ASSERT_TRUE(apply(R"({"material_override": "mats/moss.material3d.json"})")) << diag_.detail;
  EXPECT_EQ(node_.material_override.material.albedo_color, (game::Color{0, 1, 0, 1}));
  EXPECT_EQ(node_.material_override.material.metallic, 1.0f);
}

TEST_F(MeshMaterialLoadsTest, ABoardNormalMapLoadsAsDataWithoutMips) {
  game::LitSurfaceSpec3D lit;
  lit.normal_texture = "tex/n.png";
  lit.normal_scale = 2.0f;
  lit.specular = 0.3f;
  game::NormalMapBinding3D binding;
  // The key and the code are the caller's words and come back unchanged in the diagnostic, so one
  // function can serve callers that name the texture differently.
  ASSERT_TRUE(game::load_normal_map_texture(loader_, lit, false, "normal_texture", "scene3d.normal_texture.missing",
                                            binding, diag_));
  EXPECT_TRUE(binding.texture);
  EXPECT_EQ(binding.normal_scale, 2.0f);
  EXPECT_EQ(binding.specular, 0.3f);
  // The key has "#data" but no "#mip", unlike a mesh material's normal map under "linear".
  EXPECT_EQ(requested_keys(), (std::vector<std::string>{"tex/n.png#data"}));

  lit.normal_texture = "tex/gone.png";
  EXPECT_FALSE(game::load_normal_map_texture(loader_, lit, false, "normal_texture", "scene3d.normal_texture.missing",
                                             binding, diag_));
  EXPECT_EQ(diag_.code, "scene3d.normal_texture.missing");
  EXPECT_EQ(diag_.key, "normal_texture");
  EXPECT_EQ(diag_.detail, "'tex/gone.png' could not be loaded");
  // The binding still held the texture of the first call, so a failed load has to clear it and not
  // just leave it alone.
  EXPECT_FALSE(binding.texture);

  lit.normal_texture.clear();
  // Success does not imply a texture: a caller has to look at binding.texture before using it.
  EXPECT_TRUE(game::load_normal_map_texture(loader_, lit, true, "normal_texture", "x", binding, diag_));
  EXPECT_FALSE(binding.texture) << "an empty path is no texture and no diagnostic";
}

TEST_F(MeshMaterialLoadsTest, AGltfTintAppliesOverTheFileMaterials) {
  node_.set_mesh(mesh("props/pair.glb", {"grey", "white"}, {0.5f, 1.0f}));
  // Read before the tint is applied, as the baseline for the comparisons below.
  const game::Color grey = node_.surface_draw_params(0).albedo_color;
  game::GltfMaterialTint3D tint;
  ASSERT_TRUE(game::parse_gltf_material_block(Json::parse(R"({"albedo_color": [0.5, 1, 1, 0.5], "unshaded": true})"),
                                              tint, diag_, false));
  // The tint is stored in the node's own material. The mesh asset is shared and const, so the
  // file's colours stay as loaded and the two are combined when draw parameters are asked for.
  game::apply_gltf_material_tint(tint, node_.material);
  const game::DrawParams3D white = node_.surface_draw_params(1);
  // White has the factor 1, so the product is the tint itself: 1 x 0.5 for red, 1 x 1 for green
  // and 1 x 0.5 for alpha.
  EXPECT_NEAR(white.albedo_color.r, 0.5f, 1e-3);
  EXPECT_NEAR(white.albedo_color.g, 1.0f, 1e-3);
  EXPECT_NEAR(white.albedo_color.a, 0.5f, 1e-3);
  EXPECT_EQ(white.shading, 0);
  const game::DrawParams3D tinted = node_.surface_draw_params(0);
  // Red is halved and must drop below the baseline; green is multiplied by 1 and must stay. A tint
  // that replaced the file's colour would raise green to 1 and fail the next check.
  EXPECT_LT(tinted.albedo_color.r, grey.r) << "the tint multiplies the file's colour";
  EXPECT_NEAR(tinted.albedo_color.g, grey.g, 1e-3);

  // Culling belongs to the glTF file, so the block is refused and the fix points to doubleSided,
  // the glTF material property that decides it.
  EXPECT_FALSE(game::parse_gltf_material_block(Json::parse(R"({"cull": "none"})"), tint, diag_, false));
  EXPECT_EQ(diag_.code, "scene3d.material.gltf_owned");
  EXPECT_NE(diag_.fix.find("doubleSided"), std::string::npos) << diag_.fix;
}

}  // namespace
}  // namespace loader_test
