// The members of the audio players and of interactive music as scripts use
// them: every refusal with its text and the old value kept, the 3D falloff
// members only on an AudioPlayer3D, the read-only members refused by the
// handle, and the stem methods reaching the node.
#include "api_fixture.h"
#include "audio_nodes/audio_player.h"
#include "audio_nodes/interactive_music.h"

namespace api_test {
namespace {

// Puts one player of each kind and a music node with two stems into the tree, then works on them
// through script handles. A test writes or calls from Luau and confirms the outcome by a second
// chunk, by the node's own getters or by the log. The prelude supplies the four handles as locals.
class AudioMembersTest : public ScriptApiTest {
 protected:
  void SetUp() override {
    ScriptApiTest::SetUp();
    plain_ = add(std::make_unique<game::AudioPlayer>("Plain"));
    flat_ = add(std::make_unique<game::AudioPlayer2D>("Flat"));
    space_ = add(std::make_unique<game::AudioPlayer3D>("Space"));
    music_ = add(std::make_unique<game::InteractiveMusic>("Music"));
    // The stems start at different volumes, 1 and 0.5, so a read that picks the wrong stem is
    // noticed.
    music_->add_stem("drums", "music/drums.ogg", 1.0f);
    music_->add_stem("lead", "music/lead.ogg", 0.5f);
    prelude_ =
        "local root = Engine.tree_root(); local Plain = root:get_node('Plain'); local Flat = root:get_node('Flat'); "
        "local Space = root:get_node('Space'); local Music = root:get_node('Music'); ";
  }
  // Hands the node to the tree and returns a typed pointer that does not own it. The cast holds
  // because add_child returns the node it was given.
  template <class T>
  T* add(std::unique_ptr<T> node) {
    return static_cast<T*>(tree_->root()->add_child(std::move(node)));
  }
  game::AudioPlayer* plain_ = nullptr;
  game::AudioPlayer2D* flat_ = nullptr;
  game::AudioPlayer3D* space_ = nullptr;
  game::InteractiveMusic* music_ = nullptr;
};

TEST_F(AudioMembersTest, SharedMembersReachEveryPlayer) {
  for (const char* n : {"Plain", "Flat", "Space"}) {
    const std::string p = n;
    // The five writes share one chunk, so "ok" means that none of them raised.
    ASSERT_EQ(error_of(p + ".stream = 'sfx/a.wav'; " + p + ".bus = 'Sfx'; " + p + ".volume = 0.25; " + p +
                       ".loop = true; " + p + ".pitch_scale = 0.5"),
              "ok")
        << p;
    EXPECT_EQ(eval(p + ".stream, " + p + ".bus, " + p + ".volume, " + p + ".loop, " + p + ".pitch_scale, " + p +
                   ".playing"),
              "sfx/a.wav\tSfx\t0.25\ttrue\t0.5\tfalse")
        << p;
    // Without a server play and stop do nothing, and say nothing.
    EXPECT_EQ(error_of(p + ":play(); " + p + ":stop()"), "ok") << p;
  }
  // Reading through the C++ getters shows that the values reached the nodes and are not merely
  // remembered by the handles.
  EXPECT_EQ(plain_->get_stream(), "sfx/a.wav");
  EXPECT_EQ(flat_->get_bus(), "Sfx");
  EXPECT_EQ(space_->get_pitch_scale(), 0.5f);
}

TEST_F(AudioMembersTest, EveryRefusalSaysWhatIsWrongAndKeepsTheOldValue) {
  struct Case {
    std::string body;
    std::string message;  // a prefix of the error
    std::string kept;
    std::string old_value;
  };
  // The text common to the pitch cases, up to the value that was refused.
  const std::string pitch =
      "pitch_scale must be a number > 0 (godot pitch_scale: 1 = as recorded, 2 = an octave up and twice as fast, 0.5 "
      "= an octave down) (got ";
  // Every body here must fail, so old_value is the node's value from set-up and the cases do not
  // depend on their order. For 0/0 the expected text stops before the number, because NaN prints
  // with or without a sign depending on the platform.
  const std::vector<Case> cases = {
      {"Plain.pitch_scale = 0", pitch + "0.000000)", "Plain.pitch_scale", "1"},
      {"Flat.pitch_scale = -1", pitch + "-1.000000)", "Flat.pitch_scale", "1"},
      {"Space.pitch_scale = 0/0", pitch, "Space.pitch_scale", "1"},
      {"Plain.loop = 1", "invalid argument #3", "Plain.loop", "false"},
      {"Space.max_db = 24.5", "AudioPlayer3D.max_db (decibels) must be a finite number in [-80, 24] (got 24.500000)",
       "Space.max_db", "3"},
      {"Space.max_db = -81", "AudioPlayer3D.max_db (decibels) must be a finite number in [-80, 24] (got -81.000000)",
       "Space.max_db", "3"},
      {"Space.unit_size = 0", "AudioPlayer3D.unit_size (metres) must be a finite number > 0 (got 0.000000)",
       "Space.unit_size", "10"},
      {"Space.max_distance = -1",
       "AudioPlayer3D.max_distance (metres, 0 = no limit) must be a finite number >= 0 (got -1.000000)",
       "Space.max_distance", "0"},
      {"Space.panning_strength = math.huge",
       "AudioPlayer3D.panning_strength must be a finite number in [0, 3] (got inf)", "Space.panning_strength", "1"},
      {"Space.attenuation_model = 'Inverse'",
       "AudioPlayer3D.attenuation_model must be 'inverse', 'inverse_square', 'logarithmic' or 'disabled', got "
       "'Inverse'",
       "Space.attenuation_model", "inverse"},
      {"Space.attenuation_model = 2", "AudioPlayer3D.attenuation_model must be", "Space.attenuation_model",
       "inverse"},
      {"Plain.playing = true", "NodeHandle: cannot write 'playing'.", "Plain.playing", "false"},
      {"Music.playing = true", "NodeHandle: cannot write 'playing'.", "Music.playing", "false"},
      {"Music.stem_count = 3", "NodeHandle: cannot write 'stem_count'.", "Music.stem_count", "2"},
      {"Music.loop = false", "NodeHandle: cannot write 'loop'.", "Music.loop", "true"},
      {"Music.bus = 'Sfx'", "NodeHandle: cannot write 'bus'.", "Music.bus", "Master"},
  };
  for (const Case& c : cases) {
    const std::string got = error_of(c.body);
    // Just the start of the message is compared, which allows a case such as "invalid argument #3"
    // to leave the rest open.
    EXPECT_EQ(got.rfind(c.message, 0), 0u) << c.body << "\n  got: " << got;
    // A fresh chunk reads the member back, so a setter that stores the value first and complains
    // afterwards would fail here.
    EXPECT_EQ(eval(c.kept), c.old_value) << c.body;
  }
}

TEST_F(AudioMembersTest, TheFalloffMembersBelongToAudioPlayer3DOnly) {
  // Uses values at the edge of what is allowed: 24 for max_db, 0 for max_distance and 3 for
  // panning_strength must pass, whereas the refusal test goes just beyond such limits.
  ASSERT_EQ(error_of("Space.max_db = 24; Space.max_distance = 0; Space.unit_size = 2.5; Space.panning_strength = 3; "
                     "Space.attenuation_model = 'logarithmic'"),
            "ok");
  EXPECT_EQ(eval("Space.max_db, Space.max_distance, Space.unit_size, Space.panning_strength, Space.attenuation_model"),
            "24\t0\t2.5\t3\tlogarithmic");
  // Scripts use the model's name while the node stores a constant, so the translation is checked
  // on the node.
  EXPECT_EQ(space_->attenuation_model, game::kAttenuationLogarithmic);
  EXPECT_EQ(space_->unit_size, 2.5f);
  // On the other players they are no members at all: the handle's own
  // unknown-member answers, and nothing reaches the node.
  for (const char* member : {"max_db", "unit_size", "max_distance", "panning_strength", "attenuation_model"}) {
    for (const char* n : {"Plain", "Flat"}) {
      // Luau does not accept a bare member access as a statement, hence the assignment to a local.
      const std::string read = error_of(std::string("local _ = ") + n + "." + member);
      EXPECT_EQ(read.rfind(std::string("NodeHandle: cannot read '") + member + "'", 0), 0u) << n << "." << member
                                                                                             << ": " << read;
      const std::string write = error_of(std::string(n) + "." + member + " = 1");
      EXPECT_EQ(write.rfind(std::string("NodeHandle: cannot write '") + member + "'", 0), 0u)
          << n << "." << member << ": " << write;
    }
  }
}

TEST_F(AudioMembersTest, StemMethodsReachTheMusic) {
  EXPECT_EQ(eval("Music.stem_count, Music.loop, Music.bus, Music.playing"), "2\ttrue\tMaster\tfalse");
  EXPECT_EQ(eval("Music:stem_volume('lead')"), "0.5");
  // An unknown stem reads as -1 and raises nothing.
  EXPECT_EQ(eval("Music:stem_volume('nope')"), "-1");
  // With a duration of 0 the new volume applies at once; no tick is needed before the next read.
  ASSERT_EQ(error_of("Music:fade_stem('drums', 0.2, 0)"), "ok");
  // The volume is stored as a float, and 0.2 widened back to a double prints with these digits.
  EXPECT_EQ(eval("Music:stem_volume('drums')"), "0.20000000298023224");
  ASSERT_EQ(error_of("Music:set_stem_volume('lead', 0.75)"), "ok");
  EXPECT_FLOAT_EQ(music_->stem_volume("lead"), 0.75f);
  // Both calls share a chunk, so the second log line below also proves that the first call did not
  // stop it.
  ASSERT_EQ(error_of("Music:set_stem_volume('nope', 1); Music:fade_stem('nope', 1, 2)"), "ok")
      << "unknown stems are no script errors";
  EXPECT_TRUE(log_.contains("InteractiveMusic[Music]: set_stem_volume: unknown stem 'nope'"));
  EXPECT_TRUE(log_.contains("InteractiveMusic[Music]: fade_stem: unknown stem 'nope'"));
  ASSERT_EQ(error_of("Music:play(); Music:stop()"), "ok");
  // Arguments that are missing, or one too many as in the next check, do raise, unlike a stem name
  // that is not known.
  EXPECT_NE(error_of("Music:fade_stem('lead')"), "ok") << "the target and duration are required";
  EXPECT_NE(error_of("Music:play(1)"), "ok");
  // The stem methods do not answer on a player.
  EXPECT_EQ(error_of("local _ = Plain.stem_volume").rfind("NodeHandle: cannot read 'stem_volume'", 0), 0u);
}

TEST_F(AudioMembersTest, TweensFadeAPlayersVolume) {
  ASSERT_EQ(error_of("Tween.to(Plain, 'volume', 0, 1); Tween.to(Space, 'volume', 0.5, 1)"), "ok");
  // Five steps of 0.1 s are half of each tween: from 1 to 0 gives 0.5, and from 1 to 0.5 gives
  // 0.75. The tolerance covers the rounding of the summed steps.
  for (int i = 0; i < 5; ++i) tree_->update(0.1f);
  EXPECT_NEAR(plain_->get_volume(), 0.5f, 1e-4f);
  EXPECT_NEAR(space_->get_volume(), 0.75f, 1e-4f);
  // Six more steps reach 1.1 s. Going past the end makes sure that rounding cannot leave the tween
  // just short of it, and the volume must then rest at exactly the target.
  for (int i = 0; i < 6; ++i) tree_->update(0.1f);
  EXPECT_FLOAT_EQ(plain_->get_volume(), 0.0f);
}

}  // namespace
}  // namespace api_test
