// A Terrain3D built from its descriptor by the family reader: the settings
// and material it takes, the roughness under each shading model, the order
// of its texture loads, and its layer set (built only for layered materials).
#include <gtest/gtest.h>

#include <string>

#include "assets/image_fixtures.h"
#include "assets/texture.h"
#include "loader/loader_test_support.h"
#include "loader/scene_loader_state.h"
#include "renderer/rendering_settings.h"
#include "world/terrain_3d.h"

namespace game {
namespace {

using Json = nlohmann::json;

// Loads Terrain3D descriptors given as JSON text and checks the node, the recorded texture loads
// and the diagnostic that come out, without drawing anything. ShadingModelScope switches the
// global shading model for one block and restores the former one at its end, also when an ASSERT
// returns early. Within it a test calls load(), which puts a fresh node in node_, and on a refusal
// reads diag_ for the reason. The order of the recorded texture keys stands for the order in which
// the reader works.
struct ShadingModelScope {
  explicit ShadingModelScope(ShadingModel m) : saved(project_shading_model()) { set_project_shading_model(m); }
  ~ShadingModelScope() { set_project_shading_model(saved); }
  ShadingModel saved;
};

class TerrainNodeLoadingTest : public loader_test::LoaderTest {
 protected:
  // The base class sets up first. Nine samples a side make 8 cells, the count the layered test
  // relies on. Both textures hold the same pixels, so tests tell them apart by key.
  void SetUp() override {
    LoaderTest::SetUp();
    std::vector<uint16_t> samples(9 * 9, 30000);
    write("assets/hill.png", testkit::encode_png_samples(samples, 9, 9, 1, 16));
    write("assets/n.png", testkit::encode_image(testkit::pattern_rgba(4, 4), 4, 4));
    write("assets/a.png", testkit::encode_image(testkit::pattern_rgba(4, 4), 4, 4));
  }
  // Each call replaces node_, and a refused load keeps its partly filled node for inspection.
  // diag_ is not cleared here, so its fields mean something only after a load that returned false.
  bool load(const std::string& text) {
    node_ = std::make_unique<Terrain3D>("Ground");
    return loader_.load_grid_or_terrain_3d(Json::parse(text), *node_, "scenes/main.json", "Ground", diag_);
  }
  // Keeps the recorded order and any repeats, since the tests compare the whole list.
  std::vector<std::string> texture_keys() const {
    std::vector<std::string> out;
    for (const auto& s : textures_.specs) out.push_back(s.key);
    return out;
  }

  std::unique_ptr<Terrain3D> node_;
  Scene3DDiag diag_;
};

TEST_F(TerrainNodeLoadingTest, TheNodeTakesItsSettingsMaterialAndTextures) {
  ShadingModelScope pbr(ShadingModel::Pbr);
  ASSERT_TRUE(load(R"({"type": "Terrain3D", "heightmap": "assets/hill.png", "height_scale": 20,
    "vertex_spacing": 0.5, "mesh_size": 32, "mesh_lods": 5, "cast_shadow": "off", "collision_layer": 6,
    "collision_mask": 3, "material": {"albedo_texture": "assets/a.png", "normal_texture": "assets/n.png",
    "albedo_color": [1, 0.5, 0.25, 1], "cull": "none", "texture_filter": "nearest"}})"))
      << diag_.code << " " << diag_.detail;
  const Terrain3D& t = *node_;
  EXPECT_EQ(t.height_scale, 20.0f);
  EXPECT_EQ(t.vertex_spacing, 0.5f);
  EXPECT_EQ(t.mesh_size, 32);
  EXPECT_EQ(t.mesh_lods, 5);
  // The descriptor's words arrive as numbers: "off" is 0 here, and the cull mode "none" is 2
  // below.
  EXPECT_EQ(t.cast_shadow, 0);
  EXPECT_EQ(t.collision_layer(), 6u);
  EXPECT_EQ(t.collision_mask(), 3u);
  EXPECT_EQ(t.heights().regions.size(), 1u);
  // material keeps the path as written in the descriptor, while draw_material holds the texture
  // loaded from it.
  EXPECT_EQ(t.material.albedo_texture, "assets/a.png");
  EXPECT_EQ(t.draw_material.albedo_color.g, 0.5f);
  EXPECT_EQ(t.draw_material.cull, 2);
  EXPECT_TRUE(t.draw_material.nearest);
  ASSERT_TRUE(t.draw_material.albedo_texture);
  ASSERT_TRUE(t.draw_material.normal_texture);
  // The normal map is loaded before the albedo, both without mips.
  EXPECT_EQ(texture_keys(), (std::vector<std::string>{"assets/n.png#data", "assets/a.png"}));
  // No terrain_layers were written, so the node has no set and the loader keeps no arrays.
  EXPECT_EQ(t.layer_set, nullptr);
  EXPECT_TRUE(loader_.state().terrain_layer_arrays.empty());
}

TEST_F(TerrainNodeLoadingTest, RoughnessFollowsTheShadingModelUnlessWritten) {
  struct Case {
    ShadingModel model;
    const char* material;
    float roughness;
  };
  // The first two rows cover the default, 1.0 under Pbr and 0.5 under Lambert; the last two show
  // that a written 0.8 wins under both.
  const Case cases[] = {
      {ShadingModel::Pbr, "{}", 1.0f},
      {ShadingModel::Lambert, "{}", 0.5f},
      {ShadingModel::Pbr, R"({"roughness": 0.8})", 0.8f},
      {ShadingModel::Lambert, R"({"roughness": 0.8})", 0.8f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model == ShadingModel::Pbr ? "pbr " : "lambert ") + c.material);
    // Scoped to one round, so each case restores the model before the next one sets its own.
    ShadingModelScope scope(c.model);
    ASSERT_TRUE(load(std::string(R"({"type": "Terrain3D", "heightmap": "assets/hill.png", "material": )") +
                     c.material + "}"))
        << diag_.detail;
    EXPECT_FLOAT_EQ(node_->draw_material.roughness, c.roughness);
  }
}

TEST_F(TerrainNodeLoadingTest, TheAlbedoIsLoadedLastAndANormalMapFailsFirst) {
  ShadingModelScope pbr(ShadingModel::Pbr);
  EXPECT_FALSE(load(R"({"type": "Terrain3D", "heightmap": "assets/hill.png",
    "material": {"albedo_texture": "assets/none.png", "normal_texture": "assets/n.png",
                 "metallic_roughness_texture": "assets/n.png", "ao_texture": "assets/n.png"}})"));
  EXPECT_EQ(diag_.code, "scene3d.material.albedo_texture.missing");
  EXPECT_EQ(diag_.key, "material.albedo_texture");
  EXPECT_EQ(diag_.detail, "'assets/none.png' could not be loaded");
  EXPECT_EQ(diag_.fix, "check the path (project-root relative PNG)");
  // Normal, metallic-roughness and ao share one image and give three equal keys; the albedo comes
  // last and is recorded although it fails. With no nearest filter written, the keys carry the
  // #mip suffix.
  EXPECT_EQ(texture_keys(), (std::vector<std::string>{"assets/n.png#data#mip", "assets/n.png#data#mip",
                                                      "assets/n.png#data#mip", "assets/none.png#mip"}));

  // Both paths are missing this time, so the code reported tells which texture was tried first.
  EXPECT_FALSE(load(R"({"type": "Terrain3D", "heightmap": "assets/hill.png",
    "material": {"albedo_texture": "assets/none.png", "normal_texture": "assets/no_normal.png"}})"));
  EXPECT_EQ(diag_.code, "scene3d.material.normal_texture.missing");
}

TEST_F(TerrainNodeLoadingTest, FoliageKeysAreRefusedAfterTheDataLoads) {
  ShadingModelScope pbr(ShadingModel::Pbr);
  // A backlight with zero red, green and blue counts as none; the alpha of 1 does not cause a
  // refusal.
  EXPECT_TRUE(load(R"({"type": "Terrain3D", "heightmap": "assets/hill.png", "material": {"backlight": [0, 0, 0, 1]}})"))
      << diag_.detail;
  // Both foliage keys are set, and the backlight is the one reported, so it is checked before
  // thin_occluder.
  EXPECT_FALSE(load(R"({"type": "Terrain3D", "heightmap": "assets/hill.png",
    "material": {"backlight": [0.2, 0.3, 0.1, 1], "thin_occluder": true}})"));
  EXPECT_EQ(diag_.code, "scene3d.backlight.unsupported");
  EXPECT_EQ(diag_.key, "material.backlight");
  EXPECT_EQ(node_->heights().regions.size(), 1u) << "refused after the data load";
  EXPECT_FALSE(load(R"({"type": "Terrain3D", "heightmap": "assets/hill.png", "material": {"thin_occluder": true}})"));
  EXPECT_EQ(diag_.code, "scene3d.thin_occluder.unsupported");
  EXPECT_EQ(diag_.detail,
            "'material.thin_occluder' is a key of a leaf / grass card (MeshInstance3D / MultiMeshInstance3D / a "
            "MeshLibrary item), not of a Terrain3D: the ground is solid and lets no light through");
  // The literal is split before FOLIAGE because a hex escape takes in all hex digits that follow,
  // and F would be read as part of \x8c.
  EXPECT_EQ(diag_.fix, "remove 'material.thin_occluder' (docs/3d-look.md\xe3\x80\x8c" "FOLIAGE\xe3\x80\x8d)");
}

TEST_F(TerrainNodeLoadingTest, ALayeredMaterialGetsItsSetSizedByTheData) {
  ShadingModelScope pbr(ShadingModel::Pbr);
  // The switch is turned off again before the first ASSERT, which could otherwise leave the test
  // with it still on. That is why the result is kept in ok.
  set_textures_without_gpu(true);
  const bool ok = load(R"({"type": "Terrain3D", "heightmap": "assets/hill.png", "vertex_spacing": 2,
    "material": {"terrain_layers": [{"albedo_texture": "assets/a.png"}, {}], "texture_filter": "nearest"}})");
  set_textures_without_gpu(false);
  ASSERT_TRUE(ok) << diag_.code << " " << diag_.detail;
  ASSERT_TRUE(node_->layer_set);
  // The nearest filter goes with a single mip level.
  EXPECT_EQ(node_->layer_set->arrays->mip_levels, 1);
  // The empty second entry still counts as a layer.
  EXPECT_EQ(node_->layer_set->material.layers.size(), 2u);
  // An 8-cell heightmap at 2 m: 16 m a side.
  EXPECT_FLOAT_EQ(node_->layer_set->params[8], 1.0f / 16.0f);
  EXPECT_FLOAT_EQ(node_->layer_set->params[9], 1.0f / 16.0f);
  // Both layers share one entry in the loader's state.
  EXPECT_EQ(loader_.state().terrain_layer_arrays.size(), 1u);
}

}  // namespace
}  // namespace game
