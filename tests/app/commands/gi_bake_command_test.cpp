// The --bake-gi command's decisions on a stand-in renderer and a test clock:
// two frames before any decision, the check mode's start limit, the frame
// and time limits of a bake that never finishes, and a rename that fails
// leaving the old cache whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "app/commands/gi_bake_command.h"
#include "assets/project_roots.h"
#include "renderer/renderer_records.h"
#include "testkit/recording_renderer.h"
#include "testkit/temp_dir.h"

namespace {

using nlohmann::json;

// Runs the probe bake command frame by frame against a renderer whose bake status is set by hand
// and a clock moved by hand. The fixture points the project root at a temporary directory and
// hands the command its scene, clock and renderer. Each test sets the status, then calls the
// fixture's run helper, which ticks the command until it reports that it is over and parses what
// it printed. The tool keeps its frame count between calls, so a test can continue a run, or set
// the count back to 0 to begin another.
class StatusRenderer : public testkit::RecordingRenderer {
 public:
  game::ProbeBakeStatus status;
  std::vector<uint8_t> bake = {'T', 'V', 'P', 'R', 'O', 'B', 'E', 'S', 1, 2, 3};
  std::string read_back_error;  // not empty: the read-back fails with it
  game::ProbeBakeStatus probe_bake_status() override { return status; }
  // Mirrors the two outcomes of a read-back: on failure the error is filled and the bytes stay
  // untouched, on success the bytes are a copy, so the same bake can be taken again.
  bool take_probe_bake(std::vector<uint8_t>& bytes, std::string& error) override {
    if (!read_back_error.empty()) {
      error = read_back_error;
      return false;
    }
    bytes = bake;
    return true;
  }
};

// A clock that stands still unless a test moves it (milliseconds).
struct TestClock {
  uint64_t now = 5000;
};

class GiBakeCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = dir.path().string() + "/";
    game::set_project_roots({.project = root, .base = ""});
    tool.scene = "scenes/room.json";
    // The counter runs at 1000 ticks a second, so the clock's values are milliseconds. It reads
    // the fixture's clock on every call, which lets a test move time between two ticks.
    tool.counter = [this] { return clock.now; };
    tool.frequency = 1000;
    renderer.status.active = true;
    renderer.status.state = "baking";
    renderer.status.cache_path = "generated/probes/scenes/room.probes";
  }
  // The roots are process-wide, so they are cleared before the temporary directory they name is
  // removed.
  void TearDown() override { game::set_project_roots({.project = "", .base = ""}); }
  // Ticks until the run ends (at most `limit`); the printed report.
  json run(uint64_t limit = 10) {
    // Standard output must hold one JSON document and a final newline, since the whole capture is
    // parsed. A run still going after the limit gives a null JSON value, which the tests use as
    // the sign that no decision was made.
    testing::internal::CaptureStdout();
    bool over = false;
    for (uint64_t i = 0; i < limit && !over; ++i) over = game::bake_probes_command(tool, renderer, exit_code);
    const std::string out = testing::internal::GetCapturedStdout();
    if (!over) return json();
    EXPECT_EQ(out.back(), '\n');
    return json::parse(out);
  }

  testkit::TempDir dir;
  std::string root;
  StatusRenderer renderer;
  TestClock clock;
  game::GiBakeTool tool;
  int32_t exit_code = -1;
};

TEST_F(GiBakeCommandTest, NoDecisionBeforeTheThirdFrame) {
  // Without active probes there is nothing to bake, which counts as success: ok is true and the
  // exit code 0. The frame count of 3 shows that the first two ticks returned without a decision.
  renderer.status.active = false;
  const json report = run();
  EXPECT_EQ(report["code"], "probes.bake.no_probes");
  EXPECT_EQ(report["frames"], 3);
  EXPECT_EQ(report["ok"], true);
  EXPECT_EQ(report["project"], root);
  EXPECT_EQ(exit_code, 0);
}

TEST_F(GiBakeCommandTest, CheckModeWaitsSixHundredFramesForItsFirstCacheCheck) {
  tool.check = true;
  // Both runs share the tool's count: 600 ticks here stay undecided, and the single tick below is
  // number 601, which gives up.
  EXPECT_TRUE(run(600).is_null()) << "still waiting after 600 frames";
  const json report = run(1);
  EXPECT_EQ(report["code"], "probes.bake.no_start");
  EXPECT_EQ(report["frames"], 601);
  EXPECT_EQ(report["error"], "the probes' bake never started (no frame recorded the scene's draws)");
  EXPECT_EQ(exit_code, 1);
}

TEST_F(GiBakeCommandTest, ABakeThatNeverFinishesTimesOut) {
  const struct {
    const char* name;
    uint64_t frames_before;
    uint64_t advance_ms;
    bool ends;
  } cases[] = {
      {"200000 frames still run", 199999, 0, false},
      {"the 200001st frame ends it", 200000, 0, true},
      {"1800 seconds still run", 10, 1800000, false},
      {"1800.5 seconds end it", 10, 1800500, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tool.frames = 0;
    clock.now = 5000;
    exit_code = -1;
    run(1);  // the first tick notes the start
    tool.frames = c.frames_before;
    // Elapsed time is measured from the 5000 noted by the first tick: 1800500 ms at 1000 ticks a
    // second is 1800.5 s.
    clock.now = 5000 + c.advance_ms;
    const json report = run(1);
    if (!c.ends) {
      EXPECT_TRUE(report.is_null());
      continue;
    }
    ASSERT_FALSE(report.is_null());
    EXPECT_EQ(report["code"], "probes.bake.timeout");
    EXPECT_EQ(report["error"], "the bake did not finish (state baking)");
    EXPECT_EQ(report["fix"], "lower the ProbeGI's probe count (a larger spacing) or report it");
    EXPECT_EQ(exit_code, 1);
  }
}

// A failed bake and a failed read-back end the run on the third frame with
// their codes, the error passed on and nothing written.
TEST_F(GiBakeCommandTest, AFailedBakeOrReadBackEndsTheRunWithItsCode) {
  const struct {
    const char* name;
    const char* state;
    const char* status_error;
    const char* read_back_error;
    const char* code;
    const char* error;
    const char* fix;
  } cases[] = {
      {"a failed bake", "failed", "no depth format the GPU both renders and samples", "", "probes.bake.failed",
       "no depth format the GPU both renders and samples", "see render3d.probes.unavailable in the log"},
      {"a failed read-back", "ready", "", "the atlas could not be read back: lost", "probes.cache.read_back_failed",
       "the atlas could not be read back: lost", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The tool is shared by both cases, so its count returns to 0 and the second case waits its
    // two frames again. The exit code returns to -1, a value neither case expects, so an old
    // result cannot pass for a new one.
    tool.frames = 0;
    exit_code = -1;
    renderer.status.state = c.state;
    renderer.status.error = c.status_error;
    renderer.status.cache_verdict = "missing";
    renderer.read_back_error = c.read_back_error;
    const json report = run();
    ASSERT_FALSE(report.is_null());
    EXPECT_EQ(report["code"], c.code);
    EXPECT_EQ(report["error"], c.error);
    // A null fix means the report must leave the key out, not carry an empty text.
    if (c.fix != nullptr) {
      EXPECT_EQ(report["fix"], c.fix);
    } else {
      EXPECT_FALSE(report.contains("fix")) << report.dump();
    }
    EXPECT_EQ(report["frames"], 3);
    EXPECT_EQ(report["ok"], false);
    EXPECT_EQ(report["written"], false);
    EXPECT_EQ(exit_code, 1);
    EXPECT_FALSE(std::filesystem::exists(root + renderer.status.cache_path));
  }
}

// Every call but the rename goes through.
class FailingRename : public game::platform::FileOps {
 public:
  bool rename_replace(const std::string&, const std::string&) override {
    // The reported error ends with the system's text for errno, so it has to be set before the
    // failure is returned; EACCES reads as "Permission denied".
    errno = EACCES;
    return false;
  }
};

TEST_F(GiBakeCommandTest, AFailedRenameKeepsTheOldCache) {
  const std::string target = root + renderer.status.cache_path;
  std::filesystem::create_directories(std::filesystem::path(target).parent_path());
  // The stream is a temporary, closed at the end of this statement, so the old bytes are on disk
  // before the command runs.
  std::ofstream(target, std::ios::binary) << "old cache";
  FailingRename ops;
  tool.ops = &ops;
  renderer.status.state = "ready";
  renderer.status.cache_verdict = "stale";
  const json report = run();
  EXPECT_EQ(report["code"], "probes.cache.write_failed");
  const std::string error = report["error"];
  // The new cache goes to a temporary name beside the target, starting with the target's path and
  // a dot and ending in .tmp. The part between is left unchecked.
  EXPECT_TRUE(error.starts_with("could not rename " + target + ".") && error.ends_with(".tmp: Permission denied"))
      << error;
  EXPECT_EQ(report["written"], false);
  EXPECT_EQ(report["changed"], true);
  EXPECT_EQ(exit_code, 1);
  // The rename is the step that replaces the target, so when it fails the earlier file must still
  // read back byte for byte.
  std::ifstream in(target, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "old cache");
}

}  // namespace
