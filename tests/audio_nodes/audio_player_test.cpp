// The audio players as a game meets them offline: voices made, reused and
// restarted by polyphony, released by the settings that change what a voice
// is, and the 2D and 3D placement heard in the mix.
#include "audio_nodes/audio_player.h"

#include <gtest/gtest.h>

#include <cmath>

#include "audio/mix_graph.h"
#include "audio_node_fixture.h"
#include "scene/nodes3d/camera_3d.h"
#include "scene/scene_tree.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

using audio_nodes_test::AudioNodeTest;
using audio_nodes_test::kRampStep;

// Left channel of the first frame.
float first_left(const std::vector<float>& frames) { return frames.at(0); }

class AudioPlayerVoices : public AudioNodeTest {};

// A fresh player has a polyphony of 1. After 1000 of the ramp's 96000 frames its voice is still
// sounding, so the second play finds the list full and rewinds that voice.
TEST_F(AudioPlayerVoices, OnePolyphonyRestartsTheOnlyVoice) {
  AudioPlayer p("sfx");
  p.set_stream(ramp("sfx/ramp.wav"));
  p.play();
  render(1000);
  p.play();
  ASSERT_EQ(p.voices().size(), 1u);
  EXPECT_EQ(server().live_voice_count(), 1);
  // From the start again: the ramp's first samples, not frame 1000's.
  EXPECT_NEAR(first_left(render(1)), 0.0f, kRampStep * 2);
}

// A ramp sample tells its own frame, so the sum in the mix tells which voice was rewound without
// asking the player.
TEST_F(AudioPlayerVoices, AFullListRestartsTheVoicesInTurn) {
  AudioPlayer p("sfx");
  p.set_stream(ramp("sfx/ramp.wav"));
  p.set_max_polyphony(3);
  // Plays 100 frames apart: the mix is the sum of the three positions.
  for (int i = 0; i < 3; ++i) {
    p.play();
    render(100);
  }
  ASSERT_EQ(p.voices().size(), 3u);
  EXPECT_EQ(server().live_voice_count(), 3);
  const std::vector<AudioSoundId> voices = p.voices();
  // Positions 300, 200, 100; the fourth play restarts the first voice.
  p.play();
  // Rewinding the first voice leaves 0 + 200 + 100 = 300 steps, or 0.003. Taking the second would
  // give 400 and the third 500; the tolerance of 1e-4 is 10 steps wide.
  std::vector<float> out = render(100);
  EXPECT_NEAR(first_left(out), (0 + 200 + 100) * kRampStep, 1e-4f);
  // Positions 100, 300, 200; the fifth play restarts the second voice.
  p.play();
  // Now the second voice is due: 100 + 0 + 200 is 300 steps again. Taking the first once more
  // would give 500, the third 400.
  out = render(1);
  EXPECT_NEAR(first_left(out), (100 + 0 + 200) * kRampStep, 1e-4f);
  EXPECT_EQ(p.voices(), voices) << "restarting never makes a voice";
  EXPECT_EQ(server().live_voice_count(), 3);
}

// The 200-frame sound is over long before frame 1000. A polyphony of 4 leaves room for new voices,
// so a list that stays at one shows that a finished voice is preferred to making another.
TEST_F(AudioPlayerVoices, AFinishedVoiceIsReusedWithoutANewSound) {
  AudioPlayer p("blip");
  p.set_stream(constant("sfx/blip.wav", 0.25f, 200));
  p.set_max_polyphony(4);
  p.play();
  const AudioSoundId first = p.voices().at(0);
  render(1000);
  EXPECT_FALSE(p.is_playing());
  p.play();
  EXPECT_TRUE(p.is_playing());
  ASSERT_EQ(p.voices().size(), 1u);
  EXPECT_EQ(p.voices()[0], first);
  EXPECT_EQ(server().live_voice_count(), 1);
  EXPECT_NEAR(first_left(render(1)), 0.25f, 1e-5f);
}

// A new stream, bus or streamed value drops the voices at once, so the next play has to make new
// ones. Loop, volume and pitch keep them, and so does setting streamed to the value it already
// has.
TEST_F(AudioPlayerVoices, SettingsThatChangeTheVoiceReleaseIt) {
  const std::string a = constant("sfx/a.wav", 0.5f);
  const std::string b = constant("sfx/b.wav", 0.5f);
  struct Case {
    const char* name;
    std::function<void(AudioPlayer&)> change;
    bool keeps;
  };
  const Case cases[] = {
      {"stream", [&](AudioPlayer& p) { p.set_stream(b); }, false},
      {"bus", [](AudioPlayer& p) { p.set_bus("Sfx"); }, false},
      {"streamed to a new value", [](AudioPlayer& p) { p.set_streamed(true); }, false},
      {"streamed to its own value", [](AudioPlayer& p) { p.set_streamed(false); }, true},
      {"loop", [](AudioPlayer& p) { p.set_loop(true); }, true},
      {"volume", [](AudioPlayer& p) { p.set_volume(0.5f); }, true},
      {"pitch", [](AudioPlayer& p) { p.set_pitch_scale(2.0f); }, true},
  };
  for (const Case& c : cases) {
    AudioPlayer p("p");
    p.set_stream(a);
    p.set_max_polyphony(2);
    p.play();
    p.play();
    ASSERT_EQ(p.voices().size(), 2u) << c.name;
    c.change(p);
    EXPECT_EQ(p.voices().size(), c.keeps ? 2u : 0u) << c.name;
    EXPECT_EQ(server().live_voice_count(), c.keeps ? 2 : 0) << c.name;
    // The server and its count are shared by all rows, so the voices of a row that keeps them have
    // to go before the next row counts.
    p.release_voices();
  }
}

TEST_F(AudioPlayerVoices, VolumeAndPitchReachEveryVoice) {
  AudioPlayer p("p");
  p.set_stream(constant("sfx/c.wav", 0.5f));
  p.set_max_polyphony(2);
  EXPECT_FLOAT_EQ(p.get_voice_pitch(), 1.0f);
  p.set_pitch_scale(1.5f);
  EXPECT_FLOAT_EQ(p.get_voice_pitch(), 1.5f) << "before the first play: pitch_scale";
  p.play();
  p.play();
  EXPECT_FLOAT_EQ(p.get_voice_pitch(), 1.5f);
  // The sum is 2 x 0.5 x 0.5 = 0.5; a volume that reached one voice alone would give 0.75. The
  // samples are constant, so the pitch does not disturb the level.
  p.set_volume(0.5f);
  // Two voices of 0.5 at volume 0.5.
  EXPECT_NEAR(first_left(render(1)), 0.5f, 1e-5f);
  p.set_pitch_scale(0.75f);
  EXPECT_FLOAT_EQ(p.get_voice_pitch(), 0.75f);
}

// A value below 1 is corrected and not refused: the setter still returns true.
TEST_F(AudioPlayerVoices, PolyphonyBelowOneStoresOne) {
  AudioPlayer p("p");
  for (int v : {0, -1, -100000}) {
    EXPECT_TRUE(p.set_max_polyphony(v));
    EXPECT_EQ(p.get_max_polyphony(), 1) << v;
  }
}

TEST_F(AudioPlayerVoices, WhatPlayRefusesAndWhy) {
  testkit::LogCapture log;
  AudioPlayer empty("quiet");
  empty.play();
  EXPECT_TRUE(log.contains("AudioPlayer[quiet]: stream is empty"));
  AudioPlayer2D empty2d("quiet2d");
  empty2d.play();
  EXPECT_TRUE(log.contains("AudioPlayer2D[quiet2d]: stream is empty"));

  // A path that leaves the project is not found, whoever set it.
  for (const std::string path : {"../outside.wav", "/etc/passwd"}) {
    log.clear();
    AudioPlayer p("p");
    // Setting the path raises no refusal here; that comes from create_sound during play(), and the
    // player is left without a voice.
    p.set_stream(path);
    p.play();
    EXPECT_TRUE(log.contains("AudioServer: create_sound: asset not found in override/pak/loose sources: " + path))
        << path;
    EXPECT_TRUE(p.voices().empty());
  }

  // Without a running server nothing plays and nothing is said.
  active_audio_server = nullptr;
  // The refusals above are still in the capture, and the last check wants no message at all. The
  // server pointer needs no restoring, since TearDown sets it to null too.
  log.clear();
  AudioPlayer p("p");
  p.set_stream(constant("sfx/d.wav", 0.5f));
  p.play();
  EXPECT_FALSE(p.is_playing());
  EXPECT_TRUE(p.voices().empty());
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(AudioPlayerVoices, LeavingTheTreeReleasesAndAutoplayStarts) {
  SceneTree tree;
  auto owned = std::make_unique<AudioPlayer>("music");
  owned->set_stream(constant("music/a.wav", 0.5f));
  owned->set_autoplay(true);
  AudioPlayer* p = static_cast<AudioPlayer*>(tree.root()->add_child(std::move(owned)));
  tree.update(0.016f);
  EXPECT_TRUE(p->is_playing()) << "autoplay on ready";
  EXPECT_EQ(server().live_voice_count(), 1);
  // remove_child hands the node back alive, so the count of 0 comes from leaving the tree and not
  // from a destructor.
  std::unique_ptr<Node> back = tree.root()->remove_child(p);
  EXPECT_EQ(server().live_voice_count(), 0);
  EXPECT_TRUE(static_cast<AudioPlayer*>(back.get())->voices().empty());
}

// ---- 2D placement ----------------------------------------------------------------------------

class AudioPlayer2DPlacement : public AudioNodeTest {
 protected:
  // Left and right of the mix of one constant-1 voice of a player at `at`
  // in a 640 x 360 screen without a camera.
  std::pair<float, float> heard(Vec2 at, float max_distance = 2000.0f, float attenuation = 1.0f,
                                float panning = 1.0f) {
    SceneTree tree;
    tree.set_viewport_size_2d({640.0f, 360.0f});
    auto owned = std::make_unique<AudioPlayer2D>("coin");
    owned->set_stream(stream_);
    owned->set_position(at);
    owned->max_distance = max_distance;
    owned->attenuation = attenuation;
    owned->panning_strength = panning;
    auto* p = static_cast<AudioPlayer2D*>(tree.root()->add_child(std::move(owned)));
    // No tree.update() runs here, so the gains in the first rendered frame come from the placement
    // that play() itself brings about.
    p->play();
    const std::vector<float> out = render(1);
    // The tree is new for each call but the server is not: a voice left playing would run on into
    // the next case's sum.
    p->release_voices();
    return {out[0], out[1]};
  }
  void SetUp() override {
    AudioNodeTest::SetUp();
    stream_ = constant("sfx/one.wav", 1.0f);
  }
  std::string stream_;
};

// The gain g is (1 - distance / max_distance) ^ attenuation, split into g(1 - u) left and g x u
// right. The listener is at the screen's middle, so the right edge is 320 / 640 = 0.5 widths away:
// u = 0.5 + 0.5 x 0.25 = 0.625, g = 0.84, giving 0.315 and 0.525.
TEST_F(AudioPlayer2DPlacement, ScreenCentreAndEdgeAndTheRangeLimit) {
  struct Case {
    const char* name;
    Vec2 at;
    float max_distance, attenuation;
    float left, right;
  };
  const float g_edge = 1.0f - 320.0f / 2000.0f;  // 320 px right of the listener
  // With exponent 0 the falloff is 1 even at 2000, where its base is 0, so silence beyond the
  // range cannot come from the formula. Vertical distance lowers the gain but does not pan.
  const Case cases[] = {
      {"centre: g/2 on both", {320, 180}, 2000, 1, 0.5f, 0.5f},
      {"right edge: u = 0.625", {640, 180}, 2000, 1, g_edge * 0.375f, g_edge * 0.625f},
      {"left edge mirrors it", {0, 180}, 2000, 1, g_edge * 0.625f, g_edge * 0.375f},
      {"exactly at max_distance: falloff 0", {320, 180 + 2000}, 2000, 1, 0.0f, 0.0f},
      {"attenuation 0 at max_distance: full", {320, 180 + 2000}, 2000, 0, 0.5f, 0.5f},
      {"attenuation 0 within: full", {320, 180 + 1000}, 2000, 0, 0.5f, 0.5f},
      {"attenuation 0 beyond: silent", {320, 180 + 2001}, 2000, 0, 0.0f, 0.0f},
      {"halfway, squared falloff", {320, 180 + 1000}, 2000, 2, 0.125f, 0.125f},
  };
  for (const Case& c : cases) {
    const auto [left, right] = heard(c.at, c.max_distance, c.attenuation);
    EXPECT_NEAR(left, c.left, 1e-5f) << c.name;
    EXPECT_NEAR(right, c.right, 1e-5f) << c.name;
  }
}

TEST_F(AudioPlayer2DPlacement, AMovingNodeIsPlacedEachFrame) {
  SceneTree tree;
  tree.set_viewport_size_2d({640.0f, 360.0f});
  auto owned = std::make_unique<AudioPlayer2D>("coin");
  owned->set_stream(stream_);
  owned->set_loop(true);
  owned->set_position({320, 180});
  auto* p = static_cast<AudioPlayer2D*>(tree.root()->add_child(std::move(owned)));
  tree.update(0.016f);
  p->play();
  std::vector<float> out = render(1);
  EXPECT_NEAR(out[0], out[1], 1e-6f);
  p->set_position({640, 180});
  tree.update(0.016f);
  out = render(1);
  EXPECT_GT(out[1], out[0]) << "moved right: louder on the right";
  // The volume joins at the next placement.
  p->set_volume(0.5f);
  tree.update(0.016f);
  const std::vector<float> half = render(1);
  EXPECT_NEAR(half[1], out[1] * 0.5f, 1e-5f);
}

// A voice takes one volume and one pan, so two gains are folded into those. For 0.2 and 0.8 the
// louder side is the volume and pan = 1 - 0.2 / 0.8 = 0.75; unfolded, 0.8 x 0.25 is 0.2 again. The
// pair 0, 0 must not end in 0 / 0, as a NaN fails the comparison.
TEST(AudioSpatial, BalanceGivesTheChannelGainsUnderBalancePanning) {
  const StereoGains cases[] = {{0.5f, 0.5f}, {0.2f, 0.8f}, {0.8f, 0.2f}, {0.0f, 0.0f}, {0.0f, 1.0f}};
  for (const StereoGains& g : cases) {
    const VoiceBalance b = balance_from_gains(g);
    // Balance panning: pan > 0 scales the left by 1 - pan, pan < 0 the right by 1 + pan.
    const float left = b.volume * (b.pan > 0 ? 1.0f - b.pan : 1.0f);
    const float right = b.volume * (b.pan < 0 ? 1.0f + b.pan : 1.0f);
    EXPECT_NEAR(left, g.left, 1e-6f);
    EXPECT_NEAR(right, g.right, 1e-6f);
  }
}

// ---- 3D placement ----------------------------------------------------------------------------

TEST(AudioSpatial, ThreeDFalloffAndPlacement) {
  // In 3D the split keeps the power constant: the squares of the two shares add up to 1, so a
  // centred source has sqrt(0.5) on each side and not 0.5 as in 2D.
  const double half = std::sqrt(0.5);
  Spatial3DParams p;  // inverse, unit_size 10, max_db 3, volume 1
  const Transform3D camera;  // at the origin, looking down -z
  struct Case {
    const char* name;
    Vec3d at;
    double gain;  // before the per-channel split
    double left_share, right_share;
  };
  // Distance over unit_size is t = 5 / 10, and the inverse gain 1 / t = 2 is above the limit of
  // 10^(3 / 20) = 1.41, which takes its place.
  const double g5 = std::pow(10.0, 3.0 / 20.0);  // +6 dB capped at max_db
  const double g20 = 1.0 / (2.0 + 0.00001);
  // With e = 0.6 the squared shares are 0.2 and 0.8, so a source on the right gets 0.447 left and
  // 0.894 right.
  const double e = 0.6;  // panning_strength 1, straight to the side
  const Case cases[] = {
      {"5 m ahead: capped at 3 dB", {0, 0, -5}, g5, half, half},
      {"20 m ahead: about -6 dB", {0, 0, -20}, g20, half, half},
      {"straight above: centred", {0, 5, 0}, g5, half, half},
      {"10 m to the right", {10, 0, 0}, 1.0 / 1.00001, std::sqrt((1 - e) / 2), std::sqrt((1 + e) / 2)},
      {"10 m to the left", {-10, 0, 0}, 1.0 / 1.00001, std::sqrt((1 + e) / 2), std::sqrt((1 - e) / 2)},
  };
  for (const Case& c : cases) {
    const StereoGains g = spatial_gains_3d(p, camera, c.at);
    EXPECT_NEAR(g.left, c.gain * c.left_share, 1e-4) << c.name;
    EXPECT_NEAR(g.right, c.gain * c.right_share, 1e-4) << c.name;
  }
  EXPECT_NEAR(g5, 1.41, 0.01);
  EXPECT_NEAR(g20, 0.5, 0.01);

  // The camera's own place and turn: a source ahead of a turned camera.
  Transform3D turned;
  // A quarter turn about y takes the view direction from -z to -x. Seen from x = 100, the source
  // at 95 is 5 m straight ahead and must sound like the first row.
  turned.basis = Basis::from_axis_angle({0, 1, 0}, std::numbers::pi / 2);  // looks down -x
  turned.origin = {100, 0, 0};
  const StereoGains ahead = spatial_gains_3d(p, turned, {95, 0, 0});
  EXPECT_NEAR(ahead.left, g5 * half, 1e-4);
  EXPECT_NEAR(ahead.right, g5 * half, 1e-4);

  // A limit fades toward it and silences beyond.
  p.max_distance = 40.0f;
  // At half of the 40 m limit the gain is multiplied by 0.5: 0.5 x 0.5 x 0.707, about 0.177 a
  // side.
  EXPECT_NEAR(spatial_gains_3d(p, camera, {0, 0, -20}).left, g20 * 0.5 * half, 1e-4);
  EXPECT_EQ(spatial_gains_3d(p, camera, {0, 0, -41}).left, 0.0f);
  // Width: 2 puts a side source in one channel, 0 centres it, 3 is as wide as 1.
  p.max_distance = 0.0f;
  p.panning_strength = 2.0f;
  EXPECT_NEAR(spatial_gains_3d(p, camera, {10, 0, 0}).left, 0.0f, 1e-6);
  p.panning_strength = 0.0f;
  const StereoGains centred = spatial_gains_3d(p, camera, {10, 0, 0});
  EXPECT_NEAR(centred.left, centred.right, 1e-6);
  p.panning_strength = 3.0f;
  const StereoGains three = spatial_gains_3d(p, camera, {10, 0, 0});
  p.panning_strength = 1.0f;
  const StereoGains one = spatial_gains_3d(p, camera, {10, 0, 0});
  EXPECT_NEAR(three.right, one.right, 1e-6);
}

TEST(AudioSpatial, ThreeDModels) {
  const Transform3D camera;
  struct Case {
    uint8_t model;
    double want;  // gain 20 m ahead with max_db 24 (no cap)
  };
  const double t = 2.0;
  // For t = 20 / 10 = 2 the rows want 0.5, 0.25 and, with a natural logarithm, -13.9 dB or about
  // 0.203. An unknown id such as 9 gets no falloff, like the disabled model.
  const Case cases[] = {
      {kAttenuationInverse, 1.0 / (t + 0.00001)},
      {kAttenuationInverseSquare, 1.0 / (t * t + 0.00001)},
      {kAttenuationLogarithmic, std::pow(10.0, -20.0 * std::log(t + 0.00001) / 20.0)},
      {kAttenuationDisabled, 1.0},
      {9, 1.0},
  };
  for (const Case& c : cases) {
    Spatial3DParams p;
    p.max_db = 24.0f;
    p.attenuation_model = c.model;
    const StereoGains g = spatial_gains_3d(p, camera, {0, 0, -20});
    // Dividing by sqrt(0.5) takes the centred split out again and leaves the bare distance gain.
    // The cast makes the id print as a number, not a character.
    EXPECT_NEAR(g.left / std::sqrt(0.5), c.want, 1e-4) << int(c.model);
  }
  Spatial3DParams silent;
  silent.volume = 0.0f;
  EXPECT_EQ(spatial_gains_3d(silent, camera, {0, 0, -1}).left, 0.0f);
  // A unit size of 0 counts as 1 m: 2 m ahead is t = 2.
  Spatial3DParams unitless;
  unitless.max_db = 24.0f;
  unitless.unit_size = 0.0f;
  EXPECT_NEAR(spatial_gains_3d(unitless, camera, {0, 0, -2}).left / std::sqrt(0.5), 1.0 / (t + 0.00001), 1e-4);
}

// A source beyond the screen's edge is placed as at the edge: the offset
// is held to [-1, 1] before the panning strength widens it.
TEST(AudioSpatial, TwoDOffsetsBeyondTheScreenAreHeldAtItsEdge) {
  Spatial2DParams p;
  p.max_distance = 10000.0f;
  p.attenuation = 0.0f;  // full volume everywhere in range
  p.panning_strength = 2.0f;
  const Transform2D canvas;
  // The offset is counted in screen widths from the middle: (400 - 100) / 200 = 1.5, held to 1.
  // With strength 2, u = 0.5 + 1 x 2 x 0.25 = 1, so the left falls silent.
  const StereoGains far_right = spatial_gains_2d(p, {100 + 300, 50}, canvas, {200, 100});  // o = 1.5
  EXPECT_NEAR(far_right.right, 1.0f, 1e-6f);
  EXPECT_NEAR(far_right.left, 0.0f, 1e-6f);
  p.panning_strength = 1.0f;
  // Strength 1 is the case that shows the hold: 0.5 + 0.25 = 0.75, where an unheld 1.5 would give
  // 0.875.
  const StereoGains right = spatial_gains_2d(p, {100 + 300, 50}, canvas, {200, 100});
  EXPECT_NEAR(right.right, 0.75f, 1e-6f);
  EXPECT_NEAR(right.left, 0.25f, 1e-6f);
}

class AudioPlayer3DPlacement : public AudioNodeTest {};

TEST_F(AudioPlayer3DPlacement, HeardFromTheCurrentCameraOrAtItsOwnVolume) {
  const std::string one = constant("sfx/one.wav", 1.0f);
  SceneTree tree;
  auto owned = std::make_unique<AudioPlayer3D>("hum");
  owned->set_stream(one);
  owned->set_loop(true);
  owned->set_volume(0.8f);
  owned->set_position({0, 0, -5});
  auto* p = static_cast<AudioPlayer3D*>(tree.root()->add_child(std::move(owned)));
  // No camera: its own volume, centred.
  p->play();
  std::vector<float> out = render(1);
  // Without a camera each channel gets the full 0.8 and not 0.8 x sqrt(0.5): the 3D split is not
  // applied.
  EXPECT_NEAR(out[0], 0.8f, 1e-5f);
  EXPECT_NEAR(out[1], 0.8f, 1e-5f);
  // A current camera at the origin: 5 m ahead, capped at max_db, split evenly.
  auto* camera = static_cast<Camera3D*>(tree.root()->add_child(std::make_unique<Camera3D>("eye")));
  ASSERT_TRUE(camera->make_current());
  // Set before the update, which brings volume and camera into the gains together: 1.413 x 0.707
  // is about 0.999 a side.
  p->set_volume(1.0f);
  tree.update(0.016f);
  out = render(1);
  EXPECT_NEAR(out[0], std::pow(10.0, 3.0 / 20.0) * std::sqrt(0.5), 1e-4);
  EXPECT_NEAR(out[1], out[0], 1e-6f);
  // Leaving the tree releases the voices.
  tree.root()->remove_child(p).reset();
  // reset() has destroyed the node, so p dangles from here on and the server is the one to ask.
  EXPECT_EQ(server().live_voice_count(), 0);
}

TEST(AudioPlayer3DGizmo, RadiusAndColourByModel) {
  struct Case {
    const char* name;
    uint8_t model;
    float unit_size, max_distance;
    bool draws;
    double radius;
    Color color;
  };
  const Color sky{0.4f, 0.8f, 1.0f, 1.0f};
  // The radii match 12 x unit_size for inverse, 4 x for inverse_square and 3.25 x for logarithmic.
  // max_distance cuts 120 down to 50 and turns the hue by 180 degrees, from 200 to 20. The
  // disabled model has no radius of its own and draws the limit alone.
  const Case cases[] = {
      {"inverse", kAttenuationInverse, 10, 0, true, 120, sky},
      {"inverse capped: hue turned", kAttenuationInverse, 10, 50, true, 50, {1.0f, 0.6f, 0.4f, 1.0f}},
      {"inverse_square", kAttenuationInverseSquare, 10, 0, true, 40, {0.4f, 0.5f, 1.0f, 1.0f}},
      {"logarithmic", kAttenuationLogarithmic, 2, 0, true, 6.5, {0.4f, 0.2f, 1.0f, 1.0f}},
      {"disabled without a limit: nothing", kAttenuationDisabled, 10, 0, false, 0, {1, 1, 1, 1}},
      {"disabled with a limit", kAttenuationDisabled, 10, 30, true, 30, {1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    AudioPlayer3D p("hum");
    // Off the origin, so a ring not centred on the node would fail the radius check. With x and y
    // as the view axes it lies at the node's own z, 3.
    p.set_position({1, 2, 3});
    p.attenuation_model = c.model;
    p.unit_size = c.unit_size;
    p.max_distance = c.max_distance;
    std::vector<DebugLine3D> lines;
    Color color{1, 1, 1, 1};
    ASSERT_EQ(p.draw_gizmo({1, 0, 0}, {0, 1, 0}, lines, color), c.draws) << c.name;
    if (!c.draws) {
      EXPECT_TRUE(lines.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(lines.size(), 64u) << c.name;
    for (const DebugLine3D& l : lines) {
      EXPECT_NEAR((l.a - Vec3d{1, 2, 3}).length(), c.radius, 1e-6) << c.name;
      EXPECT_NEAR(l.a.z, 3.0, 1e-9) << "in the view plane: " << c.name;
    }
    EXPECT_NEAR(lines.back().b.x, lines.front().a.x, 1e-9) << "closed: " << c.name;
    EXPECT_NEAR(color.r, c.color.r, 1e-5f) << c.name;
    EXPECT_NEAR(color.g, c.color.g, 1e-5f) << c.name;
    EXPECT_NEAR(color.b, c.color.b, 1e-5f) << c.name;
  }
}

TEST(AudioPlayer3DModels, NamesAndParsing) {
  // The id starts at a number that is no model, so a match shows that parsing wrote it. A failed
  // parse leaves it alone: after "Inverse" and "" it still holds logarithmic.
  uint8_t id = 9;
  EXPECT_TRUE(parse_attenuation_model("logarithmic", id));
  EXPECT_EQ(id, kAttenuationLogarithmic);
  EXPECT_STREQ(attenuation_model_name(id), "logarithmic");
  EXPECT_FALSE(parse_attenuation_model("Inverse", id));
  EXPECT_FALSE(parse_attenuation_model("", id));
  EXPECT_EQ(id, kAttenuationLogarithmic);
  EXPECT_STREQ(attenuation_model_name(200), "inverse");
}

}  // namespace
}  // namespace game
