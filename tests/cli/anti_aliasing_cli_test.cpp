// The 3D anti-aliasing settings as an author runs them: a project asking
// for 8x MSAA, TAA and FXAA runs its 3D scene with at most one line about
// the sample count the GPU has, and no line about a missing shader.
#include <gtest/gtest.h>

#include "cli_helpers.h"

namespace {

using nlohmann::json;

TEST(AntiAliasingCli, EightSamplesTaaAndFxaaRunWithOneSampleCountLine) {
  cli::ProjectCopy project(cli::fixture("scene3d_antialiasing"));
  testkit::ProcessOptions options;
  options.timeout_seconds = 60;
  const auto r = cli::run({"--project", project.root(), "--headless"}, options);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::string> err = r.err_lines();
  EXPECT_TRUE(cli::has_line(err, "[luau] aa: done")) << r.err;
  int unsupported = 0;
  for (const json& line : cli::json_lines(err)) {
    const std::string code = line.value("code", "");
    EXPECT_NE(code, "render3d.taa.unavailable") << line.dump();
    EXPECT_NE(code, "render3d.fxaa.unavailable") << line.dump();
    EXPECT_NE(code, "render3d.motion.unavailable") << line.dump();
    EXPECT_NE(code, "render3d.motion.shader_unavailable") << line.dump();
    EXPECT_NE(code, "render3d.msaa.create_failed") << line.dump();
    if (code != "render3d.msaa.unsupported") continue;
    ++unsupported;
    // lavapipe renders 1 and 4 samples.
    EXPECT_EQ(line.value("requested", ""), "8x");
    EXPECT_NE(line.value("used", ""), "8x");
  }
  EXPECT_LE(unsupported, 1) << r.err;
}

}  // namespace
