// The example's 3D level cannot be left by falling: a hero carried past the
// terrain's edge falls, and once it is below the level it starts again where
// the scene put it, and comes to rest there on the ground.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <fstream>

#include "cli_helpers.h"

namespace {

using nlohmann::json;

TEST(Hello3DLevel, TheHeroFallingOffTheEdgeStartsAgain) {
  cli::ProjectCopy project(cli::example("hello"));
  const std::string scene_path = project.root() + "/scenes/hello3d.json";
  std::ifstream in(scene_path);
  json scene = json::parse(in);
  json start;
  for (const json& n : scene["nodes"]) {
    if (n.value("name", "") == "Hero") start = n["position"];
  }
  ASSERT_TRUE(start.is_array());
  // Half a second in, the hero is put 25 m past the terrain's east edge.
  scene["nodes"].push_back({{"type", "Node"}, {"name", "Pusher"}, {"script", "scripts/test_pusher.luau"}});
  project.write("scenes/hello3d.json", scene.dump());
  project.write("scripts/test_pusher.luau",
                "--@layer nodes\nlocal M = {}\nM.class = \"TestPusher\"\n"
                "function M.PhysicsProcess(self, dt)\n"
                "  self.t = (self.t or 0) + dt\n"
                "  if self.t > 0.5 and not self.pushed then\n"
                "    self.pushed = true\n"
                "    local hero = self:get_node(\"../Hero\")\n"
                "    hero.position = Vec3(40, 1, hero.position.z)\n"
                "    print(\"test: pushed\")\n"
                "  end\n"
                "end\nreturn M\n");
  testkit::ProcessOptions options;
  options.signal_after = "hello3d: hero rests at";
  options.timeout_seconds = 120;
  const auto r = cli::run({"--project", project.root(), "--scene", "scenes/hello3d.json", "--headless"}, options);
  const std::vector<std::string> lines = cli::luau_lines(r.err_lines());
  auto index_of = [&](const std::string& prefix) {
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].rfind(prefix, 0) == 0) return static_cast<long>(i);
    }
    return -1L;
  };
  const long pushed = index_of("test: pushed");
  const long fell = index_of("hello3d: hero fell off the level and starts again");
  const long rests = index_of("hello3d: hero rests at");
  ASSERT_GE(pushed, 0) << r.err;
  ASSERT_GT(fell, pushed) << r.err;
  ASSERT_GT(rests, fell) << r.err;
  double x = 0, y = 0, z = 0;
  ASSERT_EQ(std::sscanf(lines[static_cast<size_t>(rests)].c_str(), "hello3d: hero rests at %lf %lf %lf", &x, &y, &z), 3);
  EXPECT_NEAR(x, start[0].get<double>(), 0.05);
  EXPECT_NEAR(z, start[2].get<double>(), 0.05);
  EXPECT_GT(y, -1.0);  // on the ground at the start, not still falling
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "hello3d: hero fell off the level and starts again"), 1) << r.err;
}

}  // namespace
