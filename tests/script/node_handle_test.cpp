// Node handles and the self object: liveness, member dispatch through the
// class registry, typed trampolines and value checks, the script-field gates.
#include "script_host_fixture.h"

namespace script_test {
namespace {

using game::Node;
using game::Node2D;

class NodeHandleTest : public ScriptHostTest {
 protected:
  // Runs `body` with the global `h` set to a handle of `node`; returns the
  // error text ("" when it ran).
  std::string with_handle(Node* node, const std::string& body) {
    // `lua_setfield` pops the handle, so the stack is level again before the chunk runs. Each call
    // replaces `h`; a test that needs two handles at once stores the other under its own name.
    lua_State* L = vm_.state();
    game::push_node_handle(L, node);
    lua_setfield(L, LUA_GLOBALSINDEX, "h");
    log_.clear();
    if (run(body)) return "";
    for (const std::string& m : log_.messages()) {
      // The prefix is 20 characters long, so `substr(20)` leaves the bare error text. If the chunk
      // failed without logging a runtime error, "?" is returned, which cannot be mistaken for
      // success.
      if (m.rfind("luau runtime error: ", 0) == 0) return m.substr(20);
    }
    return "?";
  }
};

TEST_F(NodeHandleTest, BoundMembersWorkThroughHandles) {
  Node* n = tree_->root()->add_child(make<Node2D>("Mover"));
  // Writing (1, 2) and moving by (2, 3) gives (3, 5). The result is read through the property,
  // through a method and on the C++ node, so all three must reach the same position.
  EXPECT_EQ(with_handle(n, "h.position = {x = 1, y = 2}; h:move_by(2, 3); print(h.position.x, h.position.y, h:get_x())"), "");
  EXPECT_EQ(printed().back(), "3\t5\t3");
  EXPECT_FLOAT_EQ(static_cast<Node2D*>(n)->position().y, 5.0f);
}

TEST_F(NodeHandleTest, ScriptErrorsOfBoundMembers) {
  Node* n2d = tree_->root()->add_child(make<Node2D>("Mover"));
  Node* plain = tree_->root()->add_child(make("Plain"));
  struct Case {
    Node* node;
    const char* body;
    const char* error;  // expected ending of the message
  };
  // Argument numbers count the receiver as #1, so the second value given to `move_by` is #3, while
  // "at most 2" leaves the receiver out. With 'x' and {} both are wrong, and the error names #3.
  // Calling `f(1, 2)` without a colon puts 1 in the receiver's place.
  const Case cases[] = {
      {n2d, "h:move_by(1, 2, 3)", "too many arguments (expected at most 2)"},
      {n2d, "h:move_by(1)", "missing argument #3 to 'Node2D.move_by' (number expected)"},
      {n2d, "h:move_by('x', {})", "invalid argument #3 to 'Node2D.move_by' (number expected, got table)"},
      {n2d, "local f = h.move_by; f(1, 2)", "Node2D.move_by: receiver is not a node (call with ':')"},
      {n2d, "h.opacity = 1.5", "opacity must be a finite number in [0, 1] (got 1.500000)"},
      {n2d, "h.position = {x = 1}", "(field 'y' must be a number, got nil)"},
      {n2d, "h[1] = 2", "NodeHandle: unknown property '<non-string>'"},
      {plain, "local x = h.position", "NodeHandle: cannot read 'position': not a property or method of Node (node 'Plain')"},
  };
  for (const Case& c : cases) {
    const std::string err = with_handle(c.node, c.body);
    // `find` accepts the text anywhere in the message, so a chunk name or line in front of it does
    // not matter.
    EXPECT_NE(err.find(c.error), std::string::npos) << c.body << " -> " << err;
  }
  EXPECT_FLOAT_EQ(static_cast<Node2D*>(n2d)->opacity(), 1.0f);  // the refused write kept the old value
}

TEST_F(NodeHandleTest, AMethodOnTheWrongClassNamesTheRecord) {
  Node* n2d = tree_->root()->add_child(make<Node2D>("Mover"));
  Node* plain = tree_->root()->add_child(make("Plain"));
  lua_State* L = vm_.state();
  // The second handle goes into `other`, because `with_handle` puts its own node in `h`.
  game::push_node_handle(L, plain);
  lua_setfield(L, LUA_GLOBALSINDEX, "other");
  // The method comes from a Node2D handle but is called on a plain Node. That receiver is a live
  // node, so the error names the class it lacks and does not say "not a node".
  const std::string err = with_handle(n2d, "local f = h.move_by; f(other, 1, 2)");
  EXPECT_NE(err.find("Node2D.move_by: receiver is not a Node2D"), std::string::npos) << err;
}

TEST_F(NodeHandleTest, FreedNodesAnswerIsAliveAndRaiseOtherwise) {
  Node* n = tree_->root()->add_child(make<Node2D>("Gone"));
  lua_State* L = vm_.state();
  game::push_node_handle(L, n);
  lua_setfield(L, LUA_GLOBALSINDEX, "h");
  tree_->root()->remove_child(n);  // destroyed with its unique_ptr
  log_.clear();
  // These reads do not need the node: liveness, the coroutine starter, the signals accessor and a
  // numeric key all answer on a freed handle. Bound members such as `position` raise.
  EXPECT_TRUE(run("print(h.is_alive, type(h.start_coroutine), h.signals ~= nil, h[3])"));
  EXPECT_EQ(printed().back(), "false\tfunction\ttrue\tnil");
  // A failed read names the member in its message, while a failed write reports `NodeHandle.set`
  // whatever the member is.
  EXPECT_FALSE(run("local p = h.position"));
  EXPECT_TRUE(log_.contains("NodeHandle.position: handle refers to a freed node"));
  EXPECT_FALSE(run("h.position = {x = 0, y = 0}"));
  EXPECT_TRUE(log_.contains("NodeHandle.set: handle refers to a freed node"));
  // Comparing a dead handle and asking whether it is alive must not raise, so that scripts can
  // test a stored handle without `pcall`.
  EXPECT_TRUE(run("print(h == h, h.is_alive)"));
}

// Liveness is remembered per handle until any node id is forgotten: a handle
// used before its node went reads it as freed, and the others stay live.
TEST_F(NodeHandleTest, AHandleUsedBeforeItsNodeWentReadsItAsFreed) {
  Node* a = tree_->root()->add_child(make<Node2D>("A"));
  Node* b = tree_->root()->add_child(make<Node2D>("B"));
  lua_State* L = vm_.state();
  game::push_node_handle(L, a);
  lua_setfield(L, LUA_GLOBALSINDEX, "ha");
  game::push_node_handle(L, b);
  lua_setfield(L, LUA_GLOBALSINDEX, "hb");
  // Both handles are used while their nodes live, so each has a remembered answer that the removal
  // must make invalid.
  ASSERT_TRUE(run("ha.position = {x = 1, y = 0}; hb.position = {x = 2, y = 0}; print(ha.is_alive, hb.is_alive)"));
  EXPECT_EQ(printed().back(), "true\ttrue");
  (void)tree_->root()->remove_child(a);  // destroyed with its unique_ptr
  log_.clear();
  // Removing `a` must not turn `hb` dead as well: its answer is worked out again, and its position
  // is still 2.
  ASSERT_TRUE(run("print(ha.is_alive, hb.is_alive, hb.position.x)"));
  EXPECT_EQ(printed().back(), "false\ttrue\t2");
  EXPECT_FALSE(run("local p = ha.position"));
  EXPECT_TRUE(log_.contains("NodeHandle.position: handle refers to a freed node"));
  EXPECT_FALSE(run("ha.position = {x = 3, y = 0}"));
  EXPECT_TRUE(log_.contains("NodeHandle.set: handle refers to a freed node"));
  // Writing has its own path through the handle, so the surviving handle is checked there too.
  ASSERT_TRUE(run("hb.position = {x = 4, y = 0}"));
  EXPECT_FLOAT_EQ(static_cast<Node2D*>(b)->position().x, 4.0f);
}

TEST_F(NodeHandleTest, NodesOutsideATreeGiveNil) {
  auto loose = make("Loose");
  lua_State* L = vm_.state();
  game::push_node_handle(L, loose.get());
  // A node that never entered a tree gives nil, not a dead handle. The nil still takes a stack
  // slot and has to be popped.
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pop(L, 1);
  Node* n = tree_->root()->add_child(make("In"));
  game::push_node_handle(L, n);
  game::push_node_handle(L, n);
  EXPECT_FALSE(lua_rawequal(L, -1, -2));  // every push is a new handle
  lua_pop(L, 2);
}

TEST_F(NodeHandleTest, ANodeTakenOutOfTheTreeKeepsItsHandleWhileItLives) {
  Node* n = tree_->root()->add_child(make<Node2D>("Detached"));
  // `remove_child` hands over ownership. Holding the result keeps the node alive without a tree;
  // dropping it would destroy the node at once, as the freed-node tests do.
  std::unique_ptr<Node> held = tree_->root()->remove_child(n);
  ASSERT_EQ(held->tree(), nullptr);
  // The id still resolves in the tree that issued it.
  ASSERT_EQ(with_handle(held.get(), "print(h ~= nil, h.is_alive)"), "");
  ASSERT_FALSE(printed().empty());
  EXPECT_EQ(printed().back(), "true\ttrue");
  // Bound members go on working on a detached node, not just the liveness check.
  EXPECT_EQ(with_handle(held.get(), "h.position = {x = 4, y = 0}"), "");
  EXPECT_FLOAT_EQ(static_cast<Node2D*>(held.get())->position().x, 4.0f);
  // Destroyed, the same handle reads as not alive.
  EXPECT_EQ(with_handle(held.get(), "kept = h"), "");
  // `kept` was stored while the node lived, so this shows an existing handle changing its answer
  // when the owner lets go.
  held.reset();
  ASSERT_TRUE(run("print(kept.is_alive)"));
  ASSERT_FALSE(printed().empty());
  EXPECT_EQ(printed().back(), "false");
}

// Scripts normally reach these metamethods through a self object. Here they are taken from the
// registered metatable and called directly with a number where the self belongs.
TEST_F(NodeHandleTest, SelfMetamethodsCheckTheirFirstArgument) {
  lua_State* L = vm_.state();
  for (const char* field : {"__index", "__newindex"}) {
    luaL_getmetatable(L, "engine.ScriptSelf");
    lua_getfield(L, -1, field);
    lua_pushnumber(L, 1);
    lua_pushstring(L, "x");
    // The third argument is the value that `__newindex` expects; `__index` simply receives one
    // more than it needs.
    lua_pushnumber(L, 2);
    ASSERT_NE(game::luau::lua_pcall(L, 3, 0, 0), 0) << field;
    const std::string err = lua_tostring(L, -1);
    EXPECT_NE(err.find("ScriptSelf operation: arg 1 is not a script self"), std::string::npos) << field << ": " << err;
    // `lua_pcall` has replaced the function and its arguments with the error, so two values are
    // left: the error and the metatable.
    lua_pop(L, 2);
  }
}

TEST_F(NodeHandleTest, SelfCoroutineStartersCarryTheirOwnNames) {
  Node* n = tree_->root()->add_child(make("Scripted", "receiver.luau"));
  auto* inst = dynamic_cast<game::LuauScriptInstance*>(n->script());
  lua_State* L = vm_.state();
  // `self_ref` is a registry reference to the instance's self object; `lua_getref` pushes that
  // object, and `lua_setfield` makes it reachable from chunks as `s`.
  game::luau::lua_getref(L, inst->self_ref());
  lua_setfield(L, LUA_GLOBALSINDEX, "s");
  // A named C closure keeps its debug name as the upvalue before its last.
  auto debug_name = [L](const char* key) {
    lua_getglobal(L, "s");
    lua_getfield(L, -1, key);
    int n = 0;
    // `lua_getupvalue` pushes a value for each index that exists and nothing past the end. The
    // loop pops each one and leaves the count in `n`.
    while (lua_getupvalue(L, -1, n + 1)) {
      lua_pop(L, 1);
      ++n;
    }
    std::string name = "?";
    // With three upvalues the name is number 2, that is `n - 1`. Fewer than two means there is no
    // name to read, and "?" is returned.
    if (n >= 2 && lua_getupvalue(L, -1, n - 1)) {
      // The upvalue holds a raw pointer to a C string, so it is read as userdata and not as a Lua
      // string.
      if (const void* p = lua_touserdata(L, -1)) name = static_cast<const char*>(p);
      lua_pop(L, 1);
    }
    lua_pop(L, 2);
    return name;
  };
  // Both spellings exist as members, and each closure must carry the one the script used, so an
  // error shows the name that stands in the source.
  EXPECT_EQ(debug_name("start_coroutine"), "ScriptSelf.start_coroutine");
  EXPECT_EQ(debug_name("StartCoroutine"), "ScriptSelf.StartCoroutine");
}

TEST_F(NodeHandleTest, ScriptFieldsOfAnotherNode) {
  Node* r = tree_->root()->add_child(make("Buddy", "receiver.luau"));
  log_.clear();
  // A script method of another node can be called through its handle. A name the scripted node
  // does not have reads as nil, whereas the same kind of read on an unscripted node raises.
  EXPECT_EQ(with_handle(r, "h:on_hit(4); print(h.unknown_field)"), "");
  EXPECT_EQ(printed(), (std::vector<std::string>{"receiver hit\t4", "nil"}));
  // Reading is open but writing is not: `score` is not in the target's `M.writable`, so the write
  // is refused, and the message says how to permit it.
  const std::string err = with_handle(r, "h.score = 3");
  EXPECT_NE(err.find("NodeHandle: cannot write 'score'. Not a writable engine property"), std::string::npos) << err;
  EXPECT_NE(err.find("add 'score' to the target's M.writable"), std::string::npos) << err;
}

// A name in the target's M.writable can be written through a handle; an
// instance field is read before a script method of the same name.
TEST_F(NodeHandleTest, WritableFieldsAndFieldsOverMethods) {
  use_temp_project();
  // `label` exists twice, as a field set in `_ready` and as a method, to show which one a handle
  // finds first.
  write("scripts/gated.luau", R"(local M = {}
M.writable = { "hp" }
function M._ready(self)
  self.hp = 1
  self.label = "field"
end
function M.label(self) return "method" end
function M.get_hp(self) return self.hp end
return M
)");
  Node* g = tree_->root()->add_child(make("Gated", "gated.luau"));
  // `get_hp` reads `self.hp` inside the script, so its 5 shows that the write reached the script's
  // own field. `h.label` gives "field", not the method.
  ASSERT_EQ(with_handle(g, "h.hp = 5; print(h.hp, h:get_hp(), h.label)"), "");
  EXPECT_EQ(printed().back(), "5\t5\tfield");
  // Names in `M.writable` match by case: listing `hp` does not open `Hp`.
  EXPECT_NE(with_handle(g, "h.Hp = 5").find("NodeHandle: cannot write 'Hp'."), std::string::npos);
}

TEST_F(NodeHandleTest, ReleasedSelfRaisesAndReadsIsAliveFalse) {
  // The node never joins a tree; the script instance and its self object exist as soon as `make`
  // returns.
  auto n = make("Scripted", "receiver.luau");
  auto* inst = dynamic_cast<game::LuauScriptInstance*>(n->script());
  lua_State* L = vm_.state();
  game::luau::lua_getref(L, inst->self_ref());
  // The global keeps the self object alive in Lua after the C++ instance behind it is gone, as a
  // closure or a stored `self` in a script would.
  lua_setfield(L, LUA_GLOBALSINDEX, "old_self");
  n.reset();  // releases the instance
  log_.clear();
  EXPECT_TRUE(run("print(old_self.is_alive)"));
  EXPECT_EQ(printed().back(), "false");
  EXPECT_FALSE(run("local x = old_self.score"));
  // The message tells reads from writes and names the field, and the next check finds the script
  // path in it, so a stale `self` can be traced to its script.
  EXPECT_TRUE(log_.contains("self.score (read): script instance released"));
  EXPECT_TRUE(log_.contains("scripts/receiver.luau) was freed"));
  EXPECT_FALSE(run("old_self.score = 1"));
  EXPECT_TRUE(log_.contains("self.score (write): script instance released"));
}

TEST_F(NodeHandleTest, SelfReservedNamesCannotBeAssigned) {
  Node* n = tree_->root()->add_child(make("Scripted", "receiver.luau"));
  auto* inst = dynamic_cast<game::LuauScriptInstance*>(n->script());
  lua_State* L = vm_.state();
  game::luau::lua_getref(L, inst->self_ref());
  lua_setfield(L, LUA_GLOBALSINDEX, "s");
  log_.clear();
  // Reserved names refuse assignment with an error. A plain store would hide the accessor from the
  // rest of the script.
  EXPECT_FALSE(run("s.signals = 1"));
  EXPECT_TRUE(log_.contains("self.signals is a reserved signal accessor and cannot be assigned"));
  EXPECT_FALSE(run("s.on = 1"));
  EXPECT_TRUE(log_.contains("self.on is a reserved signal accessor and cannot be assigned"));
  EXPECT_TRUE(run("print(typeof(s.on))"));
  EXPECT_EQ(printed().back(), "userdata") << "the refused write left the namespace";
  EXPECT_FALSE(run("s.world = 1"));
  EXPECT_TRUE(log_.contains("self.world is a reserved engine service bundle"));
  // Any other name is an ordinary field, and the refused writes before it have not harmed the
  // instance.
  EXPECT_TRUE(run("s.own = 5; print(s.own, s.is_alive)"));
  EXPECT_EQ(printed().back(), "5\ttrue");
}

TEST_F(NodeHandleTest, ReadingASignalOrASetOnlyMemberOfAnUnscriptedNode) {
  // Records the signal's signature directly, with no script that declares it, so that the read on
  // an unscripted node can recognise the name as a signal.
  game::record_handle_property_signature("NodeSignals", "handle_test_signal", "Signal", true);
  game::NodeClassBind node("Node", "", downcast_node);
  // The null getter is what makes the member set-only. The unary plus turns the lambda into the
  // plain function pointer the binding takes.
  node.raw_prop("handle_test_set_only", "number", nullptr,
                +[](lua_State*, void*, const game::NodeView&, const game::NodeClassMember&) { return 1; });
  Node* plain = tree_->root()->add_child(make("Plain"));
  std::string err = with_handle(plain, "local s = h.handle_test_signal");
  EXPECT_NE(err.find("NodeHandle: cannot read 'handle_test_signal': it is a signal of Node (node 'Plain')"),
            std::string::npos) << err;
  err = with_handle(plain, "local s = h.handle_test_set_only");
  EXPECT_NE(err.find("NodeHandle: cannot read 'handle_test_set_only' of Node (node 'Plain'): it is set-only"),
            std::string::npos) << err;
  // The write is accepted and reaches the setter, which ignores the value; only reading raises.
  EXPECT_EQ(with_handle(plain, "h.handle_test_set_only = 3"), "");
  EXPECT_EQ(game::quoted_name_list({"a", "b"}), "'a', 'b'");
  EXPECT_EQ(game::quoted_name_list({}), "none");
}

TEST_F(NodeHandleTest, StartCoroutineNeedsAScriptInstance) {
  Node* plain = tree_->root()->add_child(make("Plain"));
  // The starter can be looked up on every node, so the refusal comes when it is called: a plain
  // node has no script instance to run the coroutine for.
  const std::string err = with_handle(plain, "h:start_coroutine(function() end)");
  EXPECT_NE(err.find("start_coroutine: no script instance bound"), std::string::npos) << err;
}

// Uses a bare Lua state without tree or fixture, which the test closes itself at the end.
TEST(ValueConversion, ReadersAndPushers) {
  lua_State* L = game::luau::new_luau_state();
  // Clears the stack and leaves the value of the expression at index 1, where the readers below
  // look for it. Whatever an earlier step left behind is gone afterwards.
  auto eval = [&](const char* expr) {
    lua_settop(L, 0);
    const std::string src = std::string("return ") + expr;
    const std::string blob = game::luau::luau_compile(src);
    game::luau::luau_load(L, "=t", blob.data(), blob.size(), 0);
    lua_call(L, 0, 1);
  };
  // Channels that are not given default to 1, so {r = 0.5} is an opaque colour with full green and
  // blue.
  eval("{r = 0.5}");
  game::Color c = game::read_color_arg(L, 1);
  EXPECT_EQ(c, (game::Color{0.5f, 1.0f, 1.0f, 1.0f}));
  eval("{0.2, 0.4}");
  c = game::read_color_arg(L, 1);
  EXPECT_FLOAT_EQ(c.g, 0.4f);
  EXPECT_FLOAT_EQ(c.b, 1.0f);
  // Text that is not a number counts as missing and falls back to 1; it does not raise.
  eval("{r = 'x'}");
  EXPECT_FLOAT_EQ(game::read_color_arg(L, 1).r, 1.0f);
  // A named field takes a numeric string; an array element must be a number.
  eval("{'0.25', 0.75, b = '0.5'}");
  EXPECT_EQ(game::read_color_arg(L, 1), (game::Color{1.0f, 0.75f, 0.5f, 1.0f}));

  float rect[4];
  // A named field wins over its slot: `x` is 1 although slot 1 holds 2. There is no `y` field, so
  // slot 2 supplies 3. Unlike colour channels, the missing size defaults to 0.
  eval("{x = 1, 2, 3}");
  game::read_rect_arg(L, 1, rect);
  EXPECT_FLOAT_EQ(rect[0], 1.0f);
  EXPECT_FLOAT_EQ(rect[1], 3.0f);  // y is array slot 2
  EXPECT_FLOAT_EQ(rect[3], 0.0f);

  // Property values of any kind become text, 5 as "5" and true as "true", and the hyphen in the
  // key is kept.
  eval("{['data-id'] = 5, disabled = true}");
  auto props = game::read_props_arg(L, 1, "UI.push_screen");
  EXPECT_EQ(props.at("data-id"), "5");
  EXPECT_EQ(props.at("disabled"), "true");

  game::push_vec2_table(L, 1.5f, 2.0f);
  // The length is 0 because the values sit under the names x and y; scripts cannot index the
  // vector by number.
  EXPECT_EQ(lua_objlen(L, -1), 0u);
  lua_getfield(L, -1, "y");
  EXPECT_EQ(lua_tonumber(L, -1), 2.0);
  game::luau::close_luau_state(L);
}

}  // namespace
}  // namespace script_test
