// A 3D scene's first frame as an author runs it headless: the pipelines it
// draws with are built by its load, so no frame reports waiting for one.
#include <gtest/gtest.h>

#include <string>

#include "cli_helpers.h"

namespace {

constexpr const char* kProject = R"({
  "main_scene": "scenes/box.json",
  "application": { "name": "one box" },
  "display": { "window": { "size": { "viewport_width": 160, "viewport_height": 120 } } }
})";

// Quits once the frames it counts have run; says so, so a run that ended
// early is told apart from one that drew.
constexpr const char* kQuit = R"(--@layer nodes
local M = {}
M.class = "Quit"

function M.Process(self, dt)
	self.frames = (self.frames or 0) + 1
	if self.frames >= 4 then
		print("box: frames done")
		Engine.quit()
	end
end

return M
)";

TEST(SceneLoadPipelinesCli, OneUnshadedBoxWaitsForNoPipeline) {
  testkit::TempDir project;
  project.write("project.json", kProject);
  project.write("scripts/quit.luau", kQuit);
  project.write("scenes/box.json", R"({
  "nodes": [
    {"type": "Camera3D", "name": "Cam", "position": [0, 1, 4], "current": true},
    {"type": "MeshInstance3D", "name": "Box", "mesh": {"primitive": "box", "size": [1, 1, 1]}, "unshaded": true},
    {"type": "Node", "name": "Quit", "script": "scripts/quit.luau"}
  ]
})");
  const auto r = cli::run({"--project", project.path().string(), "--headless"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string all = r.out + r.err;
  ASSERT_NE(all.find("box: frames done"), std::string::npos) << all;
  EXPECT_EQ(all.find("render3d.pipeline.created"), std::string::npos) << all;
}

}  // namespace
