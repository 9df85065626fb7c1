// The example's 3D level as a player meets it: build/tavric runs the hello3d
// scene of examples/hello headless while keys arrive over the studio link,
// and the scene's own lines say what happened. The sword hits the training
// dummy, the guide walks its navigation path to the hero, the hero jumps,
// collects the three coins (the HUD line counting them) and comes to rest on
// the terrain's hill at the height the terrain's data gives there. The
// level's baked files (navigation mesh, probe cache) are checked as a build
// checks them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "assets/image_decode.h"
#include "cli_helpers.h"
#include "platform/atomic_file.h"
#include "scene3d/terrain/terrain_heights_3d.h"
#include "studio_client.h"

namespace {

using nlohmann::json;
using studio_test::LiveEngine;
using studio_test::StudioClient;
namespace fs = std::filesystem;

constexpr int kPort = 7386;

json key(const char* kind, const char* name) { return {{"type", "input"}, {"kind", kind}, {"key", name}}; }

size_t count_of(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
  return n;
}

// Waits until the engine's output holds `needle` `times` times.
bool wait_for_count(LiveEngine& engine, const std::string& needle, size_t times, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (count_of(engine.output(), needle) >= times) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The terrain the level stands on, read from the example's data directory
// as the engine reads it: four regions of 32 cells, 0.5 m apart, the node at
// (-16, 0, -16).
struct LevelGround {
  game::TerrainHeights3D heights;
  bool ok = false;

  explicit LevelGround(const fs::path& project) {
    const fs::path dir = project / "terrain/hello3d";
    std::ifstream in(dir / "terrain.json");
    const json data = json::parse(in, nullptr, false);
    if (data.is_discarded()) return;
    const int32_t n = data.at("region_size").get<int32_t>();
    heights.region_size = n;
    for (const json& r : data.at("regions")) {
      std::ifstream png(dir / r.at("heights").get<std::string>(), std::ios::binary);
      const std::string bytes{std::istreambuf_iterator<char>(png), std::istreambuf_iterator<char>()};
      game::HeightmapImage image;
      std::string reason;
      if (!game::decode_heightmap_png(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image, reason)) {
        return;
      }
      std::vector<float> h;
      std::vector<uint8_t> holes;
      image.to_heights(r.at("height_range")[0].get<float>(), r.at("height_range")[1].get<float>(), false, h, holes);
      auto region = game::make_terrain_region({r.at("location")[0].get<int32_t>(), r.at("location")[1].get<int32_t>()},
                                              n, std::move(h), std::move(holes));
      if (!region) return;
      heights.add_region(region);
    }
    ok = true;
  }
  // Metres at world (x, z); NaN off the terrain.
  double at(double x, double z) const {
    float h = 0.0f;
    game::Vec3d normal{};
    if (!heights.sample_height_normal(x + 16.0, z + 16.0, 0.5f, h, normal)) return std::nan("");
    return h;
  }
};

// A successful play's output, shared by the processes one CTest run starts
// for the tests below (each test is a process of its own, and a play takes
// minutes on a software GPU): kept under the build folder with the parent's
// pid and the engine's modification time, so another run, or a rebuilt
// engine, plays again. A failed play is never kept: the retry plays anew.
struct SharedPlay {
  int lock_fd = -1;
  fs::path file;
  SharedPlay() {
    const fs::path dir = fs::path(TAVRIC_BINARY_DIR) / "test-cache";
    std::error_code ec;
    fs::create_directories(dir, ec);
    struct stat st {};
    const long long engine_mtime =
        ::stat(TAVRIC_BINARY_DIR "/tavric", &st) == 0 ? static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec : 0;
    file = dir / ("hello3d_level_play." + std::to_string(getppid()) + "." + std::to_string(engine_mtime) + ".txt");
    lock_fd = ::open((dir / "hello3d_level_play.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock_fd != -1) ::flock(lock_fd, LOCK_EX);
  }
  ~SharedPlay() {
    if (lock_fd != -1) ::close(lock_fd);
  }
  bool read(std::string& out) const {
    std::vector<uint8_t> bytes;
    if (!game::platform::read_whole_file(file.string(), bytes)) return false;
    out.assign(bytes.begin(), bytes.end());
    return !out.empty();
  }
  void write(const std::string& out) const {
    // Older plays' files go: one kept play at a time.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(file.parent_path(), ec)) {
      if (e.path().filename().string().rfind("hello3d_level_play.", 0) == 0 && e.path().extension() == ".txt") {
        fs::remove(e.path(), ec);
      }
    }
    game::platform::write_file_atomically(file.string(), reinterpret_cast<const uint8_t*>(out.data()), out.size());
  }
};

// One play of the level, shared by the tests below: the hero waits by the
// dummy for the first swing and for the guide, jumps, walks west along the
// floor through two coins, then east up the hill through the third, and
// stops there.
class Hello3DLevelCli : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    project_ = new cli::ProjectCopy(cli::example("hello"));
    const SharedPlay shared;
    std::string kept;
    if (shared.read(kept)) {
      failure_ = new std::string();
      out_ = new std::string(std::move(kept));
      return;
    }
    LiveEngine engine({"--project", project_->root(), "--headless", "--scene", "scenes/hello3d.json", "--studio-link",
                       std::to_string(kPort)});
    StudioClient client;
    auto play = [&]() -> std::string {
      if (!client.connect_to(engine.socket_path(kPort))) return "no studio link";
      if (!client.send({{"type", "hello"}, {"mode", "iosurface"}, {"service", "hello3d-" + std::to_string(getpid())}})) {
        return "no hello";
      }
      // Software Vulkan on a loaded machine: the first frames build every
      // pipeline, and each second of play can take several.
      if (!engine.wait_for("hello3d: dummy hit 1", 240)) return "the sword never hit the dummy";
      if (!engine.wait_for("hello3d: guide arrived", 240)) return "the guide never arrived";
      if (!client.send_all({key("key_down", "Space"), key("key_up", "Space")})) return "no Space";
      if (!engine.wait_for("hello3d: hero jumps", 60)) return "the hero did not jump";
      if (!wait_for_count(engine, "hello3d: hero rests at", 1, 60)) return "the hero did not land";
      if (!client.send(key("key_down", "A"))) return "no A";
      if (!engine.wait_for("hello3d: picked CoinC", 120)) return "the walk west missed CoinC";
      if (!client.send(key("key_up", "A"))) return "no A up";
      if (!wait_for_count(engine, "hello3d: hero rests at", 2, 60)) return "the hero did not stop";
      if (!client.send(key("key_down", "D"))) return "no D";
      if (!engine.wait_for("hello3d: picked CoinB", 180)) return "the walk east missed CoinB";
      // A little further up the hill, where it is steeper than at the coin.
      std::this_thread::sleep_for(std::chrono::milliseconds(400));
      if (!client.send(key("key_up", "D"))) return "no D up";
      if (!wait_for_count(engine, "hello3d: hero rests at", 3, 60)) return "the hero did not stop on the hill";
      return "";
    };
    failure_ = new std::string(play());
    client.disconnect();
    kill(engine.pid(), SIGTERM);
    engine.wait_exit(30);
    out_ = new std::string(engine.output());
    if (failure_->empty()) shared.write(*out_);
  }
  static void TearDownTestSuite() {
    delete project_;
    delete failure_;
    delete out_;
  }
  void SetUp() override { ASSERT_EQ(*failure_, "") << *out_; }

  static cli::ProjectCopy* project_;
  static std::string* failure_;
  static std::string* out_;
};

cli::ProjectCopy* Hello3DLevelCli::project_ = nullptr;
std::string* Hello3DLevelCli::failure_ = nullptr;
std::string* Hello3DLevelCli::out_ = nullptr;

TEST_F(Hello3DLevelCli, RunsWithoutADiagnosticOrAScriptError) {
  for (const std::string& line : lines_of(*out_)) {
    if (!line.empty() && line[0] == '{') {
      const json j = json::parse(line, nullptr, false);
      ASSERT_FALSE(j.is_discarded()) << line;
      if (j.contains("code") && j.value("severity", "") != "warning") {
        EXPECT_EQ(j.value("code", ""), "render3d.pipeline.created") << line;
      }
    }
    EXPECT_EQ(line.find("stack traceback"), std::string::npos) << *out_;
    EXPECT_EQ(line.find("[luau] error"), std::string::npos) << *out_;
  }
  // The first frame loads the committed probe cache: no warning that it is
  // stale (a mesh moved before the first frame, or the scene changed since
  // the bake).
  EXPECT_EQ(out_->find("\"probes.cache."), std::string::npos)
      << *out_ << "\nrebake: build/tavric --project examples/hello --headless --scene scenes/hello3d.json --bake-gi";
}

// The level's first frame is its load: what it draws with, sword trail and
// particle blends included, is built then, so no frame of the play after it
// waits for a pipeline. The builds the load makes in the frame itself are
// that frame's waits, reported with the load's fix.
TEST_F(Hello3DLevelCli, NoFrameOfThePlayWaitsForAPipeline) {
  for (const std::string& line : lines_of(*out_)) {
    if (line.find("render3d.pipeline.created") == std::string::npos) continue;
    // The load's fix is the one a wait gets only while the scene's first frame runs.
    EXPECT_NE(line.find("the scene's first frame builds what it shows (its load)"), std::string::npos) << line;
  }
}

// Each swing opens the hitbox once: the dummy counts one hit a swing, in
// order, each from a point of the blade.
TEST_F(Hello3DLevelCli, TheSwordsSweepHitsTheDummyOnceASwing) {
  int expected = 1;
  for (const std::string& line : lines_of(*out_)) {
    int hit = 0, point = 0;
    const size_t at = line.find("hello3d: dummy hit ");
    if (at == std::string::npos) continue;
    ASSERT_EQ(std::sscanf(line.c_str() + at, "hello3d: dummy hit %d by point %d", &hit, &point), 2) << line;
    EXPECT_EQ(hit, expected++) << *out_;
    EXPECT_GE(point, 1);
    EXPECT_LE(point, 4);
  }
  EXPECT_GE(expected, 2);
}

// The guide's first plan ends at the spot beside the hero it asked for (the
// mesh's closest point to it), and it stops walking within its target
// distance of that spot.
TEST_F(Hello3DLevelCli, TheGuidesPathEndsNearItsTarget) {
  double e[3] = {}, t[3] = {}, h[3] = {}, arrived = -1;
  bool planned = false;
  for (const std::string& line : lines_of(*out_)) {
    size_t at = line.find("hello3d: guide plans to ");
    if (at != std::string::npos && !planned) {
      planned = std::sscanf(line.c_str() + at,
                            "hello3d: guide plans to %lf %lf %lf for %lf %lf %lf beside the hero at %lf %lf %lf", &e[0],
                            &e[1], &e[2], &t[0], &t[1], &t[2], &h[0], &h[1], &h[2]) == 9;
    }
    at = line.find("hello3d: guide arrived ");
    if (at != std::string::npos && arrived < 0) std::sscanf(line.c_str() + at, "hello3d: guide arrived %lf", &arrived);
  }
  ASSERT_TRUE(planned) << *out_;
  EXPECT_LT(std::hypot(e[0] - t[0], e[2] - t[2]), 0.4) << *out_;
  EXPECT_NEAR(e[1], t[1], 0.3) << *out_;
  EXPECT_NEAR(std::hypot(t[0] - h[0], t[2] - h[2]), 1.5, 0.01) << *out_;
  EXPECT_GE(arrived, 0.0) << *out_;
  EXPECT_LT(arrived, 0.7) << *out_;
}

// Every coin goes once, when the hero reaches it, and the HUD line counts
// up from 0 / 3 with each.
TEST_F(Hello3DLevelCli, EachCoinGoesOnceAndTheHudCountsIt) {
  const std::vector<std::string> expected = {
      "hello3d: hud coins 0 / 3", "hello3d: picked CoinA", "hello3d: hud coins 1 / 3", "hello3d: picked CoinC",
      "hello3d: hud coins 2 / 3", "hello3d: picked CoinB", "hello3d: hud coins 3 / 3"};
  size_t at = 0;
  for (const std::string& line : expected) {
    const size_t found = out_->find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing in order: " << line << "\n" << *out_;
    at = found + line.size();
  }
  for (const char* coin : {"CoinA", "CoinB", "CoinC"}) {
    EXPECT_EQ(count_of(*out_, std::string("hello3d: picked ") + coin), 1u) << coin;
  }
}

// Space lifts the hero off the floor it lands on again; the walk east ends
// on the slope of the hill, the feet at the terrain's height there.
TEST_F(Hello3DLevelCli, TheHeroJumpsAndStandsOnTheHillsSlope) {
  const LevelGround ground(project_->root());
  ASSERT_TRUE(ground.ok);
  std::vector<std::array<double, 3>> rests;
  for (const std::string& line : lines_of(*out_)) {
    const size_t at = line.find("hello3d: hero rests at ");
    std::array<double, 3> p{};
    if (at != std::string::npos &&
        std::sscanf(line.c_str() + at, "hello3d: hero rests at %lf %lf %lf", &p[0], &p[1], &p[2]) == 3) {
      rests.push_back(p);
    }
  }
  ASSERT_EQ(rests.size(), 3u) << *out_;
  // Landed from the jump where it stood, on the stone floor.
  EXPECT_NEAR(rests[0][0], 0.6, 0.05) << *out_;
  EXPECT_NEAR(rests[0][1], 0.0, 0.03) << *out_;
  // West, past the pond's coin, on the meadow.
  EXPECT_LT(rests[1][0], -4.3) << *out_;
  EXPECT_NEAR(rests[1][1], ground.at(rests[1][0], rests[1][2]), 0.03) << *out_;
  // East, up the hill: well above the floor, on the surface.
  const auto& hill = rests[2];
  const double h = ground.at(hill[0], hill[2]);
  EXPECT_GT(hill[0], 6.4) << *out_;
  EXPECT_GT(h, 0.5) << *out_;
  EXPECT_NEAR(hill[1], h, 0.04) << *out_;
}

// The level's navigation mesh and probe cache are committed as baked: a
// build's check of either passes on the example as it is.
TEST(Hello3DLevelBakes, TheCommittedNavigationMeshIsUpToDate) {
  cli::ProjectCopy project(cli::example("hello"));
  testkit::ProcessOptions options;
  options.timeout_seconds = 180;
  const auto r = cli::run({"--bake-navmesh", "--check", "--project", project.root(), "--scene", "scenes/hello3d.json"},
                          options);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err
                            << "\nrebake: build/tavric --bake-navmesh --project examples/hello --scene "
                               "scenes/hello3d.json";
  const auto lines = r.out_lines();
  ASSERT_EQ(lines.size(), 1u) << r.out << r.err;
  const json report = json::parse(lines.back());
  ASSERT_TRUE(report.contains("regions")) << report.dump();
  ASSERT_EQ(report["regions"].size(), 1u) << report.dump();
  EXPECT_GT(report["regions"][0].value("polygons", 0), 0) << report.dump();
  EXPECT_EQ(report["regions"][0].value("changed", true), false) << report.dump();
}

}  // namespace
