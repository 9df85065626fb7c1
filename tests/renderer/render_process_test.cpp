// The executable's rendering start-up: a bad rendering section stops the
// run before any window with every finding of the section; a good one runs
// frames headless; an injected GPU failure ends the run as a lost device.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "testkit/run_process.h"
#include "testkit/source_copies.h"
#include "testkit/temp_dir.h"

namespace game {
namespace {

using nlohmann::json;

std::string fixture(const char* name) { return testkit::fixture_copy(name); }

// Collects the structured findings from the error output, in the order they were printed, which
// lets the tests compare whole sequences. A plain log line such as "[SDL] ..." is dropped by the
// first check. A line that opens with a brace but does not parse is dropped by the second, because
// parsing with exceptions turned off returns a discarded value instead of throwing.
std::vector<json> json_lines(const testkit::ProcessResult& r) {
  std::vector<json> out;
  for (const std::string& line : r.err_lines()) {
    if (line.empty() || line[0] != '{') continue;
    json j = json::parse(line, nullptr, false);
    if (!j.is_discarded()) out.push_back(std::move(j));
  }
  return out;
}

// Options for a run without a window. The failure variable is removed so that a value inherited
// from the shell cannot end an ordinary run early.
testkit::ProcessOptions headless(int timeout) {
  testkit::ProcessOptions o;
  o.env["SDL_VIDEODRIVER"] = "offscreen";
  o.unset_env = {"DISPLAY", "TAVRIC_DEBUG_GPU_FAIL_AFTER_FRAMES"};
  o.timeout_seconds = timeout;
  return o;
}

TEST(RenderProcess, ABadRenderingSectionStopsTheStartUpWithEveryFinding) {
  const auto r = testkit::run_tavric({"--project", fixture("render_bad_rendering"), "--headless"}, headless(60));
  EXPECT_EQ(r.exit_code, 1) << r.err;
  std::vector<std::string> codes, keys;
  // Both lists grow once per finding, so equal positions describe the same finding: the third is a
  // range error on rendering.shading_steps. A missing field adds an empty string instead of
  // shifting the list, and any extra finding makes the comparisons below fail.
  for (const json& j : json_lines(r)) {
    codes.push_back(j.value("code", ""));
    keys.push_back(j.value("key", ""));
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"project.rendering.moved", "project.rendering.type",
                                             "project.rendering.range", "project.rendering.range"}))
      << r.err;
  EXPECT_EQ(keys, (std::vector<std::string>{"rendering.tonemap", "rendering.hdr", "rendering.shading_steps",
                                            "rendering.anti_aliasing.msaa_3d"}));
  EXPECT_EQ(r.err.find("GPU driver"), std::string::npos) << "no device before the sections pass";
}

// The 3D effect blocks are read in a fixed order (not the order of their
// names): ambient occlusion, volumetric fog, screen-space reflection, levels
// of detail; their findings come out in that order.
TEST(RenderProcess, TheEffectBlockFindingsComeInTheReadersOrder) {
  const auto r = testkit::run_tavric({"--project", fixture("render_bad_3d_readers"), "--headless"}, headless(60));
  EXPECT_EQ(r.exit_code, 1) << r.err;
  std::vector<std::string> keys;
  for (const json& j : json_lines(r)) keys.push_back(j.value("key", ""));
  // Sorted by name, mesh_lod would come first and volumetric_fog last, so this sequence tells the
  // readers' order from an alphabetical one.
  EXPECT_EQ(keys, (std::vector<std::string>{"rendering.ssao.blur", "rendering.volumetric_fog.size",
                                            "rendering.screen_space_reflection.half_size",
                                            "rendering.mesh_lod.pixels"}))
      << r.err;
}

TEST(RenderProcess, AnUnknownPostKeyStopsTheStartUpWithItsDottedKey) {
  const auto r = testkit::run_tavric({"--project", fixture("render_bad_post"), "--headless"}, headless(60));
  EXPECT_EQ(r.exit_code, 1) << r.err;
  const std::vector<json> lines = json_lines(r);
  // A fatal check, because the lines after it index the first element.
  ASSERT_EQ(lines.size(), 1u) << r.err;
  EXPECT_EQ(lines[0].value("code", ""), "project.rendering.unknown_key");
  EXPECT_EQ(lines[0].value("key", ""), "rendering.post.bloom.strength");
  EXPECT_EQ(lines[0].value("message", ""), "'rendering.post.bloom.strength' is not a post setting");
  EXPECT_EQ(lines[0].value("fix", ""),
            "remove it, or use one of: enabled, threshold, soft_knee, intensity, radius, levels");
  EXPECT_FALSE(lines[0].contains("severity"));
  EXPECT_EQ(r.err.find("GPU driver"), std::string::npos) << "no device before the sections pass";
}

TEST(RenderProcess, InjectedGpuFailuresEndTheRunAsALostDevice) {
  testkit::ProcessOptions o = headless(60);
  // Replaces the list from headless(), which would also remove the failure variable that this run
  // sets on the next line.
  o.unset_env = {"DISPLAY"};
  o.env["TAVRIC_DEBUG_GPU_FAIL_AFTER_FRAMES"] = "3";
  const auto r = testkit::run_tavric({"--project", fixture("render_sprites"), "--headless"}, o);
  EXPECT_EQ(r.exit_code, 1) << r.err;
  bool lost = false;
  // Other findings may accompany the lost device, so one matching line anywhere is enough.
  for (const json& j : json_lines(r)) lost = lost || j.value("code", "") == "gpu.device_lost";
  EXPECT_TRUE(lost) << r.err;
  // Looked up in the raw error output because json_lines drops lines that start with a bracket.
  EXPECT_NE(r.err.find("[SDL] SDL_AcquireGPUCommandBuffer (injected: TAVRIC_DEBUG_GPU_FAIL_AFTER_FRAMES) failed"),
            std::string::npos);
}

TEST(RenderProcess, ADepthOfFieldInA2DProjectRunsWithoutAWord) {
  testkit::ProcessOptions o = headless(60);
  // Frames run for a second after start-up; SIGTERM then ends the run as a window close.
  o.signal_after = "GPU tier";
  o.signal_delay_ms = 1000;
  const auto r = testkit::run_tavric({"--project", fixture("render_dof_2d"), "--headless"}, o);
  // The run is ended by a signal, so an exit code of 0 also shows that it was handled as a normal
  // close.
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err.find("render.dof"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("not built"), std::string::npos) << r.err;
  EXPECT_TRUE(json_lines(r).empty()) << r.err;
}

}  // namespace
}  // namespace game

namespace game {
namespace {

// Each bad `rendering.ssao` block stops the start-up with its one line.
TEST(RenderProcess, ABadSsaoBlockStopsTheStartUpWithItsLine) {
  struct Case {
    const char* block;
    const char* code;
    const char* key;
    const char* message;
  };
  // The codes separate a wrong type from a wrong value. "Medium" is a string but not one of the
  // lower-case names, so it is a range error, while 3 is a type error. Likewise 2.0 lies within
  // [0, 6] but parses as a floating-point number, so it fails on type, and 7 and -1 fall just
  // outside the range. Equal fade distances of 300 show that the end must be strictly greater than
  // the start. In the last row the valid quality adds no finding of its own.
  const Case cases[] = {
      {R"({"quality": "Medium"})", "project.rendering.range", "rendering.ssao.quality",
       "'rendering.ssao.quality' is \"Medium\": expected \"very_low\", \"low\", \"medium\", \"high\" or \"ultra\""},
      {R"({"quality": 3})", "project.rendering.type", "rendering.ssao.quality",
       "'rendering.ssao.quality' is 3: expected \"very_low\", \"low\", \"medium\", \"high\" or \"ultra\""},
      {R"({"blur_passes": 2.0})", "project.rendering.type", "rendering.ssao.blur_passes",
       "'rendering.ssao.blur_passes' must be an integer (denoise passes)"},
      {R"({"blur_passes": 7})", "project.rendering.range", "rendering.ssao.blur_passes",
       "'rendering.ssao.blur_passes' is 7: expected [0, 6]"},
      {R"({"blur_passes": -1})", "project.rendering.range", "rendering.ssao.blur_passes",
       "'rendering.ssao.blur_passes' is -1: expected [0, 6]"},
      {R"({"fadeout_from": 300, "fadeout_to": 300})", "project.rendering.range", "rendering.ssao.fadeout_to",
       "'rendering.ssao.fadeout_to' (300) must be beyond 'fadeout_from' (300)"},
      {R"({"fadeout_from": -5})", "project.rendering.range", "rendering.ssao.fadeout_from",
       "'rendering.ssao.fadeout_from' is -5: expected [0, 1000000] (m)"},
      {R"({"half_size": true, "quality": "high"})", "project.rendering.unknown_key", "rendering.ssao.half_size",
       "'rendering.ssao.half_size' is not an SSAO setting (godot's ASSAO setting; Tavric's GTAO runs at full "
       "resolution)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    testkit::TempDir dir;
    json project = {{"main_scene", "scenes/main.json"}, {"application", {{"name", "render: bad ssao block"}}}};
    // Indexing creates the missing "rendering" object, so the block under test is the whole
    // rendering section.
    project["rendering"]["ssao"] = json::parse(c.block);
    dir.write("project.json", project.dump(2));
    const auto r = testkit::run_tavric({"--project", dir.path().string(), "--headless"}, headless(60));
    EXPECT_EQ(r.exit_code, 1) << r.err;
    std::vector<json> findings;
    for (const json& j : json_lines(r)) {
      // Keeps the count below to the rendering section: the temporary project holds nothing but
      // project.json, and a finding about something else must not decide the result.
      if (j.value("key", "").rfind("rendering.", 0) == 0) findings.push_back(j);
    }
    // Needed before findings[0] is read. Being fatal, it ends the whole test, so the remaining
    // cases do not run after a wrong count.
    ASSERT_EQ(findings.size(), 1u) << r.err;
    EXPECT_EQ(findings[0].value("code", ""), c.code);
    EXPECT_EQ(findings[0].value("key", ""), c.key);
    EXPECT_EQ(findings[0].value("message", ""), c.message);
  }
}

}  // namespace
}  // namespace game

namespace game {
namespace {

// A bad `rendering.screen_space_reflection` block stops the start-up with
// its one line; an absent block starts with the half-size trace.
TEST(RenderProcess, ABadReflectionBlockStopsTheStartUpWithItsLine) {
  struct Case {
    const char* block;
    const char* code;
    const char* key;
    const char* message;
    const char* fix;
  };
  // The first row is an unknown key, the second a known key of the wrong type: the string "yes" is
  // not accepted as a boolean. The advice text is compared in full as well, so rewording it in the
  // reader means changing it here.
  const Case cases[] = {
      {R"({"roughness_quality": 2})", "project.rendering.unknown_key",
       "rendering.screen_space_reflection.roughness_quality",
       "'rendering.screen_space_reflection.roughness_quality' is not a screen-space reflection setting (godot "
       "deprecated it: the rough reflections blur through the colour pyramid's mips)",
       "remove it, or use: half_size (the reflection itself is the scene's environment.ssr)"},
      {R"({"half_size": "yes"})", "project.rendering.type", "rendering.screen_space_reflection.half_size",
       "'rendering.screen_space_reflection.half_size' must be true or false",
       "\"half_size\": true (default, godot's: the trace at half the resolution, a quarter of the cost; false = "
       "every pixel traced, sharper mirrors)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    testkit::TempDir dir;
    json project = {{"main_scene", "scenes/main.json"}, {"application", {{"name", "render: bad ssr block"}}}};
    project["rendering"]["screen_space_reflection"] = json::parse(c.block);
    dir.write("project.json", project.dump(2));
    const auto r = testkit::run_tavric({"--project", dir.path().string(), "--headless"}, headless(60));
    EXPECT_EQ(r.exit_code, 1) << r.err;
    std::vector<json> findings;
    for (const json& j : json_lines(r)) {
      // As in the SSAO test, findings outside the rendering section are left out of the count.
      if (j.value("key", "").rfind("rendering.", 0) == 0) findings.push_back(j);
    }
    ASSERT_EQ(findings.size(), 1u) << r.err;
    // The list of string-led pairs becomes a JSON object, and the loop checks its four fields by
    // name. A field absent from the finding reads as an empty string and fails against the
    // expected text, and the streamed name tells which one differed.
    const json want = {{"code", c.code}, {"key", c.key}, {"message", c.message}, {"fix", c.fix}};
    for (const auto& [k, v] : want.items()) EXPECT_EQ(findings[0].value(k, ""), v) << k;
  }
}

}  // namespace
}  // namespace game
