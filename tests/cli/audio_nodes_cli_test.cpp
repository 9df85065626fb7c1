// The audio nodes as a game meets them, offline: a scene's music starts on
// ready and checks its stems' formats, a 2D player loops, a script drives
// the players and the stems and meets their refusals; the run prints
// exactly these lines, in order, and ends well.
#include <gtest/gtest.h>

#include "cli_helpers.h"

namespace {

// Plays one fixture game through the executable twice, once with the offline mixer and once with
// no usable audio driver, and reads its standard error. The filter keeps what the script, the
// audio nodes and sound creation print and drops the rest, such as the mixer's start-up line. With
// a mixer the kept lines must equal the expected list as a whole; without one, single lines are
// looked up.
std::vector<std::string> audio_lines(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    for (const char* prefix : {"[luau] ", "InteractiveMusic[", "AudioPlayer", "AudioServer: create_sound"}) {
      if (line.rfind(prefix, 0) == 0) {
        out.push_back(line);
        // A line is taken once, even if it should match more than one prefix.
        break;
      }
    }
  }
  return out;
}

TEST(AudioNodesCli, ASceneOfAudioNodesDrivenByItsScript) {
  const std::string root = cli::fixture("audio_nodes_game");
  const auto r = cli::run({root, "--headless", "--offline-audio"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The refused sound is reported with its full path, so the expected text is built from the
  // fixture's root, adding a slash only where the root lacks one.
  const std::string project = root + (root.back() == '/' ? "" : "/");
  const std::vector<std::string> want = {
      "InteractiveMusic[Music]: stem 'c' (sr=11025 ch=1 len=5512) differs from 'a' (sr=8000 ch=1 len=4000)",
      "InteractiveMusic[Music]: stem format mismatch \xE2\x80\x94 sync may drift",
      "[luau] music=3,true,Music,true",
      "[luau] coin=true,sounds/blip.wav,Sfx,true",
      "[luau] jump=true,1",
      "AudioServer: create_sound: asset not found in override/pak/loose sources: " + project + "sounds/none.wav",
      "[luau] lost=false",
      "[luau] pitch_zero=pitch_scale must be a number > 0 (godot pitch_scale: 1 = as recorded, 2 = an octave up and "
      "twice as fast, 0.5 = an octave down) (got 0.000000)",
      "[luau] playing_write=NodeHandle: cannot write 'playing'. Not a writable engine property, and direct writes to "
      "another node's script fields are gated \xE2\x80\x94 call a declared method (e.g. target:set_playing(v)) or add "
      "'playing' to the target's M.writable = { ... }.",
      "[luau] max_db_on_player=NodeHandle: cannot read 'max_db': not a property or method of AudioPlayer (node "
      "'Jump') \xE2\x80\x94 a typo, or another engine's name (the members are `declare class AudioPlayer` in "
      "generated/luau/engine_defs.d.luau; a value read through get_children() is untyped: `local n: AudioPlayer = "
      "child` lets validate check it)",
      "[luau] unknown_stem=-1",
      "InteractiveMusic[Music]: fade_stem: unknown stem 'nope'",
      "[luau] faded=0,0.25",
      "[luau] stopped=false,false",
  };
  // Whole lists are compared, so an extra, missing or reordered line fails as well as a changed
  // one.
  EXPECT_EQ(audio_lines(r.err_lines()), want) << r.err;
  // The one sound that could not be made is also a diagnostic of its file.
  const std::vector<nlohmann::json> diagnostics = cli::json_lines(r.err_lines());
  // Must hold before the first element is read below.
  ASSERT_EQ(diagnostics.size(), 1u) << r.err;
  EXPECT_EQ(diagnostics[0]["code"], "audio.sound.load_failed");
  EXPECT_EQ(diagnostics[0]["file"], "sounds/none.wav");
  EXPECT_EQ(diagnostics[0]["node"], "Lost");
}

// Leaving out the offline option is what makes the missing driver matter, since the offline mixer
// opens no device.
TEST(AudioNodesCli, WithoutAMixerNothingPlaysAndTheRunGoesOn) {
  testkit::ProcessOptions options;
  options.env["SDL_AUDIODRIVER"] = "no-such-driver";
  const auto r = cli::run({cli::fixture("audio_nodes_game"), "--headless"}, options);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const auto lines = audio_lines(r.err_lines());
  // Only the second value differs from the run with a mixer, where it is true; the count, the bus
  // and the last flag stay the same.
  EXPECT_TRUE(cli::has_line(lines, "[luau] music=3,false,Music,true")) << r.err;
  EXPECT_TRUE(cli::has_line(lines, "[luau] coin=false,sounds/blip.wav,Sfx,true")) << r.err;
  EXPECT_TRUE(cli::has_line(lines, "[luau] lost=false")) << r.err;
  EXPECT_TRUE(cli::has_line(lines, "[luau] stopped=false,false")) << r.err;
  // No line may start this way: without a mixer the stems' formats are not reported. Other
  // messages of the same node are still allowed.
  for (const std::string& line : lines) EXPECT_NE(line.rfind("InteractiveMusic[Music]: stem", 0), 0u) << line;
}

}  // namespace
