// The limit, over-lifetime, noise, by-speed and wind modules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "particles/particles_resource.h"

namespace game {
namespace {

using nlohmann::json;
using Reader = void (*)(const nlohmann::json&, ParticlesResource&, ParticleDiags&);

// Runs one module reader on a fresh resource and returns just the message texts, in the order they
// were reported. With `keep`, the whole resource is moved over the caller's, so values from an
// earlier call do not survive. The text must be valid JSON, since json::parse throws otherwise.
std::vector<std::string> messages_of(Reader reader, const std::string& text, ParticlesResource* keep = nullptr) {
  ParticlesResource r;
  ParticleDiags d;
  reader(json::parse(text), r, d);
  std::vector<std::string> out;
  for (const ParticleDiag& x : d) out.push_back(x.message);
  if (keep) *keep = std::move(r);
  return out;
}

TEST(ParticleLifetimeModules, FindingsOfEachKey) {
  // Shared by an empty window, [50, 50], and one with a negative minimum, [-1, 10].
  const std::string window = "color_by_speed.range needs 0 <= min < max (speeds are magnitudes)";
  // Shared by 5, which is out of range, and 2.0, which has the right value but is a floating-point
  // number in JSON and so is not accepted as an integer.
  const std::string octaves =
      "'noise.octaves' must be an integer in [1, 4] (each layer costs a full field sample per particle per frame)";
  struct Case {
    Reader reader;
    // The body of the module alone, without its key in the document, since the readers are handed
    // that object directly.
    std::string module;
    // Every message expected, in order. An empty list means the module must be accepted without a
    // finding.
    std::vector<std::string> expected;
  };
  // Most rows break one rule at a time, next to a row at the accepted edge: dampen 0 is refused
  // and 1 is taken. 1e39 is a valid double but exceeds the largest float, about 3.4e38. As a
  // frequency it gives two findings, one for not being finite and one for not being > 0, and both
  // must be listed.
  const std::vector<Case> cases = {
      {read_particle_limit_velocity, "{}", {"'limit_velocity_over_lifetime' needs 'drag' or the 'speed' + 'dampen' pair"}},
      {read_particle_limit_velocity, R"({"dampen": 0.5})",
       {"'limit_velocity_over_lifetime.speed' and '.dampen' must be written together (a cap without a dampen fraction "
        "is a no-op)"}},
      {read_particle_limit_velocity, R"({"speed": 5, "dampen": 0})",
       {"'limit_velocity_over_lifetime.dampen' must be in (0, 1] (0 is a no-op — omit the speed/dampen pair instead)"}},
      {read_particle_limit_velocity, R"({"speed": 5, "dampen": 1})", {}},
      {read_particle_limit_velocity, R"({"drag": 2})", {}},
      {read_particle_limit_velocity, R"({"drag": -1})", {"limit_velocity_over_lifetime.drag must stay >= 0 in every mode"}},
      {read_particle_limit_velocity, R"({"speed": 5, "dampen": "0.5"})",
       {"'limit_velocity_over_lifetime.dampen' must be a number in (0, 1]"}},
      {read_particle_limit_velocity, R"({"speed": {"random": [-1, 1]}, "dampen": 0.5})",
       {"limit_velocity_over_lifetime.speed must stay >= 0 in every mode"}},
      {read_particle_noise, R"({"strength": 30})",
       {"missing required field 'noise.frequency' (field cycles per px — no natural px default exists)"}},
      {read_particle_noise, R"({"strength": 30, "frequency": 0})",
       {"'noise.frequency' must be > 0 (0 samples one field point forever — a constant push, not noise)"}},
      {read_particle_noise, R"({"strength": 30, "frequency": "1"})", {"'noise.frequency' must be a number > 0"}},
      // Finite as a double, infinite as the float the module keeps.
      {read_particle_noise, R"({"strength": 30, "frequency": 1, "scroll_speed": 1e39})",
       {"field 'noise.scroll_speed' must be a finite number"}},
      {read_particle_noise, R"({"strength": 30, "frequency": 1e39})",
       {"noise.frequency must be a finite number",
        "'noise.frequency' must be > 0 (0 samples one field point forever — a constant push, not noise)"}},
      {read_particle_noise, R"({"strength": 30, "frequency": 0.01, "octaves": 5})", {octaves}},
      {read_particle_noise, R"({"strength": 30, "frequency": 0.01, "octaves": 2.0})", {octaves}},
      {read_particle_noise, R"({"strength": 30, "frequency": 0.01, "octave_scale": 0})", {"'noise.octave_scale' must be > 0"}},
      {read_particle_noise, R"({"strength": 30, "frequency": 0.01, "octave_multiplier": 0, "octaves": 4})", {}},
      {read_particle_noise, R"({"frequency": 0.01})", {"missing required field 'noise.strength' (px/s)"}},
      {read_particle_color_by_speed, R"({"color": [1, 0, 0, 1]})",
       {"missing required field 'color_by_speed.range' ([min, max] px/s speed window)"}},
      {read_particle_color_by_speed, R"({"color": [1, 0, 0, 1], "range": [50, 50]})", {window}},
      {read_particle_color_by_speed, R"({"color": [1, 0, 0, 1], "range": [-1, 10]})", {window}},
      {read_particle_color_by_speed, R"({"color": [1, 0, 0, 1], "range": [0, 200]})", {}},
      {read_particle_color_by_speed, R"({"range": [0, 200]})", {"missing required field 'color_by_speed.color'"}},
      {read_particle_size_by_speed, R"({"range": [0, 200]})", {"missing required field 'size_by_speed.size'"}},
      {read_particle_size_by_speed, R"({"size": 2})",
       {"missing required field 'size_by_speed.range' ([min, max] px/s speed window)"}},
      {read_particle_wind, R"({"speed": 0})", {}},
      {read_particle_wind, R"({"speed": {"random": [-1, 1]}})",
       {"wind.speed must stay >= 0 in every mode (the drift along the wind's direction)"}},
      {read_particle_wind, "{}",
       {"missing required field 'wind.speed' (m/s the particle drifts along environment.wind at strength 1; 0 = "
        "ignore the wind)"}},
      {read_particle_size_over_lifetime, R"({"size": {"curve": {"keys": [[0, 1, 0, 0], [1, 0, 0, 0]]}}})", {}},
      {read_particle_size_over_lifetime, "{}", {"missing required field 'size_over_lifetime.size'"}},
      {read_particle_color_over_lifetime, R"({"tint": 1})",
       {"unknown key 'tint' in color_over_lifetime", "missing required field 'color_over_lifetime.color'"}},
      {read_particle_rotation_over_lifetime, "{}", {"missing required field 'rotation_over_lifetime.angular_velocity_deg'"}},
  };
  // Whole lists are compared, so an extra finding fails the row just as a missing one does. The
  // module text is printed to tell which row it was.
  for (const Case& c : cases) EXPECT_EQ(messages_of(c.reader, c.module), c.expected) << c.module;
}

// `r` is reused, but each call replaces all of it. The flags and values checked after a call
// therefore come from that module alone.
TEST(ParticleLifetimeModules, PresenceFlagsAndStoredValues) {
  ParticlesResource r;
  ASSERT_TRUE(messages_of(read_particle_noise, R"({"strength": 30, "frequency": 0.01, "octaves": 3})", &r).empty());
  EXPECT_TRUE(r.has_noise);
  EXPECT_EQ(r.noise_octaves, 3);
  // Neither octave_multiplier nor octave_scale was written, so these two are the defaults.
  EXPECT_EQ(r.noise_octave_multiplier, 0.5f);
  EXPECT_EQ(r.noise_octave_scale, 2.0f);

  ASSERT_TRUE(messages_of(read_particle_size_by_speed, R"({"size": 2, "range": [10, 30]})", &r).empty());
  EXPECT_TRUE(r.has_size_by_speed);
  EXPECT_EQ(r.size_by_speed_range[0], 10.0f);
  EXPECT_EQ(r.size_by_speed_range[1], 30.0f);

  // The result is not asserted empty, because this window is meant to be refused: 5 to 5 has no
  // width.
  messages_of(read_particle_color_by_speed, R"({"color": [1, 0, 0, 1], "range": [5, 5]})", &r);
  EXPECT_EQ(r.color_by_speed_range[0], 0.0f);  // the refused window keeps 0..1
  EXPECT_EQ(r.color_by_speed_range[1], 1.0f);

  // Drag and the speed cap are independent halves of one module. Given together, both flags must
  // be set, so neither may shut out the other.
  ASSERT_TRUE(messages_of(read_particle_limit_velocity, R"({"drag": 2, "speed": 100, "dampen": 0.25})", &r).empty());
  EXPECT_TRUE(r.has_drag);
  EXPECT_TRUE(r.has_speed_limit);
  EXPECT_EQ(r.limit_dampen, 0.25f);
}

// The fraction is (speed - min) / (max - min), clamped to 0..1. For 100 to 300, a speed of 200
// gives 100 / 200 = 0.5, while 50 would give -0.25 and is held at 0, and 400 would give 1.5 and is
// held at 1.
TEST(ParticleLifetimeModules, SpeedWindowFraction) {
  const float range[2] = {100.0f, 300.0f};
  EXPECT_EQ(speed_window_fraction(range, 50.0f), 0.0f);
  EXPECT_EQ(speed_window_fraction(range, 200.0f), 0.5f);
  EXPECT_EQ(speed_window_fraction(range, 400.0f), 1.0f);
  // A window without width would divide by zero. The result is 0 on both sides of it, even for
  // 500, which lies far above the maximum.
  const float empty[2] = {5.0f, 5.0f};
  EXPECT_EQ(speed_window_fraction(empty, 5.0f), 0.0f);
  EXPECT_EQ(speed_window_fraction(empty, 500.0f), 0.0f);
}

}  // namespace
}  // namespace game
