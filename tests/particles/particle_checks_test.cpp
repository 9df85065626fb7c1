// The checks every particles module reader shares.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "particles/particle_checks.h"

namespace game {
namespace {

using nlohmann::json;

// Feeds small JSON modules and single values to the shared particle checks and compares the
// diagnostics they append with the expected codes and exact texts. Most checks report by adding
// entries to the ParticleDiags list passed in, so a test counts the entries after a run of calls
// and clears the list, or takes a fresh one, before the next group. The field readers also return
// a bool and write through an output argument, and the tests pin down what that argument holds
// after a rejection. The vector reader takes no list, so its result is the only signal.
TEST(ParticleChecks, FinitenessAndUnknownKeysInByteOrder) {
  ParticleDiags d;
  EXPECT_TRUE(check_particle_finite(1.0f, "noise.strength", d));
  EXPECT_FALSE(check_particle_finite(std::numeric_limits<float>::infinity(), "noise.strength", d));
  EXPECT_FALSE(check_particle_finite(std::nanf(""), "noise.strength", d));
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].code, "particles.parse.error");
  EXPECT_EQ(d[0].message, "noise.strength must be a finite number");

  d.clear();
  // Only "keep" is on the allowed list, and a leading underscore earns no exemption. Byte order
  // puts 'Z' (0x5A) before '_' (0x5F) before 'a' (0x61); a case-insensitive sort would put alpha
  // ahead of Zeta.
  report_unknown_particle_keys(json::parse(R"({"alpha": 1, "Zeta": 2, "keep": 3, "_x": 4})"), {"keep"}, "main", d);
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0].message, "unknown key 'Zeta' in main");
  EXPECT_EQ(d[1].message, "unknown key '_x' in main");
  EXPECT_EQ(d[2].message, "unknown key 'alpha' in main");
  EXPECT_EQ(d[2].code, "particles.unknown_key");
}

TEST(ParticleChecks, DimensionKeysNameTheirWay) {
  ParticleDiags d;
  // The bool picks the wording: true says the key belongs to 3D resources, false says a 3D
  // resource can't use it. The last argument is appended after the colon as the reason.
  report_particle_dimension_key(d, "wind", true, "the scene's environment.wind reaches 3D particles only");
  report_particle_dimension_key(d, "trails", false, "why");
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].code, "particles.dimension.unsupported");
  EXPECT_EQ(d[0].message,
            "'wind' is a 3D key (a \"dimension\": \"3d\" resource for a Particles3D node): the scene's "
            "environment.wind reaches 3D particles only");
  EXPECT_EQ(d[1].message, "'trails' is not available in a 3D resource (\"dimension\": \"3d\"): why");
}

TEST(ParticleChecks, SpeedWindow) {
  struct Case {
    const char* module;
    const char* code;  // nullptr: accepted
    const char* message;
    float lo, hi;
  };
  // lo and hi are the window expected after the call, so each rejected row repeats the starting 0
  // and 1. The 1e39 row fits a double but exceeds the largest float, about 3.4e38; it gets the
  // general parse code instead of the code passed in, and its message names the module without
  // ".range".
  const Case cases[] = {
      {R"({})", "particles.color_by_speed.invalid",
       "missing required field 'color_by_speed.range' ([min, max] px/s speed window)", 0, 1},
      {R"({"range": [5, 5]})", "particles.color_by_speed.invalid",
       "color_by_speed.range needs 0 <= min < max (speeds are magnitudes)", 0, 1},
      {R"({"range": [-1, 3]})", "particles.color_by_speed.invalid",
       "color_by_speed.range needs 0 <= min < max (speeds are magnitudes)", 0, 1},
      {R"({"range": [0, 1, 2]})", "particles.color_by_speed.invalid",
       "color_by_speed.range must be a 2-number [min, max] array (px/s)", 0, 1},
      {R"({"range": [0, 1e39]})", "particles.parse.error", "color_by_speed must be a finite number", 0, 1},
      {R"({"range": [0, 0.5]})", nullptr, "", 0, 0.5f},
  };
  for (const Case& c : cases) {
    ParticleDiags d;
    float window[2] = {0.0f, 1.0f};
    read_particle_speed_range(json::parse(c.module), "color_by_speed", "particles.color_by_speed.invalid", window, d);
    if (c.code == nullptr) {
      EXPECT_TRUE(d.empty()) << c.module;
    } else {
      // Stops before d[0] is indexed on an empty list, and also rejects a second diagnostic for
      // the same mistake.
      ASSERT_EQ(d.size(), 1u) << c.module;
      EXPECT_EQ(d[0].code, c.code) << c.module;
      EXPECT_EQ(d[0].message, c.message) << c.module;
    }
    EXPECT_EQ(window[0], c.lo) << c.module;
    EXPECT_EQ(window[1], c.hi) << c.module;
  }
}

TEST(ParticleChecks, ShapeThicknessAndUnknownShapeKeys) {
  // A missing key passes, and both ends of [0, 1] are inclusive.
  for (const char* ok : {R"({})", R"({"radius_thickness": 0})", R"({"radius_thickness": 1})"}) {
    ParticleDiags d;
    float thickness = 1.0f;
    check_shape_radius_thickness(json::parse(ok), thickness, d);
    EXPECT_TRUE(d.empty()) << ok;
  }
  ParticleDiags d;
  float thickness = 1.0f;
  // The thickness passed in is still 1, as in the accepted cases, so the report can only come from
  // the 1.5 in the JSON.
  check_shape_radius_thickness(json::parse(R"({"radius_thickness": 1.5})"), thickness, d);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].code, "particles.shape.invalid");
  EXPECT_EQ(d[0].message,
            "shape.radius_thickness must be within [0, 1] (0 = the surface / rim only, 1 = the whole volume / disc)");

  d.clear();
  // "rotation_deg" is not in the list passed here, yet only "radius" is reported: the helper
  // itself accepts that key for 3D shapes.
  report_unknown_shape_3d_keys(json::parse(R"({"type": "box", "extents": [1, 1, 1], "radius": 2, "rotation_deg": 5})"),
                               {"type", "extents"}, "box", d);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].message, "unknown key 'radius' in shape (a 3D box shape)");
}

TEST(ParticleChecks, FieldReaders) {
  // 4000000000 is above the signed 32-bit maximum of 2147483647, "s" is a number written as a
  // string, and "bs" is a number where a boolean is wanted.
  const json module = json::parse(R"({"n": 3, "u": 4000000000, "s": "2", "big": 1e300, "b": true, "bs": 1})");
  ParticleDiags d;
  float f = 7.0f;
  // An absent key counts as success and leaves the caller's default, here 7, in place.
  EXPECT_TRUE(read_particle_number_field(module, "absent", "noise", f, d));
  EXPECT_EQ(f, 7.0f);
  EXPECT_TRUE(read_particle_number_field(module, "n", "noise", f, d));
  EXPECT_EQ(f, 3.0f);
  EXPECT_TRUE(read_particle_number_field(module, "u", "noise", f, d));
  EXPECT_EQ(f, 4e9f);
  EXPECT_FALSE(read_particle_number_field(module, "s", "noise", f, d));
  EXPECT_FALSE(read_particle_number_field(module, "big", "noise", f, d));  // finite double, the float is too
  // Neither rejected value reached f, which still holds the result of the last successful read.
  EXPECT_EQ(f, 4e9f);
  bool b = false;
  EXPECT_TRUE(read_particle_bool_field(module, "b", "main", b, d));
  EXPECT_TRUE(b);
  EXPECT_FALSE(read_particle_bool_field(module, "bs", "main", b, d));
  // One entry for each rejected read, in call order: "s", "big", then "bs".
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0].message, "field 'noise.s' must be a finite number");
  EXPECT_EQ(d[2].message, "field 'main.bs' must be a boolean");

  d.clear();
  ParticleSpace space = ParticleSpace::Local;
  EXPECT_TRUE(read_particle_space(json("world"), "main.space", space, d));
  EXPECT_EQ(space, ParticleSpace::World);
  // The match is case-sensitive. A wrong string is quoted back in the message, while a value that
  // is not a string gets the shorter text.
  EXPECT_FALSE(read_particle_space(json("World"), "main.space", space, d));
  EXPECT_FALSE(read_particle_space(json(1), "main.space", space, d));
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].message, "main.space must be \"local\" or \"world\", got \"World\"");
  EXPECT_EQ(d[1].message, "main.space must be \"local\" or \"world\"");

  Vec3d v{9, 9, 9};
  EXPECT_TRUE(read_particle_vec3(json::parse("[0, -9.8, 0]"), v));
  // The component is rounded to float and then widened, so comparing with the double -9.8 would
  // fail.
  EXPECT_EQ(v.y, static_cast<double>(-9.8f));
  EXPECT_FALSE(read_particle_vec3(json::parse("[0, 1]"), v));
  EXPECT_FALSE(read_particle_vec3(json::parse("[0, 1, \"2\"]"), v));
  // Finite as a double, an infinity as the float the simulation holds.
  EXPECT_FALSE(read_particle_vec3(json::parse("[0, 1e39, 0]"), v));
  EXPECT_FALSE(read_particle_vec3(json::parse("[-1e39, 0, 0]"), v));
  // Just below the float maximum, so the range check must not reject large values that still fit.
  EXPECT_TRUE(read_particle_vec3(json::parse("[3.4e38, 0, 0]"), v));
  EXPECT_EQ(v.x, static_cast<double>(3.4e38f));
  // Puts a non-zero y back, since the read before it stored 0 there. The next input is bad only in
  // its third component and has y = 0, so y staying at -9.8 shows that nothing is written until
  // all three components pass.
  ASSERT_TRUE(read_particle_vec3(json::parse("[0, -9.8, 0]"), v));
  EXPECT_FALSE(read_particle_vec3(json::parse("[0, 0, 1e300]"), v));
  EXPECT_EQ(v.y, static_cast<double>(-9.8f));
}

}  // namespace
}  // namespace game
