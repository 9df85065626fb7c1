// Submitted GPU work that never finishes, as an author meets it headless: a
// scene whose decal paints a mesh without UVs seen edge-on by the probes'
// cube faces runs and bakes to the end, and a GPU that stops finishing
// work (the hang hook) ends the run through the lost-device report instead
// of a silent stall, in a game run and in a bake.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "cli_helpers.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

using cli::lines_with;

bool has_text(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(GpuHangCli, APlantUnderADecalWithProbesRunsItsFrames) {
  cli::ProjectCopy project(cli::fixture("plant_decal_probes"));
  testkit::ProcessOptions options;
  options.timeout_seconds = 120;
  const auto r = cli::run({"--project", project.root(), "--headless", "--scene", "scenes/plant.json"}, options);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(cli::has_line(r.err_lines(), "[luau] probes: done")) << r.err;
  EXPECT_TRUE(lines_with(r.err_lines(), "gpu.device_lost").empty()) << r.err;
}

TEST(GpuHangCli, APlantUnderADecalWithProbesBakesItsCache) {
  cli::ProjectCopy project(cli::fixture("plant_decal_probes"));
  testkit::ProcessOptions options;
  options.timeout_seconds = 120;
  const auto r =
      cli::run({"--project", project.root(), "--headless", "--scene", "scenes/plant.json", "--bake-gi"}, options);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const auto lines = r.out_lines();
  ASSERT_EQ(lines.size(), 1u) << r.out << r.err;
  const json report = json::parse(lines.back());
  EXPECT_EQ(report["ok"], true) << report.dump();
  EXPECT_EQ(report["written"], true) << report.dump();
  EXPECT_TRUE(fs::is_regular_file(fs::path(project.root()) / "generated/probes/scenes/plant.probes"));
}

// The hook stops every submission after the second frame from finishing; a
// short time-out keeps the tests quick. The wait that outlasts it marks the
// device lost, and the run ends with status 1 saying so.
testkit::ProcessResult run_hung(const cli::ProjectCopy& project, std::vector<std::string> flags) {
  testkit::ProcessOptions options;
  options.timeout_seconds = 120;
  options.env["TAVRIC_DEBUG_GPU_HANG_AFTER_FRAMES"] = "2";
  options.env["TAVRIC_DEBUG_GPU_FENCE_TIMEOUT_MS"] = "300";
  std::vector<std::string> args = {"--project", project.root(), "--headless", "--scene", "scenes/plant_endless.json"};
  args.insert(args.end(), flags.begin(), flags.end());
  return cli::run(args, options);
}

const char* const kTimedOut = "GPU lost: vkWaitForFences: submitted work did not finish within 300 ms";

// The frames after the loss fail until the lost-device report ends the run.
TEST(GpuHangHook, AGameRunWhoseGpuStopsEndsThroughTheLostDeviceReport) {
  cli::ProjectCopy project(cli::fixture("plant_decal_probes"));
  const auto start = std::chrono::steady_clock::now();
  const auto r = run_hung(project, {});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(r.term_signal, 0) << r.err;
  EXPECT_TRUE(has_text(r.err, std::string("[gpu] ") + kTimedOut)) << r.err;
  const std::vector<json> lost = lines_with(r.err_lines(), "gpu.device_lost");
  ASSERT_EQ(lost.size(), 1u) << r.err;
  EXPECT_GE(lost[0].value("consecutive_failures", 0), 30) << lost[0].dump();
  // The time-out, then the lost-device path's 5 s of failed frames.
  EXPECT_LT(seconds, 60.0) << r.err;
}

// The bake's read-back of its atlas is the wait that times out: the report
// says why, and no cache is written from a buffer the GPU never filled.
TEST(GpuHangHook, ABakeWhoseGpuStopsReportsTheLossAndWritesNothing) {
  cli::ProjectCopy project(cli::fixture("plant_decal_probes"));
  const auto r = run_hung(project, {"--bake-gi"});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(r.term_signal, 0) << r.err;
  const auto lines = r.out_lines();
  ASSERT_EQ(lines.size(), 1u) << r.out << r.err;
  const json report = json::parse(lines.back());
  EXPECT_EQ(report["ok"], false) << report.dump();
  EXPECT_EQ(report["written"], false) << report.dump();
  EXPECT_TRUE(has_text(report.value("error", ""), kTimedOut)) << report.dump();
  EXPECT_FALSE(fs::exists(fs::path(project.root()) / "generated/probes/scenes/plant_endless.probes"));
}

// A slow software GPU (the slow-device hook: each submission finishes 200 ms
// after the one before) keeps the frames' waits past the 300 ms time-out,
// but its work keeps finishing: busy, not hung, and the run ends as asked.
TEST(GpuHangHook, ASlowSoftwareGpuThatKeepsFinishingWorkIsNotLost) {
  cli::ProjectCopy project(cli::fixture("runaway_script"));
  project.write("scripts/hello.luau", "print(\"slow: start\")\n");
  project.write("scripts/frames.luau",
                "--@layer nodes\nlocal M = {}\nM.class = \"Frames\"\n"
                "function M.Ready(self) self.frames = 0 end\n"
                "function M.Process(self, dt)\n\tself.frames += 1\n"
                "\tif self.frames == 16 then print(\"slow: frames done\") Engine.quit() end\nend\nreturn M\n");
  project.write("scenes/main.json",
                R"({"nodes": [{"type": "Node2D", "name": "Root"},)"
                R"( {"type": "Node", "name": "Frames", "script": "scripts/frames.luau"}]})");
  testkit::ProcessOptions options;
  options.timeout_seconds = 120;
  options.env["TAVRIC_DEBUG_GPU_SLOW_SUBMISSION_MS"] = "200";
  options.env["TAVRIC_DEBUG_GPU_FENCE_TIMEOUT_MS"] = "300";
  const auto r = cli::run({"--project", project.root(), "--headless"}, options);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(cli::has_line(r.err_lines(), "[luau] slow: frames done")) << r.err;
  EXPECT_FALSE(has_text(r.err, "GPU lost")) << r.err;
  EXPECT_TRUE(lines_with(r.err_lines(), "gpu.device_lost").empty()) << r.err;
}

// The lost-device exit, with a quit at each stage of the 5 s failure window
// that follows the loss (just after it, midway, near its end) and with none
// (the lost-device report ends the run): a clean status every time, never a
// signal. The runs go side by side to keep the test short.
TEST(GpuHangHook, TheLostDeviceExitIsCleanForAQuitAtEachStageOfTheFailureWindow) {
  struct Case {
    const char* name;
    int quit_after_ms;  // after the loss; -1: no quit
  };
  const std::vector<Case> cases = {{"no quit", -1}, {"quit at once", 100}, {"quit midway", 2500}, {"quit near the end", 4500}};
  std::vector<std::unique_ptr<cli::ProjectCopy>> projects;
  std::vector<testkit::ProcessResult> results(cases.size());
  std::vector<std::thread> runs;
  for (size_t i = 0; i < cases.size(); ++i) {
    projects.push_back(std::make_unique<cli::ProjectCopy>(cli::fixture("plant_decal_probes")));
  }
  for (size_t i = 0; i < cases.size(); ++i) {
    runs.emplace_back([&, i] {
      const Case& c = cases[i];
      testkit::ProcessOptions options;
      options.timeout_seconds = 120;
      options.env["TAVRIC_DEBUG_GPU_HANG_AFTER_FRAMES"] = "2";
      options.env["TAVRIC_DEBUG_GPU_FENCE_TIMEOUT_MS"] = "300";
      if (c.quit_after_ms >= 0) {
        options.signal_after = "GPU lost";
        options.signal_delay_ms = c.quit_after_ms;
        options.signal_number = SIGTERM;
      }
      results[i] =
          cli::run({"--project", projects[i]->root(), "--headless", "--scene", "scenes/plant_endless.json"}, options);
    });
  }
  for (std::thread& t : runs) t.join();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const auto& r = results[i];
    EXPECT_EQ(r.term_signal, 0) << r.err;
    EXPECT_FALSE(has_text(r.err, "fatal signal")) << r.err;
    EXPECT_TRUE(has_text(r.err, "GPU lost")) << r.err;
    // A quit ends the run before the report (status 0); on a slow machine the
    // last one may come just after it, and the report's status 1 holds.
    const size_t reports = lines_with(r.err_lines(), "gpu.device_lost").size();
    if (cases[i].quit_after_ms < 4000) {
      EXPECT_EQ(reports, cases[i].quit_after_ms < 0 ? 1u : 0u) << r.err;
    }
    EXPECT_LE(reports, 1u) << r.err;
    EXPECT_EQ(r.exit_code, reports == 1 ? 1 : 0) << r.err;
  }
}

}  // namespace
