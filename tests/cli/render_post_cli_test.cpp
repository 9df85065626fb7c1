// RenderPost as a game author meets it: build/tavric runs a project whose
// script is refused an effect the project never declared (with what to add)
// and a value out of range, pulses the declared vignette and fades the
// exposure with a tween that ends at its target before the game quits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_helpers.h"

namespace {

TEST(RenderPostCli, AScriptAdjustsTheDeclaredEffectsAndIsToldWhatToDeclare) {
  testkit::ProcessOptions options;
  options.timeout_seconds = 60;
  const auto r = cli::run({"--project", cli::fixture("render_post_script"), "--headless"}, options);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::string> lines = r.err_lines();
  EXPECT_TRUE(cli::has_line(lines, "[luau] post: start\t0\ttrue")) << r.err;
  EXPECT_TRUE(cli::has_line(lines,
                            "[luau] post: undeclared\tRenderPost.set_bloom_intensity: no bloom is declared for this "
                            "scene, so 'bloom_intensity' has nothing to adjust. Declare one first: \"bloom\": {} in "
                            "the scene's \"post\" block or in project.json \"rendering\": { \"post\": { ... } }"))
      << r.err;
  EXPECT_TRUE(cli::has_line(lines,
                            "[luau] post: range\tRenderPost.set_vignette_intensity: vignette_intensity must be a "
                            "finite number within [0, 1] (got 1.500000)"))
      << r.err;
  EXPECT_TRUE(cli::has_line(lines, "[luau] post: faded\t2\t0.75")) << r.err;
}

}  // namespace
