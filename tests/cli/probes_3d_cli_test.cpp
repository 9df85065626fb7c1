// Probes in a scene as an author runs it headless: the bake runs without a
// failure line, reflection probes under the lambert shading model are named
// once, and more reflection probes than a scene bakes are named once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_helpers.h"

namespace {

using nlohmann::json;

using cli::lines_with;

// The room has one reflection probe, and lambert surfaces cannot show it. That is advice to the
// author and not a fault, so the run still exits with 0.
TEST(Probes3DCli, ALambertSceneBakesItsProbesAndSaysOnceThatNothingReflectsThem) {
  cli::ProjectCopy project(cli::fixture("probes_3d"));
  testkit::ProcessOptions options;
  // Baking comes on top of the normal run, so the process gets a limit of its own.
  options.timeout_seconds = 60;
  const auto r = cli::run({"--project", project.root(), "--headless", "--scene", "scenes/room.json"}, options);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::string> err = r.err_lines();
  EXPECT_TRUE(cli::has_line(err, "[luau] probes: done")) << r.err;
  EXPECT_TRUE(lines_with(err, "render3d.probes.unavailable").empty()) << r.err;
  const std::vector<json> pbr = lines_with(err, "render3d.probes.reflection_needs_pbr");
  // The assert checks that the report comes once, and also keeps `pbr[0]` valid.
  ASSERT_EQ(pbr.size(), 1u) << r.err;
  // The whole object is compared, so a field added to the diagnostic fails here as well as a
  // changed text.
  EXPECT_EQ(pbr[0],
            (json{{"code", "render3d.probes.reflection_needs_pbr"},
                  {"probes", 1},
                  {"message", "the scene has ReflectionProbe nodes but rendering.shading_model is lambert: no surface "
                              "reflects them"},
                  {"fix", "set project.json rendering.shading_model to \"pbr\" (the metallic-roughness surfaces "
                          "reflect), or remove the probes"}}));
  EXPECT_TRUE(lines_with(err, "render3d.probes.gi_limit").empty()) << r.err;
  EXPECT_TRUE(lines_with(err, "render3d.probes.reflection_limit").empty()) << r.err;
}

// Seventeen is the smallest count over the limit of 16. The scene still loads and exits with 0,
// and only the probe past the limit goes without a reflection.
TEST(Probes3DCli, SeventeenReflectionProbesAreNamedOnce) {
  cli::ProjectCopy project(cli::fixture("probes_3d"));
  testkit::ProcessOptions options;
  options.timeout_seconds = 60;
  const auto r =
      cli::run({"--project", project.root(), "--headless", "--scene", "scenes/many_reflections.json"}, options);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const std::vector<json> limit = lines_with(r.err_lines(), "render3d.probes.reflection_limit");
  ASSERT_EQ(limit.size(), 1u) << r.err;
  // `probes` is the number in the scene, not the number left out. Which ones are dropped depends
  // on tree order, so moving a node can change the result.
  EXPECT_EQ(limit[0],
            (json{{"code", "render3d.probes.reflection_limit"},
                  {"max", 16},
                  {"probes", 17},
                  {"message", "more ReflectionProbe nodes than one scene bakes: the ones after the first 16 (tree "
                              "order) reflect nothing"},
                  {"fix", "merge neighbouring boxes into one larger probe (box_projection keeps a long room right)"}}));
}

}  // namespace
