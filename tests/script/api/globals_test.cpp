// The global interface: value constructors, constant tables, the sandbox,
// and the groups that are left out when their host is absent.
#include "api_fixture.h"

namespace api_test {
namespace {

class GlobalsTest : public ScriptApiTest {};

// Absent arguments take a default by type: 0 for the vectors and 1 for each colour component. nil
// counts as absent, so Vec2(nil, 3) sets y alone.
TEST_F(GlobalsTest, ValueConstructorsFillAbsentComponents) {
  EXPECT_EQ(eval("Vec2().x, Vec2().y"), "0\t0");
  EXPECT_EQ(eval("Vec2(nil, 3).x, Vec2(nil, 3).y"), "0\t3");
  // Narrowed to a 32-bit float.
  EXPECT_EQ(eval("Vec2(0.1).x == 0.1"), "false");
  // 0.1 as a 32-bit float is off by about 1.5e-9, so it differs from the script's double yet stays
  // well within 1e-7.
  EXPECT_EQ(eval("math.abs(Vec2(0.1).x - 0.1) < 1e-7"), "true");
  EXPECT_EQ(eval("Color().r, Color().g, Color().b, Color().a"), "1\t1\t1\t1");
  EXPECT_EQ(eval("Color(0.5).r, Color(0.5).g"), "0.5\t1");
  // typeof shows that Vec3 yields Luau's built-in vector.
  EXPECT_EQ(eval("Vec3(1).x, Vec3(1).y, Vec3(1).z, typeof(Vec3(1))"), "1\t0\t0\tvector");
  EXPECT_EQ(error_of("Vec2(1, 2, 3)"), "too many arguments (expected at most 2)");
  EXPECT_EQ(error_of("Color(1, 2, 3, 4, 5)"), "too many arguments (expected at most 4)");
  EXPECT_NE(error_of("Vec2('a')"), "ok");
}

// Scripts may store the numbers behind the Ease names, so the values are pinned and not just their
// presence.
TEST_F(GlobalsTest, ConstantTablesAndSandbox) {
  EXPECT_EQ(eval("Ease.linear, Ease.out_bounce, Ease.cubic_bezier"), "0\t9\t31");
  EXPECT_EQ(eval("SortingLayer.default"), "default");
  const std::string readonly = "attempt to modify a readonly table";
  // Globals, module tables and their members are all frozen.
  for (const char* body : {"Ease.linear = 5", "SortingLayer.default = 'x'", "Engine.log = nil", "Input.x = 1",
                           "Vec2 = nil", "brand_new_global = 1", "Master.items = {}"}) {
    EXPECT_EQ(error_of(body), readonly) << body;
  }
}

TEST_F(GlobalsTest, UnbuiltModulesReadAsNil) {
  EXPECT_EQ(eval("type(RenderPost), type(Environment)"), "table\ttable");
  // UI holds only UI.state until the UI runtime's members arrive.
  EXPECT_EQ(eval("type(UI.state.set), type(UI.state.watch), UI.show"), "function\tfunction\tnil");
  EXPECT_EQ(eval("type(Engine.physics_raycast), type(Shape2D.circle), type(Shape3D.convex), type(Audio.play), "
                 "type(Engine.physics3d_raycast), type(Engine.physics3d_shape_cast), type(Engine.navigation3d_path)"),
            "function\tfunction\tfunction\tfunction\tfunction\tfunction\tfunction");
  EXPECT_EQ(eval("type(Engine.quit), type(Engine.spawn), type(Input.signals)"), "function\tfunction\ttable");
}

// Only functions are counted, so a constant added to Tween would not change the result, while a
// new function would.
TEST_F(GlobalsTest, TweenHasItsNineFunctionsAndIsReadOnly) {
  EXPECT_EQ(eval("(function() local n = 0 for _, f in pairs(Tween) do if type(f) == 'function' then n += 1 end end "
                 "return n end)()"),
            "9");
  EXPECT_EQ(error_of("Tween.to = nil"), "attempt to modify a readonly table");
}

TEST_F(GlobalsTest, BigIntegerIsRegisteredWithoutASaveSystem) {
  EXPECT_EQ(eval("type(BigInteger), type(BigInteger.from), type(BigInteger.set_formatter)"),
            "table\tfunction\tfunction");
  // 1500 * 2 = 3000 prints as "3e3": tostring uses the exponent form even for small values.
  EXPECT_EQ(eval("tostring(BigInteger.from(1500) * 2), type(BigInteger.from_string('1e30'):to_string('en_short'))"),
            "3e3\tstring");
  // The sum is a new object, so this holds only if equality compares values and not identity.
  EXPECT_EQ(eval("BigInteger.one + BigInteger.zero == BigInteger.from(1)"), "true");
  EXPECT_EQ(error_of("BigInteger.zero = BigInteger.one"), "attempt to modify a readonly table");
}

// A tool run: no window, no scene, no loader.
class NoHostGlobalsTest : public ScriptApiTest {
 protected:
  // Passes null for all three hosts in place of the fixture's own.
  void register_globals() override { game::register_script_globals(vm_, nullptr, nullptr, nullptr); }
};

TEST_F(NoHostGlobalsTest, GroupsOfAbsentHostsAreNotRegistered) {
  // Engine and Input are still tables here and lack only the members that need a host, whereas
  // Tween and RenderPost are missing altogether.
  EXPECT_EQ(eval("Engine.quit, Engine.spawn, Engine.set_time_scale, Input.signals, Tween, RenderPost"),
            "nil\tnil\tnil\tnil\tnil\tnil");
  EXPECT_EQ(eval("type(Engine.log), type(Engine.open_url), type(Input.is_action_pressed)"),
            "function\tfunction\tfunction");
  EXPECT_EQ(eval("tostring(BigInteger.from(1500))"), "1.5e3");
}

}  // namespace
}  // namespace api_test
