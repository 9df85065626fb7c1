// Node, Node2D, Node3D and 2D sprite members reached through handles:
// values land on the node, checks refuse bad values and keep the old one,
// freed nodes raise instead of being touched.
#include <cmath>

#include "api_fixture.h"
#include "script/bind/node_class_bind.h"
#include "script/nodes/node_handle.h"
#include "core/sorting_layers.h"
#include "scene/nodes2d/animated_sprite_2d.h"
#include "scene/nodes2d/node2d.h"
#include "scene/nodes3d/node3d.h"
#include "scene/nodes2d/parallax_layer_2d.h"
#include "scene/nodes2d/sprite_2d.h"
#include "scene3d/boards/sprite_3d.h"
#include "scene3d/boards/animated_sprite_3d.h"
#include "scene3d/gridmap/grid_map.h"
#include "scene3d/meshes/mesh_instance_3d.h"

namespace api_test {
namespace {

class NodeMembersTest : public ScriptApiTest {
 protected:
  void SetUp() override {
    ScriptApiTest::SetUp();
    auto a = std::make_unique<game::Node2D>("A");
    sprite_ = static_cast<game::Sprite2D*>(a->add_child(std::make_unique<game::Sprite2D>("S")));
    anim_ = static_cast<game::AnimatedSprite2D*>(a->add_child(std::make_unique<game::AnimatedSprite2D>("Anim")));
    a->add_child(std::make_unique<game::Node>("Plain"));
    a_ = static_cast<game::Node2D*>(tree_->root()->add_child(std::move(a)));
    para_ = static_cast<game::ParallaxLayer*>(tree_->root()->add_child(std::make_unique<game::ParallaxLayer>("P")));
    cube_ = static_cast<game::Node3D*>(tree_->root()->add_child(std::make_unique<game::Node3D>("C")));
    prelude_ =
        "local A = Engine.tree_root():get_node('A'); local S = A:get_node('S'); local Anim = A:get_node('Anim'); "
        "local P = Engine.tree_root():get_node('P'); local C = Engine.tree_root():get_node('C'); ";
  }

  game::Node2D* a_ = nullptr;
  game::Sprite2D* sprite_ = nullptr;
  game::AnimatedSprite2D* anim_ = nullptr;
  game::ParallaxLayer* para_ = nullptr;
  game::Node3D* cube_ = nullptr;
};

TEST_F(NodeMembersTest, Node2DTransformWritesReachTheNode) {
  ASSERT_TRUE(run("A.position = Vec2(3, 4); A.rotation = 0.25; A.scale = {x = 2, y = 5}"));
  EXPECT_FLOAT_EQ(a_->position().x, 3.0f);
  EXPECT_FLOAT_EQ(a_->position().y, 4.0f);
  EXPECT_FLOAT_EQ(a_->rotation(), 0.25f);
  EXPECT_FLOAT_EQ(a_->scale().y, 5.0f);
  EXPECT_EQ(eval("A.position.x, A.rotation, A.scale.x, S.global_position.x"), "3\t0.25\t2\t3");
  EXPECT_EQ(error_of("A.global_position = Vec2()"), "global_position is read-only (write to position instead)");
}

// A key found once is remembered per node class: the same key on another
// class still finds that class's member, and the refusals keep their texts
// however often the key has been used before.
TEST_F(NodeMembersTest, RepeatedMemberAccessKeepsEachClassItsOwnMember) {
  ASSERT_TRUE(run("local Plain = A:get_node('Plain'); for i = 1, 3 do "
                  "A.position = Vec2(i, 0); C.position = Vec3(i, 2, 0); S.position = Vec2(i, A.position.x + 1) "
                  "end"));
  EXPECT_FLOAT_EQ(a_->position().x, 3.0f);
  EXPECT_FLOAT_EQ(cube_->get_position().y, 2.0f);
  EXPECT_FLOAT_EQ(sprite_->position().y, 4.0f);
  EXPECT_EQ(eval("C.position.y, S.position.y, A.position.x"), "2	4	3");
  const std::string plain_write = error_of("local Plain = A:get_node('Plain'); Plain.position = Vec2()");
  EXPECT_NE(plain_write.find("cannot write 'position'"), std::string::npos) << plain_write;
  const std::string plain_read = error_of("local Plain = A:get_node('Plain'); return Plain.position");
  EXPECT_NE(plain_read.find("cannot read 'position'"), std::string::npos) << plain_read;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(error_of("A.global_position = Vec2()"), "global_position is read-only (write to position instead)");
    EXPECT_EQ(error_of("A.position = {x = 1, y = math.huge}"), "Node2D.position.y must be a finite number (got inf)");
  }
  EXPECT_FLOAT_EQ(a_->position().x, 3.0f);
}

TEST_F(NodeMembersTest, NonFiniteNumbersAreRefusedAndTheOldValueStays) {
  ASSERT_TRUE(run("A.position = Vec2(1, 2); A.rotation = 0.5; A.opacity = 0.5; S.modulate = Color(0.5)"));
  const struct {
    const char* body;
    const char* message;
  } cases[] = {
      {"A.position = {x = 0/0, y = 1}", "Node2D.position.x must be a finite number (got -nan)"},
      {"A.position = {x = 1, y = math.huge}", "Node2D.position.y must be a finite number (got inf)"},
      {"A.rotation = -math.huge", "Node2D.rotation must be a finite number (got -inf)"},
      {"A.scale = Vec2(math.huge, 1)", "Node2D.scale.x must be a finite number (got inf)"},
      {"C.position = Vec3(math.huge, 0, 0)", nullptr},
      {"C:rotate_y(math.huge)", "Node3D.rotate_y must be a finite number (got inf)"},
  };
  for (const auto& c : cases) {
    const std::string err = error_of(c.body);
    if (c.message) {
      // NaN prints with the platform's sign; compare without it.
      std::string want = c.message;
      if (want.find("-nan") != std::string::npos && err.find("(got nan)") != std::string::npos) {
        want.replace(want.find("-nan"), 4, "nan");
      }
      EXPECT_EQ(err, want) << c.body;
    } else {
      EXPECT_NE(err, "ok") << c.body;
    }
  }
  EXPECT_FLOAT_EQ(a_->position().x, 1.0f);
  EXPECT_FLOAT_EQ(a_->rotation(), 0.5f);
  EXPECT_FLOAT_EQ(a_->opacity(), 0.5f);
  EXPECT_DOUBLE_EQ(cube_->get_position().x, 0.0);
  // The opacity clamps every number into [0, 1] instead.
  const struct {
    const char* value;
    float stored;
  } opacities[] = {{"math.huge", 1.0f}, {"-math.huge", 0.0f}, {"0/0", 0.0f}, {"1.5", 1.0f}, {"0.25", 0.25f}};
  for (const auto& o : opacities) {
    EXPECT_EQ(error_of(std::string("A.opacity = ") + o.value), "ok") << o.value;
    EXPECT_EQ(a_->opacity(), o.stored) << o.value;
  }
}

// The sprite's own values are stored after the type check alone, a
// non-finite number too; only the transform members refuse one.
TEST_F(NodeMembersTest, SpriteValuesStoreNonFiniteNumbersAsWritten) {
  const struct {
    const char* body;
    const char* read;
    const char* value;
  } cases[] = {
      {"S.modulate = {r = math.huge, g = 0, b = 0, a = 1}", "S.modulate.r", "inf"},
      {"S.pivot = Vec2(math.huge, 0)", "S.pivot.x", "inf"},
      {"S.offset = Vec2(0, -math.huge)", "S.offset.y", "-inf"},
      {"S.region = {0, 0, math.huge, 1}", "S.region[3]", "inf"},
      {"Anim.speed_scale = math.huge", "Anim.speed_scale", "inf"},
      {"P.autoscroll = Vec2(math.huge, 0)", "P.autoscroll.x", "inf"},
      {"P.motion_scale = Vec2(0, -math.huge)", "P.motion_scale.y", "-inf"},
      {"P.scroll_offset = Vec2(math.huge, 1)", "P.scroll_offset.x", "inf"},
      {"P.repeat_size = Vec2(math.huge, -5)", "P.repeat_size.x, P.repeat_size.y", "inf\t-1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(error_of(c.body), "ok") << c.body;
    EXPECT_EQ(eval(c.read), c.value) << c.body;
  }
  EXPECT_TRUE(std::isinf(sprite_->modulate.r));
  // The 3D board's pivot, offset and region the same way.
  auto* board = static_cast<game::Sprite3D*>(tree_->root()->add_child(std::make_unique<game::Sprite3D>("B")));
  ASSERT_TRUE(run("local B = Engine.tree_root():get_node('B'); B.pivot = Vec2(math.huge, 0); "
                  "B.offset = Vec2(0, -math.huge); B.region = {0, 0, math.huge, 1}"));
  EXPECT_TRUE(std::isinf(board->pivot.x));
  EXPECT_TRUE(std::isinf(board->offset.y) && board->offset.y < 0.0f);
  EXPECT_TRUE(std::isinf(board->region.w));
}

TEST_F(NodeMembersTest, TreeNavigationAndItsErrors) {
  EXPECT_EQ(eval("A:get_node('S').name, A:get_node('../P').name, #A:get_children(), #A:get_node('Plain'):get_children()"),
            "S\tP\t3\t0");
  EXPECT_EQ(eval("A:get_node_or_null('/root/A')"), "nil");
  EXPECT_EQ(error_of("A:get_node('Nope')"), "get_node: path 'Nope' did not resolve");
  EXPECT_EQ(error_of("A:get_node('/root/A/S')"),
            "get_node: path '/root/A/S' did not resolve \xE2\x80\x94 Tavric's absolute path starts at the scene's top "
            "nodes ('/A/S'; Godot's '/root/' window is not part of it). Prefer refs: X.refs = { name = \"Type\" } + "
            "the scene's \"refs\"");
  EXPECT_EQ(error_of("A:get_children(1)"), "get_children: takes no arguments");
  EXPECT_EQ(error_of("A.get_node(5, 'S')"), "get_node: arg 1 must be a script self or a node handle");
  ASSERT_TRUE(run("A.name = 'Renamed'"));
  EXPECT_EQ(a_->name(), "Renamed");
}

TEST_F(NodeMembersTest, FreedNodeHandlesRaiseInsteadOfTouchingMemory) {
  // Handles made before the free, kept in the registry across the frame.
  lua_State* L = vm_.state();
  game::push_node_handle(L, a_);
  const int a_ref = game::luau::lua_ref(L, -1);
  lua_pop(L, 1);
  game::push_node_handle(L, sprite_);
  const int s_ref = game::luau::lua_ref(L, -1);
  lua_pop(L, 1);
  auto with_handles = [&](const std::string& body) {
    const std::string source = "local A, S = ...; local ok, e = pcall(function() " + body +
                               " end); print(ok and 'ok' or tostring(e))";
    EXPECT_EQ(vm_.compile_and_load(L, "test", source), 0);
    game::luau::lua_getref(L, a_ref);
    game::luau::lua_getref(L, s_ref);
    EXPECT_EQ(lua_pcall(L, 2, 0, 0), 0);
    std::string line = printed().back();
    if (line.rfind("test:", 0) == 0) line = line.substr(line.find(": ") + 2);
    return line;
  };
  EXPECT_EQ(with_handles("A:queue_free(); A:queue_free()"), "ok");
  tree_->update(0.016f);
  EXPECT_EQ(tree_->root()->child_count(), 2u);  // freed once, with its subtree
  EXPECT_EQ(with_handles("assert(not A.is_alive and not S.is_alive)"), "ok");
  EXPECT_EQ(with_handles("return A.position"), "NodeHandle.position: handle refers to a freed node");
  EXPECT_EQ(with_handles("S.flip_h = true"), "NodeHandle.set: handle refers to a freed node");
  EXPECT_EQ(with_handles("return A:get_node('S')"), "NodeHandle.get_node: handle refers to a freed node");
  game::luau::lua_unref(L, a_ref);
  game::luau::lua_unref(L, s_ref);
}

TEST_F(NodeMembersTest, QueueFreeOutsideATreeOnlyWarns) {
  lua_State* L = vm_.state();
  game::push_node_handle(L, cube_);
  const int ref = game::luau::lua_ref(L, -1);
  lua_pop(L, 1);
  std::unique_ptr<game::Node> taken = tree_->root()->remove_child(cube_);
  ASSERT_EQ(vm_.compile_and_load(L, "test", "local C = ...; C:queue_free(); print('after')"), 0);
  game::luau::lua_getref(L, ref);
  EXPECT_EQ(lua_pcall(L, 1, 0, 0), 0);
  EXPECT_EQ(printed().back(), "after");
  EXPECT_EQ(log_.count("queue_free: node 'C' is not in a tree"), 1);
  tree_->update(0.016f);
  EXPECT_EQ(taken->name(), "C");  // still ours, not freed
  game::luau::lua_unref(L, ref);
}

TEST_F(NodeMembersTest, OpacityIsClampedIntoZeroToOne) {
  ASSERT_TRUE(run("A.opacity = 2"));
  EXPECT_FLOAT_EQ(a_->opacity(), 1.0f);
  ASSERT_TRUE(run("A.opacity = -1"));
  EXPECT_FLOAT_EQ(a_->opacity(), 0.0f);
}

TEST_F(NodeMembersTest, SortingLayerAndTextureFilter) {
  EXPECT_EQ(eval("S.sorting_layer, S.texture_filter"), "default\tinherit");
  EXPECT_EQ(error_of("S.sorting_layer = 'nowhere'"),
            "sorting_layer: unknown layer 'nowhere' (declare it in project.json sorting_layers, or use a "
            "SortingLayer.* constant)");
  ASSERT_TRUE(run("A.sorting_layer = SortingLayer.default; S.order_in_layer = 4; S:reset_sorting_layer()"));
  EXPECT_EQ(a_->sorting_layer(), 0);
  EXPECT_EQ(sprite_->sorting_layer(), -1);
  EXPECT_EQ(sprite_->order_in_layer(), 4);
  ASSERT_TRUE(run("S.texture_filter = 'nearest'"));
  EXPECT_EQ(sprite_->texture_filter(), 2);
  EXPECT_EQ(error_of("S.texture_filter = 'Nearest'"), "texture_filter must be 'inherit', 'linear' or 'nearest', got 'Nearest'");
}

// The name read is the layer the node draws on: its own, else the first one
// set up the parent chain, else the table's default.
TEST_F(NodeMembersTest, SortingLayerReadsTheLayerInheritedFromTheParentChain) {
  game::SortingLayerTable table;
  table.layers = {{"back"}, {"middle"}, {"front"}};
  table.default_index = 1;
  game::install_sorting_layers(table);
  EXPECT_EQ(eval("S.sorting_layer"), "middle");
  ASSERT_TRUE(run("A.sorting_layer = 'front'"));
  EXPECT_EQ(eval("A.sorting_layer, S.sorting_layer"), "front\tfront");
  ASSERT_TRUE(run("S.sorting_layer = 'back'"));
  EXPECT_EQ(eval("A.sorting_layer, S.sorting_layer"), "front\tback");
  game::SortingLayerTable defaults;
  game::install_sorting_layers(defaults);
}

TEST_F(NodeMembersTest, SpriteMembers) {
  sprite_->sprite_id = "atlas/coin";
  sprite_->rotated = true;
  ASSERT_TRUE(run("S.flip_h = true; S.flip_v = true; S.centered = false; S.region = {10, 20}"));
  EXPECT_TRUE(sprite_->flip_h);
  EXPECT_TRUE(sprite_->flip_v);
  EXPECT_FLOAT_EQ(sprite_->pivot.x, 0.0f);
  EXPECT_EQ(sprite_->region, (game::Rect2{10, 20, 0, 0}));
  // A hand-set region drops the atlas selection.
  EXPECT_FALSE(sprite_->rotated);
  ASSERT_TRUE(run("S.pivot = Vec2(0.5, 0.5)"));
  EXPECT_EQ(eval("S.centered"), "true");
  ASSERT_TRUE(run("S.pivot = Vec2(0.5, 0.25)"));
  EXPECT_EQ(eval("S.centered, S.region[1], S.region[4]"), "false\t10\t0");
  // A Node2D has no flip_h: the plain write error, not a sprite member.
  EXPECT_NE(error_of("A.flip_h = true").find("cannot write 'flip_h'"), std::string::npos);
}

TEST_F(NodeMembersTest, AnimatedSpritePlayAndStop) {
  EXPECT_EQ(error_of("Anim:play('walk')"), "ok");  // no sprite frames: nothing happens
  EXPECT_EQ(eval("Anim.animation, Anim.playing"), "\tfalse");
  game::SpriteAnimation walk;
  walk.frames.resize(4);
  anim_->animations["walk"] = walk;
  ASSERT_TRUE(run("Anim:play('walk'); Anim.frame = 3"));
  EXPECT_EQ(eval("Anim.animation, Anim.playing, Anim.frame"), "walk\ttrue\t3");
  ASSERT_TRUE(run("Anim:play('walk')"));  // already playing: the frame stays
  EXPECT_EQ(anim_->frame, 3);
  ASSERT_TRUE(run("Anim:stop()"));
  EXPECT_EQ(eval("Anim.playing, Anim.frame, Anim.animation"), "false\t3\twalk");
  ASSERT_TRUE(run("Anim:play()"));
  EXPECT_TRUE(anim_->playing);
  ASSERT_TRUE(run("Anim.animation = 'run'"));  // not in the frames: stops and empties
  EXPECT_EQ(eval("Anim.animation, Anim.playing"), "\tfalse");
  EXPECT_NE(error_of("S:play('walk')").find("cannot read 'play'"), std::string::npos);
  EXPECT_EQ(error_of("Anim.play(S, 'walk')"), "AnimatedSprite2D.play: receiver is not a AnimatedSprite2D");
}

TEST_F(NodeMembersTest, ParallaxRepeatSize) {
  ASSERT_TRUE(run("P.repeat_size = Vec2(-5, 64); P.motion_scale = Vec2(0.5, 0.25); P.repeat_mirror_x = true"));
  EXPECT_EQ(eval("P.repeat_size.x, P.repeat_size.y, P.motion_scale.y, P.repeat_mirror_x"), "-1\t64\t0.25\ttrue");
  EXPECT_EQ(eval("P.flip_h"), "false");  // a ParallaxLayer is a Sprite2D
}

TEST_F(NodeMembersTest, Node3DMembers) {
  ASSERT_TRUE(run("C.position = Vec3(1, 2, 3); C.rotation_degrees = Vec3(0, 90, 0)"));
  EXPECT_DOUBLE_EQ(cube_->get_position().z, 3.0);
  EXPECT_EQ(eval("math.round(C.forward.x), math.round(C.rotation.y * 100)"), "-1\t157");
  EXPECT_EQ(error_of("C:rotate(Vec3(2, 0, 0), 1)"),
            "the rotation axis must be a unit vector (length 2.000000): write vector.normalize(axis), or rotate_x / "
            "rotate_y / rotate_z");
  EXPECT_EQ(error_of("C:rotate(Vec3(1.0005, 0, 0), 0)"), "ok");
  EXPECT_EQ(error_of("C:rotate(Vec3(1, 0, 0), 1, 2)"), "too many arguments (expected at most 2)");
  EXPECT_EQ(eval("C:look_at(C.global_position)"), "false");
  EXPECT_EQ(eval("C:look_at(Vec3(1, 2, -10))"), "true");
  EXPECT_EQ(error_of("C.forward = Vec3()"), "forward is read-only (turn the node with look_at / rotate_y / rotation)");
  EXPECT_EQ(error_of("C.up = Vec3()"), "up is read-only (turn the node with look_at / rotate_x / rotation)");
  EXPECT_EQ(error_of("C.rotate_y(A, 1)"), "Node3D.rotate_y: receiver is not a Node3D");
  EXPECT_EQ(eval("C:to_global(Vec3(0, 0, 0)).y"), "2");
}

// Members whose rule is given in words only (an index, "any number", a
// boolean, an integer type, a finite vector): each write either lands as the
// rule says or is refused, and a refused one leaves the value it had.
TEST_F(NodeMembersTest, MembersWithAWordedRuleKeepIt) {
  auto* a3 = static_cast<game::AnimatedSprite3D*>(
      tree_->root()->add_child(std::make_unique<game::AnimatedSprite3D>("A3")));
  tree_->root()->add_child(std::make_unique<game::MeshInstance3D>("M3"));
  tree_->root()->add_child(std::make_unique<game::GridMap>("G"));
  prelude_ += "local root = Engine.tree_root(); local A3 = root:get_node('A3'); local M3 = root:get_node('M3'); "
              "local G = root:get_node('G'); ";
  struct Row {
    const char* body;
    const char* error;  // "ok", or the error's beginning
    const char* read;
    const char* value;  // what `read` prints afterwards
  };
  const Row rows[] = {
      // AnimatedSprite3D.frame: an index, an integer is required (no range).
      {"A3.frame = 2", "ok", "A3.frame", "2"},
      {"A3.frame = 1.5", "AnimatedSprite3D.frame must be an integer (got 1.500000)", "A3.frame", "2"},
      {"A3.frame = 0/0", "AnimatedSprite3D.frame must be an integer (got ", "A3.frame", "2"},
      {"A3.frame = 2^31", "AnimatedSprite3D.frame must be an integer (got 2147483648.000000)", "A3.frame", "2"},
      {"A3.frame = -1", "ok", "A3.frame", "-1"},
      {"A3.frame = '3'", "ok", "A3.frame", "3"},  // Luau's number check takes a numeric string
      {"A3.frame = 'x'", "invalid argument #3", "A3.frame", "3"},
      // Any number, unchecked.
      {"A3.speed_scale = -3", "ok", "A3.speed_scale", "-3"},
      {"A3.modulate = {r = 5, g = -1}", "ok", "A3.modulate.r, A3.modulate.g, A3.modulate.b", "5\t-1\t1"},
      // A boolean is required.
      {"M3.unshaded = 1", "invalid argument #3", "M3.unshaded", "false"},
      {"M3.unshaded = true", "ok", "M3.unshaded", "true"},
      // Integer-typed 2D members are read with Luau's integer check (toward zero).
      {"S.order_in_layer = 2.7", "ok", "S.order_in_layer", "2"},
      {"S.canvas_layer = -1.5", "ok", "S.canvas_layer", "-1"},
      {"Anim.frame = 1.5", "ok", "Anim.frame", "1"},
      // A finite vector.
      {"G:local_to_map(Vec3(0/0, 0, 0))", "Vec3 components must be finite",
       "G:local_to_map(Vec3(2.5, -0.5, 0)).x, G:local_to_map(Vec3(2.5, -0.5, 0)).y", "2\t-1"},
  };
  for (const Row& r : rows) {
    const std::string err = error_of(r.body);
    EXPECT_EQ(err.rfind(r.error, 0), 0u) << r.body << ": " << err;
    EXPECT_EQ(eval(r.read), r.value) << r.body;
  }
  EXPECT_EQ(a3->frame, 3);
}

// A Sprite3D's enumerated members read and write by their names; a stored
// byte past the names reads as the default name.
TEST_F(NodeMembersTest, Sprite3DEnumeratedMembersGoByTheirNames) {
  auto* board = static_cast<game::Sprite3D*>(tree_->root()->add_child(std::make_unique<game::Sprite3D>("B")));
  prelude_ += "local B = Engine.tree_root():get_node('B'); ";
  struct Row {
    const char* member;
    uint8_t game::Sprite3D::*field;
    std::vector<std::string> names;  // by stored byte
  };
  const Row rows[] = {
      {"alpha_cut", &game::Sprite3D::alpha_cut, {"disabled", "discard"}},
      {"billboard", &game::Sprite3D::billboard, {"disabled", "enabled", "y_axis"}},
      {"texture_filter", &game::Sprite3D::texture_filter, {"linear", "nearest"}},
  };
  for (const Row& r : rows) {
    const std::string read = std::string("B.") + r.member;
    for (size_t i = 0; i < r.names.size(); ++i) {
      ASSERT_TRUE(run(read + " = '" + r.names[i] + "'")) << r.member;
      EXPECT_EQ(board->*r.field, i) << r.member;
      EXPECT_EQ(eval(read), r.names[i]) << r.member;
    }
    EXPECT_NE(error_of(read + " = 'Nearest'"), "") << r.member;
    EXPECT_EQ(board->*r.field, r.names.size() - 1) << r.member;  // a refused name changes nothing
    board->*r.field = 9;
    EXPECT_EQ(eval(read), r.names[0]) << r.member;
  }
}

// rotate turns in the parent's frame, rotate_object_local in the node's own:
// on a node yawed by 90 degrees a pitch about X moves the forward axis only
// in the node's frame.
TEST_F(NodeMembersTest, RotateTurnsInTheParentFrameRotateObjectLocalInTheNodes) {
  const char* forward = "math.round(C.forward.x) + 0, math.round(C.forward.y) + 0, math.round(C.forward.z) + 0";
  ASSERT_TRUE(run("C.rotation = Vec3(0, math.pi / 2, 0); C:rotate(Vec3(1, 0, 0), math.pi / 2)"));
  EXPECT_EQ(eval(forward), "-1\t0\t0");
  ASSERT_TRUE(run("C.rotation = Vec3(0, math.pi / 2, 0); C:rotate_object_local(Vec3(1, 0, 0), math.pi / 2)"));
  EXPECT_EQ(eval(forward), "0\t1\t0");
  ASSERT_TRUE(run("C.rotation = Vec3(0, 0, 0); C:rotate_y(math.pi)"));
  EXPECT_EQ(eval(forward), "0\t0\t1");
}

// look_at refuses only what has no orientation: the node's own position or
// a zero up. A target straight along up is faced with a perpendicular axis
// standing in for up (a camera looking straight down).
TEST_F(NodeMembersTest, LookAtRefusesOnlyAnUndefinedOrientation) {
  const char* forward = "math.round(C.forward.x) + 0, math.round(C.forward.y) + 0, math.round(C.forward.z) + 0";
  ASSERT_TRUE(run("C.position = Vec3(1, 2, 3); C.rotation = Vec3(0, 0, 0)"));
  EXPECT_EQ(eval("C:look_at(Vec3(5, 2, 3), Vec3(0, 0, 0))"), "false");
  EXPECT_EQ(eval("C:look_at(C.global_position + Vec3(0.000001, 0, 0))"), "false");
  EXPECT_EQ(eval(forward), "0\t0\t-1") << "a refused look_at leaves the node as it was";
  EXPECT_EQ(eval("C:look_at(Vec3(1, -8, 3))"), "true");
  EXPECT_EQ(eval(forward), "0\t-1\t0");
  EXPECT_EQ(eval("math.abs(C.up.y) < 1e-6, math.round(C.up.x * C.up.x + C.up.z * C.up.z)"), "true\t1");
  EXPECT_EQ(eval("C:look_at(Vec3(5, 2, 3))"), "true");
  EXPECT_EQ(eval(forward), "1\t0\t0");
}

// A node method counts its arguments without the receiver, so a script
// that passes one too many is told how many the method itself takes.
TEST_F(NodeMembersTest, TooManyArgumentsCountsOnlyWhatFollowsTheReceiver) {
  tree_->root()->add_child(std::make_unique<game::AnimatedSprite3D>("A3"));
  prelude_ += "local A3 = Engine.tree_root():get_node('A3'); ";
  struct Case {
    const char* body;
    const char* message;
  };
  const Case cases[] = {
      {"C:rotate_x(1, 2)", "too many arguments (expected at most 1)"},
      {"C:rotate_y(1, 2)", "too many arguments (expected at most 1)"},
      {"C:rotate_z(1, 2)", "too many arguments (expected at most 1)"},
      {"C:rotate_x()", "missing argument #2 to 'Node3D.rotate_x' (number expected)"},
      {"C:rotate_x(0.5)", "ok"},
      {"Anim:play('walk', 1)", "too many arguments (expected at most 1)"},
      {"A3:play('walk', 1)", "too many arguments (expected at most 1)"},
      {"A3:play('walk')", "ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.body), c.message) << c.body;
}

// A member lookup walks the records front to back, so their order decides
// which class's member a node of several classes finds first. (A class bound
// again with a narrower cast, as AudioPlayer3D's attenuation members are,
// continues its record: each member keeps its own cast.)
TEST_F(NodeMembersTest, ClassRecordsFollowTheCatalogueOrder) {
  std::vector<std::string> order;
  for (const game::NodeClassRecord& r : game::node_class_registry()) order.emplace_back(r.name);
  const std::vector<std::string> expected = {
      "AudioPlayer", "AudioPlayer2D", "AudioPlayer3D", "InteractiveMusic", "WorldUI", "Node2D",
      "ParallaxLayer", "Sprite2D", "Camera2D", "FadeRegion2D", "Particles2D", "Polygon2D", "Line2D", "VideoPlayer2D",
      "AnimatedSprite2D", "UIInput", "UISlider", "UINode", "UIImage", "PhysicsCollisionObject2D", "CollisionShape2D",
      "CharacterBody2D", "RigidBody2D", "Area2D", "Node3D", "Camera3D", "Sprite3D", "AnimatedSprite3D",
      "MeshInstance3D", "Light3D", "DirectionalLight3D", "OmniLight3D", "SpotLight3D", "PhysicsCollisionObject3D",
      "CharacterBody3D", "RigidBody3D", "Area3D", "CollisionShape3D", "RayCast3D", "GridMap", "Terrain3D",
      "Particles3D", "Decal", "AnimationPlayer3D", "BoneAttachment3D", "NavigationRegion3D", "NavigationAgent3D",
      "RaycastHitbox3D", "Trail3D", "SkeletonModifier3D", "TwoBoneIK3D", "LookAtModifier3D", "AlignUpModifier3D",
      "SpringBoneSimulator3D", "SpringBoneCollision3D", "SpringBoneCollisionSphere3D", "SpringBoneCollisionCapsule3D",
      "SpringBoneCollisionPlane3D", "Node"};
  EXPECT_EQ(order, expected);
}

}  // namespace
}  // namespace api_test
