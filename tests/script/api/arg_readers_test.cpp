// The shared readers of point lists and {x, y} tables.
#include "api_fixture.h"
#include "luau/runtime/luau_state.h"
#include "script/api/arg_readers.h"
#include "script/api/modules/input_module.h"

namespace api_test {
namespace {

class ArgReadersTest : public ScriptApiTest {};

TEST_F(ArgReadersTest, Vec2AtTakesNamedFieldsThenPositions) {
  lua_State* L = vm_.state();
  ASSERT_EQ(vm_.compile_and_load(L, "test", "return { {1, 2}, {x = 3, y = 4, 9, 9}, 'a', {x = 1}, {5} }"), 0);
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
  const int top = lua_gettop(L);
  game::Vec2 v;
  ASSERT_TRUE(game::read_vec2_at(L, -1, 1, v));
  EXPECT_EQ(v, (game::Vec2{1, 2}));
  ASSERT_TRUE(game::read_vec2_at(L, -1, 2, v));
  EXPECT_EQ(v, (game::Vec2{3, 4}));
  EXPECT_FALSE(game::read_vec2_at(L, -1, 3, v));
  EXPECT_FALSE(game::read_vec2_at(L, -1, 4, v));
  EXPECT_FALSE(game::read_vec2_at(L, -1, 5, v));
  EXPECT_FALSE(game::read_vec2_at(L, -1, 6, v));
  EXPECT_EQ(lua_gettop(L), top);
  lua_settop(L, 0);
}

TEST_F(ArgReadersTest, InputSignalsWithoutATree) {
  game::forget_script_globals_tree(tree_.get());
  EXPECT_EQ(error_of("return Input.signals.mouse_mode_changed"), "Input.signals.mouse_mode_changed: no scene tree");
}

}  // namespace
}  // namespace api_test
