// The `audio` section as a game author writes it: what each value reads as,
// which entries are skipped, and when the whole section falls back to Master
// only with one warning.
#include "audio/audio_config.h"

#include <gtest/gtest.h>

#include <limits>

#include "testkit/log_capture.h"
#include "testkit/temp_dir.h"

namespace game {
namespace {

// What one read produced: the config and the log lines written meanwhile, so a test can check that
// a value was taken and that nothing was said about it.
struct Read {
  AudioConfig config;
  std::vector<std::string> messages;
};

// The reader takes a path, so the text goes through a real file. The messages are copied out
// before the capture ends, and the file is gone once this returns.
Read read_project(const std::string& text) {
  testkit::TempDir dir;
  const auto path = dir.write("project.json", text);
  testkit::LogCapture log;
  Read r;
  r.config = read_audio_config(path.string());
  r.messages = log.messages();
  return r;
}

// The section is pasted in as raw JSON, so a caller can pass broken or oddly typed values that a
// JSON builder would not let through.
Read read_audio(const std::string& section) { return read_project("{\"audio\": " + section + "}"); }

// The start of the warning given when the whole section is thrown away. Unknown effect types have
// a different line and do not discard anything.
const std::string kParseFailed = "audio config parse failed: ";

TEST(AudioConfig, AWholeSectionReadsInFileOrder) {
  const Read r = read_audio(R"({
    "max_voices": 24,
    "buses": [
      {"name": "Music", "volume": 0.8, "polyphony": 3, "effects": [
        {"id": "verb", "type": "reverb", "room_size": 0.9, "damping": 0.1, "wet": 0.2, "dry": 0.6, "width": 0.5},
        {"type": "hpf", "cutoff_hz": 120, "order": 4}]},
      {"name": "Stinger", "parent": "Music"}
    ],
    "ducking": [{"target": "Music", "key": "Voice", "depth": 0.5, "attack_ms": 10, "release_ms": 400}]
  })");
  EXPECT_TRUE(r.messages.empty());
  ASSERT_EQ(r.config.buses.size(), 2u);
  const AudioBusConfig& music = r.config.buses[0];
  EXPECT_EQ(music.name, "Music");
  // A bus without a parent keeps an empty name here; the reader does not fill in Master.
  EXPECT_EQ(music.parent, "");
  EXPECT_FLOAT_EQ(music.volume, 0.8f);
  EXPECT_EQ(music.polyphony, 3);
  ASSERT_EQ(music.effects.size(), 2u);
  const AudioEffectConfig& verb = music.effects[0];
  EXPECT_EQ(verb.id, "verb");
  EXPECT_EQ(verb.type, AudioEffectType::Reverb);
  EXPECT_FLOAT_EQ(verb.room_size, 0.9f);
  EXPECT_FLOAT_EQ(verb.damping, 0.1f);
  EXPECT_FLOAT_EQ(verb.wet, 0.2f);
  EXPECT_FLOAT_EQ(verb.dry, 0.6f);
  EXPECT_FLOAT_EQ(verb.width, 0.5f);
  // Effects keep their order in the file, so the high-pass comes after the reverb. It has no id,
  // which is allowed.
  EXPECT_EQ(music.effects[1].type, AudioEffectType::HighPass);
  EXPECT_FLOAT_EQ(music.effects[1].cutoff_hz, 120.0f);
  EXPECT_EQ(music.effects[1].order, 4);
  EXPECT_EQ(r.config.buses[1].parent, "Music");
  EXPECT_EQ(r.config.max_voices, 24);
  ASSERT_EQ(r.config.ducking.size(), 1u);
  const AudioDuckConfig& duck = r.config.ducking[0];
  EXPECT_EQ(duck.target, "Music");
  EXPECT_EQ(duck.key, "Voice");
  EXPECT_FLOAT_EQ(duck.depth, 0.5f);
  EXPECT_FLOAT_EQ(duck.attack_ms, 10.0f);
  EXPECT_FLOAT_EQ(duck.release_ms, 400.0f);
}

// A value of the wrong kind in place of a whole section or list counts as absent and is passed
// over quietly. This differs from a wrong type inside a list entry, which the next test covers. A
// max_voices given as a string is ignored as well.
TEST(AudioConfig, AbsentOrOddSectionsGiveTheDefaultsSilently) {
  for (const std::string& text : {std::string(R"({"main_scene": "a.json"})"), std::string(R"({"audio": 3})"),
                                  std::string(R"({"audio": [1, 2]})"), std::string("[1, 2]"),
                                  std::string(R"({"audio": {"buses": {"name": "A"}, "ducking": "x",
                                                            "max_voices": "8"}})")}) {
    const Read r = read_project(text);
    EXPECT_TRUE(r.config.buses.empty()) << text;
    EXPECT_TRUE(r.config.ducking.empty()) << text;
    EXPECT_EQ(r.config.max_voices, 0) << text;
    EXPECT_TRUE(r.messages.empty()) << text;
  }
  testkit::LogCapture log;
  // A file that cannot be found gives the defaults too, without a log line.
  const AudioConfig missing = read_audio_config("/nonexistent/project.json");
  EXPECT_TRUE(missing.buses.empty());
  EXPECT_TRUE(log.messages().empty());
}

TEST(AudioConfig, ATypeErrorAnywhereDiscardsEverythingWithOneWarning) {
  // Each section has one bad value, several of them after good entries. In the first, bus A and
  // max_voices 4 are fine but must be lost because bus B has a string for its volume: there is no
  // half-read config.
  const std::vector<std::string> sections = {
      R"({"max_voices": 4, "buses": [{"name": "A"}, {"name": "B", "volume": "loud"}]})",
      R"({"buses": [{"name": "A", "effects": [{"cutoff_hz": null}]}]})",
      R"({"buses": [{"name": "A", "effects": [{"type": 2}]}]})",
      R"({"buses": [{"name": "A"}, 7]})",
      R"({"buses": [{"name": ["A"]}]})",
      R"({"buses": [{"name": "A", "effects": ["reverb"]}]})",
      R"({"ducking": [{"target": "Music", "key": "Voice", "depth": {}}]})",
      R"({"buses": [{"name": "A"}], "ducking": [3]})",
  };
  for (const std::string& section : sections) {
    const Read r = read_audio(section);
    EXPECT_TRUE(r.config.buses.empty()) << section;
    EXPECT_TRUE(r.config.ducking.empty()) << section;
    EXPECT_EQ(r.config.max_voices, 0) << section;
    ASSERT_EQ(r.messages.size(), 1u) << section;
    // rfind with position 0 can match only at the very start, so this is a prefix test. The rest
    // of the line is free to carry the parser's own reason.
    EXPECT_EQ(r.messages[0].rfind(kParseFailed, 0), 0u) << r.messages[0];
    EXPECT_NE(r.messages[0].find("(Master only)"), std::string::npos) << r.messages[0];
  }
  // Comments are not JSON.
  const Read commented = read_project("{\"audio\": {} // a comment\n}");
  ASSERT_EQ(commented.messages.size(), 1u);
  EXPECT_EQ(commented.messages[0].rfind(kParseFailed, 0), 0u);
  // Nor is a file nested deeper than any project file may be.
  const Read deep = read_project(R"({"audio": {"max_voices": 4}, "x": )" + std::string(300, '[') +
                                 std::string(300, ']') + "}");
  // The deep nesting sits under x, outside the audio section: 300 arrays inside one object, past
  // the limit of 256. The depth limit holds for the whole file, so the valid max_voices of 4 is
  // lost with it.
  EXPECT_EQ(deep.config.max_voices, 0);
  ASSERT_EQ(deep.messages.size(), 1u);
  EXPECT_NE(deep.messages[0].find("nesting deeper than 256 levels"), std::string::npos) << deep.messages[0];
}

TEST(AudioConfig, NumbersBooleansAndTruncation) {
  const Read r = read_audio(R"({"buses": [
      {"name": "A", "volume": true, "polyphony": 2.9, "effects": [{"order": 3.9}, {"order": -3.9}, {"order": false}]},
      {"name": "B", "volume": -2, "polyphony": 1e12, "effects": [{"order": -1e12}]}]})");
  ASSERT_EQ(r.config.buses.size(), 2u);
  // A boolean is read as a number where one is wanted: true gives 1 here and false gives 0 for the
  // order below.
  EXPECT_FLOAT_EQ(r.config.buses[0].volume, 1.0f);
  EXPECT_EQ(r.config.buses[0].polyphony, 2);
  // Fractions are cut towards zero, not rounded and not floored: 3.9 gives 3 and -3.9 gives -3.
  EXPECT_EQ(r.config.buses[0].effects[0].order, 3);
  EXPECT_EQ(r.config.buses[0].effects[1].order, -3);
  EXPECT_EQ(r.config.buses[0].effects[2].order, 0);
  // The reader does not limit the volume to a range; a negative one comes through as written.
  EXPECT_FLOAT_EQ(r.config.buses[1].volume, -2.0f);
  // Held inside int32 before the cut, never wrapped.
  EXPECT_EQ(r.config.buses[1].polyphony, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(r.config.buses[1].effects[0].order, std::numeric_limits<int32_t>::min());
  EXPECT_TRUE(r.messages.empty());
}

TEST(AudioConfig, MaxVoicesTakesIntegersOnly) {
  struct Case {
    std::string value;
    int32_t want;
  };
  // Stricter than polyphony above: 32.0 and true are not integers, so they leave the default of 0,
  // and no warning is given. Integers beyond int32 are held at its ends, and -5 passes unchanged.
  for (const Case& c : {Case{"32.0", 0}, Case{"-5", -5}, Case{"12", 12}, Case{"true", 0},
                        Case{"99999999999", std::numeric_limits<int32_t>::max()},
                        Case{"-99999999999", std::numeric_limits<int32_t>::min()}}) {
    const Read r = read_audio("{\"max_voices\": " + c.value + "}");
    EXPECT_EQ(r.config.max_voices, c.want) << c.value;
    EXPECT_TRUE(r.messages.empty()) << c.value;
  }
}

TEST(AudioConfig, EffectTypeNames) {
  struct Case {
    std::string name;
    AudioEffectType want;
    bool warns;
  };
  // Names match exactly and in lower case, so LPF warns even though it ends up as the low-pass it
  // seems to ask for. An empty string is an unknown name and warns, while a missing type, checked
  // after the loop, does not.
  const std::vector<Case> cases = {
      {"lpf", AudioEffectType::LowPass, false},    {"low_pass", AudioEffectType::LowPass, false},
      {"lowpass", AudioEffectType::LowPass, false}, {"hpf", AudioEffectType::HighPass, false},
      {"high_pass", AudioEffectType::HighPass, false}, {"highpass", AudioEffectType::HighPass, false},
      {"reverb", AudioEffectType::Reverb, false},  {"LPF", AudioEffectType::LowPass, true},
      {"Reverb", AudioEffectType::LowPass, true},  {"", AudioEffectType::LowPass, true},
  };
  for (const Case& c : cases) {
    const Read r = read_audio(R"({"buses": [{"name": "A", "effects": [{"type": ")" + c.name + R"("}]}]})");
    ASSERT_EQ(r.config.buses.size(), 1u);
    EXPECT_EQ(r.config.buses[0].effects[0].type, c.want) << c.name;
    if (c.warns) {
      ASSERT_EQ(r.messages.size(), 1u) << c.name;
      EXPECT_EQ(r.messages[0], "audio: unknown effect type '" + c.name + "' (defaulting to lpf)");
    } else {
      EXPECT_TRUE(r.messages.empty()) << c.name;
    }
  }
  // No type at all: a 1000 Hz order-2 low-pass with the reverb defaults, no warning.
  const Read bare = read_audio(R"({"buses": [{"name": "A", "effects": [{}]}]})");
  const AudioEffectConfig& e = bare.config.buses[0].effects[0];
  EXPECT_EQ(e.type, AudioEffectType::LowPass);
  EXPECT_EQ(e.id, "");
  EXPECT_FLOAT_EQ(e.cutoff_hz, 1000.0f);
  EXPECT_EQ(e.order, 2);
  EXPECT_FLOAT_EQ(e.room_size, 0.5f);
  EXPECT_FLOAT_EQ(e.damping, 0.5f);
  EXPECT_FLOAT_EQ(e.wet, 0.33f);
  EXPECT_FLOAT_EQ(e.dry, 0.7f);
  EXPECT_FLOAT_EQ(e.width, 1.0f);
  EXPECT_TRUE(bare.messages.empty());
}

TEST(AudioConfig, UnnamedEntriesAreSkippedAndTheServersChecksWait) {
  const Read r = read_audio(R"({
    "buses": [{"parent": "Music", "effects": [{"type": "bogus"}]}, {"name": "Music"}, {"name": "Master"},
              {"name": "Music"}, {"name": "Late", "parent": "Nowhere"}],
    "ducking": [{"target": "Music"}, {"key": "Voice"}, {"target": "", "key": "Voice"},
                {"target": "Music", "key": "Voice"}]})");
  // Only the bus without a name is dropped. The second Music, the Master entry and the parent that
  // does not exist are all kept in file order, so code that uses this config must deal with them
  // itself.
  ASSERT_EQ(r.config.buses.size(), 4u);
  EXPECT_EQ(r.config.buses[0].name, "Music");
  EXPECT_EQ(r.config.buses[1].name, "Master");
  EXPECT_EQ(r.config.buses[2].name, "Music");
  EXPECT_EQ(r.config.buses[3].parent, "Nowhere");
  // A ducking entry needs both a target and a key, and an empty string counts as missing. Three of
  // the four entries fail that, and the one left shows the default depth and times.
  ASSERT_EQ(r.config.ducking.size(), 1u);
  const AudioDuckConfig& d = r.config.ducking[0];
  EXPECT_FLOAT_EQ(d.depth, 0.6f);
  EXPECT_FLOAT_EQ(d.attack_ms, 30.0f);
  EXPECT_FLOAT_EQ(d.release_ms, 250.0f);
  // The dropped bus's effect type was still read (and warned about).
  ASSERT_EQ(r.messages.size(), 1u);
  EXPECT_EQ(r.messages[0], "audio: unknown effect type 'bogus' (defaulting to lpf)");
}

}  // namespace
}  // namespace game
