// The shared readers of point lists and {x, y} tables.
#include "api_fixture.h"
#include "luau/runtime/luau_state.h"
#include "scene/nodes2d/sprite_2d.h"
#include "script/api/arg_readers.h"
#include "script/api/modules/input_module.h"

namespace api_test {
namespace {

// Checks the readers from both sides, once directly on a Lua stack and once through the members of
// a sprite, and adds a signal lookup made when the bindings have no tree.
class ArgReadersTest : public ScriptApiTest {};

TEST_F(ArgReadersTest, Vec2AtTakesNamedFieldsThenPositions) {
  lua_State* L = vm_.state();
  ASSERT_EQ(vm_.compile_and_load(L, "test", "return { {1, 2}, {x = 3, y = 4, 9, 9}, 'a', {x = 1}, {5} }"), 0);
  // Running the chunk leaves its one result, the outer table, on top of the stack, where the reads
  // below find it at -1.
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
  const int top = lua_gettop(L);
  game::Vec2 v;
  ASSERT_TRUE(game::read_vec2_at(L, -1, 1, v));
  EXPECT_EQ(v, (game::Vec2{1, 2}));
  ASSERT_TRUE(game::read_vec2_at(L, -1, 2, v));
  // The named 3 and 4 win over the positional 9, 9.
  EXPECT_EQ(v, (game::Vec2{3, 4}));
  // The refused items are a string, a table without y, a table with one number, and index 6, which
  // lies past the end.
  EXPECT_FALSE(game::read_vec2_at(L, -1, 3, v));
  EXPECT_FALSE(game::read_vec2_at(L, -1, 4, v));
  EXPECT_FALSE(game::read_vec2_at(L, -1, 5, v));
  EXPECT_FALSE(game::read_vec2_at(L, -1, 6, v));
  // Neither successful nor failed reads may leave anything on the stack.
  EXPECT_EQ(lua_gettop(L), top);
  lua_settop(L, 0);
}

// Colours and rectangles as scripts write them: a named field wins over its
// position; a missing colour channel is 1, a missing rectangle part 0.
TEST_F(ArgReadersTest, ColourAndRectangleTablesTakeNamesThenPositions) {
  struct Case {
    const char* body;
    const char* printed;
  };
  // In {r = 0.25, 0.75} the 0.75 is still item 1, the red channel, so it loses to the name and
  // does not move on to green.
  const Case cases[] = {
      {"S.modulate = {0.5}; local c = S.modulate; print(c.r, c.g, c.b, c.a)", "0.5\t1\t1\t1"},
      {"S.modulate = {r = 0.25, 0.75}; local c = S.modulate; print(c.r, c.g, c.b, c.a)", "0.25\t1\t1\t1"},
      {"S.modulate = {0.25, 0.5, 0.75, 0, b = 0.125}; local c = S.modulate; print(c.r, c.g, c.b, c.a)",
       "0.25\t0.5\t0.125\t0"},
      {"S.region = {10, 20}; local r = S.region; print(r[1], r[2], r[3], r[4])", "10\t20\t0\t0"},
      {"S.region = {x = 1, y = 2, w = 3, h = 4, 9, 9, 9, 9}; local r = S.region; print(r[1], r[2], r[3], r[4])",
       "1\t2\t3\t4"},
      // Positions count the unnamed items only: 8 is item 3, the width.
      {"S.region = {5, y = 6, nil, 8}; local r = S.region; print(r[1], r[2], r[3], r[4])", "5\t6\t8\t0"},
  };
  tree_->root()->add_child(std::make_unique<game::Sprite2D>("S"));
  for (const Case& c : cases) {
    ASSERT_TRUE(run("local S = Engine.tree_root():get_node('S'); " + std::string(c.body))) << c.body;
    EXPECT_EQ(printed().back(), c.printed) << c.body;
  }
  EXPECT_NE(error_of("Engine.tree_root():get_node('S').region = {1, 'two'}").find("number expected, got string"),
            std::string::npos);
}

TEST_F(ArgReadersTest, InputSignalsWithoutATree) {
  // The tree itself lives on; just the bindings lose it.
  game::forget_script_globals_tree(tree_.get());
  EXPECT_EQ(error_of("return Input.signals.mouse_mode_changed"), "Input.signals.mouse_mode_changed: no scene tree");
}

}  // namespace
}  // namespace api_test
