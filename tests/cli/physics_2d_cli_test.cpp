// A scene of every 2D physics type, built from its keys and run headless:
// a ball comes to rest on a static floor, a body falls through an area
// exactly as in free fall, and the keys the loader cannot use are reported.
#include <gtest/gtest.h>

#include "cli_helpers.h"

namespace {

TEST(Physics2DCli, BodiesFromTheSceneFallCollideAndRest) {
  const auto r = cli::run({"--project", cli::fixture("physics_2d_scene"), "--headless"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const auto lines = r.err_lines();
  EXPECT_TRUE(cli::has_line(lines, "SceneLoader: unknown shape type 'CapsuleShape2D' at '/Walker/Shape'")) << r.err;
  EXPECT_TRUE(cli::has_line(lines, "SceneLoader: motion_mode must be 'floating' or 'grounded' (got 'Grounded')"))
      << r.err;
  // Radius 8 on a floor whose top is at y = 190.
  EXPECT_TRUE(cli::has_line(lines, "[luau] physics: ball\t182.00")) << r.err;
  // The faller inside the area and its twin outside it are at the same height.
  std::string faller;
  for (const std::string& l : lines) {
    if (l.rfind("[luau] physics: faller\t", 0) == 0) faller = l;
  }
  ASSERT_FALSE(faller.empty()) << r.err;
  const size_t tab = faller.rfind('\t');
  const std::string first = faller.substr(23, tab - 23);
  EXPECT_EQ(first, faller.substr(tab + 1)) << faller;
  // The types are built, so none stands in as a plain node.
  EXPECT_EQ(r.err.find("is not built in yet"), std::string::npos) << r.err;
}

}  // namespace
