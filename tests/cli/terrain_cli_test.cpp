// Terrain3D scenes as an author runs them headless: every refused material
// with its one line (the scene then fails to load), layered materials whose
// textures cannot share one array, and the script members with their exact
// errors, over an inline heightmap and a four-region data directory.
#include <gtest/gtest.h>

#include "cli_helpers.h"
#include "scene3d_lines.h"

namespace {

using nlohmann::json;

using cli::node_line;

// The scene path is relative to the project root, and each test runs on its own copy of the
// fixture. Exit status, stdout and stderr come back together, so a caller can check the status and
// the printed lines of one run.
testkit::ProcessResult run_scene(const cli::ProjectCopy& project, const std::string& scene) {
  return cli::run({"--project", project.root(), "--headless", "--scene", scene});
}

// A created pipeline is reported on the same stream as the findings but says nothing against the
// scene, so those lines are dropped. A JSON line without a code reads as "" and stays in the list,
// where it makes an exact comparison fail.
std::vector<json> diagnostics(const testkit::ProcessResult& r) {
  std::vector<json> lines = cli::json_lines(r.err_lines());
  std::erase_if(lines, [](const json& l) { return l.value("code", "") == "render3d.pipeline.created"; });
  return lines;
}

// Three nodes are refused with this same line, so only the scene and the node name vary.
json foliage(const std::string& scene, const std::string& node) {
  // The fix text is split in front of FOLIAGE because a hex escape takes in every hex digit that
  // follows it, and F is one: joined up, \x8c would run on into the word.
  return node_line(scene, node, "scene3d.backlight.unsupported", "material.backlight",
                   "'material.backlight' is a key of a leaf / grass card (MeshInstance3D / MultiMeshInstance3D / a "
                   "MeshLibrary item), not of a Terrain3D: the ground is solid and lets no light through",
                   "remove 'material.backlight' (docs/3d-look.md\xe3\x80\x8c"
                   "FOLIAGE\xe3\x80\x8d)");
}

TEST(TerrainCli, RefusedMaterialsPrintOneLineEachAndDropTheirNode) {
  cli::ProjectCopy project(cli::fixture("terrain_scene"));
  const std::string scene = "scenes/materials.json";
  const auto r = run_scene(project, scene);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  // The vectors are compared whole, so the number of lines, their order and each field count. A
  // second line for one node, or two lines swapped, fails the test.
  const std::vector<json> expected = {
      foliage(scene, "Backlit"),
      // The backlight alone, though thin_occluder is set too.
      foliage(scene, "BothKeys"),
      // The merged block of the file and the file it extends.
      foliage(scene, "Merged"),
      // A refused key inside a material file names the file.
      node_line(scene, "Refused", "scene3d.material.invalid", "material.roughness",
                "'material.roughness' must be a number in [0, 1] (0 = a tight highlight, 1 = spread out), got 2 (the "
                "block is built from the material file 'materials/bad.material3d.json')",
                "fix material.roughness (a number in [0, 1] (0 = a tight highlight, 1 = spread out))"),
      // The normal and PBR textures load first.
      node_line(scene, "NoAlbedo", "scene3d.material.albedo_texture.missing", "material.albedo_texture",
                "'assets/none.png' could not be loaded", "check the path (project-root relative PNG)"),
      node_line(scene, "NoNormal", "scene3d.material.normal_texture.missing", "material.normal_texture",
                "'assets/no_normal.png' could not be loaded",
                "check the path (a project-root relative PNG; python3 tools/normal_map.py makes one from a height map, "
                "the albedo or a sprite's edge)"),
      node_line(scene, "Sizes", "scene3d.terrain.layers.texture_size", "material.terrain_layers[1].albedo_texture",
                "'assets/big_rock.png' is 8 x 8, but material.terrain_layers[0].albedo_texture ('assets/grass.png') "
                "is 4 x 4: every layer texture is a layer of one texture array",
                "resize every texture of every layer to one size (4 x 4)"),
      node_line(scene, "NoSplat", "scene3d.terrain.splat_map.missing", "material.splat_map",
                "'assets/no_splat.png' could not be loaded",
                "check the path (a project-root-relative RGBA PNG: R / G / B / A = the weights of layers 0 / 1 / 2 / 3)"),
  };
  // Only codes that begin with "texture." are removed below.
  // "scene3d.material.albedo_texture.missing" holds the same text further in and has to stay,
  // hence the test for position 0.
  std::vector<json> got = diagnostics(r);
  // The texture loader's own line about the files it could not find.
  std::erase_if(got, [](const json& l) { return l.value("code", "").find("texture.") == 0; });
  EXPECT_EQ(got, expected) << r.err;
}

// An empty list of findings would not show that the terrains exist, so the script's own line
// naming both nodes is checked as well.
TEST(TerrainCli, ABlackBacklightAndALayeredMaterialLoad) {
  cli::ProjectCopy project(cli::fixture("terrain_scene"));
  const auto r = run_scene(project, "scenes/layered.json");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(diagnostics(r).empty()) << r.err;
  EXPECT_TRUE(cli::has_line(r.err_lines(), "[luau] terrains built: Black Layered")) << r.err;
}

// The script prints one line per member, with the error text as the value where a call is refused.
// The run still ends with status 0, so a refused member does not end it.
TEST(TerrainCli, ScriptMembersChangeLayersAndMasksAndRefuseTheSceneKeys) {
  cli::ProjectCopy project(cli::fixture("terrain_scene"));
  const auto r = run_scene(project, "scenes/members.json");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The limits are whole bit masks: 4294967295 is 2^32 - 1 and 1048575 is 2^20 - 1. The 1048576
  // given to the layers is therefore the first value past the 20 render layers.
  const std::pair<const char*, std::string> expected[] = {
      {"height_scale", "10"},
      {"vertex_spacing", "0.5"},
      {"collision_layer", "2"},
      {"set_height_scale", "Terrain3D.height_scale is read-only (set `height_scale` in the scene JSON)"},
      {"set_vertex_spacing", "Terrain3D.vertex_spacing is read-only (set `vertex_spacing` in the scene JSON)"},
      {"mask_negative", "a collision layer / mask must be an integer bit mask in [0, 4294967295] (got -1.000000)"},
      {"layers_too_big",
       "layers must be an integer bit mask of the 20 render layers in [0, 1048575] (bit 0 = layer 1; got "
       "1048576.000000)"},
      {"set_layers", "ok"},
      {"after", "6 12 5"},
      {"land_rays", "4 0"},
  };
  const std::vector<std::string> lines = r.err_lines();
  // Each pair is looked up on its own, for example "[luau] terrain set_layers = ok", so the order
  // in which the script prints them does not matter.
  for (const auto& [name, value] : expected) {
    EXPECT_TRUE(cli::has_line(lines, std::string("[luau] terrain ") + name + " = " + value)) << name << "\n" << r.err;
  }
}

}  // namespace
