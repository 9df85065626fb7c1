// RaycastHitbox3D as scripts meet it: the points check, exceptions refusing
// non-bodies, the read-only state, and a swing whose hit reaches a handler.
#include "luau/runtime/luau_state.h"
#include "physics3d_script_fixture.h"
#include "scene3d/boards/raycast_hitbox_3d.h"
#include "script/api/members/node_members.h"

namespace api_test {
namespace {

// Adds a RaycastHitbox3D named Blade to the physics scene of the base fixture, whose Crate, Hero
// and Plain nodes the scripts also use. A swing is made by moving blade_ from C++ and then running
// frames.
class HitboxMembersTest : public Physics3DScriptTest {
 protected:
  void SetUp() override {
    Physics3DScriptTest::SetUp();
    auto h = std::make_unique<game::RaycastHitbox3D>("Blade");
    h->set_position({5, 3, 3});  // in front of the crate, which lies at z = 0
    blade_ = static_cast<game::RaycastHitbox3D*>(tree_->root()->add_child(std::move(h)));
    // Appended, not assigned: the line uses the local root that the base prelude declares, and the
    // scripts need its other locals too.
    prelude_ += "local Blade = root:get_node('Blade'); ";
    // The lambda is called on the spot to build the parameters. With gravity_scale 0 the crate
    // does not fall while frames run, so the hit lands at a predictable point.
    crate_->set_dynamics([] {
      game::RigidBodyParams3D p;
      p.gravity_scale = 0;
      return p;
    }());
  }
  game::RaycastHitbox3D* blade_ = nullptr;
};

TEST_F(HitboxMembersTest, RefusedValuesSayWhatIsWrongAndChangeNothing) {
  // Builds a list of 65 vectors, one more than the limit.
  std::string many = "{";
  for (int i = 0; i < 65; ++i) many += "Vec3(0, 0, 0),";
  many += "}";
  const std::string not_body =
      "'Plain' is not a physics body or Area3D (a PhysicsCollisionObject3D); leave a GridMap / terrain out with the "
      "collision mask";
  // Indices in the messages count from 1 as in Lua, so points[2] is the number 2 after a good
  // vector. The add_exception call with a dot passes Crate as the receiver, which is a body but no
  // hitbox.
  expect_errors({
      {"Blade.points = " + many, "RaycastHitbox3D.points must hold 1..64 vectors, got 65"},
      {"Blade.points = {}", "RaycastHitbox3D.points must hold 1..64 vectors, got 0"},
      {"Blade.points = {Vec3(0, 0, 0), 2}", "RaycastHitbox3D.points[2] must be a finite vector (Vec3(x, y, z)), got number"},
      {"Blade.points = 3",
       "RaycastHitbox3D.points must be an array of vectors (node-local metres along the blade), got number"},
      {"Blade:add_exception(Plain)", "RaycastHitbox3D.add_exception: " + not_body},
      {"Blade:remove_exception(Plain)", "RaycastHitbox3D.remove_exception: " + not_body},
      {"Blade.add_exception(Crate, Hero)", "RaycastHitbox3D.add_exception: receiver is not a RaycastHitbox3D"},
      {"Blade.is_active = true", "is_active is read-only (hit_start() / hit_stop() set it)"},
      {"Blade.collision_mask = 1.5", "a collision layer / mask must be an integer bit mask in [0, 4294967295] (got "},
      {"Blade:emit('hit', Crate)", "emit: 'hit' is emitted by the engine"},
  });
  // The list with one good and one bad entry was refused as a whole: the good vector must not have
  // been kept.
  EXPECT_TRUE(blade_->points().empty());
  EXPECT_TRUE(blade_->exception_ids().empty());
  EXPECT_FALSE(blade_->is_active());
  // Sixty-four is the most a blade takes.
  std::string sixty_four = "{";
  // Each vector carries its own index as y, so the last one checked below must read 63. That shows
  // the order survives as well as the count.
  for (int i = 0; i < 64; ++i) sixty_four += "Vec3(0, " + std::to_string(i) + ", 0),";
  sixty_four += "}";
  ASSERT_TRUE(run("Blade.points = " + sixty_four));
  ASSERT_EQ(blade_->points().size(), 64u);
  EXPECT_EQ(blade_->points()[63].y, 63.0);
}

TEST_F(HitboxMembersTest, ASwingReportsTheCrateOnceWithItsPointIndex) {
  // The first point lies 2 above the node and the second at the node itself. Mask 3 sets bits 0
  // and 1. The handler rounds z to one decimal and the normal to a whole number, so small errors
  // from the physics do not change the printed line.
  ASSERT_TRUE(run("Blade.points = {Vec3(0, 2, 0), Vec3(0, 0, 0)}; Blade.collision_mask = 3; "
                  "Blade:add_exception(Hero); Blade:add_exception(Hero); "
                  "Blade.signals.hit:connect_unmanaged(function(other, point, normal, index) "
                  "print('hit', other.name, index, math.floor(point.z * 10 + 0.5) / 10, math.floor(normal.z + 0.5)) end); "
                  "Blade:hit_start()"));
  EXPECT_EQ(eval("Blade.is_active, #Blade.points, Blade.points[2].y, Blade.collision_mask"), "true\t2\t0\t3");
  // Hero was added twice, yet the list holds its id once.
  EXPECT_EQ(blade_->exception_ids(), std::vector<uint64_t>{hero_->node_id()});
  // Output is counted from here, so lines printed earlier do not matter.
  const size_t before = printed().size();
  // Moves the blade from z = 3 to z = -3, straight through the crate. The frames that follow give
  // the hitbox the ticks in which to notice the movement.
  blade_->set_position({5, 3, -3});
  frames(2);
  // The swing back crosses the crate again within the same activation. It must not report a second
  // hit, so the count below grows by 1 and not by 2.
  blade_->set_position({5, 3, 3});
  frames(2);
  ASSERT_EQ(printed().size(), before + 1);
  // Point 2 met the crate, counted from 1, on its face at z = 0.5, whose normal points towards
  // positive z where the blade started.
  EXPECT_EQ(printed().back(), "hit\tCrate\t2\t0.5\t1");
  // clear_exceptions() here runs on a list that remove_exception has already emptied, which must
  // be accepted without an error.
  ASSERT_TRUE(run("Blade:hit_stop(); Blade:remove_exception(Hero); Blade:clear_exceptions()"));
  EXPECT_FALSE(blade_->is_active());
  EXPECT_TRUE(blade_->exception_ids().empty());

  // The reporter itself: a gone collider emits nothing and the stack is left as found.
  game::HitboxHit stale{blade_->node_id(), 987654321, {}, {}, 0, blade_->activation()};
  // The hitbox id and the activation are current; the collider id is the one part that resolves to
  // no node. So the silence checked next comes from the missing collider.
  game::report_hitbox_hit(*tree_, stale);
  EXPECT_EQ(printed().size(), before + 1);
  EXPECT_EQ(lua_gettop(vm_.state()), 0);
}

}  // namespace
}  // namespace api_test
