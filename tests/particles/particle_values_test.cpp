// The scalar and colour values of particle documents: their JSON forms, the
// 64-entry sampling and the evaluation a particle sees.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "particles/particle_values.h"

namespace game {
namespace {

using nlohmann::json;

// One read with its outcome: the flag, the curve and the findings, kept apart because a read can
// succeed and still report something.
struct Read {
  bool ok;
  ParticleCurve curve;
  ParticleDiags diags;
};

Read read_curve(const char* text) {
  Read r{false, {}, {}};
  // The path given here is the prefix of the messages, which is why the tests below expect
  // "main.start_size" in them.
  r.ok = read_particle_random_curve(json::parse(text), "main.start_size", r.curve, r.diags);
  return r;
}

TEST(ParticleCurveForms, TheFourScalarFormsEvaluate) {
  Read c = read_curve("0");
  ASSERT_TRUE(c.ok);
  EXPECT_EQ(c.curve.mode, 0);
  // evaluate takes the time first and the particle's random number second; a constant ignores
  // both.
  EXPECT_EQ(c.curve.evaluate(0.5f, 0.3f), 0.0f);
  c = read_curve("2");
  EXPECT_EQ(c.curve.value, 2.0f);

  // The pair may be given in descending order. The random number blends from the first value to
  // the second: 3 + (1 - 3) * 0.999 is about 1.002. min_value still returns the smaller one.
  c = read_curve(R"({"random": [3, 1]})");
  ASSERT_TRUE(c.ok);
  EXPECT_EQ(c.curve.mode, 1);
  EXPECT_FLOAT_EQ(c.curve.evaluate(0.0f, 0.0f), 3.0f);
  EXPECT_NEAR(c.curve.evaluate(0.0f, 0.999f), 1.0f, 0.01f);
  EXPECT_EQ(c.curve.min_value(), 1.0f);

  // A slope of 1 at both ends of a rise from 0 to 1 gives a straight line, so sample i is simply
  // its own time, i / 63.
  c = read_curve(R"({"curve": {"keys": [[0, 0, 1, 1], [1, 1, 1, 1]]}})");
  ASSERT_TRUE(c.ok);
  ASSERT_EQ(c.curve.samples.size(), 64u);
  for (int i = 0; i < 64; ++i) EXPECT_NEAR(c.curve.samples[i], i / 63.0f, 1e-5f) << i;

  // The outer scale multiplies both curves on top of their own: max is 3 * 2 = 6, having no scale
  // of its own. Single keys make both curves flat, so the time has no influence, and a random
  // number of 0.5 lands halfway between 1 and 6, at 3.5.
  c = read_curve(
      R"({"random_curves": {"scale": 2, "min": {"scale": 0.5, "keys": [[0, 1, 0, 0]]}, "max": {"keys": [[0, 3, 0, 0]]}}})");
  ASSERT_TRUE(c.ok) << c.diags.size();
  EXPECT_EQ(c.curve.mode, 3);
  EXPECT_FLOAT_EQ(c.curve.min_samples[10], 1.0f);  // 1 × 0.5 × 2
  EXPECT_FLOAT_EQ(c.curve.samples[10], 6.0f);
  EXPECT_FLOAT_EQ(c.curve.evaluate(0.4f, 0.5f), 3.5f);
  EXPECT_FLOAT_EQ(c.curve.min_value(), 1.0f);
}

TEST(ParticleCurveForms, HermiteSamplingFollowsSlopesAndHoldsOutsideKeys) {
  // With zero slopes at both keys the Hermite curve reduces to 3t^2 - 2t^3, which gives a closed
  // form to check the samples against.
  Read c = read_curve(R"({"curve": {"keys": [[0, 0, 0, 0], [1, 1, 0, 0]]}})");
  ASSERT_TRUE(c.ok);
  for (int i = 0; i < 64; ++i) {
    const float t = i / 63.0f;
    EXPECT_NEAR(c.curve.samples[i], 3 * t * t - 2 * t * t * t, 1e-5f) << i;
  }
  // A single key fills the whole range with its value, before and after its own time.
  c = read_curve(R"({"curve": {"keys": [[0.5, 2, 0, 0]]}})");
  for (float v : c.curve.samples) EXPECT_EQ(v, 2.0f);

  c = read_curve(R"({"curve": {"keys": [[0.2, 5, 0, 0], [0.8, 7, 0, 0]]}})");
  for (int i = 0; i < 64; ++i) {
    const float t = i / 63.0f;
    // Outside the keys the end values are held exactly and the slopes are not extended.
    if (t <= 0.2f) { EXPECT_EQ(c.curve.samples[i], 5.0f) << i; }
    if (t >= 0.8f) { EXPECT_EQ(c.curve.samples[i], 7.0f) << i; }
  }
  c = read_curve(R"({"curve": {"scale": 0, "keys": [[0, 4, 0, 0], [1, 9, 0, 0]]}})");
  for (float v : c.curve.samples) EXPECT_EQ(v, 0.0f);
}

TEST(ParticleCurveForms, MinValueCatchesADipBetweenPositiveKeys) {
  // Both keys are positive, but the steep slopes swing the curve below zero.
  Read c = read_curve(R"({"curve": {"keys": [[0, 0.1, 0, -10], [1, 0.1, 10, 0]]}})");
  ASSERT_TRUE(c.ok);
  // The minimum therefore has to come from the sampled curve; the key values or the two ends alone
  // would give 0.1.
  EXPECT_LT(c.curve.min_value(), 0.0f);
  EXPECT_GT(c.curve.samples.front(), 0.0f);
  EXPECT_GT(c.curve.samples.back(), 0.0f);
}

TEST(ParticleCurveForms, EvaluationClampsTheTime) {
  Read c = read_curve(R"({"curve": {"keys": [[0, 1, 0, 0], [1, 9, 0, 0]]}})");
  ASSERT_TRUE(c.ok);
  EXPECT_EQ(c.curve.evaluate(-1.0f, 0.0f), c.curve.samples[0]);
  EXPECT_EQ(c.curve.evaluate(2.0f, 0.0f), c.curve.samples[63]);
  EXPECT_EQ(c.curve.evaluate(1.0f, 0.0f), c.curve.samples[63]);
  // Time 0.5 maps to position 0.5 * 63 = 31.5, so the result is a blend of samples 31 and 32.
  const float mid = c.curve.evaluate(0.5f, 0.0f);
  EXPECT_GT(mid, c.curve.samples[31]);
  EXPECT_LT(mid, c.curve.samples[32]);
}

TEST(ParticleCurveForms, RefusedFormsGiveTheirMessages) {
  // The fallback message for a value that matches none of the four forms, including an empty
  // object and one with two mode keys at once.
  const std::string generic =
      "main.start_size must be a number, {\"random\": [a,b]}, {\"curve\": {...}} or {\"random_curves\": {...}}";
  struct Case {
    const char* json;
    const char* code;
    std::string message;
  };
  // Two codes share the number faults: a value or random pair that is not finite is a parse error,
  // while faults inside a curve are curve errors. 1e39 is a valid JSON number and fits a double,
  // but exceeds the largest float, about 3.4e38. Key times must lie within 0 to 1 and strictly
  // rise, so two keys at 0.5 are refused at the second one.
  const std::vector<Case> cases = {
      {"true", "particles.curve.invalid", generic},
      {"\"2\"", "particles.curve.invalid", generic},
      {"null", "particles.curve.invalid", generic},
      {"{}", "particles.curve.invalid", generic},
      {R"({"random": [1], "curve": {}})", "particles.curve.invalid", generic},
      {R"({"random": [1, 2, 3]})", "particles.curve.invalid", "main.start_size.random must be a 2-number array"},
      {R"({"linear": 1})", "particles.curve.unsupported",
       "main.start_size has an unsupported mode key 'linear' (supported: number, random, curve, random_curves)"},
      {"1e39", "particles.parse.error", "main.start_size must be a finite number"},
      {R"({"random": [1e39, 1e40]})", "particles.parse.error", "main.start_size must be a finite number"},
      {R"({"random_curves": 3})", "particles.curve.invalid", "main.start_size.random_curves must be an object"},
      {R"({"random_curves": {"min": {"keys": [[0, 0, 0, 0]]}}})", "particles.curve.invalid",
       "main.start_size.random_curves needs both 'min' and 'max'"},
      {R"({"random_curves": {"min": {"keys": [[0,0,0,0]]}, "max": {"keys": [[0,0,0,0]]}, "scale": "2"}})",
       "particles.curve.invalid", "main.start_size.random_curves.scale must be a number"},
      {R"({"curve": 5})", "particles.curve.invalid", "main.start_size.curve must be an object with a 'keys' array"},
      {R"({"curve": {"scale": "x", "keys": [[0,0,0,0]]}})", "particles.curve.invalid",
       "main.start_size.curve.scale must be a finite number"},
      {R"({"curve": {"keys": []}})", "particles.curve.invalid", "main.start_size.curve.keys must be a non-empty array"},
      {R"({"curve": {"keys": [[0, 1, 0]]}})", "particles.curve.invalid",
       "main.start_size.curve.keys[0] must be a 4-number [t, value, in_slope, out_slope] array"},
      {R"({"curve": {"keys": [[0, 1, 0, 1e39]]}})", "particles.curve.invalid",
       "main.start_size.curve.keys[0] elements must be finite numbers"},
      {R"({"curve": {"keys": [[-0.1, 1, 0, 0]]}})", "particles.curve.invalid",
       "main.start_size.curve.keys[0] time must be within [0, 1]"},
      {R"({"curve": {"keys": [[0, 1, 0, 0], [1.5, 1, 0, 0]]}})", "particles.curve.invalid",
       "main.start_size.curve.keys[1] time must be within [0, 1]"},
      {R"({"curve": {"keys": [[0.5, 1, 0, 0], [0.5, 2, 0, 0]]}})", "particles.curve.invalid",
       "main.start_size.curve.keys[1] time must be strictly ascending"},
      {R"({"random_curves": {"min": {"keys": [[0,0,0,0]]}, "max": {"keys": 1}}})", "particles.curve.invalid",
       "main.start_size.random_curves.max.keys must be a non-empty array"},
  };
  for (const Case& k : cases) {
    Read c = read_curve(k.json);
    EXPECT_FALSE(c.ok) << k.json;
    // Exactly one finding per refused form; the ASSERT also keeps the index below valid.
    ASSERT_EQ(c.diags.size(), 1u) << k.json;
    EXPECT_EQ(c.diags[0].code, k.code) << k.json;
    EXPECT_EQ(c.diags[0].message, k.message) << k.json;
  }
}

TEST(ParticleCurveForms, UnknownKeysAreReportedAndTheCurveStillRead) {
  // The findings come in the byte order of the keys, where capitals precede small letters, and not
  // in the order they were written: Zeta, alpha, zeta. An unknown key is reported but does not
  // make the read fail.
  Read c = read_curve(R"({"curve": {"zeta": 1, "Zeta": 1, "alpha": 2, "keys": [[0, 1, 0, 0]]}})");
  EXPECT_TRUE(c.ok);
  ASSERT_EQ(c.diags.size(), 3u);
  EXPECT_EQ(c.diags[0].message, "unknown key 'Zeta' in main.start_size.curve");
  EXPECT_EQ(c.diags[1].message, "unknown key 'alpha' in main.start_size.curve");
  EXPECT_EQ(c.diags[2].message, "unknown key 'zeta' in main.start_size.curve");
  EXPECT_EQ(c.diags[0].code, "particles.unknown_key");
  EXPECT_EQ(c.curve.samples.size(), 64u);

  // An unknown key and a bad key list give two findings.
  c = read_curve(R"({"curve": {"extra": 1, "keys": 3}})");
  EXPECT_FALSE(c.ok);
  EXPECT_EQ(c.diags.size(), 2u);
}

// The colour counterpart of Read.
struct ReadColor {
  bool ok;
  ParticleGradient g;
  ParticleDiags diags;
};

ReadColor read_color(const char* text) {
  ReadColor r{false, {}, {}};
  r.ok = read_particle_gradient(json::parse(text), "main.start_color", r.g, r.diags);
  return r;
}

TEST(ParticleGradientForms, TheThreeColourFormsEvaluate) {
  ReadColor c = read_color("[2, 2, 2, 1]");
  ASSERT_TRUE(c.ok);
  // Components above 1 are kept as they are, and a plain colour ignores time and random number.
  EXPECT_EQ(c.g.evaluate(0.3f, 0.7f), (ParticleRgba{2, 2, 2, 1}));

  c = read_color(R"({"random": [[0, 0, 0, 0], [1, 0.5, 0, 1]]})");
  ASSERT_TRUE(c.ok);
  EXPECT_EQ(c.g.mode, 1);
  // One random number blends all four channels together, so the result lies on the straight line
  // between the two colours.
  const ParticleRgba half = c.g.evaluate(0.0f, 0.5f);
  EXPECT_FLOAT_EQ(half[0], 0.5f);
  EXPECT_FLOAT_EQ(half[1], 0.25f);

  c = read_color(R"({"gradient": [[0, [1, 0, 0, 1]], [1, [0, 0, 1, 0]]]})");
  ASSERT_TRUE(c.ok);
  ASSERT_EQ(c.g.samples.size(), 64u);
  // Times outside 0 to 1 are clamped, so these calls return the first and the last stop exactly.
  EXPECT_EQ(c.g.evaluate(-1.0f, 0.0f), (ParticleRgba{1, 0, 0, 1}));
  EXPECT_EQ(c.g.evaluate(2.0f, 0.0f), (ParticleRgba{0, 0, 1, 0}));
  EXPECT_NEAR(c.g.evaluate(0.5f, 0.0f)[0], 0.5f, 1e-5f);

  // As with curves, one stop colours the whole range.
  c = read_color(R"({"gradient": [[0.3, [0.1, 0.2, 0.3, 0.4]]]})");
  for (const ParticleRgba& s : c.g.samples) EXPECT_EQ(s, (ParticleRgba{0.1f, 0.2f, 0.3f, 0.4f}));

  // A gradient that was never read evaluates to opaque white.
  ParticleGradient white;
  EXPECT_EQ(white.evaluate(0.5f, 0.5f), (ParticleRgba{1, 1, 1, 1}));
}

TEST(ParticleGradientForms, RefusedFormsGiveTheirMessages) {
  struct Case {
    const char* json;
    const char* code;
    const char* message;
  };
  // A colour array of the wrong length is a parse error wherever it stands, while a wrong overall
  // form, stop or time is a gradient error. The path points at the culprit: gradient[0][1] is the
  // colour, the second element, of the first stop.
  const std::vector<Case> cases = {
      {"[1, 0, 0]", "particles.parse.error", "main.start_color must be a 4-number [r,g,b,a] array"},
      {"\"red\"", "particles.gradient.invalid",
       "main.start_color must be an [r,g,b,a] array, {\"random\": [c0,c1]} or {\"gradient\": [[t,c],...]}"},
      {R"({"hsv": 1})", "particles.gradient.unsupported",
       "main.start_color has an unsupported mode key 'hsv' (supported: [r,g,b,a], random, gradient)"},
      {R"({"random": [[1,1,1,1]]})", "particles.gradient.invalid", "main.start_color.random must be a 2-color array"},
      {R"({"random": [[1,1,1,1], [1,1]]})", "particles.parse.error",
       "main.start_color.random[1] must be a 4-number [r,g,b,a] array"},
      {R"({"gradient": []})", "particles.gradient.invalid", "main.start_color.gradient must be a non-empty array"},
      {R"({"gradient": [["a", [1,1,1,1]]]})", "particles.gradient.invalid",
       "main.start_color.gradient[0] must be [t, [r,g,b,a]]"},
      {R"({"gradient": [[1.5, [1,1,1,1]]]})", "particles.gradient.invalid",
       "main.start_color.gradient[0] time must be within [0, 1]"},
      {R"({"gradient": [[0.5, [1,1,1,1]], [0.5, [1,1,1,1]]]})", "particles.gradient.invalid",
       "main.start_color.gradient[1] time must be strictly ascending"},
      {R"({"gradient": [[0, [1,1,1]]]})", "particles.parse.error",
       "main.start_color.gradient[0][1] must be a 4-number [r,g,b,a] array"},
  };
  for (const Case& k : cases) {
    ReadColor c = read_color(k.json);
    EXPECT_FALSE(c.ok) << k.json;
    // The reader gives up at the first fault, so one finding is expected here as well.
    ASSERT_EQ(c.diags.size(), 1u) << k.json;
    EXPECT_EQ(c.diags[0].code, k.code) << k.json;
    EXPECT_EQ(c.diags[0].message, k.message) << k.json;
  }
}

TEST(ParticleBlendModes, NamesAreExact) {
  BlendMode m = BlendMode::Normal;
  EXPECT_TRUE(parse_particle_blend_mode("screen", m));
  EXPECT_EQ(m, BlendMode::Screen);
  EXPECT_TRUE(parse_particle_blend_mode("additive", m));
  // Pins the numeric value of the mode, so reordering the enum fails here.
  EXPECT_EQ(static_cast<int>(m), 1);
  for (const char* bad : {"Additive", " normal", "normal ", ""}) {
    // Set again before each bad name to a mode that none of them stands for, so the check after
    // the call shows that a refused name leaves the output untouched. Case and surrounding spaces
    // count.
    m = BlendMode::Multiply;
    EXPECT_FALSE(parse_particle_blend_mode(bad, m)) << bad;
    EXPECT_EQ(m, BlendMode::Multiply);
  }
}

}  // namespace
}  // namespace game
