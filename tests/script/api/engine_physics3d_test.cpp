// Engine.physics3d_raycast and Engine.physics3d_shape_cast over the fixture's
// floor, crate and area: hits, misses, the option table and its refusals,
// masks and the pair rule, and distance = fraction x path length.
#include "luau/runtime/luau_state.h"
#include "physics3d_script_fixture.h"
#include "script/api/modules/engine_module.h"
#include "script/bind/bind_table.h"
#include "script/nodes/node_handle.h"

namespace api_test {
using namespace game::luau;
namespace {

using EnginePhysics3DTest = Physics3DScriptTest;

// Casts rays and shapes from Lua into the fixture's small world and compares the printed fields of
// the hit, or the error text. Most rays use this one path: 10 units straight down at x 0, z 3,
// crossing the floor's top at y 0 halfway. Tables of cases hold the argument text that is pasted
// into the call, so a new case needs no new code. The shape cast test changes the floor's layer
// and mask as it goes, so the order of its steps matters.
const char* const kDown = "Vec3(0, 5, 3), Vec3(0, -5, 3)";

TEST_F(EnginePhysics3DTest, RayCastsFindTheClosestHit) {
  struct Case {
    std::string args;
    std::string result;  // what the hit's fields print, or "nil"
  };
  // The result columns are collider name, point y, normal y and distance. From y 5 the floor's top
  // at 0 is 5 away. The area's top is at 2.5, so it is hit after 2.5 and hides the floor below it
  // once areas are asked for.
  const std::vector<Case> cases = {
      {std::string(kDown), "Floor\t0\t1\t5"},
      {"Vec3(0, 1, 3), Vec3(0, 1, 3)", "nil"},  // no length
      {std::string(kDown) + ", nil, {collide_with_bodies = false}", "nil"},
      {std::string(kDown) + ", nil, {exclude = {}}", "Floor\t0\t1\t5"},
      {std::string(kDown) + ", 2", "nil"},
      {std::string(kDown) + ", 4294967295, {exclude = {Floor}}", "nil"},
      {"Vec3(-5, 5, 0), Vec3(-5, -5, 0)", "Floor\t0\t1\t5"},  // areas only when asked for
      {"Vec3(-5, 5, 0), Vec3(-5, -5, 0), nil, {collide_with_areas = true}", "Zone\t2.5\t1\t2.5"},
      {"Vec3(-5, 5, 0), Vec3(-5, -5, 0), nil, {collide_with_areas = true, collide_with_bodies = false}",
       "Zone\t2.5\t1\t2.5"},
  };
  for (const Case& c : cases) {
    // A miss returns nil, which has no fields to read, so the wrapper turns it into the text 'nil'
    // first.
    const std::string expr = "(function() local h = Engine.physics3d_raycast(" + c.args +
                             ") if not h then return 'nil' end return h.collider.name, h.point.y, h.normal.y, "
                             "h.distance end)()";
    EXPECT_EQ(eval(expr), c.result) << c.args;
  }
}

TEST_F(EnginePhysics3DTest, RayCastArgumentsAreChecked) {
  const std::string unknown =
      "Engine.physics3d_raycast options: unknown key '%s' (expected exclude / collide_with_bodies / "
      "collide_with_areas, godot PhysicsRayQueryParameters3D's names)";
  // Puts the offending key into the shared message. For {true} the key is the number 1, and the
  // message names its type, "number", instead.
  auto with = [&](const char* key) {
    std::string s = unknown;
    return s.replace(s.find("%s"), 2, key);
  };
  const std::string down(kDown);
  // The option table is checked entry by entry, down to the items of exclude: a bare node, a node
  // that is no collision object and a plain number each have their own message. NaN in a point is
  // refused before any cast, and a mask must fit in 32 unsigned bits.
  expect_errors({
      {"Engine.physics3d_raycast(" + down + ", nil, {excluded = {}})", with("excluded")},
      {"Engine.physics3d_raycast(" + down + ", nil, {true})", with("number")},
      {"Engine.physics3d_raycast(" + down + ", nil, {collide_with_areas = 1})",
       "Engine.physics3d_raycast options: collide_with_areas must be a boolean, got number"},
      {"Engine.physics3d_raycast(" + down + ", nil, {exclude = Floor})",
       "Engine.physics3d_raycast options: exclude must be an array of bodies / Areas, got userdata"},
      {"Engine.physics3d_raycast(" + down + ", nil, {exclude = {Plain}})",
       "Engine.physics3d_raycast exclude: 'Plain' is not a physics body or Area3D (a PhysicsCollisionObject3D); "
       "leave a GridMap / terrain out with the collision mask"},
      {"Engine.physics3d_raycast(" + down + ", nil, {exclude = {5}})",
       "Engine.physics3d_raycast exclude: expected a node, got number"},
      {"Engine.physics3d_raycast(" + down + ", nil, 5)", "invalid argument #4"},
      {"Engine.physics3d_raycast(" + down + ", -1)",
       "a collision layer / mask must be an integer bit mask in [0, 4294967295] (got -1.000000)"},
      {"Engine.physics3d_raycast(" + down + ", 1, nil, 5)", "too many arguments (expected at most 4)"},
      {"Engine.physics3d_raycast(Vec3(0, 0, 0), {x = 1})", "expected a Vec3 (a Luau vector: write Vec3(x, y, z)), got table"},
      {"Engine.physics3d_raycast(Vec3(0, 0/0, 0), Vec3(0, 1, 0))", "Vec3 components must be finite"},
  });
}

TEST_F(EnginePhysics3DTest, AnExcludedBodyNotYetInTheWorldExcludesNothing) {
  // Added deferred: its handle is live before the body exists.
  game::Node* pending = tree_->add_child_deferred(tree_->root(), std::make_unique<game::RigidBody3D>("Pending"));
  ASSERT_NE(pending, nullptr);
  lua_State* L = vm_.state();
  const std::string source =
      "local P = ...; local h = Engine.physics3d_raycast(Vec3(0, 5, 3), Vec3(0, -5, 3), nil, {exclude = {P}}); "
      "print(h and h.collider.name)";
  ASSERT_EQ(vm_.compile_and_load(L, "test", source), 0);
  // The handle becomes the chunk's `...`, so it is pushed after the loaded function and counted as
  // the one argument of lua_pcall.
  game::push_node_handle(L, pending);
  // On failure Lua leaves the error message on top of the stack, and that is what gets printed.
  ASSERT_EQ(game::luau::lua_pcall(L, 1, 0, 0), 0) << lua_tostring(L, -1);
  EXPECT_EQ(printed().back(), "Floor");
}

TEST_F(EnginePhysics3DTest, ShapeCastsReportDistanceAsFractionOfThePath) {
  const std::string expr =
      "(function() local h = Engine.physics3d_shape_cast(Shape3D.sphere(0.5), Vec3(0, 5, 3), Vec3(0, -5, 3)) "
      "return h.collider.name, math.abs(h.distance - h.fraction * 10) < 1e-4, math.abs(h.point.y) < 0.01, "
      "h.normal.y > 0.99, h.fraction > 0.44 and h.fraction < 0.46 end)()";
  // The sphere's radius is 0.5, so its centre stops at y 0.5 after 4.5 of the 10 units: fraction
  // 0.45, distance 4.5. The ranges leave room for the solver's tolerance.
  EXPECT_EQ(eval(expr), "Floor\ttrue\ttrue\ttrue\ttrue");
  // The cast is of every layer and, without a mask, sees every layer: the
  // floor's own mask decides.
  floor_->set_collision_layer(4);
  floor_->set_collision_mask(8);
  const std::string hit_name =
      "(function() local h = Engine.physics3d_shape_cast(Shape3D.box(Vec3(1, 1, 1)), Vec3(0, 5, 3), Vec3(0, -5, 3)%s) "
      "return h and h.collider.name or 'nil' end)()";
  // Fills the optional mask argument into the call; an empty text leaves it out altogether.
  auto cast = [&](const std::string& mask) {
    std::string s = hit_name;
    return eval(s.replace(s.find("%s"), 2, mask));
  };
  // The floor is on layer 4 with mask 8. A cast without a mask matches, and so does mask 4, but
  // mask 1 shares no bit with layer 4 and misses.
  EXPECT_EQ(cast(""), "Floor");
  EXPECT_EQ(cast(", 4"), "Floor");
  EXPECT_EQ(cast(", 1"), "nil");
  // With mask 0 the floor accepts no layer, so even the cast that sees everything passes through
  // it. Both sides have to agree on a pair.
  floor_->set_collision_mask(0);
  EXPECT_EQ(cast(""), "nil");
  expect_errors({
      {"Engine.physics3d_shape_cast({kind = 'cone'}, Vec3(0, 1, 0), Vec3(0, 0, 0))",
       "Shape3D: unknown kind 'cone' (box / sphere / capsule / cylinder / convex)"},
      {"Engine.physics3d_shape_cast(Shape3D.sphere(1), Vec3(0, 1, 0), Vec3(0, 0, 0), 1.5)",
       "a collision layer / mask must be an integer bit mask in [0, 4294967295] (got 1.500000)"},
      {"Engine.physics3d_shape_cast(Shape3D.sphere(1), Vec3(0, 1, 0), Vec3(0, 0, 0), 1, 2)",
       "too many arguments (expected at most 4)"},
      {"Engine.physics3d_shape_cast(Shape3D.sphere(1), Vec3(0, 1, 0))",
       "expected a Vec3 (a Luau vector: write Vec3(x, y, z)), got no value"},
  });
  EXPECT_EQ(eval("Engine.physics3d_shape_cast(Shape3D.sphere(1), Vec3(0, 1, 0), Vec3(0, 1, 0))"), "nil");
}

// Without a tree the group is left out; binding it anyway is a programming
// error that names the first function.
TEST(EnginePhysics3DRegistration, ANullTreeAbortsTheRegistration) {
  // This style runs the test again in a fresh process for the dying statement, instead of
  // continuing from a bare fork, which is unreliable once other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The expected text is a regular expression matched against the child's standard error, so the
  // braces and dots of the JSON line are escaped.
  EXPECT_DEATH(
      {
        lua_State* L = game::luau::new_luau_state();
        game::BindTable t(L, "Engine");
        game::register_engine_physics3d(t, nullptr);
      },
      R"(\{"code":"bind\.null_ctx","fn":"Engine\.physics3d_raycast","fix":"guard the registration on the host object instead of passing null"\})");
}

}  // namespace
}  // namespace api_test
