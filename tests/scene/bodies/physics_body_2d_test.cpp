// The 2D physics nodes in a running scene tree: what reaches the world and
// when, character movement, and rigid bodies written back under a parent.
#include "scene/bodies/physics_body_2d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "scene/scene_tree.h"

namespace game {
namespace {

// Velocities below are picked to give round distances over one tick: 1200 units per second moves
// 20 units.
constexpr float kTick = 1.0f / 60.0f;

// The offset is relative to the body that will own the shape, and the size is the full width and
// height, not half extents.
std::unique_ptr<CollisionShape2D> rect_shape(Vec2 size, Vec2 at = {}) {
  auto s = std::make_unique<CollisionShape2D>("Shape");
  s->shape_kind = kShapeRectangle2D;
  s->size = size;
  s->set_position(at);
  return s;
}

// Leaves shape_kind alone, since a new CollisionShape2D is already a circle.
std::unique_ptr<CollisionShape2D> circle_shape(float r) {
  auto s = std::make_unique<CollisionShape2D>("Shape");
  s->radius = r;
  return s;
}

// Position and shape are set before the body enters the tree, so its first record in the world
// already has both. The parent takes ownership and the returned pointer is borrowed: it dangles
// once the body is removed and dropped. A null shape gives a body with no shape child.
template <class T>
T* add_body(Node* parent, std::unique_ptr<T> body, std::unique_ptr<CollisionShape2D> shape,
            Vec2 at) {
  body->set_position(at);
  if (shape) body->add_child(std::move(shape));
  return static_cast<T*>(parent->add_child(std::move(body)));
}

// What a descriptor without keys leaves: the constructors' values.
TEST(PhysicsBodies2D, ConstructorsSetTheDocumentedDefaults) {
  CharacterBody2D c("c");
  EXPECT_EQ(c.motion_mode, CharacterBody2D::Floating);
  EXPECT_EQ(c.up_direction(), (Vec2{0.0f, -1.0f}));
  EXPECT_FLOAT_EQ(c.floor_max_angle, 0.7853982f);
  EXPECT_FALSE(c.is_on_floor || c.is_on_ceiling || c.is_on_wall);
  EXPECT_EQ(c.collision_layer(), 1u);
  EXPECT_EQ(c.collision_mask(), 1u);
  EXPECT_FLOAT_EQ(c.friction(), 0.0f);
  RigidBody2D r("r");
  EXPECT_FLOAT_EQ(r.mass(), 1.0f);
  EXPECT_FLOAT_EQ(r.gravity_scale(), 1.0f);
  EXPECT_FLOAT_EQ(r.restitution(), 0.0f);
  EXPECT_FLOAT_EQ(r.linear_damping(), 0.0f);
  EXPECT_FLOAT_EQ(r.angular_damping(), 0.0f);
  EXPECT_FALSE(r.ccd_enabled());
  CollisionShape2D s("s");
  EXPECT_EQ(s.shape_kind, kShapeCircle2D);
  EXPECT_FLOAT_EQ(s.radius, 16.0f);
  EXPECT_EQ(s.size, (Vec2{32.0f, 32.0f}));
}

TEST(PhysicsBodies2D, OnlyDirectShapeChildrenCount) {
  SceneTree tree;
  auto body = std::make_unique<StaticBody2D>("Floor");
  auto holder = std::make_unique<Node2D>("Holder");
  // This rectangle is a grandchild of the body, so it must not be counted; only the circle added
  // directly below makes it into the record.
  holder->add_child(rect_shape({10, 10}));
  body->add_child(std::move(holder));
  body->add_child(circle_shape(4));
  auto* b = static_cast<StaticBody2D*>(tree.root()->add_child(std::move(body)));
  const Body2D* record = tree.physics_world_2d().body(b->body_id());
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(record->shapes.size(), 1u);
  EXPECT_EQ(record->shapes[0].kind, kShapeCircle2D);
  EXPECT_EQ(record->node, b);
  // Leaving the tree removes the body.
  const uint32_t id = b->body_id();
  // The returned owner is dropped here, which destroys the body. That is why its id is copied
  // first: b can't be read after this line.
  tree.root()->remove_child(b);
  EXPECT_EQ(tree.physics_world_2d().body(id), nullptr);
}

TEST(PhysicsBodies2D, ValuesSetBeforeTheTreeReachTheWorld) {
  SceneTree tree;
  auto rigid = std::make_unique<RigidBody2D>("Crate");
  rigid->set_collision_layer(6);
  rigid->set_collision_mask(3);
  rigid->set_friction(-2.0f);
  rigid->set_mass(4.0f);
  rigid->set_restitution(0.25f);
  rigid->set_linear_velocity({5, 0});
  rigid->set_ccd_enabled(true);
  rigid->set_inertia(3.0f);
  // The negative friction set above is stored as 0.
  EXPECT_EQ(rigid->friction(), 0.0f);
  EXPECT_EQ(rigid->linear_velocity(), (Vec2{5, 0}));  // stored while there is no body
  EXPECT_TRUE(rigid->get_contacts().empty());
  auto* r = add_body(tree.root(), std::move(rigid), rect_shape({10, 10}), {0, 0});
  // This points at the world's own record, so later reads through it show whether a setter call on
  // the node was forwarded, with no new lookup.
  const Body2D* b = tree.physics_world_2d().body(r->body_id());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->collision_layer, 6u);
  EXPECT_EQ(b->collision_mask, 3u);
  EXPECT_EQ(b->mass, 4.0f);
  EXPECT_EQ(b->restitution, 0.25f);
  EXPECT_TRUE(b->ccd_enabled);
  EXPECT_EQ(b->inertia, 3.0f);
  EXPECT_EQ(r->linear_velocity(), (Vec2{5, 0}));
  // Set while in the tree: forwarded at once.
  r->set_gravity_scale(0.5f);
  EXPECT_EQ(b->gravity_scale, 0.5f);
  // An inertia of 0 does not stay 0: it drops the explicit 3 and goes back to a value worked out
  // from the shape.
  r->set_inertia(0.0f);
  EXPECT_GT(r->inertia(), 0.0f);  // derived from the shape
}

TEST(PhysicsBodies2D, ARigidBodyUnderARotatedParentWritesLocalValues) {
  SceneTree tree;
  auto parent = std::make_unique<Node2D>("Turned");
  parent->set_position({100, 0});
  parent->set_rotation(0.5f);
  Node* p = tree.root()->add_child(std::move(parent));
  auto* r = add_body(p, std::make_unique<RigidBody2D>("Crate"), circle_shape(4), {0, 0});
  r->set_gravity_scale(0.0f);
  r->set_angular_velocity(0.0f);
  // Moves only the world's body, leaving the node behind, so the node can get this pose only
  // through the write-back in physics_process.
  tree.physics_world_2d().set_body_transform(r->body_id(), {110, 0}, 0.8f);
  r->physics_process(kTick);
  // The world angle is 0.8 and the parent already turns by 0.5, so the node must hold the
  // remaining 0.3. Writing the world angle straight into the node would turn it twice.
  EXPECT_NEAR(r->rotation(), 0.8f - 0.5f, 1e-5f);
  // Mapping the local position back through the parent must give the world position again. The
  // body is 10 units from the parent along world x, which is about (8.78, -4.79) in the parent's
  // turned axes.
  const Vec2 back = static_cast<Node2D*>(p)->get_global_transform().xform(r->position());
  EXPECT_NEAR(back.x, 110.0f, 1e-3f);
  EXPECT_NEAR(back.y, 0.0f, 1e-3f);
}

TEST(PhysicsBodies2D, CharactersFindFloorsOnlyWhenGrounded) {
  // The same fall runs in both modes: the landing spot and the lost velocity must agree, and only
  // the flags differ.
  for (const int32_t mode : {CharacterBody2D::Floating, CharacterBody2D::Grounded}) {
    SceneTree tree;
    // Y points down. The floor is 20 high and centred at y 10, so its top is at y 0, and a hero 10
    // high rests with its centre near -5.
    add_body(tree.root(), std::make_unique<StaticBody2D>("Floor"), rect_shape({1000, 20}), {0, 10});
    auto* c = add_body(tree.root(), std::make_unique<CharacterBody2D>("Hero"), rect_shape({10, 10}),
                       {0, -20});
    c->motion_mode = mode;
    const Vec2 v = c->move_and_slide({0, 1200}, kTick);  // 20 units down: lands on the floor
    // The two bounds allow a small gap above the floor but almost no sinking into it.
    EXPECT_LT(c->position().y, -4.9f);
    EXPECT_GT(c->position().y, -5.5f);
    EXPECT_NEAR(v.y, 0.0f, 1e-3f) << "the velocity into the floor is gone";
    if (mode == CharacterBody2D::Grounded) {
      EXPECT_TRUE(c->is_on_floor);
      EXPECT_FALSE(c->is_on_wall);
      EXPECT_NEAR(c->floor_normal.x, 0.0f, 1e-5f);
      EXPECT_NEAR(c->floor_normal.y, -1.0f, 1e-5f);
    } else {
      EXPECT_FALSE(c->is_on_floor);
      EXPECT_TRUE(c->is_on_wall);
    }
  }
}

// Grounded, a hit is a floor within floor_max_angle (and its small slack) of
// up, a ceiling within it of down, and a wall otherwise.
TEST(PhysicsBodies2D, GroundedHitsAreFloorsCeilingsOrWalls) {
  struct Case {
    const char* name;
    Vec2 block_at;
    float block_rotation;
    Vec2 velocity;
    bool floor, ceiling, wall;
  };
  // The limit is 0.7854 rad. The 0.79 slope is about 0.005 past it and still passes through the
  // slack, while 0.8727 is about 0.087 past it and does not. Each 20-unit move is longer than the
  // gap to its block; for the wall, the face is at 520 - 500 = 20 and the circle's edge starts at
  // 5.
  const std::vector<Case> cases = {
      {"flat floor", {0, 20}, 0.0f, {0, 1200}, true, false, false},
      {"a slope just past 45 degrees is still a floor", {0, 30}, 0.79f, {0, 1200}, true, false, false},
      {"a slope of 50 degrees is a wall", {0, 30}, 0.8727f, {0, 1200}, false, false, true},
      {"ceiling", {0, -20}, 0.0f, {0, -1200}, false, true, false},
      {"wall", {520, 0}, 0.0f, {1200, 0}, false, false, true},
  };
  for (const Case& c : cases) {
    // A new tree for each case, so no block or contact flag carries over.
    SceneTree tree;
    auto block = rect_shape({1000, 20});  // long enough that the hero meets a face, never a corner
    block->set_rotation(c.block_rotation);
    add_body(tree.root(), std::make_unique<StaticBody2D>("Block"), std::move(block), c.block_at);
    auto* hero = add_body(tree.root(), std::make_unique<CharacterBody2D>("Hero"), circle_shape(5), {0, 0});
    hero->motion_mode = CharacterBody2D::Grounded;
    hero->set_up_direction({0, 0});  // ignored: up stays (0, -1)
    hero->move_and_slide(c.velocity, kTick);
    EXPECT_EQ(hero->is_on_floor, c.floor) << c.name;
    EXPECT_EQ(hero->is_on_ceiling, c.ceiling) << c.name;
    EXPECT_EQ(hero->is_on_wall, c.wall) << c.name;
  }
}

TEST(PhysicsBodies2D, TheFirstSlideAlongAFloorKeepsItsFullLength) {
  SceneTree tree;
  add_body(tree.root(), std::make_unique<StaticBody2D>("Floor"), rect_shape({1000, 20}), {0, 10});
  auto* c = add_body(tree.root(), std::make_unique<CharacterBody2D>("Hero"), circle_shape(5), {0, -6});
  c->motion_mode = CharacterBody2D::Grounded;
  // 45 degrees into the floor, 60 units in all.
  const float d = 60.0f / std::sqrt(2.0f);
  // Multiplying by 60 cancels the tick, so the requested motion is d, about 42.4 units, on each
  // axis.
  c->move_and_slide({d * 60, d * 60}, kTick);
  EXPECT_TRUE(c->is_on_floor);
  // It reaches the floor after about 1 unit down, then slides on at full length.
  const float moved = std::hypot(c->position().x - 0.0f, c->position().y + 6.0f);
  // The circle's lower edge starts 1 unit above the floor, so about 1.4 of the 60 units are used
  // on the way down. The remaining 58.6 turn along the floor and end near x 59.6. If the rest were
  // merely projected onto the floor, x would stop near 42.4 and fail here.
  EXPECT_GT(c->position().x, 55.0f);
  EXPECT_NEAR(moved, 60.0f, 1.5f);
}

TEST(PhysicsBodies2D, ShapeChangesReachTheBodyAbove) {
  SceneTree tree;
  auto* body = add_body(tree.root(), std::make_unique<Area2D>("Zone"), circle_shape(4), {0, 0});
  // The shape is the body's only child, added by add_body.
  auto* shape = static_cast<CollisionShape2D*>(body->child(0));
  shape->radius = 30.0f;
  // radius is a plain field, so writing it tells the world nothing. The sync is called on the
  // shape, yet it is the body above that must be updated.
  sync_node_physics_2d(*shape);
  EXPECT_EQ(tree.physics_world_2d().body(body->body_id())->shapes.at(0).radius, 30.0f);
  body->set_position({50, 0});
  sync_node_physics_2d(*body);
  EXPECT_EQ(tree.physics_world_2d().body_position(body->body_id()), (Vec2{50, 0}));
}

// The sync is skipped while no body lives anywhere: a body made after the
// last one went, and a plain node moved under it, still reach the world.
TEST(PhysicsBodies2D, BodiesMadeAfterTheLastOneWentStillSync) {
  SceneTree tree;
  auto* first = add_body(tree.root(), std::make_unique<Area2D>("First"), circle_shape(4), {0, 0});
  (void)tree.root()->remove_child(first);
  auto* moved = static_cast<Node2D*>(tree.root()->add_child(std::make_unique<Node2D>("Plain")));
  moved->set_position({5, 5});
  // No body exists at this point, so this is the call that gets skipped. It must leave nothing
  // behind that would also skip the syncs further down.
  sync_node_physics_2d(*moved);
  auto* holder = static_cast<Node2D*>(tree.root()->add_child(std::make_unique<Node2D>("Holder")));
  auto* body = add_body(holder, std::make_unique<Area2D>("Second"), circle_shape(4), {0, 0});
  body->set_position({20, 0});
  sync_node_physics_2d(*body);
  EXPECT_EQ(tree.physics_world_2d().body_position(body->body_id()), (Vec2{20, 0}));
  auto* child = static_cast<Node2D*>(body->add_child(std::make_unique<Node2D>("Child")));
  body->set_position({30, 0});
  // The sync names the plain child, not the body that moved, and the body's new position must
  // still arrive.
  sync_node_physics_2d(*child);
  EXPECT_EQ(tree.physics_world_2d().body_position(body->body_id()), (Vec2{30, 0}));
}

}  // namespace
}  // namespace game
