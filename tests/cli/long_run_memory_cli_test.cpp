// Resident memory of a headless game run read mid-run: after the first
// frames have warmed the caches up, a later frame holds about what an
// earlier one held. Each sky type (the atmosphere with and without its cloud layer, the
// procedural gradients, a panorama) runs in the default run; the example's
// 3D scene is slow on software Vulkan and runs only when asked for
// (--gtest_also_run_disabled_tests).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "cli_helpers.h"

namespace {

namespace fs = std::filesystem;

// A few MB: allocator slack and the driver's bounded pools. The faults this
// catches grew by about a megabyte a frame, hundreds of MB between the two.
constexpr int64_t kAllowedGrowth = 8ll << 20;

int64_t resident_bytes(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
  }
  return -1;
}

struct MemoryRun {
  testkit::ProcessResult result;
  std::map<int, int64_t> rss;  // by the frame the script named
  int first = 100, last = 300;
};

// Runs `scene` headless; its frames script prints "frames: <first>" and
// "frames: <last>" and then quits.
MemoryRun run_watched(const cli::ProjectCopy& project, const std::string& scene, int timeout_seconds,
                      int first = 100, int last = 300) {
  MemoryRun run;
  run.first = first;
  run.last = last;
  testkit::ProcessOptions options;
  options.timeout_seconds = timeout_seconds;
  options.on_output = [&run](int pid, const testkit::ProcessResult& so_far) {
    for (int frame : {run.first, run.last}) {
      if (run.rss.count(frame) == 0 && so_far.err.find("[luau] frames: " + std::to_string(frame) + "\n") !=
                                           std::string::npos) {
        run.rss[frame] = resident_bytes(pid);
      }
    }
  };
  run.result = cli::run({"--project", project.root(), "--headless", "--scene", scene}, options);
  return run;
}

void expect_flat(const MemoryRun& run, const std::string& scene) {
  EXPECT_EQ(run.result.exit_code, 0) << scene << "\n" << run.result.err;
  for (int frame : {run.first, run.last}) {
    ASSERT_EQ(run.rss.count(frame), 1u) << scene << ": frame " << frame << " was never named\n" << run.result.err;
    ASSERT_GT(run.rss.at(frame), 0);
  }
  const int64_t before = run.rss.at(run.first), after = run.rss.at(run.last);
  EXPECT_LT(after - before, kAllowedGrowth)
      << scene << ": resident memory went from " << (before >> 20) << " MB at frame " << run.first << " to "
      << (after >> 20) << " MB at frame " << run.last;
}

class SkyLongRun : public ::testing::TestWithParam<const char*> {};

TEST_P(SkyLongRun, MemoryAtFrame300IsWhatItWasAtFrame100) {
  cli::ProjectCopy project(cli::fixture("sky_long_run"));
  const std::string scene = std::string("scenes/") + GetParam() + ".json";
  expect_flat(run_watched(project, scene, 120), scene);
}

INSTANTIATE_TEST_SUITE_P(SkyTypes, SkyLongRun, ::testing::Values("atmosphere", "clouds", "procedural", "panorama"));

// Every per-frame 3D feature at once, small: sky and clouds, particles of
// two blends, a moving trail, volumetric fog with a fog volume, SSAO, SSR,
// a decal, water, terrain, probes and a dozen lamps. A shader that the
// driver specialises on a per-frame block's values grows memory every frame
// whichever feature it belongs to.
// The scene is slow on software Vulkan: 100 frames apart is enough, as such
// a fault adds about a megabyte a frame.
TEST(EveryFeatureLongRun, MemoryAtFrame130IsWhatItWasAtFrame30) {
  cli::ProjectCopy project(cli::fixture("every_feature_3d"));
  expect_flat(run_watched(project, "scenes/everything.json", 240, 30, 130), "scenes/everything.json");
}

// The example's own 3D scene (sky, clouds, fog, decals, probes, particles)
// with the fixture's frame counter added to a copy.
TEST(ExampleLongRun, DISABLED_Hello3dMemoryAtFrame300IsWhatItWasAtFrame100) {
  cli::ProjectCopy project(cli::example("hello"));
  fs::copy_file(fs::path(cli::fixture("sky_long_run")) / "scripts" / "frames.luau",
                fs::path(project.root()) / "scripts" / "frames.luau", fs::copy_options::overwrite_existing);
  const fs::path scene_file = fs::path(project.root()) / "scenes" / "hello3d.json";
  std::ifstream in(scene_file);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string nodes = "\"nodes\": [\n";
  const size_t at = text.find(nodes);
  ASSERT_NE(at, std::string::npos);
  text.insert(at + nodes.size(), "    {\"type\": \"Node\", \"name\": \"Frames\", \"script\": \"scripts/frames.luau\"},\n");
  project.write("scenes/hello3d.json", text);
  expect_flat(run_watched(project, "scenes/hello3d.json", 900), "scenes/hello3d.json");
}

}  // namespace
