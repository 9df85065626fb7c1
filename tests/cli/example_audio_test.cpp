// The example's sound as its scene sets it up, run offline with a probe
// node added to a copy of the project: the music's two stems play on Music
// in step (same format, no mismatch), its "air" stem waits silent for a jump
// and fades as the hero script fades it, and the circling coin's shimmer
// loops on Sfx.
#include <gtest/gtest.h>

#include <fstream>

#include "cli_helpers.h"

namespace {

const std::string kExample = cli::example("hello");

TEST(ExampleAudio, TheMusicStemsAndTheCoinsShimmerPlay) {
  cli::ProjectCopy project(kExample);
  std::ifstream in(project.root() + "/scenes/main.json");
  nlohmann::json scene = nlohmann::json::parse(in);
  scene["nodes"].push_back({{"type", "Node"}, {"name", "AudioProbe"}, {"script", "scripts/audio_probe.luau"}});
  project.write("scenes/main.json", scene.dump(1));
  project.write("scripts/audio_probe.luau", R"(--@layer nodes
local M = {}
M.class = "AudioProbe"
function M.Ready(self)
	self.t = 0
	self.music = self:get_node("../Music")
	self.hum = self:get_node("../World/Orbiter/Hum")
end
function M.Process(self, dt)
	self.t += dt
	if self.t >= 0.3 and not self.fading then
		self.fading = true
		print("probe: music", self.music.playing, self.music.stem_count, self.music.bus, self.music:stem_volume("air"))
		print("probe: hum", self.hum.playing, self.hum.stream, self.hum.bus, self.hum.loop)
		self.music:fade_stem("air", 1, 0.15)
	elseif self.fading and self.t >= 0.6 then
		print("probe: air", self.music:stem_volume("air"))
		Engine.quit()
	end
end
return M
)");
  const auto r = cli::run({"--project", project.root(), "--headless", "--offline-audio"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto lines = r.err_lines();
  EXPECT_TRUE(cli::has_line(lines, "[luau] probe: music\ttrue\t2\tMusic\t0")) << r.err;
  EXPECT_TRUE(cli::has_line(lines, "[luau] probe: hum\ttrue\tassets/sfx/hum.wav\tSfx\ttrue")) << r.err;
  EXPECT_TRUE(cli::has_line(lines, "[luau] probe: air\t1")) << r.err;
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("InteractiveMusic["), std::string::npos) << line;
    EXPECT_EQ(line.find("AudioPlayer2D["), std::string::npos) << line;
    EXPECT_EQ(line.find("create_sound"), std::string::npos) << line;
  }
}

}  // namespace
