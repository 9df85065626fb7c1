/*
 * Feeds small JSON projects to the readers of the 2D and 3D physics sections and checks the return
 * value, the config and the diagnostics they produce. Table-driven tests pair each project with
 * the findings it must raise, and one shared helper compares them in order. Separate tests pin the
 * defaults, the reset after a rejected value and the rounding of gravity to single precision.
 */
#include "physics/physics_settings.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace game {
namespace {

using nlohmann::json;

// An empty message means the text is not compared; code and key are checked regardless.
struct Finding {
  std::string code, key, message;
};

// An empty expected list also states that the reader must return true.
struct Case {
  const char* name;
  const char* project;
  std::vector<Finding> expected;
};

// Findings are matched by index, so their order counts. The ASSERT on the sizes returns from this
// helper before a shorter list could be indexed past its end; the caller's loop still goes on to
// the next case.
void expect_findings(const ConfigDiagnostics& diags, const std::vector<Finding>& expected, const char* name) {
  ASSERT_EQ(diags.size(), expected.size()) << name;
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(diags[i].code, expected[i].code) << name;
    EXPECT_EQ(diags[i].key, expected[i].key) << name;
    if (!expected[i].message.empty()) {
      EXPECT_EQ(diags[i].message, expected[i].message) << name;
    }
  }
}

TEST(PhysicsSettings, SectionDiagnostics) {
  // 60.0 is refused although it is a whole number, because the JSON parser keeps it as a float.
  // Caps 100 and 101 sit on either side of the upper limit. The last case writes zeta before
  // gravity but expects gravity first, then zeta, then the bad rate.
  const Case cases[] = {
      {"absent", R"({})", {}},
      {"not object", R"({"physics": 5})", {{"project.physics.parse.error", "physics", "'physics' must be an object, got 5"}}},
      {"float rate", R"({"physics": {"ticks_per_second": 60.0}})",
       {{"project.physics.ticks_per_second.invalid", "physics.ticks_per_second",
         "ticks_per_second must be an integer in [1, 1000], got 60.0"}}},
      {"zero rate", R"({"physics": {"ticks_per_second": 0}})",
       {{"project.physics.ticks_per_second.invalid", "physics.ticks_per_second",
         "ticks_per_second must be an integer in [1, 1000], got 0"}}},
      {"cap 101", R"({"physics": {"max_steps_per_frame": 101}})",
       {{"project.physics.max_steps_per_frame.invalid", "physics.max_steps_per_frame", ""}}},
      {"cap 100", R"({"physics": {"max_steps_per_frame": 100}})", {}},
      {"string interpolation", R"({"physics": {"interpolation": "yes"}})",
       {{"project.physics.interpolation.invalid", "physics.interpolation",
         "interpolation must be true or false, got \"yes\""}}},
      {"unknown keys first, sorted", R"({"physics": {"zeta": 1, "gravity": [0, 1], "ticks_per_second": -1}})",
       {{"project.physics.unknown_key", "physics.gravity", "'physics.gravity' is not a physics setting"},
        {"project.physics.unknown_key", "physics.zeta", ""},
        {"project.physics.ticks_per_second.invalid", "physics.ticks_per_second", ""}}},
  };
  for (const Case& c : cases) {
    PhysicsConfig out;
    ConfigDiagnostics diags;
    const bool ok = read_physics_settings(json::parse(c.project), out, diags);
    EXPECT_EQ(ok, c.expected.empty()) << c.name;
    expect_findings(diags, c.expected, c.name);
  }
}

TEST(PhysicsSettings, ValuesAndDefaultsKept) {
  PhysicsConfig out;
  ConfigDiagnostics diags;
  ASSERT_TRUE(read_physics_settings(json::parse(R"({"physics": {"ticks_per_second": 120, "interpolation": true}})"),
                                    out, diags));
  EXPECT_EQ(out.ticks_per_second, 120);
  // The JSON leaves this key out, so the default stays.
  EXPECT_EQ(out.max_steps_per_frame, 8);
  EXPECT_TRUE(out.interpolation);
  // Reuses the config that holds 120: the rejected 0 must bring back the default 60, not leave the
  // earlier value in place.
  EXPECT_FALSE(read_physics_settings(json::parse(R"({"physics": {"ticks_per_second": 0}})"), out, diags));
  EXPECT_EQ(out.ticks_per_second, 60);
}

TEST(Physics3DSettings, SectionDiagnostics) {
  // A gravity array of the wrong length or with a non-number yields one finding for the whole key,
  // not one per element. Zero damping is accepted, as the lower bound is inclusive.
  const Case cases[] = {
      {"absent", R"({})", {}},
      {"not object", R"({"physics_3d": []})", {{"project.physics_3d.parse.error", "physics_3d", ""}}},
      {"two numbers", R"({"physics_3d": {"gravity": [0, -9]}})",
       {{"project.physics_3d.gravity.invalid", "physics_3d.gravity",
         "gravity must be [x, y, z] finite numbers (m/s^2), got [0,-9]"}}},
      {"string in gravity", R"({"physics_3d": {"gravity": [0, "x", 0]}})",
       {{"project.physics_3d.gravity.invalid", "physics_3d.gravity", ""}}},
      {"four numbers", R"({"physics_3d": {"gravity": [0, -9, 0, 1]}})",
       {{"project.physics_3d.gravity.invalid", "physics_3d.gravity", ""}}},
      {"negative damp", R"({"physics_3d": {"default_linear_damp": -0.5}})",
       {{"project.physics_3d.default_linear_damp.invalid", "physics_3d.default_linear_damp",
         "default_linear_damp must be a finite number >= 0 (1/s), got -0.5"}}},
      {"zero damp", R"({"physics_3d": {"default_angular_damp": 0}})", {}},
      {"unknown", R"({"physics_3d": {"ticks": 1}})", {{"project.physics_3d.unknown_key", "physics_3d.ticks", ""}}},
  };
  for (const Case& c : cases) {
    Physics3DConfig out;
    ConfigDiagnostics diags;
    const bool ok = read_physics3d_settings(json::parse(c.project), out, diags);
    EXPECT_EQ(ok, c.expected.empty()) << c.name;
    expect_findings(diags, c.expected, c.name);
    // No failing case supplies a usable gravity, so y must still be the default, which is -9.8f
    // widened to double; the plain double -9.8 would not compare equal.
    if (!ok) {
      EXPECT_EQ(out.gravity.y, static_cast<double>(-9.8f)) << c.name;
    }
  }
}

TEST(Physics3DSettings, GravityStoredThroughSinglePrecision) {
  Physics3DConfig out;
  ConfigDiagnostics diags;
  ASSERT_TRUE(read_physics3d_settings(json::parse(R"({"physics_3d": {"gravity": [0, -20, 0.1]}})"), out, diags));
  // -20 is exact in a float, so the plain literal matches; 0.1 is not and needs the cast.
  EXPECT_EQ(out.gravity.y, -20.0);
  EXPECT_EQ(out.gravity.z, static_cast<double>(0.1f));
  // Every component goes through float, not only the fractional ones shown above.
  ASSERT_TRUE(read_physics3d_settings(json::parse(R"({"physics_3d": {"gravity": [0.3, -9.81, 0]}})"), out, diags));
  EXPECT_EQ(out.gravity.x, static_cast<double>(0.3f));
  EXPECT_EQ(out.gravity.y, static_cast<double>(-9.81f));
  // The literal is -9.8f written out as a double, which shows that the default has the same
  // rounding as values that were read.
  EXPECT_EQ(Physics3DConfig{}.gravity.y, -9.800000190734863);
  EXPECT_FLOAT_EQ(out.default_linear_damp, 0.1f);
}

}  // namespace
}  // namespace game
