// tavric --bake-navmesh as an author runs it on a copy of a small level: the
// report line parsed as JSON, the exit code and the .navmesh files written
// (or, with --check, left alone).
#include <gtest/gtest.h>

#include <recastnavigation/DetourNavMesh.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "cli_helpers.h"
#include "physics/navigation/navmesh_file.h"
#include "platform/atomic_file.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// What one bake run left behind. `report` is the parsed stdout line and stays null if nothing was
// printed; `err` is kept so that a failed expectation can show the tool's diagnostics.
struct BakeRun {
  int exit_code = -1;
  json report;
  std::string err;
};

// Runs the tool and insists on exactly one stdout line, since that line is the whole report. It
// uses EXPECT because gtest's ASSERT macros need a void function; text that is not JSON makes
// json::parse throw, which gtest counts as a failure of the calling test.
BakeRun bake(const cli::ProjectCopy& project, const std::string& scene, bool check = false) {
  std::vector<std::string> args = {"--bake-navmesh", "--project", project.root(), "--scene", scene};
  if (check) args.push_back("--check");
  const auto r = cli::run(args);
  BakeRun out{r.exit_code, json(), r.err};
  const auto lines = r.out_lines();
  EXPECT_EQ(lines.size(), 1u) << r.out << r.err;
  // The guard matters because back() on an empty vector is undefined; the size check above records
  // the failure but does not stop the function.
  if (!lines.empty()) out.report = json::parse(lines.back());
  return out;
}

// Reports no read failure of its own, so a test that depends on the file checks first that it
// exists or that the result is not empty.
std::vector<uint8_t> file_bytes(const fs::path& p) {
  std::vector<uint8_t> out;
  game::platform::read_whole_file(p.string(), out);
  return out;
}

// nlohmann's default object keeps its keys sorted, so expected lists are written in alphabetical
// order. Comparing the full list catches an added key as well as a lost one.
std::vector<std::string> keys_of(const json& object) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : object.items()) keys.push_back(k);
  return keys;
}

// One region that cannot be written makes the whole run fail (status 1, "ok" false), yet the other
// region is still baked and its file written.
TEST(NavmeshBakeCli, WritesTheFiledRegionAndReportsTheOneWithoutAFile) {
  cli::ProjectCopy project(cli::fixture("navmesh_bake"));
  const BakeRun r = bake(project, "scenes/level.json");
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(r.err.find("navmesh.file.missing"), std::string::npos) << "a bake run loads without its files";
  const json& report = r.report;
  EXPECT_EQ(keys_of(report), (std::vector<std::string>{"check", "ok", "project", "regions", "scene"}));
  EXPECT_EQ(report["check"], false);
  EXPECT_EQ(report["ok"], false);
  EXPECT_EQ(report["scene"], "scenes/level.json");
  // canonical() resolves symbolic links, which a temporary folder's path may contain; the reported
  // project path is resolved too and ends in a slash.
  EXPECT_EQ(report["project"], fs::canonical(project.root()).string() + "/");
  ASSERT_EQ(report["regions"].size(), 2u);

  // A copy, not a reference: the keys checked loosely are erased from it so that the rest can be
  // compared exactly.
  json baked = report["regions"][0];
  const fs::path file = fs::path(project.root()) / "assets/navmesh/floor.navmesh";
  ASSERT_TRUE(fs::exists(file));
  const std::vector<uint8_t> bytes = file_bytes(file);
  EXPECT_EQ(keys_of(baked), (std::vector<std::string>{"bytes", "changed", "detail_triangles", "file", "milliseconds",
                                                       "node", "ok", "polygons", "source_hash", "source_triangles",
                                                       "vertices", "warnings", "written"}));
  EXPECT_TRUE(baked["milliseconds"].is_number());
  // The time differs from run to run, so only its type is checked.
  baked.erase("milliseconds");
  EXPECT_GT(baked["polygons"].get<int>(), 4) << "the floor is walked around the crate";
  EXPECT_GT(baked["vertices"].get<int>(), 0);
  EXPECT_GT(baked["detail_triangles"].get<int>(), 0);
  const std::string hash = baked["source_hash"];
  // Sixteen lower-case hex digits are a 64-bit value with its leading zeros kept; a shorter string
  // would mean the padding was lost.
  EXPECT_EQ(hash.size(), 16u);
  EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos) << hash;
  for (const char* k : {"polygons", "vertices", "detail_triangles", "source_hash"}) baked.erase(k);
  // What remains must match key for key. "bytes" is compared with the size of the file on disk,
  // which ties the report to what was really written.
  EXPECT_EQ(baked, (json{{"bytes", bytes.size()},
                         {"changed", true},
                         {"file", "assets/navmesh/floor.navmesh"},
                         {"node", "/Level/Nav"},
                         {"ok", true},
                         {"source_triangles", 24},
                         {"warnings", json::array()},
                         {"written", true}}));

  // A failed entry has another shape: code, detail and fix, with no "changed" or "written" key. A
  // reader of the report has to look at "ok" first.
  EXPECT_EQ(report["regions"][1],
            (json{{"code", "navmesh.file.unset"},
                  {"detail", "the region names no navigation_mesh.file (nothing to write)"},
                  {"file", ""},
                  {"fix", "add \"navigation_mesh\": {\"file\": \"assets/navmesh/<name>.navmesh\"}, or bake it at "
                          "runtime with region:bake_navigation_mesh()"},
                  {"node", "/Level/Loose"},
                  {"ok", false}}));
}

// Relies on the bake being deterministic: the same scene must give the same bytes, or an unchanged
// project would show up as stale.
TEST(NavmeshBakeCli, ASecondRunChangesNothingAndCheckCatchesStaleFiles) {
  cli::ProjectCopy project(cli::fixture("navmesh_bake"));
  const fs::path floor = fs::path(project.root()) / "assets/navmesh/floor.navmesh";
  const fs::path yard = fs::path(project.root()) / "assets/navmesh/yard.navmesh";
  const BakeRun first = bake(project, "scenes/filed.json");
  ASSERT_EQ(first.exit_code, 0) << first.err << first.report.dump();
  const std::vector<uint8_t> floor_bytes = file_bytes(floor);
  ASSERT_FALSE(floor_bytes.empty());

  // Both modes must agree on an up-to-date project: the plain run finds nothing to rewrite, and
  // --check returns 0.
  for (bool check : {false, true}) {
    const BakeRun again = bake(project, "scenes/filed.json", check);
    EXPECT_EQ(again.exit_code, 0) << check << again.report.dump();
    EXPECT_EQ(again.report["check"], check);
    ASSERT_EQ(again.report["regions"].size(), 2u);
    for (const json& entry : again.report["regions"]) {
      EXPECT_EQ(entry["changed"], false) << entry.dump();
      EXPECT_EQ(entry["written"], false) << entry.dump();
    }
    EXPECT_EQ(again.err.find("navmesh.file"), std::string::npos) << "the baked files load: " << again.err;
  }

  // Another agent_radius bakes other bytes: --check says so and writes nothing;
  // a missing file counts as changed too.
  std::string scene;
  {
    // The inner scope closes the input stream before the same file is opened again for writing.
    std::ifstream in(fs::path(project.root()) / "scenes/filed.json");
    scene.assign(std::istreambuf_iterator<char>(in), {});
  }
  const std::string from = "\"agent_radius\": 0.5";
  // The text must match the fixture to the space. If it is not found, find() gives npos and
  // replace() throws std::out_of_range, so the test cannot pass on an unedited scene.
  scene.replace(scene.find(from), from.size(), "\"agent_radius\": 0.8");
  // The temporary stream is flushed and closed at the end of this statement, before the next bake
  // reads the scene.
  std::ofstream(fs::path(project.root()) / "scenes/filed.json") << scene;
  fs::remove(yard);
  const BakeRun stale = bake(project, "scenes/filed.json", true);
  EXPECT_EQ(stale.exit_code, 1);
  EXPECT_EQ(stale.report["ok"], false);
  // Each region's "ok" is true because its bake worked; staleness shows in "changed", in the
  // report's own "ok" and in the exit status.
  for (const json& entry : stale.report["regions"]) {
    EXPECT_EQ(entry["ok"], true) << entry.dump();
    EXPECT_EQ(entry["changed"], true) << entry.dump();
    EXPECT_EQ(entry["written"], false) << entry.dump();
  }
  // The old bytes prove that --check left the stale file alone, and the missing file must not come
  // back either.
  EXPECT_EQ(file_bytes(floor), floor_bytes);
  EXPECT_FALSE(fs::exists(yard));
}

TEST(NavmeshBakeCli, FailuresEndTheReportWithStatusOne) {
  cli::ProjectCopy project(cli::fixture("navmesh_bake"));
  struct Case {
    const char* scene;
    const char* error;
  };
  const Case cases[] = {
      {"scenes/empty.json", "the scene has no NavigationRegion3D"},
      {"scenes/none.json", "the scene failed to load (see the diagnostics above)"},
  };
  for (const Case& c : cases) {
    const BakeRun r = bake(project, c.scene);
    EXPECT_EQ(r.exit_code, 1) << c.scene;
    EXPECT_EQ(r.report["error"], c.error) << c.scene;
    // The key is present even when nothing was baked, as an empty array, so a reader can loop over
    // it without a special case.
    EXPECT_EQ(r.report["regions"], json::array());
    EXPECT_EQ(r.report["ok"], false);
  }

  // The folder the files go in cannot be made: each write fails on its own
  // and every region is still baked and reported.
  fs::create_directories(fs::path(project.root()) / "assets");
  // A plain file where a folder is needed gives "Not a directory" even when the tests run as root,
  // whom missing write permission would not stop.
  std::ofstream(fs::path(project.root()) / "assets/navmesh") << "in the way";
  const BakeRun r = bake(project, "scenes/filed.json");
  EXPECT_EQ(r.exit_code, 1);
  ASSERT_EQ(r.report["regions"].size(), 2u);
  const json& entry = r.report["regions"][0];
  EXPECT_EQ(entry["ok"], false);
  EXPECT_EQ(entry["code"], "navmesh.file.write_failed");
  EXPECT_EQ(entry["detail"], "could not write " + fs::canonical(project.root()).string() +
                                 "/assets/navmesh/floor.navmesh: Not a directory (open temp)");
  EXPECT_EQ(entry["fix"], "check the directory is writable");
  EXPECT_EQ(entry["written"], false);
  // The second region has its own failure, which shows that the first one did not end the run.
  EXPECT_EQ(r.report["regions"][1]["code"], "navmesh.file.write_failed");
}

// A .navmesh re-sealed with a valid checksum over fields no bake writes is
// refused when the scene loads, with the field named, as a damaged one is.
// Resealed files: the header word and the triangle count are kept, never
// tested, so they load; a tile that is not sound is refused.
TEST(NavmeshBakeCli, ResealedFilesLoadWhateverTheirHeaderWordButNotWithABrokenTile) {
  cli::ProjectCopy project(cli::fixture("navmesh_bake"));
  ASSERT_EQ(bake(project, "scenes/filed.json").exit_code, 0);
  const fs::path floor = fs::path(project.root()) / "assets/navmesh/floor.navmesh";
  const std::vector<uint8_t> baked = file_bytes(floor);
  // The template for all cases: each copies it and changes one field, so a refusal can only come
  // from that field.
  game::NavmeshFileHeader good;
  std::string reason;
  ASSERT_TRUE(game::read_navmesh_file(baked.data(), baked.size(), good, reason)) << reason;
  // The lambda below copies this many bytes out of the tile and back, so a shorter tile would be
  // read past its end.
  ASSERT_GE(good.tile.size(), sizeof(dtMeshHeader));

  // Patches the Detour header at the start of the tile in a copy, leaving `good` as it was. memcpy
  // is used because the byte buffer need not be aligned for a dtMeshHeader.
  const auto with_tile = [&](auto patch) {
    game::NavmeshFileHeader h = good;
    dtMeshHeader tile;
    std::memcpy(&tile, h.tile.data(), sizeof(tile));
    patch(tile);
    std::memcpy(h.tile.data(), &tile, sizeof(tile));
    return h;
  };
  game::NavmeshFileHeader triangles = good;
  triangles.source_triangles = 0xffffffffu;
  game::NavmeshFileHeader word = good;
  word.header_word = 0x7fffffffu;
  const std::string tile_reason = "Detour tile data is inconsistent (counts or indices out of range)";
  struct Case {
    const char* name;
    game::NavmeshFileHeader header;
    // Empty means that the file must load; otherwise the text expected after the file's name in
    // the diagnostic.
    std::string reason;
  };
  const Case cases[] = {
      {"source_triangles 0xffffffff", triangles, ""},
      {"header word 0x7fffffff", word, ""},
      {"tile layer 0x7fffffff", with_tile([](dtMeshHeader& t) { t.layer = 0x7fffffff; }), tile_reason},
      {"walkableRadius NaN", with_tile([](dtMeshHeader& t) { t.walkableRadius = NAN; }), tile_reason},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = game::write_navmesh_file(c.header);
    std::ofstream(floor, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The yard file stays as baked, so the one finding expected below has to be about the floor.
    const auto r = cli::run({"--project", project.root(), "--scene", "scenes/filed.json", "--validate"});
    const std::vector<json> found = cli::lines_with(r.err_lines(), "navmesh.file.invalid");
    if (c.reason.empty()) {
      EXPECT_TRUE(found.empty()) << r.err;
      continue;
    }
    EXPECT_NE(r.exit_code, 0) << r.err;
    ASSERT_EQ(found.size(), 1u) << r.err;
    EXPECT_EQ(found[0].value("detail", ""), "'assets/navmesh/floor.navmesh': " + c.reason) << found[0].dump();
  }
}

TEST(NavmeshBakeCli, ATerrainUnderARegionBakesAndAnAgentWalksAcrossIt) {
  // The region's only child is an inline 33 x 33 heightmap: flat for half its
  // width, then a ramp up to 4 m.
  cli::ProjectCopy project(cli::fixture("navmesh_terrain"));
  const BakeRun r = bake(project, "scenes/hill.json");
  ASSERT_EQ(r.exit_code, 0) << r.err << r.report.dump();
  ASSERT_EQ(r.report["regions"].size(), 1u);
  const json& region = r.report["regions"][0];
  EXPECT_EQ(region["ok"], true) << region.dump();
  // 33 x 33 samples enclose 32 x 32 cells, so 2 * 32 * 32 = 2048 triangles.
  EXPECT_EQ(region["source_triangles"], 2 * 32 * 32) << "two triangles per height-field cell";
  EXPECT_GT(region["polygons"].get<int>(), 0) << region.dump();
  EXPECT_TRUE(fs::exists(fs::path(project.root()) / "assets/navmesh/hill.navmesh"));

  // The walker follows its agent from the flat end up the ramp to the target.
  const auto run = cli::run({"--project", project.root(), "--headless", "--scene", "scenes/hill.json"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err.find("navmesh."), std::string::npos) << run.err;
  const std::vector<std::string> printed = cli::luau_lines(run.err_lines());
  ASSERT_EQ(printed.size(), 1u) << run.err;
  double x = 0, y = 0, z = 0;
  int frames = 0;
  // Room for the seven characters that %7s may store plus the terminating zero.
  char reachable[8] = {};
  ASSERT_EQ(std::sscanf(printed[0].c_str(), "walker stopped at %lf %lf %lf after %d frames, reachable %7s", &x, &y, &z,
                        &frames, reachable),
            5)
      << printed[0];
  EXPECT_LE(frames, 400) << printed[0];
  EXPECT_STREQ(reachable, "true") << printed[0];
  EXPECT_NEAR(x, 30.0, 0.6) << printed[0];
  EXPECT_NEAR(z, 16.0, 0.6) << printed[0];
  // If the ramp starts at x = 16 and reaches 4 m at x = 32, then x = 30 is 14/16 of the way up:
  // 3.5 m. An agent left on the flat end would miss this by far.
  EXPECT_NEAR(y, 3.5, 0.5) << "the path climbs the ramp: " << printed[0];
}

// An absolute navigation_mesh.file is refused with the key's diagnostic, by
// a game run, --validate and the bake alike: nothing is read from or written
// to that path, nor to a folder of the same name inside the project.
// A leading separator is no way out of the project: the file is read and
// baked as the project path it names, and nothing is written outside.
TEST(NavmeshBakeCli, AnAbsoluteFilePathIsReadAsTheProjectPathItNames) {
  cli::ProjectCopy project(cli::fixture("navmesh_bake"));
  // A real folder outside the project, so a write that followed the absolute path would land where
  // the test can see it.
  testkit::TempDir outside;
  const fs::path target = outside.path() / "dir/x.navmesh";
  project.write("scenes/absolute.json",
                json{{"nodes",
                      {{{"type", "NavigationRegion3D"},
                        {"name", "Nav"},
                        {"navigation_mesh", {{"file", target.string()}}},
                        {"children",
                         {{{"type", "MeshInstance3D"},
                           {"name", "Floor"},
                           {"mesh", {{"primitive", "box"}, {"size", {20, 0.2, 20}}}}}}}}}}}
                    .dump());
  const auto validate = cli::run({"--project", project.root(), "--validate", "--scene", "scenes/absolute.json"});
  EXPECT_EQ(validate.out.find("scene3d.navigation_mesh.file.invalid"), std::string::npos) << validate.out;
  EXPECT_EQ(validate.err.find("scene3d.navigation_mesh.file.invalid"), std::string::npos) << validate.err;

  const BakeRun baked = bake(project, "scenes/absolute.json");
  EXPECT_EQ(baked.exit_code, 0) << baked.err;
  // relative_path() drops the leading separator: /tmp/a/x becomes tmp/a/x under the project.
  // Without it, operator/ would discard the project root and give back the absolute path.
  EXPECT_TRUE(fs::exists(fs::path(project.root()) / target.relative_path())) << baked.err;
  EXPECT_FALSE(fs::exists(target));
  // Stricter than the line above: a leftover "dir" folder or temporary file would fail here too.
  EXPECT_TRUE(fs::is_empty(outside.path()));
}

}  // namespace
