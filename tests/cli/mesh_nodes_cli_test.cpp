// Mesh and particle nodes of a scene as an author runs them headless: each
// broken node prints one parsed line naming its key, the good nodes load,
// and the start-up scene counts as failed.
#include <gtest/gtest.h>

#include "cli_helpers.h"
#include "scene3d_lines.h"

namespace {

using cli::node_line;
using nlohmann::json;

TEST(MeshNodesCli, BrokenMeshAndParticleNodesPrintOneLineEach) {
  cli::ProjectCopy project(cli::fixture("mesh_nodes"));
  const std::string scene = "scenes/broken.json";
  const auto r = cli::run({"--project", project.root(), "--headless", "--scene", scene});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  std::vector<json> lines;
  for (const json& j : cli::json_lines(r.err_lines())) {
    if (j.contains("node")) lines.push_back(j);
  }
  ASSERT_EQ(lines.size(), 6u) << r.err;
  EXPECT_EQ(lines[0], node_line(scene, "NoMesh", "scene3d.mesh.missing", "mesh", "a MeshInstance3D needs a 'mesh'",
                                "add \"mesh\": {\"primitive\": \"box\", \"size\": [1, 1, 1]} (box / plane / sphere / "
                                "cylinder)"));
  // The model's own code under "mesh"; its bad material is never read.
  EXPECT_EQ(lines[1].value("node", ""), "LostModel");
  EXPECT_EQ(lines[1].value("code", ""), "mesh.file.missing");
  EXPECT_EQ(lines[1].value("key", ""), "mesh");
  // The texture's words, then the file the material came from.
  EXPECT_EQ(lines[2].value("code", ""), "scene3d.material.albedo_texture.missing");
  EXPECT_EQ(lines[2].value("key", ""), "material.albedo_texture");
  const std::string detail = lines[2].value("detail", "");
  EXPECT_EQ(detail.rfind("'textures/missing.png' could not be loaded", 0), 0u) << detail;
  EXPECT_NE(detail.find("materials/crate.material3d.json"), std::string::npos) << detail;
  EXPECT_EQ(lines[3], node_line(scene, "NodeSpecular", "scene3d.specular.unsupported", "specular",
                                "'specular' is not a MeshInstance3D node property",
                                "move it into the material block: \"material\": {\"specular\": ...} (like "
                                "albedo_texture / uv_scale)"));
  EXPECT_EQ(lines[4].value("node", ""), "SwayingCamera");
  EXPECT_EQ(lines[4].value("code", ""), "scene3d.sway.unsupported");
  EXPECT_EQ(lines[5].value("node", ""), "OverUi");
  EXPECT_EQ(lines[5].value("code", ""), "scene3d.above_ui.unsupported");
  const std::vector<std::string> err = r.err_lines();
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.back(), "[boot] scene_load_failed: startup scene failed to load: " + scene);
}

}  // namespace
