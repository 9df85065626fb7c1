// tavric --bake-gi as an author runs it, headless on a copy of a small
// room: the report line parsed as JSON, the exit code and the cache file
// under generated/probes/ (written, left alone, or checked), and game runs
// of the same project that load the cache or say why they bake.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>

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

// Keeps new entries out of a folder while it lives: permission bits for a
// normal user, the immutable attribute for root (who ignores the bits). ok()
// is false where neither works (root on a file system without attributes).
class NoNewEntries {
 public:
  explicit NoNewEntries(fs::path dir) : dir_(std::move(dir)) {
    if (::geteuid() != 0) {
      std::error_code ec;
      fs::permissions(dir_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove, ec);
      ok_ = !ec;
    } else {
      ok_ = std::system(("chattr +i '" + dir_.string() + "' 2>/dev/null").c_str()) == 0;
    }
  }
  ~NoNewEntries() {
    if (!ok_) return;
    if (::geteuid() != 0) {
      std::error_code ec;
      fs::permissions(dir_, fs::perms::owner_write, fs::perm_options::add, ec);
    } else if (std::system(("chattr -i '" + dir_.string() + "'").c_str()) != 0) {
      ADD_FAILURE() << "could not unseal " << dir_;
    }
  }
  NoNewEntries(const NoNewEntries&) = delete;
  NoNewEntries& operator=(const NoNewEntries&) = delete;
  bool ok() const { return ok_; }

 private:
  fs::path dir_;
  bool ok_ = false;
};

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
  EXPECT_EQ(u32_at(bytes, 8), 2u);
  EXPECT_EQ(u32_at(bytes, 12), 1u);
  EXPECT_EQ(u32_at(bytes, 32), 514u);
  for (const auto& e : fs::directory_iterator(cache.parent_path())) EXPECT_NE(e.path().extension(), ".tmp") << e.path();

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
  const std::string rewritten = file_text(cache);
  ASSERT_EQ(rewritten.size(), bytes.size());
  EXPECT_TRUE(rewritten.compare(32, bytes.size() - 40, bytes, 32, bytes.size() - 40) == 0)
      << "only the scene file hash differs (and the checksum over it)";
}

// NaN halves written over baked texels keep the header, the layout and the
// length: the check, a game run and the next bake all take the file as
// damaged, and the bake writes a sound one again.
TEST(GiBakeCli, DamagedTexelsMakeAnInvalidCache) {
  cli::ProjectCopy project(cli::fixture("probes_cache"));
  const fs::path cache = fs::path(project.root()) / kCache;
  ASSERT_EQ(bake(project, kRoom).exit_code, 0);
  const std::string sound = file_text(cache);
  ASSERT_GT(sound.size(), 4096u);
  std::string damaged = sound;
  for (size_t at : {damaged.size() / 2, damaged.size() / 2 + 64, damaged.size() - 64}) {
    at &= ~size_t{1};
    damaged[at] = '\x00';
    damaged[at + 1] = '\x7e';
  }
  ASSERT_NE(damaged, sound);
  project.write(kCache, damaged);

  const BakeRun check = bake(project, kRoom, {"--check"});
  EXPECT_EQ(check.exit_code, 1) << check.err;
  EXPECT_EQ(check.report["code"], "probes.cache.invalid") << check.report.dump();
  EXPECT_EQ(check.report["verdict"], "invalid");
  EXPECT_EQ(check.report["detail"], "the cache's contents do not match its checksum (a damaged file)");

  const std::vector<json> logged = play(project);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0]["code"], "probes.cache.invalid");

  const BakeRun rebake = bake(project, kRoom);
  EXPECT_EQ(rebake.exit_code, 0) << rebake.err;
  EXPECT_EQ(rebake.report["verdict"], "invalid");
  EXPECT_EQ(rebake.report["written"], true);
  EXPECT_EQ(bake(project, kRoom, {"--check"}).exit_code, 0);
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

// Fog on, fog off and its mode are bake inputs: each gives its own key, so
// a cache baked under one is stale under the others.
TEST(GiBakeCli, FogOnOffAndItsModeGiveThreeKeys) {
  cli::ProjectCopy project(cli::fixture("probes_cache"));
  const std::string room = file_text(fs::path(project.root()) / kRoom);
  const char* const fogs[] = {
      R"({"enabled": true, "mode": "depth", "density": 0.05})",
      R"({"enabled": false, "mode": "depth", "density": 0.05})",
      R"({"enabled": true, "mode": "exponential", "density": 0.05})",
  };
  std::set<std::string> keys;
  for (const char* fog : fogs) {
    SCOPED_TRACE(fog);
    std::string text = room;
    text.insert(text.find('{') + 1, std::string("\n  \"environment\": {\"fog\": ") + fog + "},");
    project.write(kRoom, text);
    const BakeRun r = bake(project, kRoom, {"--check"});
    EXPECT_EQ(r.report["code"], "probes.cache.missing") << r.report.dump() << r.err;
    keys.insert(r.report.value("key", ""));
  }
  EXPECT_EQ(keys.size(), 3u);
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
  // A scene file edit changes the cache's bytes; the cache's folder takes no
  // new file, so the temporary file cannot be created.
  replace_in(project, kRoom, "\"position\": [0, 2, 6]", "\"position\": [1, 2, 6]");
  {
    const NoNewEntries sealed(cache.parent_path());
    if (sealed.ok()) {
      const BakeRun failed = bake(project, kRoom);
      EXPECT_EQ(failed.exit_code, 1);
      EXPECT_EQ(failed.report["code"], "probes.cache.write_failed");
      EXPECT_EQ(failed.report.value("error", "").rfind("could not write ", 0), 0u) << failed.report.dump();
      EXPECT_EQ(failed.report["written"], false);
      EXPECT_EQ(file_text(cache), old);
    } else {
      std::cerr << "the failed write is not tried: this file system cannot seal a folder against root\n";
    }
  }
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

// The room lit by an omni lamp as well as the sun; `away` turns the camera
// round so the lamp lies behind it, out of the view.
std::string lit_room(bool lamp, bool away) {
  std::string text = file_text(fs::path(cli::fixture("probes_cache")) / kRoom);
  const std::string sun = "{\"type\": \"DirectionalLight3D\"";
  if (lamp) {
    text.insert(text.find(sun), "{\"type\": \"OmniLight3D\", \"name\": \"Lamp\", \"position\": [1, 1, 1], "
                                "\"range\": 3, \"energy\": 3, \"color\": [1, 0.5, 0.2, 1]},\n    ");
  }
  if (away) {
    const std::string from = "\"rotation\": [-15, 0, 0]";
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos) text.replace(at, from.size(), "\"rotation\": [-15, 180, 0]");
  }
  return text;
}

TEST(GiBakeCli, AnOmniLampBehindTheCameraKeepsTheKeyAndLightsTheBake) {
  cli::ProjectCopy project(cli::fixture("probes_cache"));
  const fs::path cache = fs::path(project.root()) / kCache;
  project.write(kRoom, lit_room(true, false));
  const BakeRun first = bake(project, kRoom);
  ASSERT_EQ(first.exit_code, 0) << first.err << first.report.dump();
  const std::string lit = file_text(cache);
  // The capture pipelines are named as capture variants of the mesh pipelines.
  bool capture_pipeline = false;
  std::vector<std::string> err_lines;
  for (size_t at = 0, end = 0; at < first.err.size(); at = end + 1) {
    end = first.err.find('\n', at);
    if (end == std::string::npos) end = first.err.size();
    err_lines.push_back(first.err.substr(at, end - at));
  }
  for (const json& line : cli::json_lines(err_lines)) {
    if (line.value("code", "") != "render3d.pipeline.created") continue;
    const std::string variant = line.value("variant", "");
    if (variant.size() > 14 && variant.compare(variant.size() - 14, 14, " probe_capture") == 0) {
      capture_pipeline = true;
      EXPECT_EQ(line["kind"], "mesh") << line.dump();
    }
  }
  EXPECT_TRUE(capture_pipeline) << first.err;

  // Turned away from the lamp, the scene keeps its bake inputs.
  project.write(kRoom, lit_room(true, true));
  const BakeRun away = bake(project, kRoom);
  EXPECT_EQ(away.exit_code, 0) << away.err;
  EXPECT_EQ(away.report["verdict"], "hit") << away.report.dump();
  EXPECT_EQ(away.report["bake_frames"], 0);
  // Baked again from there, the probes hold the same light.
  const BakeRun forced = bake(project, kRoom, {"--force"});
  ASSERT_EQ(forced.exit_code, 0) << forced.err;
  // The texels, between the header (whose scene hash follows the edited
  // file) and the closing checksum (which covers that header too).
  const auto texels = [](const std::string& file) { return file.substr(32, file.size() - 32 - 8); };
  EXPECT_TRUE(texels(file_text(cache)) == texels(lit)) << "the lamp lights the bake wherever the camera looks";

  // Without the lamp the key and the light differ.
  project.write(kRoom, lit_room(false, true));
  const BakeRun dark = bake(project, kRoom);
  ASSERT_EQ(dark.exit_code, 0) << dark.err;
  EXPECT_EQ(dark.report["verdict"], "stale") << dark.report.dump();
  EXPECT_FALSE(file_text(cache).substr(72) == lit.substr(72)) << "the probes hold the lamp's light";
}

TEST(GiBakeCli, AQuotedSceneNameReadsBackFromTheCacheLine) {
  cli::ProjectCopy project(cli::fixture("probes_cache"));
  const std::string scene = "scenes/q\"uote.json";
  project.write(scene, file_text(fs::path(project.root()) / kRoom));
  testkit::ProcessOptions options;
  options.timeout_seconds = 120;
  const auto r = cli::run({"--project", project.root(), "--headless", "--scene", scene}, options);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  std::vector<json> lines;
  for (const std::string& text : r.err_lines()) {
    if (text.find("probes.cache.") == std::string::npos) continue;
    const json line = json::parse(text, nullptr, false);
    ASSERT_FALSE(line.is_discarded()) << text;
    lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), 1u) << r.err;
  EXPECT_EQ(lines[0]["code"], "probes.cache.missing");
  EXPECT_EQ(lines[0]["path"], "generated/probes/scenes/q\"uote.probes");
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
