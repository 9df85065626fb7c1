// Resident memory of a headless game run read mid-run: after the first
// frames have warmed the caches up, frame 300 holds about what frame 100
// held. Each sky type (the atmosphere with and without its cloud layer, the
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
};

// Runs `scene` headless; its scripts/frames.luau prints "frames: 100" and
// "frames: 300" and quits at frame 320.
MemoryRun run_watched(const cli::ProjectCopy& project, const std::string& scene, int timeout_seconds) {
  MemoryRun run;
  testkit::ProcessOptions options;
  options.timeout_seconds = timeout_seconds;
  options.on_output = [&run](int pid, const testkit::ProcessResult& so_far) {
    for (int frame : {100, 300}) {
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
  ASSERT_EQ(run.rss.count(100), 1u) << scene << ": frame 100 was never named\n" << run.result.err;
  ASSERT_EQ(run.rss.count(300), 1u) << scene << ": frame 300 was never named\n" << run.result.err;
  const int64_t at_100 = run.rss.at(100), at_300 = run.rss.at(300);
  ASSERT_GT(at_100, 0);
  ASSERT_GT(at_300, 0);
  EXPECT_LT(at_300 - at_100, kAllowedGrowth)
      << scene << ": resident memory went from " << (at_100 >> 20) << " MB at frame 100 to " << (at_300 >> 20)
      << " MB at frame 300";
}

class SkyLongRun : public ::testing::TestWithParam<const char*> {};

TEST_P(SkyLongRun, MemoryAtFrame300IsWhatItWasAtFrame100) {
  cli::ProjectCopy project(cli::fixture("sky_long_run"));
  const std::string scene = std::string("scenes/") + GetParam() + ".json";
  expect_flat(run_watched(project, scene, 120), scene);
}

INSTANTIATE_TEST_SUITE_P(SkyTypes, SkyLongRun, ::testing::Values("atmosphere", "clouds", "procedural", "panorama"));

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
