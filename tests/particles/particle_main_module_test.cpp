// The main and emission modules of a particles document.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "particles/particles_resource.h"

namespace game {
namespace {

using nlohmann::json;

// The resource and its findings are kept together, so a test can check what was stored as well as
// what was reported.
struct Main {
  ParticlesResource r;
  ParticleDiags d;
};

Main read_main(const std::string& text, ParticleDimension dim = ParticleDimension::D2) {
  Main m;
  // Must be set before reading, because the reader consults it: it decides whether gravity takes
  // two or three numbers and whether the 3D particle budget applies.
  m.r.dimension = dim;
  read_particle_main(json::parse(text), m.r, m.d);
  return m;
}

// The least main module that is accepted, with extra members spliced in.
std::string main_with(const std::string& extra) {
  // `extra` is one or more JSON members without a leading comma, for example "seed": 0. An empty
  // one gives the bare module.
  return R"({"start_lifetime": 1, "max_particles": 100)" + (extra.empty() ? "" : ", " + extra) + "}";
}

// Drops the codes, so tables can compare plain text. Codes are checked separately.
std::vector<std::string> messages(const ParticleDiags& d) {
  std::vector<std::string> out;
  for (const ParticleDiag& x : d) out.push_back(x.message);
  return out;
}

TEST(ParticleMainModule, TheLeastMainTakesEveryDefault) {
  Main m = read_main(main_with(""));
  EXPECT_TRUE(m.d.empty());
  EXPECT_EQ(m.r.duration, 1.0f);
  EXPECT_TRUE(m.r.looping);
  EXPECT_FALSE(m.r.prewarm);
  // The has_ flags record whether a key was written, so a default can be told apart from the same
  // value given explicitly.
  EXPECT_FALSE(m.r.has_start_delay);
  EXPECT_FALSE(m.r.has_start_size);
  EXPECT_EQ(m.r.start_speed.evaluate(0, 0), 0.0f);
  EXPECT_EQ(m.r.start_color.evaluate(0, 0), (ParticleRgba{1, 1, 1, 1}));
  EXPECT_EQ(m.r.space, ParticleSpace::Local);
  EXPECT_EQ(m.r.max_particles, 100);
  EXPECT_FALSE(m.r.has_seed);
}

TEST(ParticleMainModule, FindingsOfEachKey) {
  // Used for wrong types as well as for numbers out of range, which is why "100", 100.0 and -5 all
  // expect this one message.
  const char* range = "main.max_particles must be an integer in [1, 65536]";
  const std::string limit3d =
      "main.max_particles must be <= 4000 in a 3D resource (the frame budget every Particles3D shares, "
      "docs/hd2d-look.md「3D パーティクル」): lower it, or split the effect so the emitters together stay within the "
      "budget";
  // One main module, the dimension it is read in, and the complete list of messages it must give.
  struct Case {
    std::string main;
    ParticleDimension dim;
    std::vector<std::string> expected;
  };
  const auto D2 = ParticleDimension::D2;
  // The same text can be right in one dimension and wrong in the other: 4001 particles pass the
  // general range but exceed the 3D budget, and a two-number gravity is valid in 2D alone.
  const auto D3 = ParticleDimension::D3;
  // 18446744073709551615 is the largest unsigned 64-bit value and would turn into -1 if read as
  // signed, so it checks that huge counts are refused. In 3D, 70000 breaks both limits but reports
  // just the general range. The start_size curve has 0.1 at both keys and is still refused, so the
  // check must cover the stretch between the keys, where the slopes pull the value down.
  const std::vector<Case> cases = {
      {R"({"start_lifetime": 1, "max_particles": 65536})", D2, {}},
      {R"({"start_lifetime": 1, "max_particles": 65537})", D2, {range}},
      {R"({"start_lifetime": 1, "max_particles": 0})", D2, {range}},
      {R"({"start_lifetime": 1, "max_particles": -5})", D2, {range}},
      {R"({"start_lifetime": 1, "max_particles": 100.0})", D2, {range}},
      {R"({"start_lifetime": 1, "max_particles": "100"})", D2, {range}},
      {R"({"start_lifetime": 1, "max_particles": 18446744073709551615})", D2, {range}},
      {R"({"start_lifetime": 1, "max_particles": 4000})", D3, {}},
      {R"({"start_lifetime": 1, "max_particles": 4001})", D3, {limit3d}},
      {R"({"start_lifetime": 1, "max_particles": 70000})", D3, {range}},
      {R"({"start_lifetime": 1})", D2,
       {"missing required field 'main.max_particles' (the pool / budget size; make the cost visible in the manifest)"}},
      {R"({"max_particles": 1})", D2, {"missing required field 'main.start_lifetime'"}},
      {main_with(R"("duration": 0.01)"), D2, {}},
      {main_with(R"("duration": 0.005)"), D2, {"main.duration must be >= 0.01 (seconds)"}},
      {main_with(R"("duration": "2")"), D2, {"field 'main.duration' must be a finite number"}},
      {main_with(R"("looping": 1)"), D2, {"field 'main.looping' must be a boolean"}},
      {main_with(R"("prewarm": true, "looping": false, "duration": 90)"), D2,
       {"main.prewarm requires main.looping (a one-shot has no steady state to pre-simulate)",
        "main.prewarm requires main.duration <= 60 (seconds): pre-simulating a longer cycle would stall load; "
        "shorten the cycle or drop prewarm"}},
      {main_with(R"("prewarm": true, "start_delay": 0.5)"), D2,
       {"main.start_delay cannot be combined with main.prewarm (Unity semantics: prewarm skips the delay)"}},
      {main_with(R"("prewarm": true, "start_delay": "x")"), D2,
       {"main.start_delay must be a number, {\"random\": [a,b]}, {\"curve\": {...}} or {\"random_curves\": {...}}"}},
      {main_with(R"("start_delay": {"random": [-1, 1]})"), D2, {"main.start_delay must stay >= 0 in every mode"}},
      {R"({"start_lifetime": {"random": [0, 2]}, "max_particles": 1})", D2,
       {"main.start_lifetime must stay > 0 in every mode"}},
      {R"({"start_lifetime": {"random": [0.5, 2]}, "max_particles": 1})", D2, {}},
      {main_with(R"("start_size": {"curve": {"keys": [[0, 0.1, 0, -10], [1, 0.1, 10, 0]]}})"), D2,
       {"main.start_size must stay > 0 in every mode"}},
      {main_with(R"("start_speed": -50, "start_rotation_deg": {"random": [-180, 180]})"), D2, {}},
      {main_with(R"("start_color": [1, 0, 0])"), D2, {"main.start_color must be a 4-number [r,g,b,a] array"}},
      {main_with(R"("gravity": [0, 980])"), D2, {}},
      {main_with(R"("gravity": [0, 980])"), D3,
       {"main.gravity must be a 3-number [x, y, z] array in a 3D resource (m/s^2, +Y up, world space; rain [0, "
        "-9.8, 0])"}},
      {main_with(R"("gravity": [0, -9.8, 0])"), D3, {}},
      {main_with(R"("gravity": [0, -9.8, 0])"), D2,
       {"main.gravity must be a 2-number [x, y] array (px/s^2, Y-down positive)"}},
      {main_with(R"("space": "galaxy")"), D2, {"main.space must be \"local\" or \"world\", got \"galaxy\""}},
      {main_with(R"("seed": -1)"), D2, {"main.seed must be a non-negative integer"}},
      {main_with(R"("seed": 1.5)"), D2, {"main.seed must be a non-negative integer"}},
      {main_with(R"("zeta": 1, "alpha": 2)"), D2, {"unknown key 'alpha' in main", "unknown key 'zeta' in main"}},
  };
  for (const Case& c : cases) {
    Main m = read_main(c.main, c.dim);
    // Order counts too. The unknown keys are written zeta first but reported alpha first, because
    // nlohmann::json keeps object members sorted by name. A module that breaks two rules, such as
    // prewarm with looping off and a 90 s duration, must list both findings.
    EXPECT_EQ(messages(m.d), c.expected) << c.main;
  }
}

TEST(ParticleMainModule, AcceptedValuesAreStored) {
  Main m = read_main(main_with(R"("seed": 4294967297, "space": "world", "start_delay": 0, "gravity": [3, 980])"));
  ASSERT_TRUE(m.d.empty());
  EXPECT_TRUE(m.r.has_seed);
  // The seed is kept as its low 32 bits: 4294967297 is 2^32 + 1, which leaves 1. A large seed is
  // therefore accepted without a finding.
  EXPECT_EQ(m.r.seed, 1u);
  EXPECT_EQ(m.r.space, ParticleSpace::World);
  // A delay of 0 still counts as written.
  EXPECT_TRUE(m.r.has_start_delay);
  EXPECT_EQ(m.r.gravity_2d[0], 3.0f);
  EXPECT_EQ(m.r.gravity_2d[1], 980.0f);

  m = read_main(main_with(R"("seed": 0)"));
  // Zero is a real seed, so the flag and not the value tells whether one was given.
  EXPECT_TRUE(m.r.has_seed);
  EXPECT_EQ(m.r.seed, 0u);

  m = read_main(R"({"start_lifetime": 1, "max_particles": 4001})", ParticleDimension::D3);
  // A refused count is not stored, and the field stays at 0.
  EXPECT_EQ(m.r.max_particles, 0);
  m = read_main(main_with(R"("gravity": [0, -9.8, 0])"), ParticleDimension::D3);
  // The number passes through float before it is widened to double, so it differs slightly from
  // the double -9.8. The expected value takes the same route to compare equal.
  EXPECT_EQ(m.r.gravity_3d.y, static_cast<double>(-9.8f));
  // Tested codes: the module's own, and the readers' parse errors.
  m = read_main(main_with(R"("duration": 0.005, "looping": 2)"));
  ASSERT_EQ(m.d.size(), 2u);
  // A value of the right type that breaks a module rule gets the module's code, while a value of
  // the wrong type, here 2 for a boolean, gets the parse code.
  EXPECT_EQ(m.d[0].code, "particles.main.invalid");
  EXPECT_EQ(m.d[1].code, "particles.parse.error");
}

struct Emission {
  ParticlesResource r;
  ParticleDiags d;
};

Emission read_emission(const char* text) {
  Emission e;
  read_particle_emission(json::parse(text), e.r, e.d);
  return e;
}

TEST(ParticleEmissionModule, FindingsOfEachKey) {
  struct Case {
    const char* emission;
    std::vector<std::string> expected;
    // How many bursts are stored after reading, whether or not there were findings. An entry that
    // is not an object adds none, but an object with a bad field is still kept.
    size_t bursts;
  };
  // The interval matters only when a burst repeats: 0 is refused with 3 cycles and accepted with
  // 1. Messages carry the index of the faulty entry, so the bad cycles value in the second burst
  // is reported under bursts[1]. As in the main module, 2.0 does not pass as an integer.
  const std::vector<Case> cases = {
      {"{}", {}, 0},
      {R"({"bursts": {}})", {"emission.bursts must be an array"}, 0},
      {R"({"bursts": [5]})", {"emission.bursts[0] must be an object"}, 0},
      {R"({"bursts": [{"count": 10}]})", {}, 1},
      {R"({"bursts": [{"count": 10, "cycles": 3}]})", {}, 1},
      {R"({"bursts": [{"count": 10, "cycles": 3, "interval": 0}]})",
       {"emission.bursts[0].interval must be > 0 when cycles > 1"}, 1},
      {R"({"bursts": [{"count": 10, "cycles": 1, "interval": 0}]})", {}, 1},
      {R"({"bursts": [{}]})", {"missing required field 'emission.bursts[0].count'"}, 1},
      {R"({"bursts": [{"count": 1}, {"count": 1, "cycles": 2.0}]})", {"emission.bursts[1].cycles must be an integer >= 1"}, 2},
      {R"({"bursts": [{"count": 1, "cycles": 0}]})", {"emission.bursts[0].cycles must be an integer >= 1"}, 1},
      {R"({"bursts": [{"count": 1, "probability": 1.5}]})", {"emission.bursts[0].probability must be within [0, 1]"}, 1},
      {R"({"bursts": [{"count": 1, "probability": -0.1}]})", {"emission.bursts[0].probability must be within [0, 1]"}, 1},
      {R"({"bursts": [{"count": 1, "time": -1}]})", {"emission.bursts[0].time must be >= 0"}, 1},
      {R"({"bursts": [{"count": 1, "time": "soon"}]})", {"field 'emission.bursts[0].time' must be a finite number"}, 1},
      {R"({"bursts": [{"count": 1, "when": 0}]})", {"unknown key 'when' in emission.bursts[0]"}, 1},
      {R"({"rate_over_time": {"random": [-1, 5]}})", {"emission.rate_over_time must stay >= 0 in every mode"}, 0},
      {R"({"rate_over_distance": -2})", {"emission.rate_over_distance must stay >= 0 in every mode"}, 0},
      {R"({"rate": 3})", {"unknown key 'rate' in emission"}, 0},
  };
  for (const Case& c : cases) {
    Emission e = read_emission(c.emission);
    EXPECT_EQ(messages(e.d), c.expected) << c.emission;
    EXPECT_EQ(e.r.bursts.size(), c.bursts) << c.emission;
    // Each finding must carry one of three codes: a broken emission rule, an unknown key, or a
    // parse error from the shared readers. The code is printed when it is none of these.
    for (const ParticleDiag& d : e.d) {
      EXPECT_TRUE(d.code == "particles.emission.invalid" || d.code == "particles.unknown_key" ||
                  d.code == "particles.parse.error")
          << d.code;
    }
  }
}

// The first burst gives just a count and so shows the defaults. The second sets every field, so a
// value landing in the wrong burst or field would be noticed.
TEST(ParticleEmissionModule, BurstsKeepTheirValuesInOrder) {
  Emission e = read_emission(
      R"({"rate_over_time": 12, "rate_over_distance": 0.5,
          "bursts": [{"count": 10}, {"time": 0.5, "count": {"random": [2, 4]}, "cycles": 3, "interval": 0.2,
                      "probability": 0.5}]})");
  ASSERT_TRUE(e.d.empty());
  EXPECT_EQ(e.r.rate_over_time.value, 12.0f);
  EXPECT_TRUE(e.r.has_rate_over_distance);
  ASSERT_EQ(e.r.bursts.size(), 2u);
  EXPECT_EQ(e.r.bursts[0].time, 0.0f);
  EXPECT_EQ(e.r.bursts[0].cycles, 1);
  // The default interval is above 0, which is why a burst with 3 cycles and no interval is
  // accepted.
  EXPECT_EQ(e.r.bursts[0].interval, 0.01f);
  EXPECT_EQ(e.r.bursts[0].probability, 1.0f);
  EXPECT_EQ(e.r.bursts[1].time, 0.5f);
  // The mode that {"random": [2, 4]} is read into.
  EXPECT_EQ(e.r.bursts[1].count.mode, 1);
  EXPECT_EQ(e.r.bursts[1].cycles, 3);
  EXPECT_EQ(e.r.bursts[1].interval, 0.2f);
  EXPECT_EQ(e.r.bursts[1].probability, 0.5f);
}

}  // namespace
}  // namespace game
