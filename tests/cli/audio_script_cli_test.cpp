// The Audio script module as a game's script meets it: a fixture project
// runs every member at its edges offline and prints each result; the run
// must print exactly the server's lines and the results, in order. With no
// audio device at all, every member gives its neutral result.
#include <gtest/gtest.h>

#include "cli_helpers.h"

namespace {

// The script's results and the server's lines, from the mixer's start on.
std::vector<std::string> module_lines(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    // Both kinds stay in one list in printed order, so a server message is checked to come just
    // before the result it belongs to.
    if (line.rfind("[luau] ", 0) == 0 || line.rfind("AudioServer: ", 0) == 0) out.push_back(line);
  }
  return out;
}

// The fixture's script prints one named result for each call, so a failure points at the call by
// its label. A result added to the script needs a line in this list and in the one for the run
// without a device.
TEST(AudioScriptCli, EveryMemberAtItsEdgesOffline) {
  const std::string root = cli::fixture("audio_script");
  const auto r = cli::run({root, "--headless", "--offline-audio"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // A relative path that is not found is reported joined to the project's root, while the climbing
  // and absolute paths below are reported just as the script gave them.
  const std::string missing = root + (root.back() == '/' ? "" : "/") + "missing.wav";
  // A bare false is a refusal by the server, while false followed by a message is a script error
  // for a wrong argument. Effects without a name get the bus name and a number counted for that
  // bus: Music gives 0 and 1, "hp" uses up no number, the next is Music:2, and Sfx starts again at
  // 0. That makes four effects on Music, which is the count expected, and three once "hp" is
  // removed. Muting reads as volume 0 but keeps the level, so 0.75 is back after unmuting.
  const std::vector<std::string> want = {
      "AudioServer: initialised (sample_rate=48000, channels=2, buses=3, ducks=0, max_voices=8, offline)",
      "[luau] play=true",
      "[luau] play_string_volume=true",
      "[luau] play_bool_volume=true",
      "[luau] play_sfx=true",
      "AudioServer: play_oneshot: unknown bus 'Nope'",
      "[luau] play_unknown_bus=false",
      "AudioServer: play_oneshot: asset not found in override/pak/loose sources: " + missing,
      "[luau] play_missing=false",
      // Nothing outside the project's sources is opened from a script.
      "AudioServer: play_oneshot: asset not found in override/pak/loose sources: ../audio_problems/project.json",
      "[luau] play_climbing=false",
      "AudioServer: play_oneshot: asset not found in override/pak/loose sources: /etc/hostname",
      "[luau] play_absolute=false",
      "[luau] play_number_opts=false,invalid argument #2 to 'Audio.play' (table expected, got number)",
      "[luau] play_too_many=false,too many arguments (expected at most 2)",
      "[luau] play_no_path=false,missing argument #1 to 'Audio.play' (string expected)",
      "[luau] effect_default=Music:0",
      "[luau] effect_capital_reverb=Music:1",
      "[luau] effect_named=hp",
      "[luau] effect_huge_order=Music:2",
      "[luau] effect_reverb=Sfx:0",
      "[luau] effect_count=4",
      "AudioServer: add_bus_effect: Master cannot host effects",
      "[luau] effect_master=",
      "AudioServer: add_bus_effect: unknown bus 'Nope'",
      "[luau] effect_unknown_bus=",
      "[luau] effect_not_table=false,invalid argument #2 to 'Audio.add_bus_effect' (table expected, got string)",
      "[luau] param_cutoff=true",
      "[luau] param_cutoff_hz=true",
      "[luau] param_order=true",
      "AudioServer: set_bus_effect_param: unknown key 'gain'",
      "[luau] param_gain=false",
      "[luau] param_unknown_id=false",
      "[luau] remove=true",
      "AudioServer: remove_bus_effect: 'hp' not found on bus 'Music'",
      "[luau] remove_again=false",
      "[luau] effect_count_after=3",
      "[luau] effect_count_cleared=0",
      "[luau] effect_count_unknown=0",
      "[luau] has_music=true",
      "[luau] has_master=true",
      "[luau] has_nope=false",
      "[luau] bus_volume=0.75",
      "AudioServer: set_bus_volume: unknown bus 'Nope'",
      "[luau] bus_mute_unknown=true",
      "[luau] muted=true,0",
      "[luau] unmuted=false,0.75",
      "[luau] mute_number=false,invalid argument #2 to 'Audio.set_bus_mute' (boolean expected, got number)",
      "[luau] mute_nil=false,missing argument #2 to 'Audio.set_bus_mute' (boolean expected)",
      "[luau] master_negative=0",
      "[luau] master=0.5",
      "[luau] ducking_none=1",
      "[luau] ducking_no_key=1",
      "[luau] ducking_rule=1",
      "[luau] ducking_cleared=1",
      "[luau] ducking_not_table=false,invalid argument #1 to 'Audio.set_ducking' (table expected, got string)",
      "[luau] audio module done",
  };
  // The comparison covers the whole list, so a server message that appears, vanishes or moves
  // fails the test even when every result is right.
  EXPECT_EQ(module_lines(r.err_lines()), want) << r.err;
}

// Without the offline option the mixer has to open a device, and no driver has the name given
// here. The script is the same one as above, so the calls and their labels match and only the
// results differ.
TEST(AudioScriptCli, WithNoDeviceEveryMemberIsNeutral) {
  testkit::ProcessOptions options;
  options.env["SDL_AUDIODRIVER"] = "no-such-driver";
  const auto r = cli::run({cli::fixture("audio_script"), "--headless"}, options);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::string> lines = module_lines(r.err_lines());
  // Guards the two indexed reads below and the iterator moved two places on at the end, which
  // would be undefined on a shorter list.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "AudioServer: ma_engine_init failed (audio disabled)");
  // Only the beginning is compared, because the reason that follows the colon is not fixed by this
  // test.
  EXPECT_EQ(lines[1].rfind("AudioServer: the audio device did not open: ", 0), 0u) << lines[1];
  // Neutral means false for success and lookups, an empty string for an effect id, and 0 for
  // counts and volumes. Even Master is reported as absent. The ducking count is 1 in both runs, so
  // those lines do not tell a working mixer from a missing one. There are no server messages in
  // the list: with no mixer, an unknown bus or a missing file is refused silently.
  const std::vector<std::string> want = {
      "[luau] play=false",
      "[luau] play_string_volume=false",
      "[luau] play_bool_volume=false",
      "[luau] play_sfx=false",
      "[luau] play_unknown_bus=false",
      "[luau] play_missing=false",
      "[luau] play_climbing=false",
      "[luau] play_absolute=false",
      // Argument faults are still script errors.
      "[luau] play_number_opts=false,invalid argument #2 to 'Audio.play' (table expected, got number)",
      "[luau] play_too_many=false,too many arguments (expected at most 2)",
      "[luau] play_no_path=false,missing argument #1 to 'Audio.play' (string expected)",
      "[luau] effect_default=",
      "[luau] effect_capital_reverb=",
      "[luau] effect_named=",
      "[luau] effect_huge_order=",
      "[luau] effect_reverb=",
      "[luau] effect_count=0",
      "[luau] effect_master=",
      "[luau] effect_unknown_bus=",
      "[luau] effect_not_table=false,invalid argument #2 to 'Audio.add_bus_effect' (table expected, got string)",
      "[luau] param_cutoff=false",
      "[luau] param_cutoff_hz=false",
      "[luau] param_order=false",
      "[luau] param_gain=false",
      "[luau] param_unknown_id=false",
      "[luau] remove=false",
      "[luau] remove_again=false",
      "[luau] effect_count_after=0",
      "[luau] effect_count_cleared=0",
      "[luau] effect_count_unknown=0",
      "[luau] has_music=false",
      "[luau] has_master=false",
      "[luau] has_nope=false",
      "[luau] bus_volume=0",
      "[luau] bus_mute_unknown=false",
      "[luau] muted=false,0",
      "[luau] unmuted=false,0",
      "[luau] mute_number=false,invalid argument #2 to 'Audio.set_bus_mute' (boolean expected, got number)",
      "[luau] mute_nil=false,missing argument #2 to 'Audio.set_bus_mute' (boolean expected)",
      "[luau] master_negative=0",
      "[luau] master=0",
      "[luau] ducking_none=1",
      "[luau] ducking_no_key=1",
      "[luau] ducking_rule=1",
      "[luau] ducking_cleared=1",
      "[luau] ducking_not_table=false,invalid argument #1 to 'Audio.set_ducking' (table expected, got string)",
      "[luau] audio module done",
  };
  // Skips the two start-up lines checked above. Since the filter also keeps server lines, any
  // further one printed during the script would make the lists differ.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), want) << r.err;
}

}  // namespace
