// glTF meshes through the scene loader: one import per unchanged mesh, a
// reimport when any file it depends on changes, textures from files and
// embedded images, and each diagnostic with its fix.
#include <chrono>

#include "assets/asset_paths.h"
#include "assets/gltf/lod_test_meshes.h"
#include "assets/gltf/gltf_decode.h"
#include "loader/asset_prefetch.h"
#include "../loader_test_support.h"
#include "renderer/rendering_settings.h"
#include "scene3d/meshes/mesh_asset_3d.h"
#include "testkit/gltf_writer.h"

namespace loader_test {
namespace {

using Json = nlohmann::json;
using testkit::GltfWriter;

using testkit::kTriangle;
using testkit::kUp;
using testkit::kUvs;

// Base64 packs three bytes into four characters, so size * 3 / 4 is the decoded length passed on.
// The result is a std::string because write() is given file contents in that form.
std::string png_bytes() {
  // A 1 x 1 RGBA PNG.
  static const std::string kPng =
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg";
  std::vector<uint8_t> bytes;
  game::gltf_decode_base64(kPng.data(), kPng.size(), kPng.size() * 3 / 4, bytes);
  return std::string(bytes.begin(), bytes.end());
}

// Tests write a model below `root_`, call load() and compare the mesh returned, or read
// `diagnostic_`, which load() clears first. Many of them check shared pointers for identity: an
// equal pointer means the loader reused its mesh, a different one that it imported again. The
// texture setting and the shading model reach beyond the fixture, so TearDown() restores both.
class MeshLoadsTest : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    game::set_textures_without_gpu(true);
  }
  void TearDown() override {
    game::set_textures_without_gpu(false);
    game::set_project_shading_model(game::ShadingModel::Lambert);
  }
  // props/crate.gltf with its buffer beside it and a base colour texture file.
  void write_crate(const std::string& texture_uri = "crate.png", const Json& extra_material = Json::object()) {
    GltfWriter w;
    Json material = {{"name", "wood"},
                     {"pbrMetallicRoughness", {{"baseColorFactor", {0.5, 0.5, 0.5, 1}},
                                               {"baseColorTexture", {{"index", w.add_texture(w.add_image_uri(texture_uri))}}}}}};
    material.update(extra_material);
    const int m = w.add_material(material);
    w.add_root(w.add_node({{"mesh", w.add_mesh({w.triangles(kTriangle, kUp, kUvs, {}, m)})}}));
    // The buffer is taken after the mesh has been added, since that is what fills it; the .gltf
    // text then refers to it by its name beside the model.
    write("props/crate.bin", std::string(w.bin().begin(), w.bin().end()));
    write("props/crate.gltf", w.gltf_text("crate.bin"));
    write("props/crate.png", png_bytes());
  }
  // Moves a file's write time on, as an edit would.
  void touch(const std::string& relative) {
    const auto path = root_ / relative;
    if (!std::filesystem::exists(path)) write(relative, "{}");
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
  }
  std::shared_ptr<const game::MeshAsset3D> load(const std::string& path) {
    diagnostic_ = {};
    return loader_.load_gltf_mesh(path, diagnostic_);
  }

  game::MeshResolveError3D diagnostic_;
};

TEST_F(MeshLoadsTest, AMeshImportsOnceUntilOneOfItsFilesChanges) {
  write_crate();
  const auto first = load("./props//crate.gltf");
  ASSERT_TRUE(first) << diagnostic_.message;
  // The mesh is named by its normalised path, not by the spelling that was asked for.
  EXPECT_EQ(first->name, "props/crate.gltf");
  // The two sidecars are listed although write_crate() does not write them. Creating one later
  // therefore counts as a change, just as editing the buffer or the image does.
  EXPECT_EQ(first->source_files,
            (std::vector<std::string>{"props/crate.gltf", "props/crate.bin", "props/crate.png",
                                      "props/crate.bonemap.json", "props/crate.import.json"}));
  ASSERT_EQ(first->surfaces.size(), 1u);
  const game::SurfaceMaterial3D& m = first->surfaces[0].material;
  // The file's factor of 0.5 is linear, and the surface stores it sRGB-encoded: 1.055 * 0.5^(1 /
  // 2.4) - 0.055 = 0.7354.
  EXPECT_NEAR(m.albedo_color[0], 0.7354f, 1e-4);
  ASSERT_NE(m.albedo_texture, nullptr);
  EXPECT_EQ(first->textures.size(), 1u);
  EXPECT_EQ(first->surfaces[0].vertices.size(), 3u);
  EXPECT_EQ(load("props/crate.gltf"), first);  // unchanged: the resident mesh

  // Holding the previous mesh keeps its address from being reused, so the pointer comparison in
  // the loop can be relied on. Each import is compared with the one just before it, so every
  // touched file has to cause a reimport of its own.
  std::shared_ptr<const game::MeshAsset3D> previous = first;
  for (const char* file : {"props/crate.bin", "props/crate.png", "props/crate.import.json", "props/crate.bonemap.json"}) {
    touch(file);
    const auto again = load("props/crate.gltf");
    ASSERT_TRUE(again) << file << ": " << diagnostic_.message;
    EXPECT_NE(again, previous) << file;
    previous = again;
  }
}

TEST_F(MeshLoadsTest, FailuresComeBackWithTheirCodeMessageAndFix) {
  // The model is sound apart from its image. The URI is relative to the .gltf, which is why the
  // expected message says props/missing.png.
  write_crate("missing.png");
  write("props/bad.glb", "glTF but not really a model file");
  struct Case {
    const char* path;
    const char* code;
    const char* message;
    const char* fix;
  };
  const Case cases[] = {
      {"../outside.glb", "mesh.file.missing", "'../outside.glb' is not a path inside the project",
       "name the glTF by its project-root-relative path (assets/props/x.glb)"},
      {"props/none.glb", "mesh.file.missing", "'props/none.glb' could not be read",
       "check the path (project-root relative .glb / .gltf) and that the file is committed"},
      {"props/crate.gltf", "gltf.image.missing", "'props/crate.gltf': image 'props/missing.png' could not be loaded",
       "keep the texture next to the .gltf (or embed it in the .glb) as PNG / JPEG"},
      {"props/bad.glb", "gltf.parse.failed", "'props/bad.glb': not a glTF 2.0 / GLB file (cgltf: unknown_format)",
       "re-export the file as glTF 2.0 (.glb, or .gltf with its .bin / images next to it)"},
  };
  for (const Case& c : cases) {
    // Code, message and fix are compared in full for each row, so rewording a diagnostic in the
    // loader means changing this table.
    EXPECT_FALSE(load(c.path)) << c.path;
    EXPECT_EQ(diagnostic_.code, c.code) << c.path;
    EXPECT_EQ(diagnostic_.message, c.message) << c.path;
    EXPECT_EQ(diagnostic_.fix, c.fix) << c.path;
  }
}

TEST_F(MeshLoadsTest, PbrMapsAreLoadedOnlyWithThePbrShadingModel) {
  GltfWriter w;
  // rough.png is not written anywhere. The load under Lambert succeeds, which shows that the map
  // is not even looked for there.
  const int missing = w.add_texture(w.add_image_uri("rough.png"));
  const int m = w.add_material({{"pbrMetallicRoughness", {{"metallicRoughnessTexture", {{"index", missing}}}}}});
  w.add_root(w.add_node({{"mesh", w.add_mesh({w.triangles(kTriangle, kUp, kUvs, {}, m)})}}));
  const std::vector<uint8_t> glb = w.glb();
  write("m.glb", std::string(glb.begin(), glb.end()));
  ASSERT_TRUE(load("m.glb")) << diagnostic_.message;
  game::set_project_shading_model(game::ShadingModel::Pbr);
  // Changing the shading model does not alter the file. The new time makes the loader import again
  // under Pbr instead of finding the mesh unchanged.
  touch("m.glb");
  EXPECT_FALSE(load("m.glb"));
  EXPECT_EQ(diagnostic_.message, "'m.glb' (metallicRoughnessTexture): image 'rough.png' could not be loaded");
}

TEST_F(MeshLoadsTest, EmbeddedImagesBecomeTexturesAndImporterNoticesAreLoggedOnce) {
  GltfWriter w;
  const std::string png = png_bytes();
  const int image = w.add_image_bytes(std::vector<uint8_t>(png.begin(), png.end()), "image/png");
  // A data URI with nothing after the comma: the image exists in the file but has no bytes. It is
  // the second image added, hence 'images[1]' in the message.
  const int empty = w.add_image_uri("data:image/png;base64,");
  const int m = w.add_material({{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", w.add_texture(image)}}}}},
                                {"normalTexture", {{"index", w.add_texture(empty)}}}});
  w.add_root(w.add_node({{"mesh", w.add_mesh({w.triangles(kTriangle, kUp, kUvs, {}, m)})}}));
  // The extension is listed as used but not as required, so it leads to a notice and does not by
  // itself stop the import.
  w.doc()["extensionsUsed"] = {"KHR_materials_clearcoat"};
  std::vector<uint8_t> glb = w.glb();
  write("e.glb", std::string(glb.begin(), glb.end()));
  testkit::LogCapture log;
  // The normal map is what fails here, although this test does not switch to Pbr. Unlike the
  // metallic-roughness map, it is wanted under Lambert too.
  EXPECT_FALSE(load("e.glb"));
  EXPECT_EQ(diagnostic_.message, "'e.glb' (normalTexture): embedded image 'images[1]' has no data");
  const auto notices = lines_with_code(log, "gltf.unsupported.extension");
  // The notice is logged even though the load then failed on the image.
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0]["path"], "e.glb");
  EXPECT_EQ(notices[0]["detail"],
            "drawn without extension(s): KHR_materials_clearcoat: the clear coat layer is not drawn (docs/gltf-support.md)");
  EXPECT_EQ(log.messages()[0].rfind("{\"code\":", 0), 0u);

  // This removes the reference from the material, while the empty image stays in the document. The
  // load now succeeds with one texture, so an image that no material uses is not an error.
  w.doc()["materials"][0].erase("normalTexture");
  glb = w.glb();
  write("e.glb", std::string(glb.begin(), glb.end()));
  touch("e.glb");
  const auto mesh = load("e.glb");
  ASSERT_TRUE(mesh) << diagnostic_.message;
  ASSERT_EQ(mesh->textures.size(), 1u);
  // An embedded image has no path of its own; it is identified by the model's path and the image's
  // index.
  EXPECT_EQ(mesh->textures[0]->source, "e.glb#image0#mip");
  // The surface holds a plain pointer into the mesh's `textures`, so it is good for as long as the
  // mesh is held.
  EXPECT_EQ(mesh->surfaces[0].material.albedo_texture, mesh->textures[0].get());
}

TEST_F(MeshLoadsTest, ThePrePassQueuesTheRequestTheBlockingLoadThenFinds) {
  write_crate();
  std::vector<uint64_t> handles;
  // The node and its child each name a mesh. The pre-pass goes down into "children" and normalises
  // paths as the blocking load does, which is what lets the two meet on one request.
  game::prefetch_assets(loader_, Json{{"type", "MeshInstance3D"}, {"mesh", "props/./crate.gltf"},
                                      {"children", {{{"mesh", "../x.glb"}}}}},
                        0, handles);
  ASSERT_EQ(handles.size(), 1u);  // the path outside the project queues nothing
  loader_.asset_loader().wait(handles);
  const auto queued = loader_.asset_loader().get_result<const game::MeshAsset3D>(handles[0]);
  ASSERT_TRUE(queued);
  // The same pointer: the blocking load took the finished result and did not import a second time.
  EXPECT_EQ(load("props/crate.gltf"), queued);
  // The handles are given back last, after both the result and the blocking load have been
  // checked.
  loader_.release_handles(handles);
}

TEST_F(MeshLoadsTest, MeshesAreDrawnThroughTheRendererAndFreedWithTheMesh) {
  write_crate();
  const auto mesh = load("props/crate.gltf");
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->gpu_mesh_ids(renderer_, false), (std::vector<uint32_t>{1}));
  // Three vertices of 36 bytes and three indices of 4 bytes: 108 + 12 = 120. The writer was given
  // no index list, yet three indices are counted. A change to the vertex layout changes this
  // figure.
  EXPECT_EQ(mesh->gpu_bytes(), 3u * 36 + 3u * 4);
}

// A skin over `bones` root nodes and one skinned triangle strip: vertex v
// bound to joint v (as a byte) with weight 1, vertex 0 left unweighted.
std::vector<uint8_t> skinned_glb(size_t bones) {
  // The joints are stored as bytes, so `bones` must not exceed 256.
  GltfWriter w;
  std::vector<int> joints;
  for (size_t i = 0; i < bones; ++i) {
    const int n = w.add_node({{"name", "bone" + std::to_string(i)}});
    w.add_root(n);
    joints.push_back(n);
  }
  // The skin lists node indices, while JOINTS_0 below holds positions in this list. The two agree
  // here because the bones are the first nodes added.
  w.doc()["skins"] = Json::array({{{"joints", joints}}});
  // Rounds up to whole triangles: 3 bones give 3 vertices, 4 would give 6, and 129 give 129.
  // Vertices past the last bone are bound to joint 0.
  const size_t vertices = (bones + 2) / 3 * 3;
  std::vector<float> positions(vertices * 3, 0.0f), weights(vertices * 4, 0.0f);
  std::vector<uint8_t> joint_bytes(vertices * 4, 0);
  for (size_t v = 0; v < vertices; ++v) {
    positions[v * 3 + 1] = static_cast<float>(v);
    // The zero weight on vertex 0 is deliberate: it triggers the notice that the skin test looks
    // for.
    weights[v * 4] = v == 0 ? 0.0f : 1.0f;
    joint_bytes[v * 4] = static_cast<uint8_t>(v < bones ? v : 0);
  }
  Json p = w.triangles(positions);
  const int view = w.add_view(joint_bytes.data(), joint_bytes.size());
  p["attributes"]["JOINTS_0"] = w.add_accessor(view, 5121, vertices, "VEC4");
  p["attributes"]["WEIGHTS_0"] = w.add_floats(weights, "VEC4");
  w.add_root(w.add_node({{"name", "body"}, {"skin", 0}, {"mesh", w.add_mesh({p})}}));
  // A rigid mesh beside the skinned one, at the root and under no bone. It gives the model a
  // second surface without influences and adds no entry to the joint palette.
  w.add_root(w.add_node({{"name", "rock"}, {"mesh", w.add_mesh({w.triangles(kTriangle, kUp)})}}));
  return w.glb();
}

TEST_F(MeshLoadsTest, SkinnedModelsKeepTheirSkinAndAPaletteOverTheLimitFailsTheMesh) {
  const std::vector<uint8_t> hero = skinned_glb(3);
  write("chars/hero.glb", std::string(hero.begin(), hero.end()));
  testkit::LogCapture log;
  const auto mesh = load("chars/hero.glb");
  ASSERT_TRUE(mesh) << diagnostic_.message;
  ASSERT_TRUE(mesh->skin);
  EXPECT_EQ(mesh->skin->bones.size(), 3u);
  ASSERT_EQ(mesh->surfaces.size(), 2u);
  // Influences run parallel to the vertices, one for each; a rigid surface has none.
  EXPECT_EQ(mesh->surfaces[0].influences.size(), mesh->surfaces[0].vertices.size());
  EXPECT_TRUE(mesh->surfaces[1].influences.empty());
  const auto notices = lines_with_code(log, "gltf.skin.invalid");
  // One notice for the node, from its single unweighted vertex; the mesh is still usable.
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0]["path"], "chars/hero.glb");
  EXPECT_EQ(notices[0]["detail"], "a vertex of node 'body' has no positive weight: it follows its first joint");
  // Drawn skinned, the skinned surface carries its 20-byte influences.
  EXPECT_EQ(mesh->gpu_mesh_ids(renderer_, true).size(), 2u);

  // One joint over the limit of 128, so the check is tested right at its edge.
  const std::vector<uint8_t> crowd = skinned_glb(129);
  write("chars/crowd.glb", std::string(crowd.begin(), crowd.end()));
  EXPECT_FALSE(load("chars/crowd.glb"));
  EXPECT_EQ(diagnostic_.code, "gltf.skin.too_many_joints");
  EXPECT_EQ(diagnostic_.message,
            "'chars/crowd.glb': the file's skins need 129 joint palette entries (the limit is 128: joints of every "
            "skin + every bone a rigid mesh follows)");
  // Its message says the limit; the fix is every other import failure's.
  EXPECT_EQ(diagnostic_.fix, "re-export the file as glTF 2.0 (.glb, or .gltf with its .bin / images next to it)");
}

// A unit sphere of 1,920 triangles as a .glb.
std::string sphere_glb() {
  const lod_test::Surface ball = lod_test::sphere(16, 64);
  std::vector<float> positions, normals;
  for (const game::MeshVertex3D& v : ball.vertices) {
    positions.insert(positions.end(), v.position, v.position + 3);
    normals.insert(normals.end(), v.normal, v.normal + 3);
  }
  GltfWriter w;
  w.add_root(w.add_node({{"mesh", w.add_mesh({w.triangles(positions, normals, {}, ball.indices)})}}));
  const std::vector<uint8_t> glb = w.glb();
  return std::string(glb.begin(), glb.end());
}

TEST_F(MeshLoadsTest, ASidecarAskingForLevelsBakesThemOnceAndTheReimportReadsTheCache) {
  // The model's path without its extension leads to both companions: x.import.json beside it, and
  // the baked levels under generated/lods/ in the same folders.
  write("assets/props/x.glb", sphere_glb());
  write("assets/props/x.import.json", R"({"meshes": {"generate_lods": true}})");
  testkit::LogCapture log;
  const auto first = load("assets/props/x.glb");
  ASSERT_TRUE(first) << diagnostic_.message;
  EXPECT_TRUE(first->generate_lods);
  EXPECT_EQ(first->lod_source, "baked");
  EXPECT_GT(first->lod_bake_ms, 0.0);
  ASSERT_EQ(first->surfaces.size(), 1u);
  // A reference into `first`, which stays in scope to the end, so the reimported levels can be
  // compared with it below.
  const game::SurfaceLods& lods = first->surfaces[0].lods;
  ASSERT_FALSE(lods.levels.empty());
  // The first stored level is already coarser than the surface: the full mesh is not repeated in
  // `levels`.
  EXPECT_LT(lods.levels[0].index_count, first->surfaces[0].indices.size());
  EXPECT_TRUE(std::filesystem::is_regular_file(root_ / "generated/lods/assets/props/x.lods"));
  EXPECT_EQ(log.count("\"event\":\"mesh_lod.baked\""), 1);

  // Emptied so that the count of 0 at the end covers the second load alone and not the bake just
  // checked.
  log.clear();
  touch("assets/props/x.import.json");  // same options: the levels come from the cache
  const auto again = load("assets/props/x.glb");
  ASSERT_TRUE(again) << diagnostic_.message;
  // A new mesh, so the import did run again. The checks below show that just the baking was saved:
  // the source is "cache", no time was spent and the indices are the same.
  EXPECT_NE(again, first);
  EXPECT_EQ(again->lod_source, "cache");
  EXPECT_EQ(again->lod_bake_ms, 0.0);
  EXPECT_EQ(again->surfaces[0].lods.indices, lods.indices);
  EXPECT_EQ(log.count("mesh_lod.baked"), 0);
}

TEST_F(MeshLoadsTest, ABrokenSidecarFailsTheMeshWithTheOptionsFix) {
  write("assets/props/x.glb", sphere_glb());
  // Both failures share one fix text, which shows a complete sidecar rather than the one option at
  // fault.
  const char* kFix =
      "the options are {\"meshes\": {\"generate_lods\": true}, \"lods\": {\"normal_merge_angle\": 20}} "
      "(schemas/mesh_import.json, godot's per-file import options)";
  struct Case {
    const char* text;
    const char* code;
    const char* message;
  };
  // The first text is not JSON at all. The second parses but holds 200, outside the allowed 0 to
  // 180, and the message repeats the rejected value.
  const Case cases[] = {
      {"{meshes}", "mesh_import.file.invalid", "'assets/props/x.import.json' is not valid JSON"},
      {R"({"lods": {"normal_merge_angle": 200}})", "mesh_import.normal_merge_angle.invalid",
       "'assets/props/x.import.json': 'lods.normal_merge_angle' must be a number in [0, 180] (degrees), got 200 "
       "(write \"normal_merge_angle\": 20 (godot's default))"},
  };
  for (const Case& c : cases) {
    write("assets/props/x.import.json", c.text);
    // Each rewrite is followed by a new time, so the loader sees the sidecar as changed and reads
    // it again.
    touch("assets/props/x.import.json");
    EXPECT_FALSE(load("assets/props/x.glb")) << c.text;
    EXPECT_EQ(diagnostic_.code, c.code) << c.text;
    EXPECT_EQ(diagnostic_.message, c.message) << c.text;
    EXPECT_EQ(diagnostic_.fix, kFix) << c.text;
  }
  // Mended, the mesh loads again.
  write("assets/props/x.import.json", "{}");
  touch("assets/props/x.import.json");
  const auto mesh = load("assets/props/x.glb");
  ASSERT_TRUE(mesh) << diagnostic_.message;
  // An empty sidecar asks for no levels, so the source is neither "baked" nor "cache" and the list
  // stays empty.
  EXPECT_EQ(mesh->lod_source, "");
  EXPECT_TRUE(mesh->surfaces[0].lods.levels.empty());
}

}  // namespace
}  // namespace loader_test
