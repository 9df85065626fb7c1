// The bus reverb: its delay lines at each rate, its gains, its tail, and the
// parameter range that keeps it stable.
#include "audio/reverb_node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/audio_server.h"
#include "audio/audio_server_state.h"
#include "audio/mix_graph.h"
#include "offline_mix.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

using namespace audio_test;

ReverbNode make_node(uint32_t rate, uint32_t channels, ReverbParams params = {}) {
  MixGraph graph({rate, 2});
  ReverbNode node;
  EXPECT_EQ(reverb_node_init(&graph, channels, params, &node), kMixSuccess);
  return node;
}

std::vector<size_t> comb_lengths(const ReverbNode& n, int bank) {
  std::vector<size_t> out;
  for (const ReverbComb& c : n.combs[bank]) out.push_back(c.buffer.size());
  return out;
}

std::vector<size_t> allpass_lengths(const ReverbNode& n, int bank) {
  std::vector<size_t> out;
  for (const ReverbAllpass& a : n.allpasses[bank]) out.push_back(a.buffer.size());
  return out;
}

TEST(ReverbNode, DelayLinesAtEachRate) {
  const ReverbNode at48 = make_node(48000, 2);
  EXPECT_EQ(comb_lengths(at48, 0), (std::vector<size_t>{1215, 1293, 1390, 1476, 1548, 1623, 1695, 1760}));
  EXPECT_EQ(allpass_lengths(at48, 0), (std::vector<size_t>{605, 480, 371, 245}));
  EXPECT_EQ(comb_lengths(at48, 1), (std::vector<size_t>{1240, 1318, 1415, 1501, 1573, 1648, 1720, 1785}));
  EXPECT_EQ(allpass_lengths(at48, 1), (std::vector<size_t>{630, 505, 396, 270}));
  // 1277 * 0.5 = 638.5, rounded away from zero.
  EXPECT_EQ(make_node(22050, 2).combs[0][2].buffer.size(), 639u);
  // At the tuning rate the spread is exactly 23 samples on every line.
  const ReverbNode at44 = make_node(44100, 2);
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(at44.combs[0][i].buffer.size(), static_cast<size_t>(kReverbCombTuning[i]));
    EXPECT_EQ(at44.combs[1][i].buffer.size() - at44.combs[0][i].buffer.size(), 23u);
  }
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(at44.allpasses[1][i].buffer.size() - at44.allpasses[0][i].buffer.size(), 23u);
  EXPECT_EQ(reverb_line_length(225, 0, 100), 1);  // never shorter than one sample
}

TEST(ReverbNode, InitRefusesNothingToWorkOn) {
  MixGraph graph({48000, 2});
  ReverbNode node;
  EXPECT_EQ(reverb_node_init(&graph, 0, {}, &node), kMixInvalidArgs);
  EXPECT_EQ(reverb_node_init(nullptr, 2, {}, &node), kMixInvalidArgs);
  EXPECT_EQ(reverb_node_init(&graph, 2, {}, nullptr), kMixInvalidArgs);
  EXPECT_TRUE(node.combs[0][0].buffer.empty());
  // An uninitialised node passes its input through.
  std::vector<float> frames = {0.25f, -0.5f};
  node.process(frames.data(), 1);
  EXPECT_EQ(frames, (std::vector<float>{0.25f, -0.5f}));
}

// A set-up the mixer cannot carry is logged with its result and leaves the
// node out; nothing to work on is refused quietly.
TEST(ReverbNode, AFailedSetUpIsLoggedAndLeavesTheNodeOut) {
  const struct {
    uint32_t rate;
    uint32_t channels;
    int32_t result;
    const char* line;  // null: nothing logged
  } cases[] = {
      {48000, 2, kMixSuccess, nullptr},
      {48000, 0, kMixInvalidArgs, nullptr},
      {48000, kMixMaxChannels + 1, kMixInvalidArgs, "reverb_node_init: ma_node_init failed (-2)"},
      // Lines of a rate no device has would take gigabytes.
      {4000000000u, 2, kMixOutOfMemory, "reverb_node_init: ma_node_init failed (-4)"},
  };
  for (const auto& c : cases) {
    testkit::LogCapture log;
    MixGraph graph({c.rate, 2});
    ReverbNode node;
    EXPECT_EQ(reverb_node_init(&graph, c.channels, {}, &node), c.result) << c.rate << " " << c.channels;
    if (c.line == nullptr) {
      EXPECT_TRUE(log.messages().empty()) << c.channels;
    } else {
      EXPECT_EQ(log.messages(), std::vector<std::string>{c.line});
      EXPECT_EQ(node.channels, 0u);
    }
  }
  // A bus effect whose reverb fails is not built; the filters beside it are.
  MixGraph huge({4000000000u, 2});
  AudioEffectConfig reverb;
  reverb.type = AudioEffectType::Reverb;
  AudioEffectConfig low_pass;
  EXPECT_FALSE(build_bus_effect_node(huge, reverb).has_value());
  EXPECT_TRUE(build_bus_effect_node(huge, low_pass).has_value());
}

TEST(ReverbNode, DerivedGains) {
  const ReverbNode n = make_node(48000, 2);
  EXPECT_FLOAT_EQ(n.wet1, 0.99f);
  EXPECT_FLOAT_EQ(n.wet2, 0.0f);
  EXPECT_FLOAT_EQ(n.dry_gain, 1.4f);
  EXPECT_FLOAT_EQ(n.feedback, 0.84f);
  EXPECT_FLOAT_EQ(n.damp1, 0.2f);
  EXPECT_FLOAT_EQ(n.damp2, 0.8f);
  // room_size and damping are held in [0, 1] for the derivation (so the
  // combs stay stable), non-finite as 0.5; the stored values stay as given.
  struct Case {
    float room, damp, feedback, damp1;
  };
  for (const Case& c : {Case{5.0f, 3.0f, 0.98f, 0.4f}, Case{-1.0f, -2.0f, 0.7f, 0.0f},
                        Case{std::nanf(""), INFINITY, 0.84f, 0.2f}}) {
    ReverbNode node = make_node(48000, 2, {c.room, c.damp, 0.33f, 0.7f, 1.0f});
    EXPECT_FLOAT_EQ(node.feedback, c.feedback) << c.room;
    EXPECT_FLOAT_EQ(node.damp1, c.damp1) << c.damp;
    if (std::isfinite(c.room)) {
      EXPECT_EQ(node.room_size, c.room);
    }
  }
  // Non-finite wet, dry and width count as 0.
  ReverbNode bad = make_node(48000, 2, {0.5f, 0.5f, std::nanf(""), INFINITY, std::nanf("")});
  EXPECT_EQ(bad.wet1, 0.0f);
  EXPECT_EQ(bad.wet2, 0.0f);
  EXPECT_EQ(bad.dry_gain, 0.0f);
}

// The comb and all-pass formulas, written out once here from their
// definitions, against a stereo node's output sample by sample: an impulse
// on the left, long enough that every comb's damping store and every
// all-pass has fed back more than once.
TEST(ReverbNode, OutputSamplesFollowTheCombAndAllPassFormulas) {
  ReverbNode node = make_node(48000, 2);
  struct Line {
    std::vector<float> buffer;
    size_t index = 0;
    float store = 0;
  };
  std::vector<Line> combs[2], allpasses[2];
  for (int b = 0; b < 2; ++b) {
    for (size_t len : comb_lengths(node, b)) combs[b].push_back({std::vector<float>(len, 0.0f)});
    for (size_t len : allpass_lengths(node, b)) allpasses[b].push_back({std::vector<float>(len, 0.0f)});
  }
  // Defaults: feedback 0.84, damp1 0.2, damp2 0.8, wet1 0.99, wet2 0, dry 1.4.
  const auto bank = [&](int b, float x) {
    float s = 0;
    for (Line& c : combs[b]) {
      const float y = c.buffer[c.index];
      c.store = y * 0.8f + c.store * 0.2f;
      c.buffer[c.index] = x + c.store * 0.84f;
      c.index = (c.index + 1) % c.buffer.size();
      s += y;
    }
    for (Line& a : allpasses[b]) {
      const float y = a.buffer[a.index];
      a.buffer[a.index] = s + y * 0.5f;
      a.index = (a.index + 1) % a.buffer.size();
      s = y - s;
    }
    return s;
  };
  constexpr uint32_t kFrames = 6000;
  std::vector<float> block(2 * kFrames, 0.0f);
  block[0] = 1.0f;
  block[2 * 7] = -0.5f;
  block[2 * 7 + 1] = 0.25f;
  const std::vector<float> input = block;
  node.process(block.data(), kFrames);
  double energy = 0;
  for (uint32_t i = 0; i < kFrames; ++i) {
    const float l = input[2 * i], r = input[2 * i + 1];
    const float x = (l + r) * 0.015f;
    const float sl = bank(0, x), sr = bank(1, x);
    ASSERT_NEAR(block[2 * i], sl * 0.99f + sr * 0.0f + l * 1.4f, 1e-6f) << "left " << i;
    ASSERT_NEAR(block[2 * i + 1], sr * 0.99f + sl * 0.0f + r * 1.4f, 1e-6f) << "right " << i;
    if (i > 3600) energy += std::fabs(sl);
  }
  EXPECT_GT(energy, 1e-3) << "the late part, where the stores have fed back, is not silent";
}

TEST(ReverbNode, WetZeroDryHalfPassesTheInputUnchanged) {
  ReverbNode n = make_node(48000, 2, {0.5f, 0.5f, 0.0f, 0.5f, 1.0f});
  std::vector<float> in = interleave(sine(440, 48000, 4800, 0.8f), 2);
  for (size_t i = 1; i < in.size(); i += 2) in[i] *= -0.5f;
  std::vector<float> out = in;
  n.process(out.data(), 4800);
  EXPECT_EQ(out, in);
}

TEST(ReverbNode, TheTailRingsAfterTheInputStopsAndDecays) {
  ReverbNode n = make_node(48000, 2);
  std::vector<float> block(2 * 48000, 0.0f);
  // 10 ms of noise, then silence.
  uint32_t seed = 7;
  for (size_t i = 0; i < 480 * 2; ++i) {
    seed = seed * 1664525u + 1013904223u;
    block[i] = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
  }
  n.process(block.data(), 48000);
  const std::vector<float> left = channel(block, 2, 0);
  const double early = rms(left, 4800, 9600);
  const double late = rms(left, 38400, 43200);
  EXPECT_GT(early, 1e-3);
  EXPECT_GT(late, 0.0);
  EXPECT_LT(late, early * 0.5);
  // Fed nothing at all (no input connected), it keeps producing the tail.
  std::vector<float> silence(2 * 4800, 0.0f);
  n.process(silence.data(), 4800);
  EXPECT_GT(rms(channel(silence, 2, 0), 0, 4800), 0.0);
}

TEST(ReverbNode, StaysBoundedAtAnyRoomSize) {
  ReverbNode n = make_node(48000, 2, {50.0f, -4.0f, 1.0f, 0.0f, 1.0f});
  std::vector<float> block(2 * 4800);
  uint32_t seed = 3;
  float peak = 0;
  for (int round = 0; round < 100; ++round) {
    for (float& v : block) {
      seed = seed * 1664525u + 1013904223u;
      v = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    }
    n.process(block.data(), 4800);
    for (float v : block) peak = std::max(peak, std::fabs(v));
  }
  EXPECT_TRUE(std::isfinite(peak));
  EXPECT_LT(peak, 100.0f);
}

TEST(ReverbNode, MonoSumsBothWetGainsAndFurtherChannelsPassThrough) {
  // wet1 + wet2 is 3 * wet at every width, so a mono node (which sums them)
  // sounds the same at width 0 and 1, while its wet part is really there.
  const std::vector<float> x = sine(300, 48000, 9600, 0.5f);
  auto run_mono = [&](float width, float wet) {
    ReverbNode n = make_node(48000, 1, {0.5f, 0.5f, wet, 0.7f, width});
    std::vector<float> out = x;
    n.process(out.data(), 9600);
    return out;
  };
  const std::vector<float> narrow = run_mono(0.0f, 0.33f);
  const std::vector<float> wide = run_mono(1.0f, 0.33f);
  const std::vector<float> dry_only = run_mono(1.0f, 0.0f);
  for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(narrow[i], wide[i], 1e-5f) << i;
  double wet_energy = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    ASSERT_FLOAT_EQ(dry_only[i], x[i] * 1.4f);
    wet_energy += std::fabs(wide[i] - dry_only[i]);
  }
  EXPECT_GT(wet_energy, 1.0);
  // In stereo the width does change the sound.
  auto run_stereo_left = [&](float width) {
    ReverbNode n = make_node(48000, 2, {0.5f, 0.5f, 0.33f, 0.7f, width});
    std::vector<float> out = interleave(x, 2);
    n.process(out.data(), 9600);
    return channel(out, 2, 0);
  };
  EXPECT_NE(run_stereo_left(0.0f), run_stereo_left(1.0f));
  // A mono node is the left channel of a stereo node fed only on the left:
  // both feed their channel-0 combs the same scaled input.
  {
    ReverbNode mono = make_node(48000, 1, {0.5f, 0.5f, 0.33f, 0.7f, 1.0f});
    ReverbNode stereo = make_node(48000, 2, {0.5f, 0.5f, 0.33f, 0.7f, 1.0f});
    std::vector<float> m = x;
    std::vector<float> st(2 * x.size(), 0.0f);
    for (size_t i = 0; i < x.size(); ++i) st[2 * i] = x[i];
    mono.process(m.data(), 9600);
    stereo.process(st.data(), 9600);
    for (size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(m[i], st[2 * i], 1e-5f) << i;
  }
  // Three channels: the third is copied from the input.
  ReverbNode three = make_node(48000, 3);
  std::vector<float> t(3 * 480);
  for (size_t i = 0; i < 480; ++i) {
    t[i * 3] = x[i];
    t[i * 3 + 1] = x[i];
    t[i * 3 + 2] = 0.125f * static_cast<float>(i);
  }
  three.process(t.data(), 480);
  for (size_t i = 0; i < 480; ++i) EXPECT_EQ(t[i * 3 + 2], 0.125f * static_cast<float>(i));
}

}  // namespace
}  // namespace game
