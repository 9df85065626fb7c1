// The example's 3D level cannot be left by falling: a hero carried past the
// terrain's edge falls, and once it is below the level it starts again where
// the scene put it, and comes to rest there on the ground. A hero walking
// east from its start, off the grey floor and onto the terrain where it
// begins to rise, keeps to the ground.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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

// Replaces `from` in `text` (which must hold it) with `to`.
void patch(std::string& text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

TEST(Hello3DLevel, TheHeroWalkingEastOffTheFloorKeepsToTheRisingTerrain) {
  cli::ProjectCopy project(cli::example("hello"));
  std::string script;
  {
    std::ifstream in(project.root() + "/scripts/hero3d.luau");
    script.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The stick held right; each tick after the move the hero's place and the
  // ground a ray finds straight below it.
  ASSERT_NO_FATAL_FAILURE(patch(
      script, "local stick = Input.get_vector(\"move_left\", \"move_right\", \"move_forward\", \"move_back\")",
      "local stick = Vec2(1, 0)"));
  ASSERT_NO_FATAL_FAILURE(patch(
      script, "\tself:move_and_slide()\n",
      "\tself:move_and_slide()\n"
      "\tdo\n"
      "\t\tlocal p = self.global_position\n"
      "\t\tlocal hit = Engine.physics3d_raycast(p + Vec3(0, 1, 0), p - Vec3(0, 2, 0), nil, { exclude = { self } })\n"
      "\t\tprint(string.format(\"test: walk %.4f %.4f %.4f %s\", p.x, p.y, hit and hit.point.y or -99, "
      "tostring(self.is_on_floor)))\n"
      "\t\tif p.x > 5.5 then print(\"test: done\") end\n"
      "\tend\n"));
  ASSERT_NO_FATAL_FAILURE(patch(script, "print(\"hello3d: hero fell off the level and starts again\")",
                                "print(\"hello3d: hero fell off the level and starts again\")\n\t\tprint(\"test: done\")"));
  project.write("scripts/hero3d.luau", script);
  testkit::ProcessOptions options;
  options.signal_after = "test: done";
  options.timeout_seconds = 120;
  const auto r = cli::run({"--project", project.root(), "--scene", "scenes/hello3d.json", "--headless"}, options);
  const std::vector<std::string> lines = cli::luau_lines(r.err_lines());
  ASSERT_NE(std::find(lines.begin(), lines.end(), "test: done"), lines.end()) << r.err;
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "hello3d: hero fell off the level and starts again"), lines.end())
      << r.err;
  int on_terrain = 0;
  for (const std::string& line : lines) {
    double x = 0, y = 0, ground = 0;
    char floor[8] = {};
    if (std::sscanf(line.c_str(), "test: walk %lf %lf %lf %7s", &x, &y, &ground, floor) != 4) continue;
    if (x < 2.5) continue;  // still on the floor
    ++on_terrain;
    ASSERT_NEAR(y, ground, 0.03) << line;
    ASSERT_STREQ(floor, "true") << line;
    if (x > 5.5) break;
  }
  // From the floor's edge to x 5.5 at 3 m/s, 60 ticks a second.
  EXPECT_GE(on_terrain, 50) << r.err;
}

}  // namespace
