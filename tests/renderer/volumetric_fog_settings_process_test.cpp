// The "volumetric_fog" member of project.json's rendering section, as a game
// author meets it: grid sizes at the ends of the range start clean, every
// bad member stops the start-up with its one finding, word for word, and the
// block's values reach the renderer's settings or fall back as a whole.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "renderer/render3d/effects/volumetric_fog_settings_reader.h"
#include "renderer/rendering_settings.h"
#include "testkit/run_process.h"
#include "testkit/source_copies.h"

namespace game {
namespace {

using nlohmann::json;

// Gives each run its own project, so that edits to project.json don't reach the shared fixture.
// The caller holds the returned copy while the process runs, because the process reads from its
// root().
std::unique_ptr<testkit::OwnFixtureCopy> project_with(const json& fog) {
  auto copy = std::make_unique<testkit::OwnFixtureCopy>("render_sprites");
  const std::string dir = copy->root();
  json project;
  // The temporary stream closes at the end of this statement, before the same file is opened again
  // for writing and truncated.
  std::ifstream(dir + "/project.json") >> project;
  // Replaces this one member and leaves the rest of the rendering section as the fixture has it.
  project["rendering"]["volumetric_fog"] = fog;
  std::ofstream(dir + "/project.json") << project.dump(2);
  return copy;
}

// Picks the structured findings out of stderr. Ordinary log text is skipped, and a line that
// starts with a brace but doesn't parse is dropped without an exception.
std::vector<json> json_lines(const testkit::ProcessResult& r) {
  std::vector<json> out;
  for (const std::string& line : r.err_lines()) {
    if (line.empty() || line[0] != '{') continue;
    json j = json::parse(line, nullptr, false);
    if (!j.is_discarded()) out.push_back(std::move(j));
  }
  return out;
}

testkit::ProcessOptions headless() {
  testkit::ProcessOptions o;
  o.env["SDL_VIDEODRIVER"] = "offscreen";
  // Unset so that the environment of the machine running the tests can't change the outcome.
  o.unset_env = {"DISPLAY", "TAVRIC_DEBUG_GPU_FAIL_AFTER_FRAMES"};
  o.timeout_seconds = 60;
  return o;
}

// Shared by the range findings of both sizes, which carry the same advice.
constexpr const char* kRangeFix =
    "use 64 (default, godot's); 128 is the most (5 RGBA16F volumes of that size are ~84 MB), 32 halves the cost of "
    "the passes and blurs the shafts";

TEST(VolumetricFogSettingsProcess, GridSizesAtTheEndsOfTheRangeStartClean) {
  // The two runs put each size once at 16 and once at 128, so both limits are shown to be
  // inclusive for both members.
  for (const char* text : {R"({"volume_size": 16, "volume_depth": 128})", R"({"volume_size": 128, "volume_depth": 16})"}) {
    testkit::ProcessOptions o = headless();
    // A good project doesn't end by itself, so the run is stopped by a signal half a second after
    // this text appears. An exit code of 0 then means it started and shut down normally.
    o.signal_after = "GPU tier";
    o.signal_delay_ms = 500;
    const auto project = project_with(json::parse(text));
    const auto r = testkit::run_tavric({"--project", project->root(), "--headless"}, o);
    EXPECT_EQ(r.exit_code, 0) << text << "\n" << r.err;
    EXPECT_TRUE(json_lines(r).empty()) << text << "\n" << r.err;
  }
}

TEST(VolumetricFogSettingsProcess, BadMembersStopTheStartUpWithTheirFinding) {
  struct Case {
    const char* fog;
    const char* code;
    const char* key;
    const char* message;
    const char* fix;
  };
  // The number 64.0 is refused because its JSON type is float, although the value is whole. 15 and
  // 129 lie one step outside the range. In the density row the valid depth beside the stray key
  // adds no second finding. When the block isn't an object, the key names the block itself.
  const Case cases[] = {
      {R"({"volume_size": 64.0})", "project.rendering.type", "rendering.volumetric_fog.volume_size",
       "'rendering.volumetric_fog.volume_size' must be an integer (froxels)", "\"volume_size\": 64"},
      {R"({"volume_size": 15})", "project.rendering.range", "rendering.volumetric_fog.volume_size",
       "'rendering.volumetric_fog.volume_size' is 15: expected [16, 128]", kRangeFix},
      {R"({"volume_depth": 129})", "project.rendering.range", "rendering.volumetric_fog.volume_depth",
       "'rendering.volumetric_fog.volume_depth' is 129: expected [16, 128]", kRangeFix},
      {R"({"volume_size": -3})", "project.rendering.range", "rendering.volumetric_fog.volume_size",
       "'rendering.volumetric_fog.volume_size' is -3: expected [16, 128]", kRangeFix},
      {R"({"density": 0.1, "volume_depth": 32})", "project.rendering.unknown_key", "rendering.volumetric_fog.density",
       "'rendering.volumetric_fog.density' is not a volumetric fog setting",
       "remove it, or use one of: volume_size, volume_depth, use_filter (the fog itself is the scene's "
       "environment.volumetric_fog)"},
      {R"({"use_filter": "yes"})", "project.rendering.type", "rendering.volumetric_fog.use_filter",
       "'rendering.volumetric_fog.use_filter' must be true or false",
       "\"use_filter\": true (default: a 7-tap Gaussian along x and y before the integration; false = sharper and "
       "noisier, two passes cheaper)"},
      {R"([64])", "project.rendering.type", "rendering.volumetric_fog", "'rendering.volumetric_fog' must be an object",
       "\"volumetric_fog\": { \"volume_size\": 64, \"volume_depth\": 64, \"use_filter\": true }"},
  };
  for (const Case& c : cases) {
    const auto project = project_with(json::parse(c.fog));
    // No signal is set here: the process has to end by itself, with exit code 1.
    const auto r = testkit::run_tavric({"--project", project->root(), "--headless"}, headless());
    EXPECT_EQ(r.exit_code, 1) << c.fog << "\n" << r.err;
    const std::vector<json> lines = json_lines(r);
    // Stops the test before lines[0] is read when there is no finding, and also refuses any extra
    // ones.
    ASSERT_EQ(lines.size(), 1u) << c.fog << "\n" << r.err;
    // The empty default turns a missing member into a failed comparison instead of an exception.
    EXPECT_EQ(lines[0].value("code", ""), c.code) << c.fog;
    EXPECT_EQ(lines[0].value("key", ""), c.key) << c.fog;
    EXPECT_EQ(lines[0].value("message", ""), c.message) << c.fog;
    EXPECT_EQ(lines[0].value("fix", ""), c.fix) << c.fog;
  }
}

// Calls the readers directly, without a process, since the values of the settings can't be seen
// from outside.
TEST(VolumetricFogSettings, ValuesReachTheRecordOrTheWholeBlockFallsBack) {
  struct Case {
    const char* rendering;
    bool ok;
    int32_t size, depth;
    bool filter;
  };
  // In the last two rows the valid member is lost along with the bad one: size 32 goes back to 64,
  // and use_filter false goes back to true.
  const Case cases[] = {
      {R"({})", true, 64, 64, true},
      {R"({"volumetric_fog": {"volume_size": 16, "volume_depth": 128, "use_filter": false}})", true, 16, 128, false},
      // A stray key sends the valid depth back to its default.
      {R"({"volumetric_fog": {"volume_depth": 32, "quality": 2}})", false, 64, 64, true},
      {R"({"volumetric_fog": {"use_filter": "yes", "volume_size": 32}})", false, 64, 64, true},
      {R"({"volumetric_fog": {"use_filter": false, "volume_size": 64.0}})", false, 64, 64, true},
  };
  for (const Case& c : cases) {
    Render3DSettings::VolumetricFog s;
    // A value the reader can't produce, so finding 64 afterwards proves that the default was
    // written and not just left in place.
    s.volume_size = -1;
    ConfigDiagnostics d;
    EXPECT_EQ(read_volumetric_fog_settings(json::parse(c.rendering), s, d), c.ok) << c.rendering;
    EXPECT_EQ(s.volume_size, c.size) << c.rendering;
    EXPECT_EQ(s.volume_depth, c.depth) << c.rendering;
    EXPECT_EQ(s.use_filter, c.filter) << c.rendering;
    // A bad block reports one finding, a good or absent block none.
    EXPECT_EQ(d.size(), c.ok ? 0u : 1u) << c.rendering;
    RenderSettings settings;
    ConfigDiagnostics all;
    // Runs the same block through the reader of the whole section, to show that the result and the
    // values are passed on to the renderer's settings.
    EXPECT_EQ(read_rendering_settings({{"rendering", json::parse(c.rendering)}}, settings, all), c.ok) << c.rendering;
    EXPECT_EQ(settings.render_3d.volumetric_fog.volume_depth, c.ok ? c.depth : 64) << c.rendering;
  }
}

}  // namespace
}  // namespace game
