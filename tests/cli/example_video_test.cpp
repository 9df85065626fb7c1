// The example's video screen as a game author meets it: run headless with
// offline sound and a probe node added to a copy of the project, the screen
// plays its looping video with its sound on Sfx and says nothing wrong.
#include <gtest/gtest.h>

#include <fstream>

#include "cli_helpers.h"

namespace {

const std::string kExample = cli::example("hello");

TEST(ExampleVideo, TheScreenLoopsItsVideoWithItsSoundOnSfx) {
  cli::ProjectCopy project(kExample);
  std::ifstream in(project.root() + "/scenes/main.json");
  nlohmann::json scene = nlohmann::json::parse(in);
  scene["nodes"].push_back({{"type", "Node"}, {"name", "VideoProbe"}, {"script", "scripts/video_probe.luau"}});
  project.write("scenes/main.json", scene.dump(1));
  // The video is 2 s long: past 2.5 s of play a loop is already behind it.
  project.write("scripts/video_probe.luau", R"(--@layer nodes
local M = {}
M.class = "VideoProbe"
function M.Ready(self)
	self.t = 0
	self.screen = self:get_node("../World/Screen")
	print("probe: start", self.screen.playing, self.screen.video, self.screen.bus, self.screen.loop)
end
function M.Process(self, dt)
	self.t += dt
	if self.t >= 2.5 then
		local s = self.screen
		print("probe: later", s.playing, s.duration > 1.9, s.playback_position < 1.0, s.queue_length)
		Engine.quit()
	end
end
return M
)");
  const auto r = cli::run({"--project", project.root(), "--headless", "--offline-audio"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto lines = r.err_lines();
  EXPECT_TRUE(cli::has_line(lines, "[luau] probe: start\ttrue\tassets/video/screen.mp4\tSfx\ttrue")) << r.err;
  EXPECT_TRUE(cli::has_line(lines, "[luau] probe: later\ttrue\ttrue\ttrue\t0")) << r.err;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("\"code\":\"video."), std::string::npos) << line;
    EXPECT_EQ(line.rfind("[video] ", 0), std::string::npos) << line;
  }
}

}  // namespace
