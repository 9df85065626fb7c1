// The window host's small services: reduced motion, engine resource paths,
// SDL's default log levels, and the --render-caps command end to end.
#include "app/window/window_host_services.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "assets/project_roots.h"
#include "testkit/run_process.h"
#include "window_host_fixture.h"

namespace game {
namespace {

// The environment reader has three results: true, false, or nothing when the variable is unset or
// its value is not recognised. Letter case is ignored but surrounding space is not, so "REDUCE"
// reads as true while " 1" reads as nothing.
TEST(WindowServices, ReducedMotionEnvironment) {
  apptest::EnvGuard env;
  struct Case {
    const char* value;
    std::optional<bool> read;
  };
  const Case cases[] = {{"reduce", true},  {"REDUCE", true},       {"1", true},      {"TRUE", true},
                        {"no-preference", false}, {"No-Preference", false}, {"0", false}, {"false", false},
                        {"yes", {}},       {"", {}},               {" 1", {}}};
  for (const Case& c : cases) {
    env.set("TAVRIC_PREFERS_REDUCED_MOTION", c.value);
    EXPECT_EQ(read_reduced_motion_env(), c.read) << "'" << c.value << "'";
    // The plain bool query folds "nothing" into false, so "yes" gives no reading above and no
    // reduced motion here.
    EXPECT_EQ(prefers_reduced_motion(), c.read.value_or(false)) << "'" << c.value << "'";
  }
  env.unset("TAVRIC_PREFERS_REDUCED_MOTION");
  EXPECT_EQ(read_reduced_motion_env(), std::nullopt);
  EXPECT_FALSE(prefers_reduced_motion());
}

TEST(WindowServices, EngineResourcePathIsUnderTheBaseRoot) {
  // base_root() hands out a reference to shared state, so the old value is put back at the end.
  // The checks in between are EXPECTs, which do not return early and skip that.
  const std::string saved = base_root();
  base_root() = "/opt/tavric/";
  EXPECT_EQ(engine_resource_path("shaders/"), "/opt/tavric/shaders/");
  base_root() = "";
  // SDL may return null here, which std::string must not be built from. The buffer belongs to the
  // caller and is released with SDL_free.
  char* sdl_base = SDL_GetBasePath();
  const std::string expected = std::string(sdl_base ? sdl_base : "") + "shaders/";
  SDL_free(sdl_base);
  EXPECT_EQ(engine_resource_path("shaders/"), expected);
  base_root() = saved;
}

TEST(WindowServices, DefaultLogPriorities) {
  apptest::EnvGuard env;
  env.unset("SDL_LOGGING");
  // This call overwrites every category, so it has to come before the two individual levels. SDL
  // orders priorities from VERBOSE up to CRITICAL: ERROR lies above WARN and must come down, while
  // INFO and VERBOSE lie below it and must stay.
  SDL_LogSetAllPriority(SDL_LOG_PRIORITY_ERROR);
  SDL_LogSetPriority(SDL_LOG_CATEGORY_RENDER, SDL_LOG_PRIORITY_INFO);
  SDL_LogSetPriority(SDL_LOG_CATEGORY_TEST, SDL_LOG_PRIORITY_VERBOSE);
  ASSERT_TRUE(set_default_log_priorities());
  // Quieter categories now show warnings; more talkative ones keep their level.
  EXPECT_EQ(SDL_LogGetPriority(SDL_LOG_CATEGORY_APPLICATION), SDL_LOG_PRIORITY_WARN);
  EXPECT_EQ(SDL_LogGetPriority(SDL_LOG_CATEGORY_VIDEO), SDL_LOG_PRIORITY_WARN);
  EXPECT_EQ(SDL_LogGetPriority(SDL_LOG_CATEGORY_RENDER), SDL_LOG_PRIORITY_INFO);
  EXPECT_EQ(SDL_LogGetPriority(SDL_LOG_CATEGORY_TEST), SDL_LOG_PRIORITY_VERBOSE);
  // SDL_LOGGING set: SDL's own configuration is left alone.
  env.set("SDL_LOGGING", "app=error");
  // CRITICAL is neither WARN nor the level named in SDL_LOGGING, so finding it unchanged shows the
  // call wrote nothing.
  SDL_LogSetPriority(SDL_LOG_CATEGORY_APPLICATION, SDL_LOG_PRIORITY_CRITICAL);
  EXPECT_FALSE(set_default_log_priorities());
  EXPECT_EQ(SDL_LogGetPriority(SDL_LOG_CATEGORY_APPLICATION), SDL_LOG_PRIORITY_CRITICAL);
  // Log priorities are process-wide and EnvGuard restores only the environment.
  SDL_LogSetAllPriority(SDL_LOG_PRIORITY_INFO);
}

TEST(WindowServices, TextInputWithoutAWindowDoesNothing) {
  // Text input state is global to SDL, so the test compares with the state it found instead of
  // assuming it is off.
  const SDL_bool before = SDL_IsTextInputActive();
  start_text_input(nullptr);
  set_text_input_area(nullptr, Rect2{1, 2, 3, 4});
  EXPECT_EQ(SDL_IsTextInputActive(), before);
  stop_text_input(nullptr);
  EXPECT_EQ(SDL_IsTextInputActive(), before);
}

TEST(RenderCapsCommand, PrintsTheDeviceReportWithAndWithoutADisplay) {
  for (bool display : {false, true}) {
    testkit::ProcessOptions options;
    if (!display) {
      options.unset_env = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    } else if (std::getenv("DISPLAY") == nullptr) {
      continue;
    }
    const auto r = testkit::run_tavric({"--render-caps", "--json"}, options);
    // Only this exit code together with this message counts as a missing device; other failures
    // reach the assertion below. The skip leaves the whole test, including the depth case after
    // the loop.
    if (r.exit_code == 1 && r.err.find("SDL_CreateGPUDevice failed") != std::string::npos) {
      GTEST_SKIP() << "no Vulkan 1.3 device";
    }
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_EQ(r.out_lines().size(), 1u) << r.out;
    // With exceptions off, malformed output yields a discarded value, which is_object() rejects,
    // so the raw text gets printed.
    const nlohmann::json report = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_TRUE(report.is_object()) << r.out;
    // The keys in their fixed order.
    const char* keys[] = {"schema_version", "driver", "hdr_tier", "gpu_tier", "compute", "scene_formats",
                          "depth_tier", "depth", "shadow_depth", "3d_available", "displays"};
    // Order is checked on the raw text because the parsed object sorts its keys. Each search
    // starts at the previous match, and the closing quote in the pattern keeps "depth" from
    // matching "depth_tier".
    size_t at = 0;
    for (const char* k : keys) {
      const size_t pos = r.out.find(std::string("\"") + k + "\":", at);
      ASSERT_NE(pos, std::string::npos) << k;
      at = pos;
    }
    EXPECT_EQ(report["schema_version"], 1);
    EXPECT_EQ(report["driver"], "vulkan");
    EXPECT_EQ(report["gpu_tier"]["driver"], "vulkan");
    EXPECT_EQ(report["scene_formats"].size(), 2u);
    EXPECT_TRUE(report["displays"].is_array());
    EXPECT_EQ(report["displays"].empty(), false) << "SDL's video (offscreen without a display) lists one";
    // The compute self-test ran on the device and read its values back.
    EXPECT_EQ(report["compute"]["available"], true) << r.out;
    EXPECT_EQ(report["compute"]["verified"], true) << r.out;
    EXPECT_EQ(report["compute"]["mismatches"], 0) << r.out;
    EXPECT_TRUE(report["compute"]["ms"].is_number()) << r.out;
  }
  // Denying every depth format leaves no 3D.
  testkit::ProcessOptions options;
  options.unset_env = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
  // Set for the child process only. No skip is needed here, since the run without a display has
  // already found a device.
  options.env["TAVRIC_DEBUG_DENY_DEPTH_FORMATS"] = "d32_float,d24_unorm,d16_unorm";
  const auto r = testkit::run_tavric({"--render-caps", "--json"}, options);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const nlohmann::json report = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_TRUE(report.is_object()) << r.out;
  EXPECT_EQ(report["depth_tier"], "none");
  // Whole objects are compared, so an extra or missing key fails too. The requested format is
  // still reported as d32_float although it was denied.
  EXPECT_EQ(report["depth"], nlohmann::json::parse(R"({"requested":"d32_float","degraded":true,
                                                      "reason":"no_depth_format"})"));
  EXPECT_EQ(report["shadow_depth"], "none");
  EXPECT_EQ(report["3d_available"], false);
}

}  // namespace
}  // namespace game
