// Environment as scripts meet it: each row's edges with the exact texts,
// the value forms (colour defaults, the unit wind direction, the fog mode
// names), the sky members that need a sky, reset back to the scene's
// declaration, and tweens of the environment.
#include <string>
#include <vector>

#include "anim/tween_hooks.h"
#include "api_fixture.h"
#include "scene3d/environment/environment_properties.h"
#include "scene3d/scene3d_tween_hooks.h"
#include "script/api/modules/environment_module.h"

namespace api_test {
namespace {

using game::EnvironmentSettings;
using game::SkyType;

// Both sky texts are kept apart from any prefix because several callers put their own in front:
// the setter adds "Environment.set_sky_energy: ", environment_set_error_text adds "sky_energy: ",
// and a tween adds its own call before that.
const char* kNoSky =
    "the scene has no environment.sky (declare {\"type\": \"panorama\", \"path\": ..} or {\"type\": \"procedural\"} "
    "in the scene JSON, or add one with set-environment)";
const char* kAtmosphere =
    "an atmosphere sky has no rotation (its up is the world's +Y and its sun is the DirectionalLight3D: turn the "
    "light to move the sun)";

// Scripts run through error_of and eval change the environment held by tree_, and the tests look
// at the same record from C++ through live(). That lets a test check a value both as the script
// reads it and as the engine stores it.
class EnvironmentModuleTest : public ScriptApiTest {
 protected:
  // Returns a reference, so script writes show at once and a test can set a field directly, past
  // the setters' checks. Copy the result when an earlier state is needed for comparison.
  EnvironmentSettings& live() { return tree_->environment(); }
  // Replaces the whole record, not only the sky: any field set earlier in the test goes back to
  // its struct default. Since it goes through set_environment, the new record is also what
  // Environment.reset() returns to.
  void declare_sky(SkyType type) {
    EnvironmentSettings e;
    e.sky.type = type;
    tree_->set_environment(e);
  }
};

// Runs one table of calls against a single live record. Accepted rows are not undone, so their
// values stay for the rows after them; each refused row is compared with the state just before its
// own call.
TEST_F(EnvironmentModuleTest, SettersAcceptTheirEdgesAndRefuseWithTheRowsText) {
  struct Case {
    const char* call;
    // For a refused row this is the required start of the message, not all of it, so a row may
    // stop early, as the 'linear' fog mode row does after "mode must be".
    const char* error;  // null: accepted
  };
  // Bounds are inclusive: 64 passes where 64.5 fails. Colour components left out count as 1, which
  // is why { a = 1.5 } is reported as "1, 1, 1, 1.5"; r, g and b have no upper limit, so 2 is
  // accepted, while a must stay within [0, 1].
  const Case cases[] = {
      {"Environment.set_ambient_energy(64)", nullptr},
      {"Environment.set_ambient_energy(64.5)",
       "Environment.set_ambient_energy: ambient_energy must be a finite number in [0, 64] (got 64.5): multiplier of "
       "ambient_color (1 = as authored)"},
      {"Environment.set_fog_density(-1)",
       "Environment.set_fog_density: fog_density must be a finite number in [0, 16] (got -1): exponential fog: per "
       "metre; depth fog: the amount reached at fog_depth_end"},
      {"Environment.set_fog_curve(0)",
       "Environment.set_fog_curve: fog_curve must be a finite number in [0.0001, 16] (got 0): depth fog's easing "
       "exponent (1 = linear ramp)"},
      {"Environment.set_fog_height_density(-16)", nullptr},
      {"Environment.set_fog_height(-5)", nullptr},
      // Beyond the float range: stored as infinity, so refused.
      {"Environment.set_wetness(1e39)",
       "Environment.set_wetness: wetness must be a finite number in [0, 1] (got inf): 0 = dry, 1 = soaked (materials "
       "opt in with wet_response)"},
      {"Environment.set_wind_strength(0/0)", "Environment.set_wind_strength: wind_strength must be a finite number"},
      {"Environment.set_ambient_color({ r = 2, g = 2, b = 2, a = 1 })", nullptr},
      {"Environment.set_ambient_color({ r = 2 })", nullptr},
      {"Environment.set_ambient_color({ a = 1.5 })",
       "Environment.set_ambient_color: ambient_color must be a Color with finite r, g, b >= 0 and a in [0, 1] (got 1, "
       "1, 1, 1.5): the ambient light's colour (sRGB) that lights every shaded surface from all sides"},
      {"Environment.set_fog_color({ r = -0.1 })",
       "Environment.set_fog_color: fog_color must be a Color with finite r, g, b >= 0 and a in [0, 1] (got -0.1, 1, "
       "1, 1)"},
      {"Environment.set_wind_direction({ x = 0, y = 0 })",
       "Environment.set_wind_direction: wind_direction must be a finite, non-zero Vec2(x, z) (got 0, 0): the way the "
       "wind blows toward on the ground plane"},
      {"Environment.set_fog_mode('Depth')",
       "Environment.set_fog_mode: mode must be \"depth\" or \"exponential\", got 'Depth'"},
      {"Environment.set_fog_mode('linear')", "Environment.set_fog_mode: mode must be"},
      {"Environment.set_ambient_energy(1, 2)", "too many arguments (expected at most 1)"},
      {"Environment.fog_density(1)", "too many arguments (expected at most 0)"},
      {"Environment.reset(1)", "too many arguments (expected at most 0)"},
      // The VM's own argument errors come before any row check.
      {"Environment.set_wind_direction({ x = 1 })",
       "invalid argument #1 to 'Environment.set_wind_direction' (field 'y' must be a number, got nil)"},
      {"Environment.set_ambient_color(5)",
       "invalid argument #1 to 'Environment.set_ambient_color' (table expected, got number)"},
      {"Environment.set_ambient_energy('bright')",
       "invalid argument #1 to 'Environment.set_ambient_energy' (number expected, got string)"},
      {"Environment.set_fog_enabled(1)",
       "invalid argument #1 to 'Environment.set_fog_enabled' (boolean expected, got number)"},
      // A finite vector, before the sky check.
      {"Environment.set_sky_rotation(Vec3(0, math.huge, 0))", "Vec3 components must be finite"},
  };
  for (const Case& c : cases) {
    // Must be a copy: a reference to live() would compare the record with itself below and could
    // not show a change.
    const EnvironmentSettings before = live();
    const std::string error = error_of(c.call);
    if (!c.error) {
      EXPECT_EQ(error, "ok") << c.call;
      continue;
    }
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins with"
    // and anything else is npos.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.call << "\n  got: " << error;
    // A refusal must leave no trace, so a setter that stores the value first and checks it
    // afterwards fails here even if its message is right.
    EXPECT_TRUE(live() == before) << c.call << " changed the environment";
  }
}

TEST_F(EnvironmentModuleTest, ValuesReadBackInTheirScriptForms) {
  // An empty table is a valid colour: all four components are absent and each is filled with 1.
  ASSERT_EQ(error_of("Environment.set_fog_color({})"), "ok");
  EXPECT_EQ(eval("Environment.fog_color().r, Environment.fog_color().g, Environment.fog_color().b, "
                 "Environment.fog_color().a"),
            "1\t1\t1\t1");
  // The direction is stored at unit length: (3, 4) has length 5, so it becomes 3/5 = 0.6 and 4/5 =
  // 0.8. The script's format call rounds to four places because the stored values are floats and
  // would not print as exactly 0.6 and 0.8.
  ASSERT_EQ(error_of("Environment.set_wind_direction({ x = 3, y = 4 })"), "ok");
  EXPECT_EQ(eval("string.format('%.4f %.4f', Environment.wind_direction().x, Environment.wind_direction().y)"),
            "0.6000 0.8000");
  EXPECT_FLOAT_EQ(live().wind.direction_z, 0.8f);  // y is the world z

  EXPECT_EQ(eval("Environment.fog_mode()"), "exponential");  // the record's default
  // Scripts see only the mode names, while the record holds a number; "depth" is 0 there.
  ASSERT_EQ(error_of("Environment.set_fog_mode('depth')"), "ok");
  EXPECT_EQ(eval("Environment.fog_mode()"), "depth");
  EXPECT_EQ(live().fog.mode, 0);
  ASSERT_EQ(error_of("Environment.set_fog_enabled(true)"), "ok");
  EXPECT_EQ(eval("Environment.fog_enabled()"), "true");

  // The flag tells a background colour that was set from one left at its default. The setter has
  // to raise it together with storing the colour.
  EXPECT_FALSE(live().background_color_set);
  ASSERT_EQ(error_of("Environment.set_background_color({ r = 0.2, g = 0.6, b = 0.4 })"), "ok");
  EXPECT_TRUE(live().background_color_set);
  EXPECT_FLOAT_EQ(live().background_color.g, 0.6f);

  ASSERT_EQ(error_of("Environment.set_fog_depth_end(250)"), "ok");
  EXPECT_EQ(eval("Environment.fog_depth_end()"), "250");
  EXPECT_FLOAT_EQ(live().fog.depth_end, 250.0f);
}

// Walks the order of checks for the sky setters: argument count, then the value itself, then
// whether the scene's sky can take it. Each step uses a call that would also fail a later check,
// so the text shows which one ran first.
TEST_F(EnvironmentModuleTest, TheSkyMembersNeedASkyThatCanTakeTheValue) {
  // No sky: the range check comes first, then the missing sky.
  EXPECT_EQ(error_of("Environment.set_sky_energy(1)"), std::string("Environment.set_sky_energy: ") + kNoSky);
  // Reading needs no sky: the getter returns the record's energy, still 1 after the refused call
  // above.
  EXPECT_EQ(eval("Environment.sky_energy()"), "1");
  // 70 is out of range and there is no sky either; the range text wins.
  EXPECT_EQ(error_of("Environment.set_sky_energy(70)"),
            "Environment.set_sky_energy: sky_energy must be a finite number in [0, 64] (got 70): the sky's brightness: "
            "the background and the light it gives (1 = as authored)");
  EXPECT_EQ(error_of("Environment.set_sky_energy(1, 2)"), "Environment.set_sky_energy: too many arguments");
  EXPECT_EQ(error_of("Environment.set_sky_rotation(Vec3(0, 90, 0))"),
            std::string("Environment.set_sky_rotation: ") + kNoSky);
  EXPECT_EQ(error_of("Environment.set_sky_rotation(Vec3(0, 90, 0), 1)"),
            "Environment.set_sky_rotation: too many arguments");

  // An atmosphere sky takes an energy but no rotation, so the two members must be checked
  // separately and not by one "has a sky" test.
  declare_sky(SkyType::Atmosphere);
  EXPECT_EQ(error_of("Environment.set_sky_energy(2)"), "ok");
  EXPECT_FLOAT_EQ(live().sky.energy, 2.0f);
  EXPECT_EQ(error_of("Environment.set_sky_rotation(Vec3(0, 90, 0))"),
            std::string("Environment.set_sky_rotation: ") + kAtmosphere);

  // With a sky that does accept rotation, the remaining refusals can come only from the argument:
  // a number is not a vector, and an infinite component is not finite.
  declare_sky(SkyType::Procedural);
  EXPECT_EQ(error_of("Environment.set_sky_rotation(5)"),
            "expected a Vec3 (a Luau vector: write Vec3(x, y, z)), got number");
  EXPECT_EQ(error_of("Environment.set_sky_rotation(Vec3(0, math.huge, 0))").rfind("Vec3 components must be finite", 0),
            0u);
  ASSERT_EQ(error_of("Environment.set_sky_rotation(Vec3(0, 90, 0))"), "ok");
  EXPECT_EQ(eval("Environment.sky_rotation()"), "0, 90, 0");
  EXPECT_DOUBLE_EQ(live().sky.rotation.y, 90.0);
}

// Calls the check directly with a property id. The ids match the order of the tweenable list in
// the tween error text, counted from 0: ambient_color is 0, fog_sky_affect 15, sky_energy 16 and
// sky_rotation 17.
TEST_F(EnvironmentModuleTest, SkyCheckTextsByType) {
  EnvironmentSettings e;
  // Ids below 16 need no sky, so a record without one gives an empty string, which means no
  // objection. The id is cast to int for the failure message because a uint8_t would print as a
  // character.
  for (uint8_t id = 0; id < 16; ++id) EXPECT_EQ(game::environment_set_error_text(e, id), "") << int(id);
  EXPECT_EQ(game::environment_set_error_text(e, 16), std::string("sky_energy: ") + kNoSky);
  e.sky.type = SkyType::Atmosphere;
  EXPECT_EQ(game::environment_set_error_text(e, 16), "");
  EXPECT_EQ(game::environment_set_error_text(e, 17), std::string("sky_rotation: ") + kAtmosphere);
  e.sky.type = SkyType::Panorama;
  EXPECT_EQ(game::environment_set_error_text(e, 17), "");
}

// The declared values are chosen to differ from what the script sets later, and the whole record
// is compared at the end, so a field that reset forgets shows up without a check of its own.
TEST_F(EnvironmentModuleTest, ResetPutsBackEveryDeclaredField) {
  EnvironmentSettings declared;
  declared.fog.enabled = true;
  declared.fog.mode = 0;
  declared.fog.density = 0.3f;
  declared.ambient_energy = 2.0f;
  declared.wind.direction_x = 0.0f;
  declared.wind.direction_z = 1.0f;
  declared.sky.type = SkyType::Procedural;
  declared.sky.energy = 3.0f;
  tree_->set_environment(declared);
  // Also changes fields the declaration left at their defaults, such as wetness, the background
  // colour and the sky rotation, since reset has to restore those too. One "ok" covers the whole
  // chain, as any refusal would end it with an error.
  ASSERT_EQ(error_of("Environment.set_fog_enabled(false); Environment.set_fog_mode('exponential'); "
                     "Environment.set_fog_density(5); Environment.set_ambient_energy(9); "
                     "Environment.set_background_color({ r = 1, g = 0, b = 0 }); "
                     "Environment.set_wind_direction({ x = 1, y = 1 }); Environment.set_sky_energy(7); "
                     "Environment.set_sky_rotation(Vec3(10, 20, 30)); Environment.set_wetness(1)"),
            "ok");
  // Guards the test itself: if the calls above had changed nothing, the comparison after the reset
  // would pass without proving anything.
  ASSERT_FALSE(live() == declared);
  ASSERT_EQ(error_of("Environment.reset()"), "ok");
  EXPECT_TRUE(live() == declared);
  // Putting the colour back is not enough; the flag raised by set_background_color has to drop as
  // well.
  EXPECT_FALSE(live().background_color_set);
  EXPECT_EQ(eval("Environment.fog_enabled(), Environment.fog_mode(), Environment.sky_energy()"),
            "true\tdepth\t3");
}

TEST_F(EnvironmentModuleTest, TheTableHoldsFortyOneFunctionsInRegistrationOrder) {
  // The total fits a getter and a setter for the 18 tweenable values and the two fog switches,
  // plus reset: 20 * 2 + 1 = 41. Adding a function to the module means changing this number.
  EXPECT_EQ(eval("(function() local n = 0 for _ in Environment do n += 1 end return n end)()"), "41");
  // A frozen module like the others.
  EXPECT_EQ(error_of("Environment.extra = 1"), "attempt to modify a readonly table");
}

// Adds the hooks through which tweens reach 3D scene values. They are set by free functions and
// not held by the fixture's tree, so TearDown has to clear them or they would carry over into
// later tests.
class EnvironmentTweenTest : public EnvironmentModuleTest {
 protected:
  void SetUp() override {
    EnvironmentModuleTest::SetUp();
    game::install_scene3d_tween_hooks();
  }
  void TearDown() override {
    game::set_tween_scene3d_hooks(nullptr, nullptr);
    EnvironmentModuleTest::TearDown();
  }
  // Steps the tree by hand. The tests pass dt = 0.25, which a float holds exactly, so four frames
  // add up to exactly one second.
  void frames(int n, float dt) {
    for (int i = 0; i < n; ++i) tree_->update(dt);
  }
};

TEST_F(EnvironmentTweenTest, TweensMoveTheLiveRecordAndEndAtTheirTarget) {
  live().fog.density = 0.0f;
  ASSERT_EQ(error_of("Tween.to(Environment, 'fog_density', 16, 1):on_complete(function() "
                     "print('done', Environment.fog_density()) end)"),
            "ok");
  // 0.75 s into a 1 s tween, so the value must lie strictly between its ends; the next two frames
  // run to 1.25 s and must stop at 16 and not overshoot.
  frames(3, 0.25f);
  EXPECT_GT(live().fog.density, 0.0f);
  EXPECT_LT(live().fog.density, 16.0f);
  frames(2, 0.25f);
  EXPECT_FLOAT_EQ(live().fog.density, 16.0f);
  // The callback reads the property itself, so this also proves the final value is written before
  // on_complete runs.
  EXPECT_EQ(printed().back(), "done\t16");

  // The target goes through the same normalising as the setter: the tween ends at (0.6, 0.8), not
  // at (3, 4).
  ASSERT_EQ(error_of("Tween.to(Environment, 'wind_direction', { x = 3, y = 4 }, 1)"), "ok");
  frames(5, 0.25f);
  EXPECT_NEAR(live().wind.direction_x, 0.6f, 1e-6);
  EXPECT_NEAR(live().wind.direction_z, 0.8f, 1e-6);

  // Tween.by adds to the value at hand: r goes from 0.2 to 0.2 + 0.5 = 0.7, and g, given 0, stays
  // at 0.2.
  live().ambient_color = game::Color{0.2f, 0.2f, 0.2f, 1.0f};
  ASSERT_EQ(error_of("Tween.by(Environment, 'ambient_color', { r = 0.5, g = 0, b = 0, a = 0 }, 0.5)"), "ok");
  frames(3, 0.25f);
  EXPECT_NEAR(live().ambient_color.r, 0.7f, 1e-6);
  EXPECT_NEAR(live().ambient_color.g, 0.2f, 1e-6);
}

// A bad target raises when the tween is created, before any frame runs, with the setter's own text
// behind a Tween prefix.
TEST_F(EnvironmentTweenTest, TweensRefuseWhatTheSetterWould) {
  EXPECT_EQ(error_of("Tween.to(Environment, 'fog_density', 20, 1)"),
            "Tween.to(Environment, \"fog_density\"): fog_density must be a finite number in [0, 16] (got 20): "
            "exponential fog: per metre; depth fog: the amount reached at fog_depth_end");
  // For Tween.by the end value is checked, not the step: 0.5 alone is in range, but 0.75 + 0.5 =
  // 1.25 is not.
  live().wetness = 0.75f;
  EXPECT_EQ(error_of("Tween.by(Environment, 'wetness', 0.5, 1)").rfind(
                "Tween.by(Environment, \"wetness\"): wetness must be a finite number in [0, 1] (got 1.25)", 0),
            0u);
  EXPECT_EQ(error_of("Tween.to(Environment, 'sky_energy', 2, 1)"),
            std::string("Tween.to(Environment, \"sky_energy\"): sky_energy: ") + kNoSky);
  const std::string unknown = error_of("Tween.to(Environment, 'fog_enabled', 1, 1)");
  EXPECT_EQ(unknown,
            "Tween: property 'fog_enabled' is not tweenable on Environment (tweenable: ambient_color, ambient_energy, "
            "background_color, fog_color, fog_density, fog_depth_begin, fog_depth_end, fog_curve, fog_height, "
            "fog_height_density, wind_direction, wind_strength, wind_gust_amplitude, wind_gust_frequency, wetness, "
            "fog_sky_affect, sky_energy, sky_rotation; fog_enabled / fog_mode are switches: "
            "Environment.set_fog_enabled / set_fog_mode)");
  EXPECT_EQ(error_of("Tween.to(Environment, 'wind_direction', { x = 0, y = 0 }, 1)").rfind(
                "Tween.to(Environment, \"wind_direction\"): wind_direction must be a finite, non-zero Vec2", 0),
            0u);
}

TEST_F(EnvironmentTweenTest, ASceneLoadStopsEnvironmentTweensButResetDoesNot) {
  live().fog.density = 0.0f;
  ASSERT_EQ(error_of("Tween.to(Environment, 'fog_density', 10, 1)"), "ok");
  // Leaves the tween halfway, 0.5 s into 1 s, so it still has frames to write after the reset.
  frames(2, 0.25f);
  ASSERT_EQ(error_of("Environment.reset()"), "ok");
  frames(1, 0.25f);
  EXPECT_GT(live().fog.density, 0.0f);  // still running after the reset

  EnvironmentSettings next;
  next.fog.density = 0.5f;
  tree_->set_environment(next);
  // These four frames bring the total to 1.75 s, past the tween's end, so a tween that survived
  // set_environment would have left 10 here and not 0.5.
  frames(4, 0.25f);
  EXPECT_FLOAT_EQ(live().fog.density, 0.5f);
}

}  // namespace
}  // namespace api_test
