// MeshLibrary files loaded by the scene loader: one record per normalised
// path and scene, every failure reported with the library and item named and
// nothing cached, primitive items drawn with their material, and a scene
// change reading the file again.
#include <filesystem>

#include "../loader_test_support.h"
#include "renderer/rendering_settings.h"
#include "scene3d/meshes/mesh_asset_3d.h"
#include "scene3d/meshes/mesh_library_3d.h"
#include "testkit/gltf_writer.h"

namespace loader_test {
namespace {

using Json = nlohmann::json;

// Tests write files below `root_`, call load() and then look either at the returned library or at
// `diag_`. load() clears `diag_` first, so it describes the latest call and no earlier one; checks
// on a failure have to come before the next load.
class MeshLibraryLoadingTest : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    // This setting and the shading model are changed through free functions and would outlast the
    // test, so TearDown() puts both back, also after a fatal assertion. In this mode the three
    // bytes "png" are enough for tex/a.png to count as a texture, while a path with no file still
    // fails.
    game::set_textures_without_gpu(true);
    write("tex/a.png", "png");
  }
  void TearDown() override {
    game::set_textures_without_gpu(false);
    game::set_project_shading_model(game::ShadingModel::Lambert);
  }

  std::shared_ptr<const game::MeshLibrary3D> load(const std::string& path) {
    diag_ = {};
    return loader_.load_mesh_library(path, diag_);
  }

  game::Scene3DDiag diag_;
};

// The material may be an inline block or a string naming a material file. Left null, the
// "material" key is omitted altogether rather than written as a JSON null, so the item takes the
// defaults.
Json box_item(int id, const std::string& name, Json material = nullptr) {
  Json item = {{"id", id}, {"name", name}, {"mesh", {{"primitive", "box"}, {"size", {1, 1, 1}}}}};
  if (!material.is_null()) item["material"] = std::move(material);
  return item;
}

TEST_F(MeshLibraryLoadingTest, OneRecordPerNormalisedPathUntilTheCachesClear) {
  write_json("assets/tiles.meshlib.json", {{"items", {box_item(1, "floor"), box_item(3, "wall")}}});
  const auto first = load("assets/tiles.meshlib.json");
  ASSERT_TRUE(first) << diag_.detail;
  EXPECT_EQ(first->path, "assets/tiles.meshlib.json");
  ASSERT_EQ(first->items.size(), 2u);
  EXPECT_EQ(first->items[1].name, "wall");

  // The second spelling is a cache hit: the file is not read again.
  std::filesystem::remove(root_ / "assets/tiles.meshlib.json");
  // Both spellings normalise to one path. Comparing shared pointers proves that it is the same
  // record and not an equal one read anew, which the removed file would not allow anyway.
  EXPECT_EQ(load("./assets//tiles.meshlib.json"), first);

  // A scene change empties the cache, so the edited file is read again; the
  // record a node still holds stays as it was.
  write_json("assets/tiles.meshlib.json", {{"items", {box_item(1, "grass")}}});
  // Without this the path would still be found in the cache, and the edited file would go
  // unnoticed.
  loader_.clear_caches();
  const auto second = load("assets/tiles.meshlib.json");
  ASSERT_TRUE(second) << diag_.detail;
  // `first` is still held here, so its address cannot have been reused for the new record, and
  // differing pointers really mean two records.
  EXPECT_NE(second, first);
  EXPECT_EQ(second->items[0].name, "grass");
  EXPECT_EQ(first->items[0].name, "floor");
}

TEST_F(MeshLibraryLoadingTest, FailuresNameTheLibraryAndAreNotCached) {
  write("assets/broken.meshlib.json", "{\"items\": [");
  // The byte in the expected message follows from this text. The part before the brackets is 19
  // characters long, so the 256th '[' is byte 19 + 256 = 275. The outer object already counts as
  // one level, which makes that bracket level 257, the first past the limit of 256. Changing the
  // prefix changes the number.
  write("assets/deep.meshlib.json", "{\"items\": [], \"x\": " + std::string(300, '[') + std::string(300, ']') + "}");
  // The second item has an id but no name, so the error must point at items[1], counted from zero.
  write_json("assets/bad_item.meshlib.json", {{"items", {box_item(1, "a"), {{"id", 2}}}}});
  write_json("assets/no_material.meshlib.json", {{"items", {box_item(1, "a", "mats/none.material3d.json")}}});
  // Valid JSON with a bad value: the file itself can be read, and the failure comes from checking
  // "cull".
  write("mats/red.material3d.json", R"({"albedo_color": [1, 0, 0, 1], "cull": "sideways"})");
  write_json("assets/bad_material.meshlib.json", {{"items", {box_item(1, "a", "mats/red.material3d.json")}}});
  // The first two items are good, one without a texture and one with a texture that exists. The
  // bad one has id 3 at index 2, so "item 3 (crate)" in the message shows that this error names
  // the id and not the index.
  write_json("assets/no_albedo.meshlib.json",
             {{"items", {box_item(1, "a"), box_item(2, "b", {{"albedo_texture", "tex/a.png"}}),
                         box_item(3, "crate", {{"albedo_texture", "tex/none.png"}})}}});
  // An empty `code` or `fix` skips that check for the row. The rows that do so have errors from
  // the material reader, and this test pins just the library and item prefix put in front of them.
  struct Case {
    const char* path;
    std::string code;
    std::string detail;  // the start of it
    std::string fix;
  };
  const Case cases[] = {
      {"../tiles.meshlib.json", "meshlib.file.missing", "'../tiles.meshlib.json' is not a path inside the project",
       "name the MeshLibrary by its project-root-relative path"},
      {"assets/none.meshlib.json", "meshlib.file.missing", "'assets/none.meshlib.json' could not be read",
       "create the MeshLibrary (schemas/mesh_library.json) at this path"},
      {"assets/broken.meshlib.json", "meshlib.parse.failed", "'assets/broken.meshlib.json': ",
       "fix the JSON syntax of the MeshLibrary"},
      {"assets/deep.meshlib.json", "meshlib.parse.failed",
       "'assets/deep.meshlib.json': [json.exception.parse_error.101] parse error at byte 275: syntax error while "
       "parsing value - nesting deeper than 256 levels",
       "fix the JSON syntax of the MeshLibrary"},
      {"assets/bad_item.meshlib.json", "meshlib.invalid",
       "'assets/bad_item.meshlib.json' items[1].name: items[1].name must be a non-empty string",
       "name the item (\"grass\", \"crate\") — tools and inspect-scene show it"},
      {"assets/no_material.meshlib.json", "", "'assets/no_material.meshlib.json' items[0].material: ", ""},
      // The reader's finding inside a block from a file names that file.
      {"assets/bad_material.meshlib.json", "", "'assets/bad_material.meshlib.json' items[0].material.cull: ", ""},
      {"assets/no_albedo.meshlib.json", "scene3d.material.albedo_texture.missing",
       "'assets/no_albedo.meshlib.json' item 3 (crate): 'tex/none.png' could not be loaded",
       "check the path (project-root relative PNG)"},
  };
  for (const Case& c : cases) {
    for (int attempt = 0; attempt < 2; ++attempt) {  // nothing cached: the second try reports again
      EXPECT_FALSE(load(c.path)) << c.path;
      EXPECT_EQ(diag_.key, "mesh_library") << c.path;
      if (!c.code.empty()) {
        EXPECT_EQ(diag_.code, c.code) << c.path;
      }
      // rfind() with position 0 can match at the very start only, so this is a "starts with" test.
      EXPECT_EQ(diag_.detail.rfind(c.detail, 0), 0u) << c.path << ": " << diag_.detail;
      if (!c.fix.empty()) {
        EXPECT_EQ(diag_.fix, c.fix) << c.path;
      }
    }
  }
  // `diag_` still holds the last row's failure, so the no_albedo row has to stay at the end of the
  // table.
  EXPECT_NE(diag_.detail.find("tex/none.png"), std::string::npos);
  // Loaded once more to fill `diag_` with this row's failure, whose text must also name the
  // material file that holds the bad value.
  EXPECT_TRUE(load("assets/bad_material.meshlib.json") == nullptr);
  EXPECT_NE(diag_.detail.find("mats/red.material3d.json"), std::string::npos) << diag_.detail;
}

TEST_F(MeshLibraryLoadingTest, PrimitiveItemsDrawTheirMaterialAndTintOnlyTheirUvAndLitValues) {
  // These values part ways on loading: the texture and colour go into the mesh surface, while
  // uv_scale and specular stay in the item's own material, which tints the draw.
  const Json material = {{"albedo_texture", "tex/a.png"}, {"albedo_color", {0.5, 0.5, 0.5, 1}},
                         {"uv_scale", {2, 2}},           {"specular", 0.25},
                         {"unshaded", false}};
  write_json("assets/p.meshlib.json",
             {{"items",
               {box_item(1, "floor", material),
                {{"id", 2},
                 {"name", "post"},
                 {"mesh", {{"primitive", "box"}, {"size", {1, 2, 1}}}},
                 {"mesh_transform", {{"position", {0, 1, 0}}}},
                 {"collision", "none"}}}}});
  const auto lib = load("assets/p.meshlib.json");
  ASSERT_TRUE(lib) << diag_.detail;
  const game::MeshLibrary3D::Item& floor = lib->items[0];
  ASSERT_EQ(floor.mesh->surfaces.size(), 1u);
  const game::SurfaceMaterial3D& surface = floor.mesh->surfaces[0].material;
  ASSERT_NE(surface.albedo_texture, nullptr);
  // The colour must end up in one place only. If the surface and a multiplying tint both held 0.5,
  // the item would be drawn at 0.25.
  EXPECT_EQ(surface.albedo_color[0], 0.5f);
  // The item gives no roughness; 0.5 is what a primitive gets under the Lambert model.
  EXPECT_EQ(surface.roughness, 0.5f);
  EXPECT_EQ(floor.material.uv_scale.x, 2.0f);
  EXPECT_EQ(floor.material.specular, 0.25f);
  // The colour and texture are the surface's only: the tint stays white.
  EXPECT_EQ(floor.material.albedo_color.r, 1.0f);
  EXPECT_FALSE(floor.material.albedo_texture);
  // The mesh keeps the texture alive; the scene pins it too.
  EXPECT_EQ(floor.mesh->textures.size(), 1u);

  const game::MeshLibrary3D::Item& post = lib->items[1];
  // "none" is kept as the item's collision mode, yet the collision triangles are still built, as
  // the last check of this test shows.
  EXPECT_EQ(post.collision, game::MeshLibrary3D::kCollisionNone);
  ASSERT_TRUE(post.has_bounds);
  // The 1 x 2 x 1 box is centred on its origin and spans y from -1 to 1. mesh_transform lifts it
  // by 1, so the bounds start at y = 0 and reach 2. `position` is the lowest corner and not the
  // centre.
  EXPECT_EQ(post.bounds.position, (game::Vec3d{-0.5, 0, -0.5}));
  EXPECT_EQ(post.bounds.size, (game::Vec3d{1, 2, 1}));
  EXPECT_FALSE(post.collision_indices.empty());
}

TEST_F(MeshLibraryLoadingTest, PrimitiveRoughnessFollowsTheShadingModel) {
  write_json("assets/r.meshlib.json", {{"items", {box_item(1, "plain"), box_item(2, "glossy", {{"roughness", 0.25}})}}});
  struct Case {
    game::ShadingModel model;
    float plain;
    float glossy;
  };
  // Under Lambert both surfaces get 0.5, whatever the item says. Under Pbr the plain item falls
  // back to 1.0 and the glossy one keeps its own 0.25.
  for (const Case& c : {Case{game::ShadingModel::Lambert, 0.5f, 0.5f}, Case{game::ShadingModel::Pbr, 1.0f, 0.25f}}) {
    game::set_project_shading_model(c.model);
    // The path is the same on each pass, so the cache has to be emptied for the library to be
    // built again under the model just set.
    loader_.clear_caches();
    const auto lib = load("assets/r.meshlib.json");
    ASSERT_TRUE(lib) << diag_.detail;
    EXPECT_EQ(lib->items[0].mesh->surfaces[0].material.roughness, c.plain);
    EXPECT_EQ(lib->items[1].mesh->surfaces[0].material.roughness, c.glossy);
  }
  // Under "lambert" the item's own roughness reaches the draw through the tint.
  game::set_project_shading_model(game::ShadingModel::Lambert);
  loader_.clear_caches();
  EXPECT_EQ(load("assets/r.meshlib.json")->items[1].material.roughness, 0.25f);
}

TEST_F(MeshLibraryLoadingTest, GltfItemsShareTheMeshAndKeepTheirWholeTint) {
  testkit::GltfWriter w;
  w.add_root(w.add_node({{"mesh", w.add_mesh({w.triangles(testkit::kTriangle, testkit::kUp, testkit::kUvs, {}, -1)})}}));
  const std::vector<uint8_t> glb = w.glb();
  write("props/rock.glb", std::string(glb.begin(), glb.end()));
  // One good item and one whose mesh does not exist. The whole library is refused, so a caller
  // gets no partly filled one.
  write_json("assets/g.meshlib.json",
             {{"items",
               {{{"id", 4},
                 {"name", "rock"},
                 {"mesh", "props/rock.glb"},
                 {"material", {{"albedo_color", {1, 0, 0, 1}}, {"unshaded", true}, {"uv_scale", {3, 1}}}}},
                {{"id", 5}, {"name", "lost"}, {"mesh", "props/lost.glb"}}}}});
  const auto failed = load("assets/g.meshlib.json");
  EXPECT_FALSE(failed);
  EXPECT_EQ(diag_.key, "mesh_library");
  EXPECT_EQ(diag_.detail.rfind("'assets/g.meshlib.json' item 5 (lost): ", 0), 0u) << diag_.detail;

  // The same path is rewritten without clearing the caches. That works because the failed load
  // left nothing behind.
  write_json("assets/g.meshlib.json",
             {{"items",
               {{{"id", 4},
                 {"name", "rock"},
                 {"mesh", "props/rock.glb"},
                 {"material", {{"albedo_color", {1, 0, 0, 1}}, {"unshaded", true}, {"uv_scale", {3, 1}}}}}}}});
  const auto lib = load("assets/g.meshlib.json");
  ASSERT_TRUE(lib) << diag_.detail;
  const game::MeshLibrary3D::Item& rock = lib->items[0];
  game::MeshResolveError3D error;
  // The very mesh the loader hands out for this path, not a copy: items and nodes using one glTF
  // share it.
  EXPECT_EQ(rock.mesh, loader_.load_gltf_mesh("props/rock.glb", error));
  // Unlike a primitive item, the colour stays in the tint here. The mesh is shared, so a colour
  // written into its surface would show on its other users too.
  EXPECT_EQ(rock.material.albedo_color.g, 0.0f);
  EXPECT_TRUE(rock.material.unshaded);
  EXPECT_EQ(rock.material.uv_scale.x, 3.0f);
}

}  // namespace
}  // namespace loader_test
