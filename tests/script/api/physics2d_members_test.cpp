// The 2D physics members and globals as scripts use them: the node members
// of bodies, shapes, characters, rigid bodies and areas with their errors,
// Engine.physics_raycast and the solver count, and the Shape2D / Shape3D
// constructors.
#include <cmath>

#include "api_fixture.h"
#include "luau/runtime/luau_state.h"
#include "scene/bodies/physics_body_2d.h"
#include "script/nodes/node_handle.h"
#include "script/api/members/shape_tables.h"

namespace api_test {
using namespace game::luau;
namespace {

using game::Vec2;

// Runs short Lua snippets against a small 2D physics scene and compares what they print or raise
// with exact text. The fixture builds the scene through the node classes and binds each node to a
// Lua local in a prelude, so a snippet and the C++ side look at the same bodies. Many tests write
// through the script and then read back at up to three levels: the script value, the node, and the
// body the physics world holds for it. Where a node is taken out of the tree, a handle is first
// stored in the Lua registry, because a path lookup can no longer find it. The shape table test at
// the end needs no scene and works on a Lua state of its own.
std::unique_ptr<game::CollisionShape2D> rect_shape(Vec2 size) {
  auto s = std::make_unique<game::CollisionShape2D>("Shape");
  s->shape_kind = game::kShapeRectangle2D;
  s->size = size;
  return s;
}

// The numbers in the tests come from this layout, with y pointing down. The floor is 400 x 20 at
// (0, 100), so its top face lies at y = 90 and it spans x from -200 to 200. X and Y sit inside the
// area's 60 x 60 square, and R and C stand clear of the vertical line x = 0 that the ray casts
// use. Moving or resizing a body changes expected values in several tests.
class Physics2DMembersTest : public ScriptApiTest {
 protected:
  // The base SetUp comes first because the nodes are added under the tree it provides.
  void SetUp() override {
    ScriptApiTest::SetUp();
    floor_ = add(std::make_unique<game::StaticBody2D>("Floor"), rect_shape({400, 20}), {0, 100});
    rigid_ = add(std::make_unique<game::RigidBody2D>("R"), rect_shape({10, 10}), {-100, 0});
    character_ = add(std::make_unique<game::CharacterBody2D>("C"), rect_shape({10, 10}), {100, 50});
    area_ = add(std::make_unique<game::Area2D>("A"), rect_shape({60, 60}), {0, -200});
    x_ = add(std::make_unique<game::RigidBody2D>("X"), rect_shape({4, 4}), {-10, -200});
    y_ = add(std::make_unique<game::RigidBody2D>("Y"), rect_shape({4, 4}), {10, -200});
    tree_->root()->add_child(std::make_unique<game::Node2D>("Plain"));
    // X is looked up with get_node_or_null because one test removes that node and goes on using
    // the prelude; get_node would raise before the snippet's own code ran. Sh is the character's
    // shape child, which rect_shape names Shape.
    prelude_ =
        "local root = Engine.tree_root(); local Floor = root:get_node('Floor'); local R = root:get_node('R'); "
        "local C = root:get_node('C'); local A = root:get_node('A'); local X = root:get_node_or_null('X'); "
        "local Plain = root:get_node('Plain'); local Sh = C:get_node('Shape'); ";
  }

  // Position and shape are set before the body joins the tree, so it enters complete and in place.
  // The tree takes ownership; the returned pointer only observes the node and is valid until that
  // node is freed.
  template <class T>
  T* add(std::unique_ptr<T> body, std::unique_ptr<game::CollisionShape2D> shape, Vec2 at) {
    body->set_position(at);
    body->add_child(std::move(shape));
    return static_cast<T*>(tree_->root()->add_child(std::move(body)));
  }

  // Borrowed pointers into the tree. A test that removes a node must not use its pointer
  // afterwards unless it holds the unique_ptr that remove_child returns.
  game::StaticBody2D* floor_ = nullptr;
  game::RigidBody2D* rigid_ = nullptr;
  game::CharacterBody2D* character_ = nullptr;
  game::Area2D* area_ = nullptr;
  game::RigidBody2D* x_ = nullptr;
  game::RigidBody2D* y_ = nullptr;
};

// Each case is compared with the whole message, so a changed word or number format in a binding
// fails here.
TEST_F(Physics2DMembersTest, EveryRefusalSaysWhatIsWrong) {
  struct Case {
    std::string body;
    std::string message;
  };
  // Cases of the form `local f = R.member; f(other)` take the function from a node that has it and
  // call it on another receiver. The member lookup thus succeeds and the function's own receiver
  // check has to answer. In the product cases each factor fits a float but the result does not:
  // 1e30 * 1e30 is 1e60, far above the float limit of about 3.4e38.
  const std::vector<Case> cases = {
      {"Sh.shape = {kind = 'box', size = {x = 1, y = 1}}",
       "Shape2D: unknown kind 'box' (expected 'circle' or 'rectangle')"},
      {"Sh.shape = {kind = 5}", "Shape2D: unknown kind '' (expected 'circle' or 'rectangle')"},
      // Only areas have the member; reached through an area's, it names what is wrong.
      {"local f = A.get_overlapping_bodies; f(R)", "get_overlapping_bodies: not an Area2D"},
      // Called on a body, the member lookup finds no such member first.
      {"R:get_overlapping_bodies()",
       "NodeHandle: cannot read 'get_overlapping_bodies': not a property or method of RigidBody2D (node 'R') \xE2\x80\x94 "
       "a typo, or another engine's name (the members are `declare class RigidBody2D` in "
       "generated/luau/engine_defs.d.luau; a value read through get_children() is untyped: `local n: RigidBody2D = "
       "child` lets validate check it)"},
      {"local f = R.get_contacts; f(Plain)", "get_contacts: not a physics body"},
      {"local f = R.get_contacts; f(5)", "get_contacts: receiver is not a physics node"},
      {"local f = R.refresh_shape; f(Plain)", "refresh_shape: not a physics body"},
      {"C.motion_mode = 'Grounded'", "motion_mode must be 'floating' or 'grounded'"},
      // The receiver is not counted in the limit a method names.
      {"C:move_and_slide({x = 1, y = 0}, 0.1, 3)", "too many arguments (expected at most 2)"},
      // A step finite as a double but infinite as the body's float.
      {"C:move_and_slide({x = 1, y = 0}, 1e39)", "CharacterBody2D.move_and_slide dt must be a finite number (got inf)"},
      {"C:move_and_slide({x = 1, y = 0}, 0/0)", "CharacterBody2D.move_and_slide dt must be a finite number (got -nan)"},
      {"R:apply_impulse({x = 1, y = 0}, {x = 0, y = 0}, 3)", "too many arguments (expected at most 2)"},
      // A number that is not finite would reach the body's slide maths.
      {"C.up_direction = Vec2(0, -math.huge)", "CharacterBody2D.up_direction.y must be a finite number (got -inf)"},
      {"C.floor_max_angle = math.huge", "CharacterBody2D.floor_max_angle must be a finite number (got inf)"},
      // The rigid body's numbers reach the 2D world, where a non-finite one
      // would spread to every body it touches.
      {"R.mass = math.huge", "RigidBody2D.mass must be a finite number (got inf)"},
      {"R.angular_velocity = -math.huge", "RigidBody2D.angular_velocity must be a finite number (got -inf)"},
      {"R.linear_velocity = Vec2(math.huge, 0)", "RigidBody2D.linear_velocity.x must be a finite number (got inf)"},
      {"R:apply_impulse(Vec2(0, math.huge))", "RigidBody2D.apply_impulse impulse.y must be a finite number (got inf)"},
      {"R.friction = math.huge", "PhysicsCollisionObject2D.friction must be a finite number (got inf)"},
      // Finite as a double, an infinity once stored as the body's float.
      {"R.mass = 1e39", "RigidBody2D.mass must be a finite number (got inf)"},
      {"R.friction = -1e39", "PhysicsCollisionObject2D.friction must be a finite number (got -inf)"},
      // Every apply method keeps the world finite by the impulse's rule.
      {"R:apply_force(Vec2(0/0, 0), 0.1)", "RigidBody2D.apply_force force.x must be a finite number (got -nan)"},
      {"R:apply_force(Vec2(1, 0), math.huge)", "RigidBody2D.apply_force dt must be a finite number (got inf)"},
      {"R:apply_force(Vec2(0, 1e30), 1e30)", "RigidBody2D.apply_force force.y * dt must be a finite number (got inf)"},
      {"R:apply_torque_impulse(-math.huge)",
       "RigidBody2D.apply_torque_impulse impulse must be a finite number (got -inf)"},
      {"R:apply_torque_impulse(1e39)", "RigidBody2D.apply_torque_impulse impulse must be a finite number (got inf)"},
      {"R:apply_torque(0/0, 0.1)", "RigidBody2D.apply_torque torque must be a finite number (got -nan)"},
      {"R:apply_torque(1, 0/0)", "RigidBody2D.apply_torque dt must be a finite number (got -nan)"},
      {"R:apply_torque(1e30, -1e30)", "RigidBody2D.apply_torque torque * dt must be a finite number (got -inf)"},
      {"R:apply_force(Vec2(1, 0), 0.1, 3)", "too many arguments (expected at most 2)"},
      {"R:apply_torque_impulse(1, 2)", "too many arguments (expected at most 1)"},
      {"local f = R.apply_torque; f(Plain, 1, 1)", "RigidBody2D.apply_torque: receiver is not a RigidBody2D"},
  };
  for (const Case& c : cases) {
    const std::string got = error_of(c.body);
    EXPECT_EQ(got, c.message) << c.body;
  }
  // Nothing was stored by the refused writes.
  EXPECT_EQ(rigid_->collision_layer(), 1u);
  EXPECT_EQ(character_->motion_mode, game::CharacterBody2D::Floating);
  EXPECT_EQ(character_->up_direction(), (Vec2{0, -1}));
  EXPECT_TRUE(std::isfinite(character_->floor_max_angle));
  // The world keeps its own copy of the velocities, so a value refused on the node must be shown
  // to be absent there as well. The body is looked up by id and may be null, hence the assertion
  // before it is read.
  const game::Body2D* world_body = tree_->physics_world_2d().body(rigid_->body_id());
  ASSERT_NE(world_body, nullptr);
  EXPECT_TRUE(std::isfinite(rigid_->mass()) && std::isfinite(rigid_->friction()));
  EXPECT_TRUE(std::isfinite(rigid_->linear_velocity().x) && std::isfinite(rigid_->linear_velocity().y));
  EXPECT_TRUE(std::isfinite(rigid_->angular_velocity()));
  EXPECT_TRUE(std::isfinite(world_body->linear_velocity.x) && std::isfinite(world_body->linear_velocity.y));
  EXPECT_TRUE(std::isfinite(world_body->angular_velocity));
}

TEST_F(Physics2DMembersTest, ValuesAreStoredAsTheNodesKeepThem) {
  // The second up_direction write is the zero vector, which has no direction to normalise. The (0,
  // -1) expected below is therefore the result of the first write, (0, -3) divided by its length
  // 3.
  ASSERT_TRUE(run("R.friction = -1; R.collision_layer = -1; R.collision_mask = 4294967295; "
                  "C.up_direction = Vec2(0, -3); C.up_direction = Vec2(0, 0); C.motion_mode = 'grounded'"));
  // A negative friction is finite, so it passes the finite check and is raised to 0 instead of
  // being refused.
  EXPECT_EQ(rigid_->friction(), 0.0f);
  EXPECT_EQ(rigid_->collision_layer(), 0xFFFFFFFFu);
  EXPECT_EQ(rigid_->collision_mask(), 0xFFFFFFFFu);
  EXPECT_EQ(character_->up_direction(), (Vec2{0, -1}));  // normalised; the zero vector ignored
  EXPECT_EQ(eval("C.motion_mode"), "grounded");
  // The layer is read back as an unsigned number: the -1 written above prints as 4294967295.
  EXPECT_EQ(eval("R.collision_layer"), "4294967295");
  // No range check: any number is kept as its 32-bit value, and the world
  // gets the same bits.
  const struct {
    // The fraction is dropped toward zero and the rest is taken modulo 2^32. So -2.5 becomes -2,
    // which is 0xFFFFFFFE, and 2^40 + 6 keeps only its low bits, 6. NaN and infinity have no
    // integer value and are stored as 0.
    const char* value;
    uint32_t bits;
  } masks[] = {{"4294967296", 0u}, {"4294967297", 1u}, {"1.5", 1u}, {"-1", 0xFFFFFFFFu}, {"-2.5", 0xFFFFFFFEu},
               {"2^40 + 6", 6u}, {"0/0", 0u}, {"math.huge", 0u}};
  for (const auto& m : masks) {
    ASSERT_TRUE(run(std::string("R.collision_layer = ") + m.value + "; R.collision_mask = " + m.value)) << m.value;
    EXPECT_EQ(rigid_->collision_layer(), m.bits) << m.value;
    EXPECT_EQ(rigid_->collision_mask(), m.bits) << m.value;
    EXPECT_EQ(eval("R.collision_layer"), std::to_string(m.bits)) << m.value;
    const game::Body2D* world_body = tree_->physics_world_2d().body(rigid_->body_id());
    ASSERT_NE(world_body, nullptr);
    EXPECT_EQ(world_body->collision_layer, m.bits) << m.value;
    EXPECT_EQ(world_body->collision_mask, m.bits) << m.value;
  }
  EXPECT_EQ(eval("Sh.shape.kind, Sh.shape.size.x"), "rectangle\t10");
  // The write goes to the shape node, yet the change must show up in the body of its parent, the
  // character.
  ASSERT_TRUE(run("Sh.shape = Shape2D.circle(7)"));
  EXPECT_EQ(character_->child(0) != nullptr, true);
  // Fetched after the write, since a pointer taken earlier would refer to the body as it was
  // before the rebuild.
  const game::Body2D* b = tree_->physics_world_2d().body(character_->body_id());
  ASSERT_NE(b, nullptr);
  // Exactly one shape means the circle replaced the rectangle rather than being added beside it.
  ASSERT_EQ(b->shapes.size(), 1u);
  EXPECT_EQ(b->shapes[0].kind, game::kShapeCircle2D);  // the write rebuilt the body above
  EXPECT_EQ(b->shapes[0].radius, 7.0f);
}

TEST_F(Physics2DMembersTest, ImpulsesAndForcesMoveARigidBodyByTheWorldsAmounts) {
  // With mass 2 the impulse adds 10 / 2 = 5 and the force adds 4 * 0.5 / 2 = 1, which gives 6. The
  // world is not stepped anywhere in this test, so the velocities are the sums of these calls
  // alone.
  ASSERT_TRUE(run("R.mass = 2; R:apply_impulse(Vec2(10, 0)); R:apply_force(Vec2(4, 0), 0.5)"));
  EXPECT_EQ(eval("R.linear_velocity.x"), "6");
  // With inertia 4 the two calls add 2 / 4 and 4 * 0.5 / 4, so 0.5 each. The next block builds on
  // this spin of 1, so the order of the blocks matters.
  ASSERT_TRUE(run("R.inertia = 4; R:apply_torque_impulse(2); R:apply_torque(4, 0.5)"));
  EXPECT_EQ(eval("R.angular_velocity"), "1");
  ASSERT_TRUE(run("R:apply_impulse(Vec2(0, 2), Vec2(1, 0))"));  // off centre: also a spin of 1 * 2 / 4
  EXPECT_EQ(eval("R.angular_velocity, R.linear_velocity.y"), "1.5\t1");
  EXPECT_EQ(eval("R.is_sleeping"), "false");
}

// A slope counts as floor up to floor_max_angle plus a small tolerance
// (0.01 rad): 0.5 rad of slope is floor under a limit of 0.495, a wall
// under 0.48.
TEST_F(Physics2DMembersTest, ASlopeJustPastTheLimitStillCountsAsFloor) {
  // The slope is turned before it is added, so add only has to place it.
  auto slope = std::make_unique<game::StaticBody2D>("Slope");
  slope->set_rotation(0.5f);
  add(std::move(slope), rect_shape({200, 20}), {600, 200});
  auto ball = std::make_unique<game::CollisionShape2D>("Shape");
  ball->shape_kind = game::kShapeCircle2D;
  ball->radius = 5;
  add(std::make_unique<game::CharacterBody2D>("Walker"), std::move(ball), {600, 150});
  // The position is reset on each use, so every run starts from the same point above the slope. A
  // velocity of 3000 over 1/60 s is 50 units, while the ball meets the slope after about 33, so it
  // always hits. The normal is printed as a rounded hundredth to keep float noise out of the
  // comparison.
  const std::string drop =
      "local W = root:get_node('Walker'); W.position = Vec2(600, 150); W.motion_mode = 'grounded'; "
      "W:move_and_slide(Vec2(0, 3000), 1 / 60); print(W.is_on_floor, W.is_on_wall, "
      "math.floor(W.floor_normal.x * 100 + 0.5)) ";
  // With the tolerance the limit is 0.505, just above the slope's 0.5. The expected x of the floor
  // normal is the sine of the slope angle, 0.479, printed as 48.
  ASSERT_TRUE(run("root:get_node('Walker').floor_max_angle = 0.495; " + drop));
  EXPECT_EQ(printed().back(), "true\tfalse\t48");  // sin(0.5) = 0.479
  // Now the limit is 0.49, below 0.5, so the same contact is reported as a wall and the floor
  // normal stays at zero.
  ASSERT_TRUE(run("root:get_node('Walker').floor_max_angle = 0.48; " + drop));
  EXPECT_EQ(printed().back(), "false\ttrue\t0");

  // Out of the tree, and so out of the world, it only clears the flags and
  // hands the velocity back.
  ASSERT_TRUE(run("root:get_node('Walker').floor_max_angle = 0.495; " + drop));
  ASSERT_EQ(printed().back(), "true\tfalse\t48");
  game::Node* walker = tree_->root()->get_node("Walker");
  lua_State* L = vm_.state();
  // The handle is made while the walker is still in the tree and pinned in the registry, which
  // keeps it alive across the removal.
  game::push_node_handle(L, walker);
  const int walker_ref = game::luau::lua_ref(L, -1);
  lua_pop(L, 1);
  // Holding the returned pointer keeps the node alive. If it were dropped here, the script call
  // below would meet a freed node instead of one that is merely outside the tree.
  std::unique_ptr<game::Node> kept = tree_->root()->remove_child(walker);
  const game::Vec2 at = static_cast<game::Node2D*>(walker)->position();
  // The chunk receives the walker as its argument and does not use the prelude.
  const std::string source =
      "local W = ...; local v = W:move_and_slide(Vec2(3, 4), 1); print(v.x, v.y, W.is_on_floor, W.is_on_wall)";
  ASSERT_EQ(vm_.compile_and_load(L, "test", source), 0);
  game::luau::lua_getref(L, walker_ref);
  // On failure the error message is on top of the stack, so it is printed with the assertion.
  ASSERT_EQ(game::luau::lua_pcall(L, 1, 0, 0), 0) << lua_tostring(L, -1);
  game::luau::lua_unref(L, walker_ref);
  EXPECT_EQ(printed().back(), "3\t4\tfalse\tfalse");
  // A step of 1 s at (3, 4) would have shifted the node by that much if any motion had been
  // applied.
  EXPECT_EQ(static_cast<game::Node2D*>(walker)->position(), at);
}

TEST_F(Physics2DMembersTest, ContactsAndOverlapsComeBackAsNodes) {
  // Floor flags are wanted here, so the mode is set to grounded on the node directly.
  character_->motion_mode = game::CharacterBody2D::Grounded;
  // The character's lower edge is at 55 and the floor's top at 90, so the 50-unit move is stopped
  // after 35 and no downward velocity is left. The function wrapper lets statements run where eval
  // expects an expression.
  EXPECT_EQ(eval("(function() local v = C:move_and_slide(Vec2(0, 3000), 1/60) return v.y, C.is_on_floor, "
                 "C.floor_normal.y end)()"),
            "0\ttrue\t-1");
  // The contact read here was left by the slide in the previous snippet, so this check depends on
  // that one having run.
  EXPECT_EQ(eval("(function() local c = C:get_contacts() return #c, c[1].other.name, c[1].normal.y end)()"),
            "1\tFloor\t-1");
  // The area's overlap list is brought up to date by a world step, so one is run before the list
  // is read.
  tree_->physics_world_2d().step(1.0f / 60.0f, {0, 0});
  EXPECT_EQ(eval("(function() local o = A:get_overlapping_bodies() return #o, o[1].name, o[2].name end)()"),
            "2\tX\tY");
  EXPECT_EQ(eval("type(A:get_contacts())"), "table");  // an area is a body too
  // A freed node's body leaves a hole in the list until the next step.
  lua_State* L = vm_.state();
  // The handle has to be made before the removal, while x_ still points to a live node.
  game::push_node_handle(L, x_);
  const int x_ref = game::luau::lua_ref(L, -1);
  lua_pop(L, 1);
  // The returned unique_ptr is discarded, so the node is destroyed at the end of this statement
  // and x_ must not be used again.
  tree_->root()->remove_child(x_);
  // Y keeps index 2 and the removed body's slot reads as nil, so a script walking the list has to
  // expect gaps. The `and` avoids indexing nil should the second entry be missing too.
  EXPECT_EQ(eval("(function() local o = A:get_overlapping_bodies() return tostring(o[1]), o[2] and o[2].name end)()"), "nil\tY");
  // The local X declared here hides the prelude's X, which is nil by now. get_contacts is taken
  // from the area because looking up a member on the freed handle would already raise, and the
  // function's own check would not be reached.
  const std::string source =
      "local X = ...; local f = A.get_contacts; local ok, e = pcall(f, X); print(ok and 'ok' or tostring(e))";
  ASSERT_EQ(vm_.compile_and_load(L, "test", prelude_ + source), 0);
  game::luau::lua_getref(L, x_ref);
  ASSERT_EQ(game::luau::lua_pcall(L, 1, 0, 0), 0);
  EXPECT_EQ(printed().back(), "get_contacts: handle refers to a freed node");
  game::luau::lua_unref(L, x_ref);
}

TEST_F(Physics2DMembersTest, EngineRayCastsSeeWhatLayerOneSees) {
  // The ray starts at y = 0 and meets the floor's top face at y = 90, so the point and the
  // distance carry the same number.
  EXPECT_EQ(eval("(function() local h = Engine.physics_raycast(Vec2(0, 0), Vec2(0, 300)) return h.collider.name, "
                 "h.point.y, h.normal.y, h.distance end)()"),
            "Floor\t90\t-1\t90");
  // x = 1000 lies far beyond the floor's right end at 200.
  EXPECT_EQ(eval("Engine.physics_raycast(Vec2(1000, 0), Vec2(1000, 300))"), "nil");
  // Changing only the floor's mask hides it from the ray, although its layer is left alone. The
  // ray therefore honours the mask of the body it meets.
  ASSERT_TRUE(run("Floor.collision_mask = 2"));
  EXPECT_EQ(eval("Engine.physics_raycast(Vec2(0, 0), Vec2(0, 300))"), "nil");
  // A position written by a script reaches the world in the same frame.
  ASSERT_TRUE(run("Floor.collision_mask = 1; Floor.position = Vec2(0, 50)"));
  // Centred at y = 50 with a half height of 10, the floor now has its top at 40.
  EXPECT_EQ(eval("Engine.physics_raycast(Vec2(0, 0), Vec2(0, 300)).distance"), "40");
  // So does a rotation: the 400 x 20 floor turned upright no longer lies under x = 150.
  EXPECT_EQ(eval("Engine.physics_raycast(Vec2(150, 0), Vec2(150, 300)).collider.name"), "Floor");
  // Upright, the floor covers x from -10 to 10 and y from -150 to 250. The vertical ray at x = 150
  // misses it, and the level ray at y = 200 enters through the left face at x = -10.
  ASSERT_TRUE(run("Floor.rotation = math.pi / 2"));
  EXPECT_EQ(eval("Engine.physics_raycast(Vec2(150, 0), Vec2(150, 300))"), "nil");
  EXPECT_EQ(eval("Engine.physics_raycast(Vec2(-300, 200), Vec2(300, 200)).point.x"), "-10");
  // The count is held within 1 and the largest 32-bit signed integer: 0 is raised to 1, 1e20 is
  // cut to 2147483647, and NaN, which cannot be ordered, ends up as 1.
  ASSERT_TRUE(run("Engine.set_physics_solver_iterations(0)"));
  EXPECT_EQ(eval("Engine.get_physics_solver_iterations()"), "1");
  ASSERT_TRUE(run("Engine.set_physics_solver_iterations(1e20)"));
  EXPECT_EQ(eval("Engine.get_physics_solver_iterations()"), "2147483647");
  ASSERT_TRUE(run("Engine.set_physics_solver_iterations(0/0)"));
  EXPECT_EQ(eval("Engine.get_physics_solver_iterations()"), "1");
}

TEST_F(Physics2DMembersTest, ShapeConstructors) {
  struct Case {
    std::string expr;
    std::string result;  // what it prints, or the error
  };
  // A single argument to rectangle makes a square. Shape2D.circle takes a negative radius as
  // given, unlike the Shape3D constructors below. The capsule's height counts both round ends, so
  // 1 is the smallest height allowed for radius 0.5.
  const std::vector<Case> cases = {
      {"Shape2D.rectangle(3).size.x, Shape2D.rectangle(3).size.y", "3\t3"},
      {"Shape2D.rectangle(3, 4).size.y", "4"},
      {"Shape2D.circle(-1).radius, Shape2D.circle(-1).kind", "-1\tcircle"},
      {"Shape3D.capsule(0.5, 1).height", "1"},
      {"Shape3D.box(Vec3(1, 2, 3)).size.z", "3"},
      // a box size only needs components > 0: an infinite extent passes
      {"Shape3D.box(Vec3(math.huge, 1, 1)).size.x", "inf"},
      {"Shape3D.sphere(2).kind", "sphere"},
      {"#Shape3D.convex({Vec3(0,0,0), Vec3(1,0,0), Vec3(0,1,0), Vec3(0,0,1)}).points", "4"},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.expr), c.result) << c.expr;
  // Here result holds the error text. NaN fails the box check because it is not greater than 0,
  // while infinity passes it. The four points of the flat convex case all have z = 0, so their
  // number is enough but they enclose no volume.
  const std::vector<Case> errors = {
      {"Shape3D.capsule(0.5, 0.9)",
       "Shape3D.capsule: height (0.900000) is the total height and must be >= 2 x radius (1.000000)"},
      {"Shape3D.capsule(0.5)", "Shape3D.capsule: expected (radius, height)"},
      {"Shape3D.sphere(0)", "Shape3D radius must be a finite number > 0 (got 0.000000)"},
      {"Shape3D.box(Vec3(1, 0, 1))", "Shape3D.box: every size component must be > 0 (got 1.000000, 0.000000, 1.000000)"},
      {"Shape3D.box(Vec3(-2, 1, 1))", "Shape3D.box: every size component must be > 0 (got -2.000000, 1.000000, 1.000000)"},
      {"Shape3D.box(Vec3(1, 1, 0))", "Shape3D.box: every size component must be > 0 (got 1.000000, 1.000000, 0.000000)"},
      {"Shape3D.box(Vec3(1, 1, 1), 2)", "too many arguments (expected at most 1)"},
      {"Shape3D.box(Vec3(0/0, 1, 1))", "Shape3D.box: every size component must be > 0 (got -nan, 1.000000, 1.000000)"},
      // the shared vector check prints its numbers with C's %f
      {"Environment.set_sky_rotation(Vec3(1, math.huge, 0))", "Vec3 components must be finite (got 1.000000, inf, 0.000000)"},
      {"Shape3D.convex({Vec3(0,0,0), Vec3(1,0,0), Vec3(0,1,0), Vec3(1,1,0)})",
       "Shape3D.convex: the points span no volume (need >= 4 finite points, not all on one plane)"},
      {"Shape3D.convex({Vec3(0,0,0), 5})", "Shape3D.convex: points[2] must be a vector (Vec3)"},
      {"Shape3D.cylinder(1, 0)", "Shape3D.cylinder height must be a finite number > 0 (got 0.000000)"},
      {"Shape3D.cylinder(1)", "Shape3D.cylinder: expected (radius, height)"},
      {"Shape3D.cylinder(1, 2, 3)", "Shape3D.cylinder: expected (radius, height)"},
  };
  for (const Case& c : errors) EXPECT_EQ(error_of(c.expr), c.result) << c.expr;
}

// What a shape table reads back as, and that a box survives the halving.
int read_and_push(lua_State* L) {
  // A Lua C function, so that an error raised while reading the argument can be caught by
  // lua_pcall; in that case nothing is pushed back.
  game::push_shape3d(L, game::read_shape3d_arg(L, 1));
  return 1;
}

// The state is created and closed by this test, and each loop pass must leave its stack empty
// because the reads use absolute index 1.
TEST(ShapeTables, ReadingAShapeBackGivesTheSameShape) {
  lua_State* L = game::luau::new_luau_state();
  ASSERT_NE(L, nullptr);
  const std::vector<game::BodyShape3D> shapes = {
      game::BodyShape3D::box({1, 2, 3}), game::BodyShape3D::sphere(2), game::BodyShape3D::capsule(0.5f, 2),
      game::BodyShape3D::cylinder(1, 3),
      game::BodyShape3D::convex_hull(game::make_convex_shape_3d({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}))};
  for (const game::BodyShape3D& shape : shapes) {
    game::push_shape3d(L, shape);
    // Called without lua_pcall, which is fine only because these tables describe valid shapes and
    // the read raises no error.
    const game::BodyShape3D back = game::read_shape3d_arg(L, 1);
    lua_settop(L, 0);
    EXPECT_EQ(back.kind, shape.kind);
    EXPECT_EQ(back.half_extents.x, shape.half_extents.x);
    EXPECT_EQ(back.half_extents.z, shape.half_extents.z);
    EXPECT_EQ(back.radius, shape.radius);
    EXPECT_EQ(back.height, shape.height);
    // convex is null for shapes other than the hull, so both sides fall back to 0 points.
    EXPECT_EQ(back.convex ? back.convex->points.size() : 0u, shape.convex ? shape.convex->points.size() : 0u);
  }
  // Meshes and height fields are pushed, never read: a mesh shows its
  // triangle count (0 without data), a height field its kind alone.
  const std::vector<game::Vec3d> quad = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}};
  // The quad's six indices form two triangles. A mesh without data must still be pushed as a
  // trimesh, with a count of 0 rather than no field at all.
  const struct {
    game::BodyShape3D shape;
    const char* kind;
    int triangles;  // -1: no such field
  } pushed[] = {
      {game::BodyShape3D::triangle_mesh(game::make_trimesh_shape_3d(quad, {0, 1, 2, 1, 3, 2})), "trimesh", 2},
      {game::BodyShape3D::triangle_mesh(nullptr), "trimesh", 0},
      {game::BodyShape3D::height_field(game::make_heightfield_shape_3d(2, 2, 1, 1, {0, 0, 0, 0})), "heightfield", -1},
  };
  for (const auto& c : pushed) {
    game::push_shape3d(L, c.shape);
    lua_getfield(L, -1, "kind");
    EXPECT_STREQ(lua_tostring(L, -1), c.kind);
    // Each field read stays on the stack, so the table sinks by one: it is at -1 for kind, -2 for
    // triangles and -3 for radius.
    lua_getfield(L, -2, "triangles");
    if (c.triangles < 0) {
      EXPECT_TRUE(lua_isnil(L, -1)) << c.kind;
    } else {
      EXPECT_EQ(lua_tonumber(L, -1), c.triangles) << c.kind;
    }
    lua_getfield(L, -3, "radius");
    EXPECT_TRUE(lua_isnil(L, -1)) << c.kind;
    lua_settop(L, 0);
  }

  struct Case {
    const char* kind;  // nullptr: not a table
    const char* field;
    double value;
    const char* error;
  };
  // With no field named, the table holds just its kind and the value is ignored. The expected
  // texts then also fix which missing field is reported first: height for a cylinder, radius for a
  // capsule.
  const std::vector<Case> cases = {
      {"cylinder", nullptr, 0, "Shape3D cylinder: `height` must be a number > 0"},
      {"capsule", nullptr, 0, "Shape3D capsule: `radius` must be a number > 0"},
      {"sphere", "radius", -1, "Shape3D sphere: `radius` must be a finite number > 0 (got -1.000000)"},
      {"box", nullptr, 0, "Shape3D box: `size` must be a vector (Vec3)"},
      {"trimesh", nullptr, 0, "Shape3D: a trimesh comes from the scene JSON"},
      {"", nullptr, 0, "Shape3D: unknown kind '' (box / sphere / capsule / cylinder / convex)"},
      {nullptr, nullptr, 0, "Shape3D: expected a shape table (Shape3D.box / sphere / capsule / cylinder / convex), got number"},
  };
  for (const Case& c : cases) {
    // The function goes below its argument, as lua_pcall expects.
    lua_pushcfunction(L, read_and_push);
    if (c.kind) {
      lua_createtable(L, 0, 2);
      lua_pushstring(L, c.kind);
      lua_setfield(L, -2, "kind");
      if (c.field) {
        lua_pushnumber(L, c.value);
        lua_setfield(L, -2, c.field);
      }
    } else {
      // A plain number stands in for the shape, to reach the check that the argument is a table at
      // all.
      lua_pushnumber(L, 3);
    }
    // A nonzero result is required here: a read that succeeded would leave a table on the stack
    // and no message to inspect.
    ASSERT_NE(game::luau::lua_pcall(L, 1, 1, 0), 0) << c.error;
    // Copied into a std::string because clearing the stack lets Lua collect the original. The text
    // is searched for rather than compared whole, so anything placed before it does not matter.
    const std::string message = lua_tostring(L, -1);
    EXPECT_NE(message.find(c.error), std::string::npos) << message;
    lua_settop(L, 0);
  }
  game::luau::close_luau_state(L);
}

}  // namespace
}  // namespace api_test
