// tavric --bake-gi as an author runs it, headless on a copy of a small
// room: the report line parsed as JSON, the exit code and the cache file
// under generated/probes/ (written, left alone, or checked), and game runs
// of the same project that load the cache or say why they bake.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "cli_helpers.h"
#include "platform/atomic_file.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const char* const kRoom = "scenes/room.json";
const char* const kCache = "generated/probes/scenes/room.probes";
const char* const kFix = "tavric gi bake --project <project> --scene scenes/room.json (then commit the cache with the scene)";

struct BakeRun {
  int exit_code = -1;
  json report;
  std::string err;
};

BakeRun bake(const cli::ProjectCopy& project, const std::string& scene, std::vector<std::string> flags = {},
             int timeout_seconds = 120) {
  std::vector<std::string> args = {"--project", project.root(), "--headless", "--scene", scene, "--bake-gi"};
  args.insert(args.end(), flags.begin(), flags.end());
  testkit::ProcessOptions options;
  options.timeout_seconds = timeout_seconds;
  const auto r = cli::run(args, options);
  BakeRun out{r.exit_code, json(), r.err};
  const auto lines = r.out_lines();
  EXPECT_EQ(lines.size(), 1u) << r.out << r.err;
  if (!lines.empty()) out.report = json::parse(lines.back());
  return out;
}

// A game run of the scene; the lines of its log with a "code".
std::vector<json> play(const cli::ProjectCopy& project) {
  testkit::ProcessOptions options;
  options.timeout_seconds = 120;
  const auto r = cli::run({"--project", project.root(), "--headless", "--scene", kRoom}, options);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<json> out;
  for (const json& line : cli::json_lines(r.err_lines())) {
    if (line.value("code", "").rfind("probes.cache.", 0) == 0) out.push_back(line);
  }
  return out;
}

std::string file_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t u32_at(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
  return v;
}

void replace_in(const cli::ProjectCopy& project, const std::string& relative, const std::string& from,
                const std::string& to) {
  std::string text = file_text(fs::path(project.root()) / relative);
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  project.write(relative, text);
}

TEST(GiBakeCli, ASceneWithoutProbesEndsOnTheThirdFrame) {
  cli::ProjectCopy project(cli::fixture("probes_cache"));
  const BakeRun r = bake(project, "scenes/empty.json");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.report["code"], "probes.bake.no_probes");
  EXPECT_EQ(r.report["frames"], 3);
  EXPECT_EQ(r.report["ok"], true);
  EXPECT_FALSE(fs::exists(fs::path(project.root()) / "generated/probes"));
}

TEST(GiBakeCli, BakeThenHitThenCheckAndASceneFileEdit) {
  cli::ProjectCopy project(cli::fixture("probes_cache"));
  const fs::path cache = fs::path(project.root()) / kCache;
  const BakeRun first = bake(project, kRoom);
  ASSERT_EQ(first.exit_code, 0) << first.err << first.report.dump();
  EXPECT_EQ(first.report["written"], true);
  EXPECT_EQ(first.report["changed"], true);
  EXPECT_EQ(first.report["verdict"], "missing");
  EXPECT_EQ(first.report["cache"], kCache);
  EXPECT_EQ(first.report["gi_probes"], 18);
  EXPECT_GT(first.report["bake_frames"].get<int>(), 0);
  EXPECT_EQ(first.report["project"], fs::canonical(project.root()).string() + "/");
  const std::string bytes = file_text(cache);
  ASSERT_GT(bytes.size(), 72u);
  EXPECT_EQ(first.report["bytes"], bytes.size());
  EXPECT_EQ(bytes.substr(0, 8), "TVPROBES");
  EXPECT_EQ(u32_at(bytes, 8), 1u);
  EXPECT_EQ(u32_at(bytes, 12), 1u);
  EXPECT_EQ(u32_at(bytes, 32), 514u);
  EXPECT_FALSE(fs::exists(cache.string() + ".tmp"));

  // The next run loads the cache on its first frame and finds the same bytes.
  const auto written_at = fs::last_write_time(cache);
  const BakeRun second = bake(project, kRoom);
  EXPECT_EQ(second.exit_code, 0) << second.err;
  EXPECT_EQ(second.report["verdict"], "hit");
  EXPECT_EQ(second.report["bake_frames"], 0);
  EXPECT_EQ(second.report["frames"], 3);
  EXPECT_EQ(second.report["written"], false);
  EXPECT_EQ(second.report["changed"], false);
  EXPECT_EQ(fs::last_write_time(cache), written_at);
  EXPECT_EQ(file_text(cache), bytes);
  const BakeRun check = bake(project, kRoom, {"--check"});
  EXPECT_EQ(check.exit_code, 0) << check.err << check.report.dump();
  EXPECT_EQ(check.report["ok"], true);
  // A game run loads it silently, wherever the camera stands.
  replace_in(project, kRoom, "\"position\": [0, 2, 6]", "\"position\": [2, 3, 5]");
  EXPECT_TRUE(play(project).empty());

  // The camera edit left the bake inputs alone: the check finds the scene
  // file's hash old, a bake rewrites the file.
  const BakeRun stale = bake(project, kRoom, {"--check"});
  EXPECT_EQ(stale.exit_code, 1);
  EXPECT_EQ(stale.report["code"], "probes.cache.stale");
  EXPECT_EQ(stale.report["verdict"], "hit");
  EXPECT_EQ(stale.report["detail"],
            "the bake inputs are the cache's, but the scene file changed since (its hash in the cache's header is "
            "old: tavric validate warns)");
  EXPECT_EQ(stale.report["fix"], kFix);
  const BakeRun rewrite = bake(project, kRoom);
  EXPECT_EQ(rewrite.exit_code, 0) << rewrite.err;
  EXPECT_EQ(rewrite.report["written"], true);
  EXPECT_EQ(rewrite.report["bake_frames"], 0) << "a hit is exported again, not baked";
  EXPECT_NE(file_text(cache), bytes);
  EXPECT_EQ(file_text(cache).substr(32), bytes.substr(32)) << "only the scene file hash differs";
}

TEST(GiBakeCli, AMovedLampOrARewrittenTextureMakesAGameRunBake) {
  cli::ProjectCopy project(cli::fixture("probes_cache"));
  ASSERT_EQ(bake(project, kRoom).exit_code, 0);
  const struct {
    const char* name;
    const char* file;
    const char* from;
    const char* to;
  } edits[] = {
      {"a moved lamp", kRoom, "\"rotation\": [-50, 30, 0]", "\"rotation\": [-40, 30, 0]"},
      {"a rewritten texture", nullptr, nullptr, nullptr},
  };
  for (const auto& e : edits) {
    SCOPED_TRACE(e.name);
    cli::ProjectCopy copy(project.root());
    if (e.file != nullptr) {
      replace_in(copy, e.file, e.from, e.to);
    } else {
      // The same picture with a byte more after its end: other file contents.
      std::ofstream(fs::path(copy.root()) / "assets/wall.png", std::ios::app | std::ios::binary) << '\0';
    }
    const std::vector<json> lines = play(copy);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["code"], "probes.cache.stale");
    EXPECT_EQ(lines[0]["path"], kCache);
    EXPECT_EQ(lines[0]["message"],
              "the scene's bake inputs changed (geometry, materials, textures, lights, sky or the probes) since the "
              "cache was baked: the probes are baked at load (a few seconds for a landscape)");
    EXPECT_EQ(lines[0]["fix"],
              "tavric gi bake --project <project> --scene <scene> writes the cache; commit it with the scene "
              "(docs/3d-look.md PROBES)");
  }
}

TEST(GiBakeCli, CheckWithoutACacheAndForcedChecksFailAtOnce) {
  cli::ProjectCopy project(cli::fixture("probes_cache"));
  const BakeRun missing = bake(project, kRoom, {"--check"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.report["code"], "probes.cache.missing");
  EXPECT_EQ(missing.report["fix"], kFix);
  EXPECT_EQ(missing.report["frames"], 3) << "no wait for a bake the check does not need";
  EXPECT_EQ(missing.report["ok"], false);
  const BakeRun forced = bake(project, kRoom, {"--check", "--force"});
  EXPECT_EQ(forced.exit_code, 1);
  EXPECT_EQ(forced.report["code"], "probes.cache.ignored");
  EXPECT_EQ(forced.report["force"], true);
  EXPECT_FALSE(fs::exists(fs::path(project.root()) / "generated/probes"));
}

TEST(GiBakeCli, AFailedWriteKeepsTheOldCacheAndASceneOutsideTheProjectWritesNothing) {
  cli::ProjectCopy project(cli::fixture("probes_cache"));
  const fs::path cache = fs::path(project.root()) / kCache;
  ASSERT_EQ(bake(project, kRoom).exit_code, 0);
  const std::string old = file_text(cache);
  // A scene file edit changes the cache's bytes; something that cannot be
  // opened for writing stands where the temporary file goes.
  replace_in(project, kRoom, "\"position\": [0, 2, 6]", "\"position\": [1, 2, 6]");
  fs::create_directories(cache.string() + ".tmp/blocked");
  const BakeRun failed = bake(project, kRoom);
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_EQ(failed.report["code"], "probes.cache.write_failed");
  EXPECT_EQ(failed.report.value("error", "").rfind("could not write ", 0), 0u) << failed.report.dump();
  EXPECT_EQ(failed.report["written"], false);
  EXPECT_EQ(file_text(cache), old);
  // A forced bake of unchanged inputs gives the same bytes: nothing to write.
  const BakeRun forced = bake(project, kRoom, {"--force"});
  EXPECT_EQ(forced.report["verdict"], "ignored");
  EXPECT_GT(forced.report["bake_frames"].get<int>(), 0);

  testkit::TempDir outside;
  const fs::path scene = outside.path() / "room.json";
  fs::copy_file(fs::path(project.root()) / kRoom, scene);
  fs::remove_all(fs::path(project.root()) / "generated");
  const BakeRun r = bake(project, scene.string());
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(r.report["code"], "probes.cache.write_failed");
  EXPECT_EQ(r.report["error"], "the scene '" + scene.string() +
                                   "' is not inside the project: its cache has no place under generated/probes/");
  EXPECT_EQ(r.report["fix"], "name the scene by its project-relative path (--scene scenes/<name>.json)");
  EXPECT_EQ(r.report["cache"], "");
  EXPECT_FALSE(fs::exists(fs::path(project.root()) / "generated"));
  EXPECT_FALSE(fs::exists(fs::path(project.root()).string() + ".tmp"));
  EXPECT_EQ(std::distance(fs::directory_iterator(outside.path()), fs::directory_iterator()), 1);
}

// The probes see a layered terrain through its proxy meshes, drawn by the
// plain capture pipeline: the bake finishes and writes its cache.
TEST(GiBakeCli, ALayeredTerrainUnderTheProbesBakes) {
  cli::ProjectCopy project(cli::fixture("terrain_scene"));
  // The layered terrain's pipelines take long to build on software Vulkan.
  const BakeRun r = bake(project, "scenes/probed.json", {}, 400);
  ASSERT_EQ(r.exit_code, 0) << r.err << r.report.dump();
  EXPECT_EQ(r.report["written"], true);
  EXPECT_GT(r.report["bake_frames"].get<int>(), 0);
  EXPECT_TRUE(fs::exists(fs::path(project.root()) / "generated/probes/scenes/probed.probes"));
}

// The example's committed cache still matches its 3D scene and this
// build's shaders: a change to either asks for a rebake here, as it would
// of a game.
TEST(GiBakeCli, TheExamplesCommittedCacheMatches) {
  cli::ProjectCopy project(cli::example("hello"));
  const BakeRun r = bake(project, "scenes/hello3d.json", {"--check"});
  EXPECT_EQ(r.exit_code, 0) << r.report.dump() << "\nrebake: build/tavric --project examples/hello --headless "
                                                   "--scene scenes/hello3d.json --bake-gi";
  EXPECT_EQ(r.report["verdict"], "hit") << r.report.dump();
  EXPECT_EQ(r.report["changed"], false);
}

}  // namespace
