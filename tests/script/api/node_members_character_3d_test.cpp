// CharacterBody3D from scripts: its checked settings, the state
// move_and_slide leaves, the slide collision records, and a character whose
// own script walks it onto the floor.
#include "physics3d_script_fixture.h"

namespace api_test {
namespace {

using Character3DMembersTest = Physics3DScriptTest;

// Each refused write must raise its own message and leave the stored setting alone. The accepted
// writes after that sit mostly on the limits, to show that those are included.
TEST_F(Character3DMembersTest, SettingsAreCheckedBeforeTheyAreStored) {
  // The upper limit is pi, printed as 3.14159. An angle of 3.2 is just over it, while math.pi
  // itself is accepted further down.
  const std::string angle = "a CharacterBody3D angle (radians) must be a finite number in [0, 3.14159] (got ";
  // An up direction of length 1e-6 is already treated as zero, so the check has a tolerance and
  // does not compare with exactly 0. The results of move_and_slide, such as is_on_floor, can be
  // read but not assigned.
  expect_errors({
      {"Hero.up_direction = Vec3(0, 1e-6, 0)",
       "CharacterBody3D.up_direction must not be zero (use motion_mode \"floating\" for a body without an up)"},
      {"Hero.up_direction = Vec3(0, 0/0, 0)", "Vec3 components must be finite"},
      {"Hero.velocity = Vec3(math.huge, 0, 0)", "Vec3 components must be finite"},
      {"Hero.up_direction = {x = 0, y = 1, z = 0}", "expected a Vec3 (a Luau vector: write Vec3(x, y, z)), got table"},
      {"Hero.max_slides = 1.5", "CharacterBody3D.max_slides must be an integer in [1, 64] (got 1.500000)"},
      {"Hero.max_slides = 65", "CharacterBody3D.max_slides must be an integer in [1, 64] (got 65.000000)"},
      {"Hero.max_slides = 0", "CharacterBody3D.max_slides must be an integer in [1, 64] (got 0.000000)"},
      {"Hero.safe_margin = 0", "CharacterBody3D.safe_margin (metres) must be a finite number >= 0.0001 (got 0.000000)"},
      {"Hero.floor_snap_length = -1",
       "CharacterBody3D.floor_snap_length (metres) must be a finite number >= 0 (got -1.000000)"},
      {"Hero.floor_max_angle = 3.2", angle + "3.200000)"},
      {"Hero.wall_min_slide_angle = -0.1", angle + "-0.100000)"},
      {"Hero.motion_mode = 'Floating'", "CharacterBody3D.motion_mode must be 'grounded' or 'floating', got 'Floating'"},
      {"Hero.platform_on_leave = 'stop'",
       "CharacterBody3D.platform_on_leave must be 'add_velocity', 'add_upward_velocity' or 'do_nothing', got 'stop'"},
      {"Hero.platform_floor_layers = -1",
       "a collision layer / mask must be an integer bit mask in [0, 4294967295] (got -1.000000)"},
      {"Hero.floor_stop_on_slope = 1", "invalid argument #3"},
      {"Hero.is_on_floor = true", "is_on_floor is read-only (move_and_slide sets it)"},
      {"Hero.is_on_wall = true", "is_on_wall is read-only (move_and_slide sets it)"},
      {"Hero.is_on_ceiling = true", "is_on_ceiling is read-only (move_and_slide sets it)"},
      {"Hero.floor_normal = Vec3(0, 1, 0)", "floor_normal is read-only (move_and_slide sets it)"},
      {"Hero.wall_normal = Vec3(0, 1, 0)", "wall_normal is read-only (move_and_slide sets it)"},
  });
  // The starting values survive the refusals: 6 slides, a unit up vector and a margin of 0.001.
  EXPECT_EQ(hero_->max_slides, 6);
  EXPECT_EQ(hero_->up_direction.y, 1.0);
  EXPECT_EQ(hero_->safe_margin, 0.001f);

  // 64 slides, a margin of 0.0001 and an angle of pi are the extreme values allowed. 4294967295
  // has all 32 mask bits set.
  ASSERT_TRUE(run("Hero.up_direction = Vec3(0, 2, 0); Hero.max_slides = 64; Hero.safe_margin = 0.0001; "
                  "Hero.floor_max_angle = math.pi; Hero.platform_on_leave = 'add_upward_velocity'; "
                  "Hero.motion_mode = 'floating'; Hero.platform_wall_layers = 4294967295; Hero.slide_on_ceiling = false"));
  // The up direction was written as (0, 2, 0) and reads back with y = 1, so it is brought to unit
  // length when stored.
  EXPECT_EQ(eval("Hero.up_direction.y, Hero.max_slides, Hero.platform_on_leave, Hero.motion_mode"),
            "1\t64\tadd_upward_velocity\tfloating");
  EXPECT_EQ(hero_->up_direction.y, 1.0);
  EXPECT_EQ(hero_->motion_mode, game::CharacterBody3D::Floating);
  // The full mask must survive the way from a Lua number to an unsigned 32-bit field without
  // losing its top bit.
  EXPECT_EQ(hero_->platform_wall_layers, 0xFFFFFFFFu);
  EXPECT_FALSE(hero_->slide_on_ceiling);
  EXPECT_EQ(eval("Hero:get_gravity().y"), "-9.800000190734863");  // the tree's gravity, a float
}

// The records of one move are numbered from 1 in the order of the hits. Here the floor comes first
// and the wall second, so the wall is also the last collision.
TEST_F(Character3DMembersTest, SlideCollisionsAreOneBased) {
  // A wall on the floor: a floating body moving down and into it meets the
  // floor, then the wall.
  add<game::StaticBody3D>("Wall", {1.5, 1, 0}, game::BodyShape3D::box({1, 2, 4}));
  frames(1);  // a move outside a tick spans the last frame's time
  // Both velocity components are large, so that a single move gets as far as the floor and the
  // wall.
  ASSERT_TRUE(run("Hero.position = Vec3(0, 0.95, 0); Hero.velocity = Vec3(60, -60, 0); Hero.motion_mode = 'floating'"));
  // Before the first move there are no records. The last collision is nil, and an index is refused
  // against the empty range 1..0.
  EXPECT_EQ(eval("Hero:get_last_slide_collision()"), "nil");
  EXPECT_EQ(error_of("Hero:get_slide_collision(1)").rfind("CharacterBody3D.get_slide_collision: index 1.000000 is out of 1..0", 0), 0u);
  // True means that the move hit something.
  EXPECT_EQ(eval("Hero:move_and_slide()"), "true");
  // Asserted because the checks below ask for records 1 and 2 by number.
  ASSERT_EQ(eval("Hero:get_slide_collision_count()"), "2");
  EXPECT_EQ(error_of("Hero:get_slide_collision(0)"),
            "CharacterBody3D.get_slide_collision: index 0.000000 is out of 1..2 (Luau is 1-based: Godot's "
            "get_slide_collision(0) is get_slide_collision(1); count = get_slide_collision_count())");
  // A fractional index is refused and not rounded, although 1.5 lies between two valid ones.
  EXPECT_EQ(error_of("Hero:get_slide_collision(1.5)").rfind("CharacterBody3D.get_slide_collision: index 1.500000", 0), 0u);
  EXPECT_EQ(error_of("Hero:get_slide_collision(3)").rfind("CharacterBody3D.get_slide_collision: index 3.000000", 0), 0u);
  // Record 2 and the last collision must describe the same hit. The normal points away from the
  // wall towards the body, along -x, and rigid is nil because the wall is a static body.
  EXPECT_EQ(eval("(function() local a, b = Hero:get_slide_collision(2), Hero:get_last_slide_collision() "
                 "return a.collider.name, a.normal.x, a.depth == b.depth, a.position == b.position, "
                 "a.collider.name == b.collider.name, a.rigid end)()"),
            "Wall\t-1\ttrue\ttrue\ttrue\tnil");
  // The first hit is the floor, with its normal straight up. The three movement fields are native
  // Luau vectors, not tables.
  EXPECT_EQ(eval("(function() local c = Hero:get_slide_collision(1) return c.collider.name, c.normal.y, "
                 "typeof(c.travel), typeof(c.remainder), typeof(c.collider_velocity) end)()"),
            "Floor\t1\tvector\tvector\tvector");
  // A floating body reports walls only.
  EXPECT_EQ(eval("Hero.is_on_floor, Hero.is_on_wall, Hero.wall_normal.x"), "false\ttrue\t-1");
  // The dot calls pass Crate as the receiver, a node that is no CharacterBody3D.
  expect_errors({
      {"Hero:get_last_slide_collision(1)", "CharacterBody3D.get_last_slide_collision: takes no arguments"},
      {"Hero.get_last_slide_collision(Crate)", "CharacterBody3D.get_last_slide_collision: receiver is not a CharacterBody3D"},
      {"Hero.get_slide_collision(Crate, 1)", "CharacterBody3D.get_slide_collision: receiver is not a CharacterBody3D"},
      {"Hero:get_slide_collision(true)", "invalid argument #2"},
  });
}

// The counterpart of the static wall, whose record has no rigid: when a rigid body is hit, both
// collider and rigid name it.
TEST_F(Character3DMembersTest, SlideCollisionNamesTheRigidBodyItHit) {
  // Frozen, so that the crate stays where it is put and does not fall or give way when it is hit.
  ASSERT_TRUE(run("Crate.freeze = true; Crate.position = Vec3(0, 0.5, 0)"));
  // A frame has to pass before the move, since a move made outside a tick takes its time span from
  // the last frame.
  frames(1);
  ASSERT_TRUE(run("Hero.velocity = Vec3(0, -60, 0)"));
  EXPECT_EQ(eval("Hero:move_and_slide()"), "true");
  EXPECT_EQ(eval("(function() local c = Hero:get_last_slide_collision() return c.collider.name, c.rigid.name end)()"),
            "Crate\tCrate");
}

// Here the movement comes from the node's own script during the frames, not from calls made by the
// test.
TEST_F(Character3DMembersTest, ItsScriptWalksItOntoTheFloor) {
  auto walker = std::make_unique<game::CharacterBody3D>("Walker");
  walker->set_position({0, 1.5, 3});
  auto shape = std::make_unique<game::CollisionShape3D>("Shape");
  shape->shape = game::BodyShape3D::capsule(0.4f, 1.8f);
  // The shape and the script are attached before the node enters the tree, so the walker is
  // complete from its first frame.
  walker->add_child(std::move(shape));
  ASSERT_TRUE(game::attach_script(vm_, *walker, project_ + "scripts/walker3d.luau"));
  // Ownership passes to the tree here. The returned pointer replaces walker, which is empty after
  // the move.
  auto* w = static_cast<game::CharacterBody3D*>(tree_->root()->add_child(std::move(walker)));
  frames(90);
  EXPECT_TRUE(w->on_floor);
  // The capsule is 1.8 high, so its centre rests 0.9 above the floor. It began at 1.5 and has to
  // have fallen the difference.
  EXPECT_NEAR(w->get_position().y, 0.9, 0.05);  // the capsule's bottom on the floor's top
  EXPECT_GT(w->get_position().x, 0.5);          // and it walked along +x
  const std::vector<std::string> lines = printed();
  // Exactly one line: the script reports its landing once and not on each frame that it stands on
  // the floor. The assertion also protects the access to lines[0].
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "landed\t1\ttrue");
}

}  // namespace
}  // namespace api_test
