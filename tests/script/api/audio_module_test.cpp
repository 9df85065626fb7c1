// The Audio table in a script state: its members, the neutral results with
// no audio server, and the option tables read against a running offline
// server (the fixture project covers the logged edge cases end to end).
#include "api_fixture.h"
#include "audio/audio_server.h"

namespace api_test {
namespace {

// Runs Lua snippets through the fixture's eval and error_of and compares the printed results,
// first with the global server pointer null and then with it set to a server built inside the test
// body. Bindings reach the server through game::active_audio_server, so a test initializes its
// server before it publishes the pointer. Results come back as text, several values joined by
// tabs.
class AudioModuleTest : public ScriptApiTest {
 protected:
  // The server is a local of the test body and is gone by now, so the global must not keep
  // pointing at it.
  void TearDown() override { game::active_audio_server = nullptr; }
};

TEST_F(AudioModuleTest, SixteenMembersThatAreNeutralWithoutAServer) {
  game::active_audio_server = nullptr;
  EXPECT_EQ(eval("(function() local n = 0 for _, f in Audio do n += type(f) == 'function' and 1 or 0 end return n end)()"),
            "16");
  EXPECT_EQ(eval("Audio.play('x.wav'), Audio.master_volume(), Audio.bus_volume('Music'), Audio.bus_mute('Nope')"),
            "false\t0\t0\tfalse");
  // The empty column between the two tabs is the id from add_bus_effect: without a server it is an
  // empty string, not nil.
  EXPECT_EQ(eval("Audio.has_bus('Master'), Audio.add_bus_effect('Music', {}), Audio.bus_effect_count('Music')"),
            "false\t\t0");
  EXPECT_EQ(eval("Audio.ducking_gain('Music'), Audio.remove_bus_effect('Music', 'x')"), "1\tfalse");
  EXPECT_EQ(eval("Audio.set_bus_effect_param('Music', 'x', 'wet', 1)"), "false");
  EXPECT_EQ(error_of("Audio.set_bus_mute('Music', 1)"),
            "invalid argument #2 to 'Audio.set_bus_mute' (boolean expected, got number)");
  EXPECT_EQ(error_of("Audio.clear_ducking('a', 'b')"), "too many arguments (expected at most 1)");
}

TEST_F(AudioModuleTest, OptionTablesReachTheServer) {
  game::AudioConfig config;
  game::AudioBusConfig music;
  music.name = "Music";
  config.buses.push_back(music);
  game::AudioServer server;
  ASSERT_TRUE(server.initialize(config, {}, 0, true));
  game::active_audio_server = &server;
  EXPECT_EQ(eval("Audio.add_bus_effect('Music', { type = 'highpass', id = 'hp', order = 3.9, cutoff_hz = '120' })"),
            "hp");
  // Without an id the server makes one from the bus name and a number. The number starts at 0
  // although 'hp' is already on the bus. A numeric type and a huge negative order raise no error.
  EXPECT_EQ(eval("Audio.add_bus_effect('Music', { type = 7, order = -1e300 })"), "Music:0");
  EXPECT_EQ(eval("Audio.bus_effect_count('Music'), math.floor(Audio.bus_effect_count('Music')) == "
                 "Audio.bus_effect_count('Music')"),
            "2\ttrue");
  EXPECT_EQ(eval("Audio.set_bus_effect_param('Music', 'hp', 'cutoff', 400)"), "true");
  // 'Voice' is not in the config's bus list and attack_ms is text. The call must still run, and
  // the gain read next stays 1.
  eval("Audio.set_ducking({ target = 'Music', key = 'Voice', depth = 1, attack_ms = 'fast' })");
  EXPECT_EQ(eval("Audio.ducking_gain('Music')"), "1");
  // 0.5 here and 0.25 below are exact in binary, so they print back without rounding digits.
  eval("Audio.set_bus_volume('Music', 0.5)");
  EXPECT_EQ(eval("Audio.bus_volume('Music'), Audio.bus_mute('Music')"), "0.5\tfalse");
  eval("Audio.set_master_volume(0.25)");
  EXPECT_EQ(eval("Audio.master_volume()"), "0.25");
}

// The effect kind read from `type`: a filter that cannot be designed (an
// infinite cutoff) names its kind in the server's message.
TEST_F(AudioModuleTest, TheTypeTextChoosesTheFilterKind) {
  game::AudioConfig config;
  game::AudioBusConfig music;
  music.name = "Music";
  config.buses.push_back(music);
  game::AudioServer server;
  ASSERT_TRUE(server.initialize(config, {}, 0, true));
  game::active_audio_server = &server;
  const struct {
    const char* type;
    const char* filter;  // "hpf", "lpf", or "" for none
  } cases[] = {{"'highpass'", "hpf"}, {"'hpf'", "hpf"},         {"'high_pass'", "hpf"}, {"'lowpass'", "lpf"},
               {"'lpf'", "lpf"},      {"'low_pass'", "lpf"},    {"'HighPass'", "lpf"},  {"7", "lpf"},
               {"nil", "lpf"},        {"'reverb'", ""}};
  for (const auto& c : cases) {
    // Each case counts messages from its own call, so those of the case before must go.
    log_.clear();
    const std::string id = eval(std::string("Audio.add_bus_effect('Music', { type = ") + c.type +
                                ", cutoff_hz = math.huge })");
    EXPECT_EQ(log_.count("AudioServer: ma_hpf_node_init failed"), std::string(c.filter) == "hpf" ? 1 : 0) << c.type;
    EXPECT_EQ(log_.count("AudioServer: ma_lpf_node_init failed"), std::string(c.filter) == "lpf" ? 1 : 0) << c.type;
    // A chosen filter fails on the infinite cutoff and yields no id. 'reverb' has an empty filter
    // text, designs no filter, and so must return an id.
    EXPECT_EQ(id.empty(), *c.filter != 0) << c.type;
  }
}

}  // namespace
}  // namespace api_test
