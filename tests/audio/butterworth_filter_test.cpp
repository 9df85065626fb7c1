// The bus filters' responses: the designed coefficients against the
// Butterworth magnitude, and what a bus with a filter does to a known tone.
#include "audio/butterworth_filter.h"

#include <gtest/gtest.h>

#include <complex>

#include "offline_mix.h"
#include "testkit/log_capture.h"

namespace game {
namespace {

using namespace audio_test;

// |H(e^jw)| of the designed sections at `hz`.
double magnitude(const FilterDesign& d, double hz, double rate) {
  const std::complex<double> z = std::polar(1.0, -2.0 * std::numbers::pi * hz / rate);  // z^-1
  std::complex<double> h = 1.0;
  for (int i = 0; i < d.section_count; ++i) {
    const FilterDesign::Section& s = d.sections[i];
    h *= (double(s.b0) + double(s.b1) * z + double(s.b2) * z * z) / (1.0 + double(s.a1) * z + double(s.a2) * z * z);
  }
  return std::abs(h);
}

// The bilinear Butterworth magnitude with the cutoff pre-warped.
double butterworth(FilterKind kind, double hz, double cutoff, int order, double rate) {
  const double r = std::tan(std::numbers::pi * hz / rate) / std::tan(std::numbers::pi * cutoff / rate);
  const double x = kind == FilterKind::LowPass ? r : 1.0 / r;
  return 1.0 / std::sqrt(1.0 + std::pow(x, 2.0 * order));
}

TEST(ButterworthFilter, SectionsMatchTheButterworthMagnitudeForEveryOrder) {
  for (FilterKind kind : {FilterKind::LowPass, FilterKind::HighPass}) {
    for (int order = 1; order <= 8; ++order) {
      const auto d = design_butterworth(kind, 500.0, order, 48000);
      ASSERT_TRUE(d);
      EXPECT_EQ(d->section_count, order / 2 + order % 2);
      EXPECT_NEAR(magnitude(*d, 500.0, 48000), std::sqrt(0.5), 1e-4) << order;
      for (double hz : {50.0, 250.0, 1000.0, 5000.0, 15000.0}) {
        EXPECT_NEAR(magnitude(*d, hz, 48000), butterworth(kind, hz, 500.0, order, 48000), 2e-4)
            << "order " << order << " at " << hz;
      }
    }
  }
}

TEST(ButterworthFilter, OrdersOutsideOneToEightAreClampedAndCutoffsHeldInsideNyquist) {
  EXPECT_EQ(design_butterworth(FilterKind::LowPass, 500, 0, 48000)->order, 1);
  EXPECT_EQ(design_butterworth(FilterKind::LowPass, 500, -7, 48000)->order, 1);
  EXPECT_EQ(design_butterworth(FilterKind::LowPass, 500, 12, 48000)->order, 8);
  EXPECT_FALSE(design_butterworth(FilterKind::LowPass, std::nan(""), 2, 48000));
  EXPECT_FALSE(design_butterworth(FilterKind::HighPass, INFINITY, 2, 48000));
  // Zero, negative and past-Nyquist cutoffs still give a stable filter.
  for (double cutoff : {0.0, -100.0, 24000.0, 1e9}) {
    const auto d = design_butterworth(FilterKind::LowPass, cutoff, 4, 48000);
    ASSERT_TRUE(d);
    const double fc = held_cutoff(cutoff, 48000);
    EXPECT_GT(fc, 0.0);
    EXPECT_LT(fc, 24000.0);
    ButterworthFilter f(1, *d);
    std::vector<float> noise(48000);
    uint32_t seed = 1;
    for (float& v : noise) {
      seed = seed * 1664525u + 1013904223u;
      v = static_cast<float>(seed >> 8) / 16777216.0f * 2.0f - 1.0f;
    }
    f.process(noise.data(), static_cast<uint32_t>(noise.size()));
    for (float v : noise) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 10.0f) << cutoff;
  }
}

// A 5 kHz tone through a 500 Hz low-pass on bus Music, measured at the output.
double tone_gain_through(AudioEffectType type, int order, double tone_hz) {
  AudioConfig config;
  config.buses.push_back(bus("Music", {filter(type, 500.0f, order)}));
  OfflineMix mix(config);
  const AudioPcmFeedId feed = mix.server.create_pcm_feed(1, 48000, "Music", 1.0f);
  const std::vector<float> tone = sine(tone_hz, 48000, 9600);
  EXPECT_EQ(mix.server.write_pcm_feed(feed, tone.data(), 9600), 9600);
  const std::vector<float> left = channel(mix.render(9600), 2, 0);
  // Skip the filter's settling; whole periods of the tone after it.
  return rms(left, 4800, 9600) / rms(tone, 4800, 9600);
}

TEST(ButterworthFilter, A500HzLowPassDampsFiveKilohertzMoreWithEachOrder) {
  double previous = 1.0;
  for (int order = 1; order <= 8; ++order) {
    const double gain = tone_gain_through(AudioEffectType::LowPass, order, 5000.0);
    EXPECT_LT(gain, previous) << order;
    EXPECT_NEAR(gain, butterworth(FilterKind::LowPass, 5000.0, 500.0, order, 48000), 0.02 * gain + 1e-6) << order;
    previous = gain;
  }
  // The high-pass passes the same tone nearly whole.
  EXPECT_NEAR(tone_gain_through(AudioEffectType::HighPass, 4, 5000.0), 1.0, 0.01);
  EXPECT_NEAR(tone_gain_through(AudioEffectType::HighPass, 4, 100.0),
              butterworth(FilterKind::HighPass, 100.0, 500.0, 4, 48000), 0.02);
}

TEST(ButterworthFilter, ParameterChangesReapplyTheFilter) {
  AudioConfig config;
  config.buses.push_back(bus("Music", {filter(AudioEffectType::LowPass, 500.0f, 2)}));
  OfflineMix mix(config);
  const AudioPcmFeedId feed = mix.server.create_pcm_feed(1, 48000, "Music", 1.0f);
  auto measure = [&] {
    const std::vector<float> tone = sine(5000.0, 48000, 9600);
    mix.server.write_pcm_feed(feed, tone.data(), 9600);
    const std::vector<float> left = channel(mix.render(9600), 2, 0);
    return rms(left, 4800, 9600) / rms(tone, 4800, 9600);
  };
  EXPECT_NEAR(measure(), butterworth(FilterKind::LowPass, 5000, 500, 2, 48000), 0.002);
  // An order change rebuilds the sections: order 5 (3.7 is cut to 3 first, then 5).
  EXPECT_TRUE(mix.server.set_bus_effect_param("Music", "Music:0", "order", 3.7f));
  EXPECT_NEAR(measure(), butterworth(FilterKind::LowPass, 5000, 500, 3, 48000), 0.002);
  EXPECT_TRUE(mix.server.set_bus_effect_param("Music", "Music:0", "order", 5.0f));
  EXPECT_NEAR(measure(), butterworth(FilterKind::LowPass, 5000, 500, 5, 48000), 0.002);
  // "cutoff" is "cutoff_hz".
  EXPECT_TRUE(mix.server.set_bus_effect_param("Music", "Music:0", "cutoff", 2000.0f));
  EXPECT_NEAR(measure(), butterworth(FilterKind::LowPass, 5000, 2000, 5, 48000), 0.005);
  // A non-finite cutoff is stored and answers true; the running filter keeps
  // its last design, so the bus carries no NaN.
  EXPECT_TRUE(mix.server.set_bus_effect_param("Music", "Music:0", "cutoff_hz", std::nanf("")));
  EXPECT_TRUE(mix.server.set_bus_effect_param("Music", "Music:0", "cutoff_hz", INFINITY));
  EXPECT_NEAR(measure(), butterworth(FilterKind::LowPass, 5000, 2000, 5, 48000), 0.005);
  // The next finite change re-applies from the stored values.
  EXPECT_TRUE(mix.server.set_bus_effect_param("Music", "Music:0", "cutoff_hz", 2000.0f));
  // A reverb key on a filter is stored and the filter re-applied unchanged.
  EXPECT_TRUE(mix.server.set_bus_effect_param("Music", "Music:0", "wet", 0.9f));
  EXPECT_NEAR(measure(), butterworth(FilterKind::LowPass, 5000, 2000, 5, 48000), 0.005);
  testkit::LogCapture log;
  EXPECT_FALSE(mix.server.set_bus_effect_param("Music", "Music:0", "gain", 0.5f));
  EXPECT_TRUE(log.contains("AudioServer: set_bus_effect_param: unknown key 'gain'"));
  log.clear();
  EXPECT_FALSE(mix.server.set_bus_effect_param("Music", "Music:9", "order", 2.0f));
  EXPECT_FALSE(mix.server.set_bus_effect_param("Nowhere", "Music:0", "order", 2.0f));
  EXPECT_TRUE(log.messages().empty());
}

}  // namespace
}  // namespace game
