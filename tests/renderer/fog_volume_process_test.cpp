// Fog volumes as a game author meets them in a headless run of several
// seconds: forty boxes in view say once that only 32 are injected, and
// volumes in a scene without a volumetric fog say once that they draw
// nothing; each line's members word for word.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "testkit/run_process.h"
#include "testkit/source_copies.h"

namespace game {
namespace {

using nlohmann::json;

// A project copy of its own with one scene: a camera at the origin looking
// down -z and `boxes` fog volumes in a row ahead of it.
std::unique_ptr<testkit::OwnFixtureCopy> project_with_volumes(int boxes, bool environment_fog) {
  auto copy = std::make_unique<testkit::OwnFixtureCopy>("effect_nodes_3d");
  const std::string dir = copy->root();
  json scene;
  scene["nodes"] = json::array();
  scene["nodes"].push_back({{"type", "Camera3D"}, {"name", "Cam"}, {"current", true}, {"position", {0, 0, 0}}});
  for (int i = 0; i < boxes; ++i) {
    scene["nodes"].push_back({{"type", "FogVolume"},
                              {"name", "Box" + std::to_string(i)},
                              {"position", {0.1 * (i % 5), 0, -4 - 0.5 * i}},
                              {"size", {1, 1, 1}}});
  }
  if (environment_fog) scene["environment"] = {{"volumetric_fog", {{"density", 0}, {"length", 64}}}};
  std::ofstream(dir + "/scenes/volumes.json") << scene.dump(1);
  return copy;
}

std::vector<std::string> lines_with(const testkit::ProcessResult& r, const std::string& code) {
  std::vector<std::string> out;
  for (const std::string& line : r.err_lines()) {
    if (line.find(code) != std::string::npos) out.push_back(line);
  }
  return out;
}

testkit::ProcessResult run_for_seconds(const std::string& dir, const std::string& wait_for) {
  testkit::ProcessOptions o;
  o.env["SDL_VIDEODRIVER"] = "offscreen";
  o.unset_env = {"DISPLAY", "TAVRIC_DEBUG_GPU_FAIL_AFTER_FRAMES"};
  o.timeout_seconds = 90;
  o.signal_after = wait_for;
  o.signal_delay_ms = 3000;
  return testkit::run_tavric({"--project", dir, "--headless", "--scene", "scenes/volumes.json"}, o);
}

TEST(FogVolumeProcess, FortyBoxesInViewWarnOnceThatEightAreLeftOut) {
  const auto project = project_with_volumes(40, true);
  const testkit::ProcessResult r = run_for_seconds(project->root(), "volume_limit");
  const std::vector<std::string> lines = lines_with(r, "render3d.volumetric_fog.volume_limit");
  ASSERT_EQ(lines.size(), 1u) << r.err;
  EXPECT_EQ(json::parse(lines[0]),
            json::parse("{\"code\":\"render3d.volumetric_fog.volume_limit\",\"max\":32,\"in_view\":40,\"dropped\":8,\"message\":"
            "\"more FogVolume nodes reach the view than one frame injects: the farthest are left out\",\"fix\":"
            "\"merge neighbouring volumes into one larger shape, or hide the far ones (visible = false)\"}"));
  EXPECT_TRUE(lines_with(r, "volumes_unused").empty()) << r.err;
}

TEST(FogVolumeProcess, VolumesWithoutAnEnvironmentFogSayOnceThatTheyDrawNothing) {
  const auto project = project_with_volumes(3, false);
  const testkit::ProcessResult r = run_for_seconds(project->root(), "volumes_unused");
  const std::vector<std::string> lines = lines_with(r, "render3d.volumetric_fog.volumes_unused");
  ASSERT_EQ(lines.size(), 1u) << r.err;
  EXPECT_EQ(json::parse(lines[0]),
            json::parse("{\"code\":\"render3d.volumetric_fog.volumes_unused\",\"volumes\":3,\"message\":\"the scene has FogVolume "
            "nodes but its environment has no volumetric_fog: they draw nothing\",\"fix\":\"declare "
            "environment.volumetric_fog (\\\"volumetric_fog\\\": {\\\"density\\\": 0} = only the volumes' fog)\"}"));
  EXPECT_TRUE(lines_with(r, "volume_limit").empty()) << r.err;
}

}  // namespace
}  // namespace game
