// The built-in 2D types as a game author's scene builds them: the accepted
// forms of the shape keys, the fade keys, and each table row's constructor
// values with no stand-in warning left for the types that now exist.
#include <gtest/gtest.h>

#include "core/log_once.h"
#include "loader/nodes2d/node_keys_shapes_2d.h"
#include "../loader_test_support.h"
#include "scene/nodes2d/camera_2d.h"
#include "scene/nodes2d/fade_region_2d.h"
#include "scene/bodies/physics_body_2d.h"
#include "scene/nodes2d/tile_map.h"
#include "scene/nodes2d/vector_shapes_2d.h"

namespace {

using nlohmann::json;

// Each test writes one scene document, loads it into tree_ and then checks the root's children by
// their position in the document's "nodes" array.
class ShapeKeys : public loader_test::LoaderTest {
 protected:
  // The path is fixed, so a second call in one test replaces the first document. A true result
  // means the scene was built, not that its keys were all accepted: PhysicsKeys2D loads refused
  // values and still gets true.
  bool load(const std::string& text) {
    write("scenes/main.json", text);
    return loader_.load_scene("scenes/main.json", tree_);
  }
  // The cast gives null when the node was built as another class, so a null check on the result is
  // also the check of the node's class.
  template <class T>
  T* top(size_t i) {
    return dynamic_cast<T*>(tree_.root()->child(i));
  }
};

TEST_F(ShapeKeys, AcceptedFormsAndDefaults) {
  testkit::LogCapture log;
  ASSERT_TRUE(load(R"({"nodes":[
    {"type":"Polygon2D","name":"Empty","points":[]},
    {"type":"Line2D","name":"Mixed","points":[[0,0],{"x":1,"y":2,"note":"kept out"}],"width":0,
     "joint_mode":"round","cap_mode":"square","blend_mode":"multiply","color":[1,0,0,0.5],"antialiased":true,
     "closed":true},
    {"type":"Line2D","name":"Plain","points":[[0,0],[4,0]]},
    {"type":"Line2D","name":"Odd","width":"wide"},
    {"type":"Polygon2D","name":"Hill","points":[[0,0],[10,0],[5,8]],"closed":true,"blend_mode":"screen"},
    {"type":"FadeRegion2D","name":"Cave","region_left":10,"region_right":900,"fade_left":-3,"fade_right":50},
    {"type":"FadeRegion2D","name":"Pinned","observer_override":0}
  ]})")) << json(loader_test::captured_lines(log)).dump();
  // The silence is part of the contract: the extra "note" member of a point, a width written as
  // text and a fade below zero are all taken without a message.
  EXPECT_TRUE(log.messages().empty()) << json(loader_test::captured_lines(log)).dump();

  auto* empty = top<game::Polygon2D>(0);
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->points().empty());

  auto* mixed = top<game::Line2D>(1);
  ASSERT_NE(mixed, nullptr);
  ASSERT_EQ(mixed->points().size(), 2u);
  EXPECT_EQ(mixed->points()[1], (game::Vec2{1, 2}));
  // A width of 0 is a real value and must not be mistaken for an absent key, which would give 3.
  EXPECT_EQ(mixed->width, 0.0f);
  EXPECT_EQ(mixed->joint_mode, game::kLineJointRound);
  EXPECT_EQ(mixed->cap_mode, game::kLineCapSquare);
  // Blend mode words are stored as numbers, "multiply" as 2 here and "screen" as 3 on the Hill
  // polygon below.
  EXPECT_EQ(mixed->blend_mode, 2);
  EXPECT_EQ(mixed->color, (game::Color{1, 0, 0, 0.5f}));
  EXPECT_TRUE(mixed->antialiased);
  EXPECT_TRUE(mixed->closed);

  auto* plain = top<game::Line2D>(2);
  EXPECT_EQ(plain->width, 3.0f);
  EXPECT_EQ(plain->joint_mode, game::kLineJointMiter);
  EXPECT_EQ(plain->cap_mode, game::kLineCapButt);
  EXPECT_EQ(plain->color, (game::Color{1, 1, 1, 1}));
  EXPECT_FALSE(plain->closed);
  // A width that is there but no number takes the reader's 3.
  EXPECT_EQ(top<game::Line2D>(3)->width, 3.0f);

  auto* hill = top<game::Polygon2D>(4);
  EXPECT_EQ(hill->points().size(), 3u);
  EXPECT_EQ(hill->blend_mode, 3);

  auto* cave = top<game::FadeRegion2D>(5);
  ASSERT_NE(cave, nullptr);
  EXPECT_EQ(cave->region_left, 10.0f);
  EXPECT_EQ(cave->region_right, 900.0f);
  // The -3 in the scene is raised to 0, while the 50 beside it passes unchanged.
  EXPECT_EQ(cave->fade_left, 0.0f);
  EXPECT_EQ(cave->fade_right, 50.0f);
  EXPECT_FALSE(cave->has_observer_override);
  auto* pinned = top<game::FadeRegion2D>(6);
  // The flag is kept apart from the value because 0 is a valid override: testing the value alone
  // would take Pinned for a node with no override.
  EXPECT_TRUE(pinned->has_observer_override);
  EXPECT_EQ(pinned->observer_override, 0.0f);
}

// Calls the reader directly, without a scene, so the error text and the state of the output list
// can both be checked after a refusal.
TEST_F(ShapeKeys, PointReaderForms) {
  struct Case {
    const char* points;
    size_t count;
    const char* error;
  };
  // The number in a message is the zero-based index of the first bad point. In the fourth row
  // [1,2] is good and {"x":3} is not, so the message names points[1] and the count is 0: the good
  // point before it is not kept.
  const Case cases[] = {
      {R"([])", 0, ""},
      {R"([[1,2],{"x":3,"y":4}])", 2, ""},
      {R"([[1,2,3]])", 0, "points[0] must be an [x,y] number pair"},
      {R"([[1,2],{"x":3}])", 0, "points[1] must be an [x,y] number pair"},
      {R"([[1,2],[true,2]])", 0, "points[1] must be an [x,y] number pair"},
      {R"("0,0")", 0, "points must be an array of [x,y] pairs"},
  };
  for (const Case& c : cases) {
    const json d = {{"points", json::parse(c.points)}};
    // The list starts with one point so that leftovers show. A reader that appended would give 3
    // instead of 2 in the second row, and one that left the list alone on failure would give 1
    // instead of 0.
    std::vector<game::Vec2> points{{9, 9}};
    std::string error;
    EXPECT_EQ(game::read_points_key(d, "points", points, error), std::string(c.error).empty()) << c.points;
    EXPECT_EQ(error, c.error) << c.points;
    EXPECT_EQ(points.size(), c.count) << c.points;
  }
}

TEST_F(ShapeKeys, EveryTableRowBuildsItsClass) {
  // A message that is printed once only may have been used up by an earlier test; without this
  // reset the count of 0 below could pass for that reason alone.
  game::reset_log_once();
  testkit::LogCapture log;
  // The nodes carry nothing but a type, so each value checked below comes from a constructor and
  // not from a key.
  ASSERT_TRUE(load(R"({"nodes":[
    {"type":"Line2D"},{"type":"Polygon2D"},{"type":"FadeRegion2D"},{"type":"Camera2D"},
    {"type":"CollisionShape2D"},{"type":"StaticBody2D"},{"type":"CharacterBody2D"},{"type":"RigidBody2D"},
    {"type":"Area2D"},{"type":"TileMap"}
  ]})"));
  EXPECT_NE(top<game::Line2D>(0), nullptr);
  EXPECT_NE(top<game::Polygon2D>(1), nullptr);
  auto* fade = top<game::FadeRegion2D>(2);
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->computed_opacity, 1.0f);
  auto* cam = top<game::Camera2D>(3);
  ASSERT_NE(cam, nullptr);
  EXPECT_EQ(cam->limit_left, -10000000.0f);
  EXPECT_EQ(cam->limit_bottom, 10000000.0f);
  EXPECT_TRUE(cam->snap_next);
  auto* shape = top<game::CollisionShape2D>(4);
  ASSERT_NE(shape, nullptr);
  EXPECT_EQ(shape->radius, 16.0f);
  EXPECT_EQ(shape->size, (game::Vec2{32, 32}));
  EXPECT_NE(top<game::StaticBody2D>(5), nullptr);
  auto* character = top<game::CharacterBody2D>(6);
  ASSERT_NE(character, nullptr);
  EXPECT_EQ(character->motion_mode, game::CharacterBody2D::Floating);
  auto* rigid = top<game::RigidBody2D>(7);
  ASSERT_NE(rigid, nullptr);
  EXPECT_EQ(rigid->mass(), 1.0f);
  EXPECT_EQ(rigid->collision_layer(), 1u);
  EXPECT_NE(top<game::Area2D>(8), nullptr);
  // None of these stands in any more: a TileMap is its own class.
  EXPECT_EQ(log.count("is not built in yet"), 0);
  EXPECT_NE(top<game::TileMap>(9), nullptr);
}

// The 2D physics keys: a shape's defaults per form, body keys only when
// present (the setters keep their own limits), and the character's strict
// motion mode.
TEST_F(ShapeKeys, PhysicsKeys2D) {
  testkit::LogCapture log;
  // Good and refused forms share one scene, which also shows that a refused value on one node does
  // not stop the nodes after it from being built.
  ASSERT_TRUE(load(R"({"nodes":[
    {"type":"CollisionShape2D","name":"Round","shape":{}},
    {"type":"CollisionShape2D","name":"Ball","shape":{"radius":5}},
    {"type":"CollisionShape2D","name":"Box","shape":{"type":"RectangleShape2D"}},
    {"type":"CollisionShape2D","name":"Odd","shape":{"type":"RectangleShape2D","size":[4,5,6]}},
    {"type":"CollisionShape2D","name":"Crate","shape":{"type":"RectangleShape2D","size":[4,5]}},
    {"type":"CollisionShape2D","name":"Pill","shape":{"type":"CapsuleShape2D","radius":3}},
    {"type":"CollisionShape2D","name":"Text","shape":"circle"},
    {"type":"StaticBody2D","name":"Floor","collision_layer":6,"friction":-2},
    {"type":"Area2D","name":"Zone"},
    {"type":"RigidBody2D","name":"Rock","mass":3,"gravity_scale":0.5,"ccd_enabled":true},
    {"type":"CharacterBody2D","name":"Hero","motion_mode":"grounded","up_direction":[0,0],"floor_max_angle":0.5},
    {"type":"CharacterBody2D","name":"Caps","motion_mode":"Grounded","up_direction":[0,2]}
  ]})"));
  struct ShapeCase {
    size_t index;
    uint32_t kind;
    float radius;
    game::Vec2 size;
  };
  // A circle zeroes the size and a rectangle zeroes the radius, so {} gives 16 with {0, 0}. A size
  // of three numbers falls back to {32, 32}. Rows 5 and 6, an unknown type and a plain string,
  // keep the constructor's 16 and {32, 32} together, which shows that neither form was applied;
  // the capsule's radius of 3 is dropped too.
  const ShapeCase shapes[] = {
      {0, game::kShapeCircle2D, 16, {0, 0}},       {1, game::kShapeCircle2D, 5, {0, 0}},
      {2, game::kShapeRectangle2D, 0, {32, 32}},   {3, game::kShapeRectangle2D, 0, {32, 32}},
      {4, game::kShapeRectangle2D, 0, {4, 5}},     {5, game::kShapeCircle2D, 16, {32, 32}},
      {6, game::kShapeCircle2D, 16, {32, 32}},
  };
  for (const ShapeCase& c : shapes) {
    auto* shape = top<game::CollisionShape2D>(c.index);
    ASSERT_NE(shape, nullptr) << c.index;
    EXPECT_EQ(shape->shape_kind, c.kind) << c.index;
    EXPECT_EQ(shape->radius, c.radius) << c.index;
    EXPECT_EQ(shape->size, c.size) << c.index;
  }
  EXPECT_TRUE(log.contains("SceneLoader: unknown shape type 'CapsuleShape2D' at '/Pill'"));
  auto* floor = top<game::StaticBody2D>(7);
  EXPECT_EQ(floor->collision_layer(), 6u);
  EXPECT_EQ(floor->collision_mask(), 1u);  // absent: the constructor's
  // The friction of -2 goes through the setter, which stops it at 0.
  EXPECT_EQ(floor->friction(), 0.0f);
  auto* zone = top<game::Area2D>(8);
  EXPECT_EQ(zone->collision_layer(), 1u);
  auto* rock = top<game::RigidBody2D>(9);
  EXPECT_EQ(rock->mass(), 3.0f);
  EXPECT_EQ(rock->gravity_scale(), 0.5f);
  EXPECT_TRUE(rock->ccd_enabled());
  auto* hero = top<game::CharacterBody2D>(10);
  EXPECT_EQ(hero->motion_mode, game::CharacterBody2D::Grounded);
  EXPECT_EQ(hero->up_direction(), (game::Vec2{0, -1}));  // a zero vector is ignored
  EXPECT_EQ(hero->floor_max_angle, 0.5f);
  auto* caps = top<game::CharacterBody2D>(11);
  // The words are matched by exact case, so "Grounded" is refused and the constructor's Floating
  // stays.
  EXPECT_EQ(caps->motion_mode, game::CharacterBody2D::Floating);
  // The setter stores a unit vector: [0, 2] has length 2 and becomes {0, 1}.
  EXPECT_EQ(caps->up_direction(), (game::Vec2{0, 1}));
  // The node has no such key, so this is the default, a quarter of pi or 45 degrees in radians.
  EXPECT_FLOAT_EQ(caps->floor_max_angle, 0.7853982f);
  EXPECT_TRUE(log.contains("SceneLoader: motion_mode must be 'floating' or 'grounded' (got 'Grounded')"));
}

}  // namespace
