// The compiled path of the Node2D transform members through handles answers
// exactly as the C member dispatch does: every case runs with the path and
// without it, and the results, the error texts (with their script line) and
// what lands on the nodes must match.
#include <cstdio>

#include "api_fixture.h"
#include "scene/nodes2d/node2d.h"
#include "scene/nodes3d/node3d.h"
#include "scene/nodes2d/sprite_2d.h"
#include "script/api/members/node_member_fast_path.h"
#include "script/nodes/node_handle.h"

namespace api_test {
namespace {

// The fixture holds a Node2D, a Sprite2D, a plain Node, a Node3D and a handle to a node that no
// longer exists, which covers both nodes that have the 2D members and receivers that must be
// refused. Each test starts with the fast path installed. both_paths() runs a chunk with it and
// without it, and compares the text that outcome() builds from results and node state.
class NodeMemberFastPathTest : public ScriptApiTest {
 protected:
  void SetUp() override {
    ScriptApiTest::SetUp();
    a_ = static_cast<game::Node2D*>(tree_->root()->add_child(std::make_unique<game::Node2D>("A")));
    s_ = static_cast<game::Sprite2D*>(tree_->root()->add_child(std::make_unique<game::Sprite2D>("S")));
    plain_ = tree_->root()->add_child(std::make_unique<game::Node>("Plain"));
    c_ = static_cast<game::Node3D*>(tree_->root()->add_child(std::make_unique<game::Node3D>("C")));
    // A handle whose node is gone.
    lua_State* L = vm_.state();
    game::Node* gone = tree_->root()->add_child(std::make_unique<game::Node2D>("F"));
    game::push_node_handle(L, gone);
    // The handle is made while the node is still alive and kept in the registry, so it can be
    // passed to every chunk after the node has gone.
    freed_ref_ = game::luau::lua_ref(L, -1);
    lua_pop(L, 1);
    tree_->root()->remove_child(gone);
    // Every test relies on this: both_paths() takes the path out halfway and puts it back,
    // expecting to find it installed.
    ASSERT_TRUE(game::install_node_member_fast_path(L));
  }

  // Restores exactly the values that outcome() prints, so both runs of a case start alike and
  // nothing leaks into the next case. If the printed state gains a field that a case can change,
  // it has to be reset here as well.
  void reset_nodes() {
    a_->set_position({1, 2});
    a_->set_rotation(0.5f);
    a_->set_scale({1, 1});
    s_->set_position({-3, 4});
    c_->set_position({7, 8, 9});
  }

  // Pushes the handles the chunks receive as A, S, Plain, C, F.
  void push_handles(lua_State* L) {
    // The order must match "local A, S, Plain, C, F = ..." in outcome(), and the number of handles
    // must match the 5 given to lua_pcall there. A mismatch would bind a name to the wrong node.
    game::push_node_handle(L, a_);
    game::push_node_handle(L, s_);
    game::push_node_handle(L, plain_);
    game::push_node_handle(L, c_);
    game::luau::lua_getref(L, freed_ref_);
  }

  // What `body` returns or raises, then the nodes' state.
  std::string outcome(const std::string& body) {
    lua_State* L = vm_.state();
    // Everything above this height after the call is a result or the error value, and setting the
    // top back to it cleans up whichever it was.
    const int base = lua_gettop(L);
    // The chunk is named "test" and kept on one line, which is why the expected errors begin with
    // "test:1:".
    if (vm_.compile_and_load(L, "test", "local A, S, Plain, C, F = ...; " + body) != 0) {
      std::string e = lua_tostring(L, -1);
      lua_settop(L, base);
      return "<load> " + e;
    }
    push_handles(L);
    // All results are kept. On failure there is one value, the error, so the loop below prints
    // either outcome in the same way.
    std::string out = game::luau::lua_pcall(L, 5, LUA_MULTRET, 0) == 0 ? "ok" : "error";
    for (int i = base + 1; i <= lua_gettop(L); ++i) {
      out += " | ";
      // luaL_tolstring pushes the string it makes, and the pop removes it again. That keeps
      // lua_gettop in the loop condition equal to the number of results.
      out += game::luau::luaL_tolstring(L, i, nullptr);
      lua_pop(L, 1);
    }
    lua_settop(L, base);
    char state[256];
    // Nine significant digits are enough to tell any two single-precision floats apart, so even a
    // last-bit difference between the paths makes the strings unequal.
    std::snprintf(state, sizeof state, " || A %.9g %.9g r %.9g s %.9g %.9g; S %.9g %.9g; C %.9g", a_->position().x,
                  a_->position().y, a_->rotation(), a_->scale().x, a_->scale().y, s_->position().x, s_->position().y,
                  c_->get_position().x);
    return out + state;
  }

  // The outcome on both paths; they must agree.
  std::string both_paths(const std::string& body) {
    lua_State* L = vm_.state();
    reset_nodes();
    const std::string fast = outcome(body);
    // The same chunk is compiled and run again without the path, which leaves the C functions to
    // answer. The nodes are reset first, because the first run may have written to them.
    game::remove_node_member_fast_path(L);
    reset_nodes();
    const std::string slow = outcome(body);
    // Put back so that the next call starts from the same condition. This holds even when the
    // comparison below fails.
    EXPECT_TRUE(game::install_node_member_fast_path(L));
    EXPECT_EQ(fast, slow) << body;
    // Either string would do, since the line above has checked that they are equal.
    return fast;
  }

  game::Node2D* a_ = nullptr;
  game::Sprite2D* s_ = nullptr;
  game::Node* plain_ = nullptr;
  game::Node3D* c_ = nullptr;
  int freed_ref_ = -1;
};

// Agreement between the paths alone would also hold if both were wrong, so each case states part
// of the right outcome too.
TEST_F(NodeMemberFastPathTest, EveryResultAndErrorIsTheCPaths) {
  struct Case {
    const char* body;
    const char* expected;  // a part of the outcome on both paths
  };
  // In an expected text, " || " marks where the results end and the node state begins, so "ok | 1
  // | 2 ||" also says that no third result follows. The value 1e300 is finite as a Lua number but
  // too large for a float, hence its refusal. In the loops, 300 passes take x from 1 to 301 and
  // the rotation from 0.5 to 300.5, and 300 % 7 leaves 6.
  const Case cases[] = {
      // reads
      {"local p = A.position; return p.x, p.y", "ok | 1 | 2 ||"},
      {"return S.position.x, S.scale.y, A.rotation", "ok | -3 | 1 | 0.5 ||"},
      // the iteration order (it varies between runs) is the same on both paths
      {"local t = {} for k, v in pairs(A.position) do t[#t + 1] = k .. '=' .. v end return table.concat(t, ',')",
       "=1"},
      {"local p = A.position; p.x = 9; return A.position.x, p.x, getmetatable(p)", "ok | 1 | 9 | nil ||"},
      {"return C.position.y", "ok | 8 ||"},
      {"return Plain.position", "error | test:1: NodeHandle: cannot read 'position': not a property or method of Node"},
      {"return F.position", "error | test:1: NodeHandle.position: handle refers to a freed node"},
      {"return F.rotation", "error | test:1: NodeHandle.rotation: handle refers to a freed node"},
      {"return A.is_alive, F.is_alive, A[1], A.name", "ok | true | false | nil | A ||"},
      {"return A.global_position.x", "ok | 1 ||"},
      // writes
      {"A.position = Vec2(1.5, -2)", "ok || A 1.5 -2 "},
      {"A.position = {x = 3, y = 4, z = 5}", "ok || A 3 4 "},
      {"S.position = Vec2(5, 6); A.scale = Vec2(2, 3); A.rotation = 0.25", "ok || A 1 2 r 0.25 s 2 3; S 5 6"},
      {"A.position = {x = '3', y = 4}", "|| A 3 4 "},
      {"A.position = setmetatable({ y = 1 }, { __index = function() return 7 end })", "ok || A 7 1 "},
      {"A.position = {x = 1}", "error | test:1: "},
      {"A.position = 5", "error | test:1: "},
      {"A.position = nil", "error | test:1: "},
      {"A.position = Vec2(0/0, 1)", "error | test:1: Node2D.position.x must be a finite number"},
      {"A.position = Vec2(1, math.huge)", "error | test:1: Node2D.position.y must be a finite number"},
      {"A.position = {x = 1e300, y = 0}", "error | test:1: Node2D.position.x must be a finite number"},
      {"A.scale = Vec2(-math.huge, 1)", "error | test:1: "},
      {"A.rotation = 1e300", "error | test:1: Node2D.rotation must be a finite number"},
      {"A.rotation = '0.125'", "|| A 1 2 r "},
      {"A.rotation = math.huge", "error | test:1: Node2D.rotation must be a finite number"},
      {"A.rotation = 0/0", "error | test:1: "},
      {"A.rotation = Vec2()", "error | test:1: "},
      {"A.global_position = Vec2()", "error | test:1: global_position is read-only (write to position instead)"},
      {"C.position = Vec2(1, 2)", "error | test:1: "},
      {"Plain.position = Vec2()", "error | test:1: NodeHandle: cannot write 'position'"},
      {"F.position = Vec2()", "error | test:1: NodeHandle.set: handle refers to a freed node"},
      {"F.rotation = 1", "error | test:1: NodeHandle.set: handle refers to a freed node"},
      // the metatable's functions called with values that are not handles
      {"return getmetatable(A).__index(A.signals, 'position')", "error | "},
      {"return getmetatable(A).__index({}, 'position')", "error | "},
      {"getmetatable(A).__newindex(A.signals, 'position', Vec2())", "error | "},
      {"getmetatable(A).__newindex(S, 'rotation', 2)", "ok || A 1 2 r 0.5 s 1 1; S -3 4"},
      // debug.info describes the metatable's functions as the C closures they are on the other path
      {"local mt = getmetatable(A) return debug.info(mt.__index, 'sla')", "ok | [C] | -1 | 0 | true ||"},
      {"local mt = getmetatable(A) return debug.info(mt.__newindex, 'sln')", "ok | [C] | -1 | nil ||"},
      {"local mt = getmetatable(A) return debug.info(mt.__index, 'f') == mt.__index", "ok | true ||"},
      // compiled loops, and an error from inside one
      {"for i = 1, 300 do local p = A.position; A.position = Vec2(p.x + 1, p.y); A.rotation = A.rotation + 1 end "
       "return A.position.x",
       "ok | 301 || A 301 2 r 300.5 "},
      {"for i = 1, 300 do local p = S.position; S.position = Vec2(p.x, p.y + 1); if i == 250 then S.position = "
       "Vec2(0/0, 0) end end",
       "error | test:1: Node2D.position.x must be a finite number"},
      {"for i = 1, 300 do A.scale = {x = i, y = i % 7} end return A.scale.x, A.scale.y", "ok | 300 | 6 ||"},
  };
  for (const Case& c : cases) {
    const std::string got = both_paths(c.body);
    // A substring search, because some entries give just the beginning of an error, or the part of
    // the node state that the case is about.
    EXPECT_NE(got.find(c.expected), std::string::npos) << c.body << " -> " << got;
  }
}

// A compiled loop keeps the liveness check: the node goes between two calls
// and the next access raises the C path's text.
TEST_F(NodeMemberFastPathTest, ACompiledLoopSeesItsNodeGo) {
  lua_State* L = vm_.state();
  auto* b = static_cast<game::Node2D*>(tree_->root()->add_child(std::make_unique<game::Node2D>("B")));
  // The chunk returns a function instead of looping itself, so that one and the same function is
  // called again and again. Loading the text each time would make a new function for every call.
  ASSERT_EQ(vm_.compile_and_load(L, "test",
                                 "return function(h) for i = 1, 300 do local p = h.position; "
                                 "h.position = Vec2(p.x + 1, p.y) end end"),
            0);
  ASSERT_EQ(game::luau::lua_pcall(L, 0, 1, 0), 0);
  const int fn = game::luau::lua_ref(L, -1);
  lua_pop(L, 1);
  game::push_node_handle(L, b);
  const int handle = game::luau::lua_ref(L, -1);
  lua_pop(L, 1);
  // Calls the kept function with the kept handle. Nothing is returned on success, so there is a
  // value to pop only after an error.
  auto call = [&]() -> std::string {
    game::luau::lua_getref(L, fn);
    game::luau::lua_getref(L, handle);
    const int rc = game::luau::lua_pcall(L, 1, 0, 0);
    std::string out = rc == 0 ? "ok" : lua_tostring(L, -1);
    if (rc != 0) lua_pop(L, 1);
    return out;
  };
  for (int i = 0; i < 3; ++i) EXPECT_EQ(call(), "ok");
  // Three calls of 300 passes, each adding 1 to an x that started at 0.
  EXPECT_FLOAT_EQ(b->position().x, 900.0f);
  // This ends the node's life, so b must not be used from here on. The scripts still reach the
  // handle through its registry reference.
  tree_->root()->remove_child(b);
  EXPECT_EQ(call(), "test:1: NodeHandle.position: handle refers to a freed node");
  // The function was compiled while the path was installed. It must raise the same text after the
  // path is removed.
  game::remove_node_member_fast_path(L);
  EXPECT_EQ(call(), "test:1: NodeHandle.position: handle refers to a freed node");
}

// SetUp has already installed the path, so the call below is the second one. A single removal must
// undo both, or the C functions would not be back afterwards.
TEST_F(NodeMemberFastPathTest, InstallingTwiceKeepsOnePath) {
  lua_State* L = vm_.state();
  EXPECT_TRUE(game::install_node_member_fast_path(L));
  game::remove_node_member_fast_path(L);
  // The C functions are back: reads and writes still work.
  reset_nodes();
  EXPECT_NE(outcome("A.position = Vec2(5, 6); return A.position.y").find("ok | 6 ||"), std::string::npos);
  EXPECT_TRUE(game::install_node_member_fast_path(L));
  // Writes 7 where the earlier check wrote 6, so the value read back cannot be left over from the
  // run before.
  EXPECT_NE(outcome("A.position = Vec2(5, 7); return A.position.y").find("ok | 7 ||"), std::string::npos);
}

}  // namespace
}  // namespace api_test
