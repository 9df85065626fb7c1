// Sprite3D and AnimatedSprite3D boards as an author runs them headless: each
// bad board key prints one parsed line and drops the node; problems with an
// atlas "sprite" id are logged and the board still builds.
#include <gtest/gtest.h>

#include <algorithm>

#include "cli_helpers.h"
#include "scene3d_lines.h"

namespace {

using cli::invalid;
using cli::node_line;
using nlohmann::json;

// Expected for both node types: the advice speaks of a Sprite3D even when the node is an
// AnimatedSprite3D.
const char* const kMaterialFix =
    "a Sprite3D draws with its texture + modulate; the inline 3D material belongs to MeshInstance3D";

// One scene holds every bad board, so the test also shows that a dropped node doesn't keep the
// later ones from being checked.
TEST(Sprite3DBoardsCli, BadBoardKeysPrintOneLineEachAndTheLoadFails) {
  cli::ProjectCopy project(cli::fixture("sprite3d_boards"));
  const std::string scene = "scenes/broken.json";
  const auto r = cli::run({"--project", project.root(), "--headless", "--scene", scene});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  std::vector<json> lines;
  // Keeps only the lines about a node; other JSON on standard error is not compared.
  for (const json& j : cli::json_lines(r.err_lines())) {
    if (j.contains("node")) lines.push_back(j);
  }
  // In the order the lines are printed, compared as whole objects. Each value misses its rule
  // narrowly: three numbers instead of four, a "16" in quotes, 0 where more than 0 is needed, 128
  // just past 127, and "Nearest" with a capital.
  const std::vector<json> want = {
      node_line(scene, "WithMaterial", "scene3d.material.unsupported", "material",
                "'material' is not a Sprite3D property", kMaterialFix),
      node_line(scene, "AnimMaterial", "scene3d.material.unsupported", "material",
                "'material' is not a AnimatedSprite3D property", kMaterialFix),
      invalid(scene, "ShortRegion", "region", "[x, y, w, h] numbers (texels)", "[0,0,16]"),
      invalid(scene, "StringRegion", "region", "[x, y, w, h] numbers (texels)", "[0,0,16,\"16\"]"),
      invalid(scene, "ZeroPixel", "pixel_size",
              "a number > 0 (metres per texel; default 1 / world_3d.pixels_per_unit)", "0"),
      invalid(scene, "Priority", "render_priority", "an integer in [-128, 127]", "128"),
      invalid(scene, "Filter", "texture_filter", "\"nearest\" | \"linear\"", "\"Nearest\""),
  };
  // One more than the table, for the normal map's line, which is checked by its fields below. A
  // wrong count ends the test here, before the loop could index past the end.
  ASSERT_EQ(lines.size(), want.size() + 1) << r.err;
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(lines[i], want[i]) << i;
  // The normal map is checked once the board is built, and the board goes
  // with its children.
  const json& last = lines.back();
  EXPECT_EQ(last.value("node", ""), "NormalSize");
  EXPECT_EQ(last.value("code", ""), "scene3d.normal_texture.size_mismatch");
  EXPECT_EQ(last.value("path", ""), "/NormalSize");
  EXPECT_NE(last.value("detail", "").find("32 x 32 texels but the board's texture is 64 x 16"), std::string::npos)
      << last;
  EXPECT_EQ(r.err.find("NeverBuilt"), std::string::npos);
  const std::vector<std::string> err = r.err_lines();
  ASSERT_FALSE(err.empty());
  // The load failure is a plain line and comes last, after the diagnostics that explain it.
  EXPECT_EQ(err.back(), "[boot] scene_load_failed: startup scene failed to load: " + scene);
}

// In contrast to the broken scene, the run ends with 0 here: these problems cost a log line, not
// the board.
TEST(Sprite3DBoardsCli, SpriteReferenceProblemsAreLoggedAndTheBoardsBuild) {
  cli::ProjectCopy project(cli::fixture("sprite3d_boards"));
  const auto r = cli::run({"--project", project.root(), "--headless", "--scene", "scenes/boards.json"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<json> refs;
  for (const json& j : cli::json_lines(r.err_lines())) {
    // rfind with position 0 tests for a prefix. Lines without a "code" give the empty default and
    // drop out.
    if (j.value("code", "").rfind("sprite.reference.", 0) == 0) refs.push_back(j);
  }
  const std::string conflict_fix =
      "use either \"sprite\" (atlas id) or \"texture\" (direct path) on a Sprite3D, not both";
  // Whole objects again, so a missing or an added member fails as well as a changed one. Only the
  // unknown id is quoted, under "sprite".
  const std::vector<json> want = {
      {{"code", "sprite.reference.conflict"}, {"fix", conflict_fix}, {"path", "/Boards/Conflict"}},
      {{"code", "sprite.reference.unknown"},
       {"fix", "check the id against `atlas_pack.py info`, or rebuild atlases (cmake --build)"},
       {"path", "/Boards/Unknown"},
       {"sprite", "nope"}},
      {{"code", "sprite.reference.conflict"}, {"fix", conflict_fix}, {"path", "/Boards/NumberSprite"}},
  };
  EXPECT_EQ(refs, want) << r.err;
  // The atlas id wins: the texture path beside it is never loaded.
  EXPECT_EQ(r.err.find("assets/missing.png"), std::string::npos) << r.err;
  const std::vector<std::string> err = r.err_lines();
  // The script's lines prove the building: the three boards with a problem are there beside Bare
  // and Hero, which have none.
  for (const char* name : {"Conflict", "Unknown", "Bare", "NumberSprite", "Hero"}) {
    EXPECT_TRUE(cli::has_line(err, std::string("[luau] boards: built ") + name)) << name << "\n" << r.err;
  }
  EXPECT_TRUE(cli::has_line(err, "[luau] boards: first frame")) << r.err;
  EXPECT_EQ(r.err.find("is not built in yet"), std::string::npos) << r.err;
}

}  // namespace
