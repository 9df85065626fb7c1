// The scene-file readers of the audio players: what each key accepts, the
// texts of a refusal, and what stays applied before it.
#include "audio_nodes/audio_player_keys.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "audio_nodes/audio_player.h"

namespace game {
namespace {

using Json = nlohmann::json;

// Each row reads into fresh values and a fresh diagnostic, so nothing carries over from the row
// before. An accepted object has to leave the code empty, and a null message means that the text
// is not compared.
TEST(AudioPlayer2DKeys, RangesAndTheirTexts) {
  struct Case {
    const char* json;
    bool ok;
    const char* code;
    const char* message;
  };
  // The rows sit near the limits: max_distance refuses 0 while attenuation accepts it, and
  // panning_strength takes exactly 3 but not 3.5. The 10000001 shows that max_distance has an
  // upper bound too.
  const Case cases[] = {
      {R"({})", true, "", ""},
      {R"({"max_distance": 500, "attenuation": 0, "panning_strength": 3})", true, "", ""},
      {R"({"max_distance": 0})", false, "scene.max_distance.invalid",
       "AudioPlayer2D 'max_distance' must be pixels > 0 (godot 2000; silent beyond it), got 0"},
      {R"({"max_distance": 10000001})", false, "scene.max_distance.invalid", nullptr},
      {R"({"max_distance": "far"})", false, "scene.max_distance.invalid",
       "AudioPlayer2D 'max_distance' must be pixels > 0 (godot 2000; silent beyond it), got \"far\""},
      {R"({"attenuation": -0.5})", false, "scene.attenuation.invalid",
       "AudioPlayer2D 'attenuation' must be the falloff exponent >= 0 of (1 - distance / max_distance) (godot 1 = "
       "linear), got -0.5"},
      {R"({"panning_strength": 3.5})", false, "scene.panning_strength.invalid",
       "AudioPlayer2D 'panning_strength' must be a number in [0, 3] (godot 1; x godot's 2d_panning_strength 0.5), "
       "got 3.5"},
      {R"({"panning_strength": null})", false, "scene.panning_strength.invalid", nullptr},
  };
  for (const Case& c : cases) {
    float md = 2000, at = 1, ps = 1;
    ConfigDiagnostic d;
    EXPECT_EQ(read_audio_player_2d_json(Json::parse(c.json), md, at, ps, d), c.ok) << c.json;
    EXPECT_EQ(d.code, c.code) << c.json;
    if (c.message) {
      EXPECT_EQ(d.message, c.message) << c.json;
    }
    if (!c.ok) {
      // rfind with position 0 can match at the very start alone, so a result of 0 is a prefix
      // test.
      EXPECT_EQ(d.fix.rfind("write '" + d.key + "' as ", 0), 0u) << d.fix;
      // The literal is split after \xA7 because a hex escape takes in every hex digit that
      // follows, and the 3 of "3.2" would become part of it.
      EXPECT_NE(d.fix.find("(godot AudioStreamPlayer2D's meaning, docs/audio-system.md \xC2\xA7" "3.2)"),
                std::string::npos);
    }
  }
  // Keys before the refused one stay stored; the ones after are not read.
  float md = 2000, at = 1, ps = 1;
  ConfigDiagnostic d;
  // nlohmann's default object keeps its keys sorted, which puts attenuation ahead of max_distance.
  // That 900 is stored all the same shows the reader asking for keys in its own order:
  // max_distance, then attenuation, then panning_strength, whose valid 2 is not reached.
  EXPECT_FALSE(read_audio_player_2d_json(Json::parse(R"({"max_distance": 900, "attenuation": -1, "panning_strength": 2})"),
                                         md, at, ps, d));
  EXPECT_EQ(md, 900.0f);
  EXPECT_EQ(at, 1.0f);
  EXPECT_EQ(ps, 1.0f);
}

// One pitch variable runs through the whole test, so a refusal can be seen to keep the 0.5 that
// the accepted key stored.
TEST(AudioPitchKey, AbsentNumberOrRefusal) {
  float pitch = 1.0f;
  ConfigDiagnostic d;
  EXPECT_TRUE(read_audio_pitch_json(Json::parse("{}"), "AudioPlayer", pitch, d));
  EXPECT_EQ(pitch, 1.0f);
  EXPECT_TRUE(read_audio_pitch_json(Json::parse(R"({"pitch_scale": 0.5})"), "AudioPlayer", pitch, d));
  EXPECT_EQ(pitch, 0.5f);
  // 1e39 parses as a double but lies above the largest float, about 3.4e38, so it is refused along
  // with zero, negatives and text.
  for (const char* bad : {R"({"pitch_scale": 0})", R"({"pitch_scale": -2})", R"({"pitch_scale": "fast"})",
                          R"({"pitch_scale": 1e39})"}) {
    ConfigDiagnostic f;
    EXPECT_FALSE(read_audio_pitch_json(Json::parse(bad), "AudioPlayer2D", pitch, f)) << bad;
    EXPECT_EQ(f.code, "scene.pitch_scale.invalid");
    EXPECT_EQ(f.key, "pitch_scale");
    EXPECT_EQ(f.fix, "write 'pitch_scale' as a number > 0 (Unity AudioSource.pitch / three.js playbackRate mean the same)");
    EXPECT_EQ(pitch, 0.5f) << bad;
  }
  // The type name passed in opens the message, so several players can share the reader; the fix
  // text checked above carries no type name.
  ConfigDiagnostic f;
  read_audio_pitch_json(Json::parse(R"({"pitch_scale": 0})"), "AudioPlayer", pitch, f);
  EXPECT_EQ(f.message,
            "AudioPlayer 'pitch_scale' must be a number > 0 (godot pitch_scale: 1 = as recorded, 2 = an octave up and "
            "twice as fast, 0.5 = an octave down), got 0");
}

// A skipped key would show up as a leftover default, for instance max_db 3 instead of -6. The
// model is written as a name and stored as its numeric id.
TEST(AudioPlayer3DKeys, EveryKeyApplied) {
  AudioPlayer3D p("hum");
  std::vector<Scene3DDiag> diags;
  const Json d = Json::parse(R"({"stream": "sfx/hum.ogg", "bus": "Sfx", "volume": 0.5, "loop": true,
      "autoplay": true, "streamed": true, "max_polyphony": 4, "pitch_scale": 1.5, "unit_size": 3,
      "max_db": -6, "max_distance": 40, "attenuation_model": "logarithmic", "panning_strength": 2})");
  ASSERT_TRUE(read_audio_player_3d_json(d, p, diags));
  EXPECT_TRUE(diags.empty());
  EXPECT_EQ(p.get_stream(), "sfx/hum.ogg");
  EXPECT_EQ(p.get_bus(), "Sfx");
  EXPECT_EQ(p.get_volume(), 0.5f);
  EXPECT_TRUE(p.get_loop());
  EXPECT_TRUE(p.autoplay());
  EXPECT_TRUE(p.get_streamed());
  EXPECT_EQ(p.get_max_polyphony(), 4);
  EXPECT_EQ(p.get_pitch_scale(), 1.5f);
  EXPECT_EQ(p.unit_size, 3.0f);
  EXPECT_EQ(p.max_db, -6.0f);
  EXPECT_EQ(p.max_distance, 40.0f);
  EXPECT_EQ(p.attenuation_model, kAttenuationLogarithmic);
  EXPECT_EQ(p.panning_strength, 2.0f);

  // Any other node: nothing read, true.
  Node plain("plain");
  // The text "loud" would be refused on a player, so true with no diagnostic shows that the node's
  // type decides before the values are judged.
  EXPECT_TRUE(read_audio_player_3d_json(Json::parse(R"({"volume": "loud"})"), plain, diags));
  EXPECT_TRUE(diags.empty());
  // The factory answers null for a type name it does not make, here the plain AudioPlayer.
  EXPECT_EQ(create_audio_player_3d("AudioPlayer", "x"), nullptr);
  std::unique_ptr<Node> made = create_audio_player_3d("AudioPlayer3D", "x");
  ASSERT_NE(dynamic_cast<AudioPlayer3D*>(made.get()), nullptr);
  EXPECT_EQ(made->name(), "x");
}

TEST(AudioPlayer3DKeys, TheFirstInvalidKeyStopsTheReader) {
  struct Case {
    const char* json;
    const char* code;
    const char* detail;
  };
  // Near misses are not converted: 1 is no boolean, 2.0 parses as a floating-point number and not
  // as an integer, and model names are case-sensitive. In the last row both keys are unsupported,
  // and attenuation is the one reported.
  const Case cases[] = {
      {R"({"stream": ""})", "scene3d.stream.invalid", "'stream' must be a project-root relative audio path, got \"\""},
      {R"({"bus": 3})", "scene3d.bus.invalid",
       "'bus' must be a bus name from project.json audio.buses (\"Master\"), got 3"},
      {R"({"volume": 17})", "scene3d.volume.invalid",
       "'volume' must be a linear gain >= 0 (1 = as recorded; not decibels), got 17"},
      {R"({"loop": 1})", "scene3d.loop.invalid", "'loop' must be true or false, got 1"},
      {R"({"streamed": "yes"})", "scene3d.streamed.invalid",
       "'streamed' must be true or false (true = stream from disk, for BGM), got \"yes\""},
      {R"({"max_polyphony": 0})", "scene3d.max_polyphony.invalid", "'max_polyphony' must be an integer in [1, 64], got 0"},
      {R"({"max_polyphony": 65})", "scene3d.max_polyphony.invalid",
       "'max_polyphony' must be an integer in [1, 64], got 65"},
      {R"({"max_polyphony": 2.0})", "scene3d.max_polyphony.invalid",
       "'max_polyphony' must be an integer in [1, 64], got 2.0"},
      {R"({"max_db": 25})", "scene3d.max_db.invalid",
       "'max_db' must be decibels in [-80, 24] (the loudest it gets up close; Godot's default 3), got 25"},
      {R"({"attenuation_model": "Inverse"})", "scene3d.attenuation_model.invalid",
       "'attenuation_model' must be \"inverse\" (default) | \"inverse_square\" | \"logarithmic\" | \"disabled\", got "
       "\"Inverse\""},
      {R"({"attenuation": 1})", "scene3d.attenuation.unsupported", "'attenuation' is not an AudioPlayer3D key"},
      {R"({"volume_db": -3, "attenuation": 1})", "scene3d.attenuation.unsupported", nullptr},
  };
  for (const Case& c : cases) {
    AudioPlayer3D p("hum");
    std::vector<Scene3DDiag> diags;
    EXPECT_FALSE(read_audio_player_3d_json(Json::parse(c.json), p, diags)) << c.json;
    // One entry even when two keys are bad, since reading ends at the first refusal.
    ASSERT_EQ(diags.size(), 1u) << c.json;
    EXPECT_EQ(diags[0].code, c.code) << c.json;
    if (c.detail) {
      EXPECT_EQ(diags[0].detail, c.detail) << c.json;
    }
  }
  // volume_db with every other key valid: all applied, then refused.
  AudioPlayer3D p("hum");
  std::vector<Scene3DDiag> diags;
  // volume_db is refused after the other keys were applied, unlike an invalid value, which cuts
  // the reading short. The formula in the fix turns -6 dB into 10^(-0.3), a volume of about 0.5.
  EXPECT_FALSE(read_audio_player_3d_json(Json::parse(R"({"volume_db": -6, "unit_size": 4, "loop": true})"), p, diags));
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0].code, "scene3d.volume_db.unsupported");
  EXPECT_EQ(diags[0].key, "volume_db");
  EXPECT_EQ(diags[0].fix, "volume is linear in Tavric (1 = as recorded): volume = 10^(db / 20)");
  EXPECT_EQ(p.unit_size, 4.0f);
  EXPECT_TRUE(p.get_loop());
  // What came before a refused key stays.
  AudioPlayer3D q("hum");
  diags.clear();
  // 99 lies above the limit of 24, so max_db keeps the 3 of a fresh player while the valid keys
  // around it are stored.
  EXPECT_FALSE(read_audio_player_3d_json(Json::parse(R"({"volume": 0.25, "max_db": 99, "unit_size": 2})"), q, diags));
  EXPECT_EQ(q.get_volume(), 0.25f);
  EXPECT_EQ(q.max_db, 3.0f);
  EXPECT_EQ(q.unit_size, 2.0f) << "unit_size is read before max_db";
}

}  // namespace
}  // namespace game
