// The "mesh_lod" member of project.json's rendering section, as a game
// author meets it: valid thresholds start clean, every bad one stops the
// start-up with its finding before any device is made.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "renderer/rendering_settings.h"
#include "testkit/run_process.h"
#include "testkit/source_copies.h"

namespace game {
namespace {

using nlohmann::json;

// The frames fixture, in a copy of its own, with its rendering section's
// "mesh_lod" set to `mesh_lod`.
std::unique_ptr<testkit::OwnFixtureCopy> project_with(const json& mesh_lod) {
  // The caller must hold on to the returned copy for as long as the process runs, because the path
  // it passes on belongs to it.
  auto copy = std::make_unique<testkit::OwnFixtureCopy>("render_sprites");
  const std::string dir = copy->root();
  json project;
  // The stream is a temporary that closes at the end of the statement. The file is thus read
  // completely before it is opened again, and truncated, for writing.
  std::ifstream(dir + "/project.json") >> project;
  // Only this member is replaced; the fixture's other settings stay, so a finding can be traced to
  // the value under test.
  project["rendering"]["mesh_lod"] = mesh_lod;
  // Here too the temporary stream is flushed and closed at the semicolon, before any process reads
  // the file.
  std::ofstream(dir + "/project.json") << project.dump(2);
  return copy;
}

// Picks the findings out of a log that also holds plain text. Lines that don't start with a brace
// are skipped.
std::vector<json> json_lines(const testkit::ProcessResult& r) {
  std::vector<json> out;
  for (const std::string& line : r.err_lines()) {
    if (line.empty() || line[0] != '{') continue;
    // The false turns off exceptions: a broken line becomes a discarded value and is dropped,
    // instead of ending the test with a throw.
    json j = json::parse(line, nullptr, false);
    if (!j.is_discarded()) out.push_back(std::move(j));
  }
  return out;
}

// Options shared by both process tests. The offscreen driver and the removed DISPLAY keep the run
// off a desktop, and the debug variable is cleared so that a value in the developer's shell can't
// make the GPU fail.
testkit::ProcessOptions headless() {
  testkit::ProcessOptions o;
  o.env["SDL_VIDEODRIVER"] = "offscreen";
  o.unset_env = {"DISPLAY", "TAVRIC_DEBUG_GPU_FAIL_AFTER_FRAMES"};
  o.timeout_seconds = 60;
  return o;
}

// 0 and 1024 are the two ends of the allowed range, and both belong to it.
TEST(MeshLodSettingsProcess, ValidThresholdsStartClean) {
  for (const char* text : {R"({"threshold_pixels": 0})", R"({"threshold_pixels": 1024})"}) {
    testkit::ProcessOptions o = headless();
    // A project that starts well keeps running, so it is signalled 500 ms after this text shows up
    // in its output. The text marks that start-up got past the settings, and the exit code must
    // then be 0.
    o.signal_after = "GPU tier";
    o.signal_delay_ms = 500;
    const auto project = project_with(json::parse(text));
    const auto r = testkit::run_tavric({"--project", project->root(), "--headless"}, o);
    EXPECT_EQ(r.exit_code, 0) << text << "\n" << r.err;
    EXPECT_TRUE(json_lines(r).empty()) << text << "\n" << r.err;
  }
}

TEST(MeshLodSettingsProcess, BadThresholdsStopTheStartUp) {
  struct Case {
    const char* mesh_lod;
    const char* code;
    const char* key;
    const char* message;
  };
  // The numeric rows lie just outside the range, at 1024.5 and -1. In the unknown-key row the
  // valid threshold beside the wrong member does not rescue the start. A "2" in quotes is a type
  // error, not converted to a number.
  const Case cases[] = {
      {R"({"threshold_pixels": 1024.5})", "project.rendering.range", "rendering.mesh_lod.threshold_pixels",
       "'rendering.mesh_lod.threshold_pixels' is 1024.5: expected [0, 1024] (pixels)"},
      {R"({"threshold_pixels": -1})", "project.rendering.range", "rendering.mesh_lod.threshold_pixels",
       "'rendering.mesh_lod.threshold_pixels' is -1: expected [0, 1024] (pixels)"},
      {R"({"threshold": 2, "threshold_pixels": 2})", "project.rendering.unknown_key", "rendering.mesh_lod.threshold",
       "'rendering.mesh_lod.threshold' is not a mesh LOD setting"},
      {R"({"threshold_pixels": "2"})", "project.rendering.type", "rendering.mesh_lod.threshold_pixels",
       "'rendering.mesh_lod.threshold_pixels' must be a number"},
      {R"(3)", "project.rendering.type", "rendering.mesh_lod", "'rendering.mesh_lod' must be an object"},
  };
  for (const Case& c : cases) {
    const auto project = project_with(json::parse(c.mesh_lod));
    // No signal is set this time: the process has to end by itself with exit code 1, well within
    // the timeout.
    const auto r = testkit::run_tavric({"--project", project->root(), "--headless"}, headless());
    EXPECT_EQ(r.exit_code, 1) << c.mesh_lod << "\n" << r.err;
    const std::vector<json> lines = json_lines(r);
    // Exactly one finding per mistake. The ASSERT also guards the lines[0] lookups that follow.
    ASSERT_EQ(lines.size(), 1u) << c.mesh_lod << "\n" << r.err;
    // value() falls back to an empty string, so a missing member shows up as a failed comparison
    // rather than an exception.
    EXPECT_EQ(lines[0].value("code", ""), c.code) << c.mesh_lod;
    EXPECT_EQ(lines[0].value("key", ""), c.key) << c.mesh_lod;
    EXPECT_EQ(lines[0].value("message", ""), c.message) << c.mesh_lod;
    // This text would be logged once a device is being made, so its absence shows that the
    // settings were checked first.
    EXPECT_EQ(r.err.find("GPU driver"), std::string::npos) << "no device before the sections pass";
  }
}

// Runs the readers directly, without a process, and follows the number from the JSON to the record
// the 3D renderer gets.
TEST(MeshLodSettings, TheThresholdReachesTheRecordOrFallsBack) {
  struct Case {
    const char* rendering;
    bool ok;
    float threshold;
  };
  const Case cases[] = {
      {R"({})", true, 1.0f},
      {R"({"mesh_lod": {}})", true, 1.0f},
      {R"({"mesh_lod": {"threshold_pixels": 2.5}})", true, 2.5f},
      {R"({"mesh_lod": {"threshold_pixels": 0}})", true, 0.0f},
      // Any finding falls back to 1 px, even beside a valid value.
      {R"({"mesh_lod": {"threshold_pixels": 4, "bias": 1}})", false, 1.0f},
      {R"({"mesh_lod": {"threshold_pixels": 4000}})", false, 1.0f},
  };
  for (const Case& c : cases) {
    // -7 is no valid threshold, so a reader that leaves its output untouched on a missing or bad
    // value is noticed.
    float threshold = -7.0f;
    ConfigDiagnostics d;
    // The result is true exactly when no finding was added; the check of d.empty() below holds the
    // two together.
    EXPECT_EQ(read_mesh_lod_settings(json::parse(c.rendering), threshold, d), c.ok) << c.rendering;
    EXPECT_EQ(threshold, c.threshold) << c.rendering;
    EXPECT_EQ(d.empty(), c.ok) << c.rendering;
    RenderSettings settings;
    ConfigDiagnostics all;
    // The second route goes through the reader of the whole section, which expects the project
    // root, hence the extra "rendering" level. Both routes must give the same threshold.
    const json root = {{"rendering", json::parse(c.rendering)}};
    EXPECT_EQ(read_rendering_settings(root, settings, all), c.ok) << c.rendering;
    EXPECT_EQ(settings.render_3d.mesh_lod.threshold_px, c.ok ? c.threshold : 1.0f) << c.rendering;
  }
  // Several unknown members: one finding each, in key order.
  ConfigDiagnostics d;
  float threshold = 0.0f;
  // "zeta" is written first but reported second: the JSON library keeps object members sorted by
  // key, so the order of the findings does not depend on the author's file.
  read_mesh_lod_settings(json::parse(R"({"mesh_lod": {"zeta": 1, "alpha": 2}})"), threshold, d);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].key, "rendering.mesh_lod.alpha");
  EXPECT_EQ(d[1].key, "rendering.mesh_lod.zeta");
}

}  // namespace
}  // namespace game
