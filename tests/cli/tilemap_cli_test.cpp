// TileMap nodes of a scene, run headless: a good map builds its chunks,
// every broken document prints its line against the file it is in, in
// scene order, the maps stay in the scene and the run goes on; --validate
// reports the same lines and fails the project.
#include <gtest/gtest.h>

#include "cli_helpers.h"

namespace {

using nlohmann::json;

const std::vector<std::string> kCodes = {
    "tilemap.file.missing", "tilemap.file.missing",  "tilemap.parse.error",
    "tilemap.size.invalid", "tilemap.parse.error",   "tilemap.tileset.columns.out_of_texture",
    "tilemap.parse.error",  "scene.asset_path.unsafe"};

TEST(TileMapCli, BrokenTileDocumentsAreReportedPerFileAndTheRunGoesOn) {
  const auto r = cli::run({"--project", cli::fixture("tilemap_scene"), "--headless"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::string> err = r.err_lines();
  EXPECT_TRUE(cli::has_line(err, "[luau] tilemap: first frame")) << r.err;
  EXPECT_TRUE(cli::has_line(err, "[luau] tilemap: bare at\t12\t34")) << r.err;  // its other keys applied
  int good = 0, wide = 0;
  for (const std::string& l : err) {
    good += l.rfind("[tilemap] node='Good' chunks=1 cells=8 build_ms=", 0) == 0;
    wide += l.rfind("[tilemap] node='Wide' chunks=1 cells=2 build_ms=", 0) == 0;
  }
  EXPECT_EQ(good, 1) << r.err;
  EXPECT_EQ(wide, 1) << r.err;  // a tile set too narrow for its columns still draws
  // The broken tile set's texture is never asked for.
  EXPECT_EQ(r.err.find("never.png"), std::string::npos) << r.err;

  const std::vector<json> lines = cli::json_lines(err);
  ASSERT_EQ(cli::codes(lines), kCodes) << r.err;
  EXPECT_EQ(lines[0], json::parse(R"({"code":"tilemap.file.missing",
      "fix":"add a 'tilemap' path (assets/tilemaps/<name>.json) to the TileMap node","node":"Bare","path":"/Bare"})"));
  EXPECT_EQ(lines[1], json::parse(R"({"code":"tilemap.file.missing","fix":"create the tilemap resource at this path",
      "node":"Lost","path":"maps/none.json"})"));
  EXPECT_EQ(lines[2]["path"], "maps/broken.json");
  EXPECT_EQ(lines[2]["fix"], "fix the JSON syntax in the tilemap resource");
  EXPECT_NE(lines[2]["detail"].get<std::string>().find("line 3"), std::string::npos) << lines[2];
  const char* map_fix = "correct the tilemap resource to satisfy schemas/tilemap.json";
  EXPECT_EQ(lines[3], (json{{"code", "tilemap.size.invalid"}, {"detail", "size[0] is out of range"},
                            {"fix", map_fix}, {"path", "maps/two_errors.json"}}));
  EXPECT_EQ(lines[4], (json{{"code", "tilemap.parse.error"}, {"detail", "cells[1] must be an integer"},
                            {"fix", map_fix}, {"path", "maps/two_errors.json"}}));
  EXPECT_EQ(lines[5], json::parse(R"({"code":"tilemap.tileset.columns.out_of_texture",
      "detail":"5 columns need 80.000000px but the texture is 64.000000px wide",
      "fix":"lower tileset.columns or widen the atlas texture","path":"maps/wide_inline.json"})"));
  EXPECT_EQ(lines[6]["path"], "tilesets/broken.json");
  EXPECT_EQ(lines[6]["fix"], "fix the JSON syntax in the tileset resource");
  EXPECT_EQ(lines[7]["file"], "../outside.json");
}

TEST(TileMapCli, ValidateReportsEveryTileMapProblem) {
  cli::ProjectCopy project(cli::fixture("tilemap_scene"));
  const auto r = cli::run({"--project", project.root(), "--validate"});
  const std::vector<json> reports = cli::json_lines(r.out_lines());
  ASSERT_EQ(reports.size(), 1u) << r.out;
  EXPECT_EQ(reports[0]["ok"], false);
  EXPECT_EQ(r.exit_code, 1);
  std::vector<std::string> codes;
  for (const json& d : reports[0]["diagnostics"]) {
    if (d.value("code", "") != "type.tool") codes.push_back(d.value("code", ""));
  }
  EXPECT_EQ(codes, kCodes) << r.out;

  // Mended documents validate clean.
  project.write("scenes/main.json", R"({"nodes": [{"type": "TileMap", "name": "Good", "tilemap": "maps/good.json"}]})");
  const auto clean = cli::run({"--project", project.root(), "--validate"});
  const std::vector<json> ok = cli::json_lines(clean.out_lines());
  ASSERT_EQ(ok.size(), 1u) << clean.out;
  EXPECT_EQ(clean.exit_code, 0) << clean.out;
  for (const json& d : ok[0]["diagnostics"]) EXPECT_NE(d.value("code", "").rfind("tilemap.", 0), 0u) << d;
}

}  // namespace
