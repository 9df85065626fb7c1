// A streamed voice decodes ahead: looping turned on after a short sound
// played out must reach the decoder before the rewind refills it, or the
// sound stops at its end once more.
#include <gtest/gtest.h>

#include <filesystem>

#include "assets/resolver_fixture.h"
#include "audio/audio_server.h"
#include "audio/mix_graph.h"
#include "offline_mix.h"
#include "sound_fixtures.h"

namespace game {
namespace {

using namespace audio_test;

class StreamLooping : public testkit::ResolverTest {
 protected:
  void SetUp() override {
    ResolverTest::SetUp();
    use_roots({});
  }
};

TEST_F(StreamLooping, LoopingSetAfterThePlayOutWrapsTheNextPlay) {
  const std::filesystem::path file = root_ / "project" / "short.wav";
  ASSERT_TRUE(write_sound(file.string(), sound_kinds()[0], 480));
  OfflineMix mix;
  AudioServer& s = mix.server;
  const AudioSoundId id = s.create_sound(file.string(), false, 1.0f, "", true);
  ASSERT_TRUE(id);
  MixGraph& graph = *s.mix_graph();
  s.start_sound(id);
  mix.render(2000);
  ASSERT_FALSE(s.sound_is_playing(id)) << "played out";
  graph.set_voice_looping(id, true);
  graph.seek_voice(id, 0);
  s.start_sound(id);
  mix.render(4800);
  EXPECT_TRUE(s.sound_is_playing(id)) << "ten times its length later it still loops";
}

}  // namespace
}  // namespace game
