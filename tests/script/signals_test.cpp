// Signals: connection identity, emission order and the changes a handler
// makes while an emission runs, freed emitters and receivers, misuse.
#include "script_host_fixture.h"

namespace script_test {
namespace {

using game::Node;

// Writes an emitter that declares "ping" and a listener whose methods print what they receive.
// Printed lines therefore show which handlers ran and in what order, and the number returned by
// emit shows how many were counted.
class SignalsTest : public ScriptHostTest {
 protected:
  void SetUp() override {
    ScriptHostTest::SetUp();
    use_temp_project();
    write("scripts/emitter.luau", R"(--@layer nodes
local M = {}
M.signals = { "ping" }
function M.Ready(self) end
return M
)");
    // No test sets self.tag, so hit prints "listener" as its first word.
    write("scripts/listener.luau", R"(local M = {}
function M.hit(self, v) print(self.tag or "listener", "hit", v) end
function M.other(self, v) print("other", v) end
return M
)");
  }

  // Emitter and two listeners in the tree, exposed as globals e, a and b.
  void build() {
    // The tree owns the nodes and the members only point at them. After remove_child() such a
    // pointer must not be used again.
    emitter_ = tree_->root()->add_child(make("Emitter", "emitter.luau"));
    a_ = tree_->root()->add_child(make("A", "listener.luau"));
    b_ = tree_->root()->add_child(make("B", "listener.luau"));
    lua_State* L = vm_.state();
    const std::pair<const char*, Node*> globals[] = {{"e", emitter_}, {"a", a_}, {"b", b_}};
    for (const auto& [name, node] : globals) {
      game::push_node_handle(L, node);
      lua_setfield(L, LUA_GLOBALSINDEX, name);
    }
  }

  // Null until build() or the test itself assigns them.
  Node* emitter_ = nullptr;
  Node* a_ = nullptr;
  Node* b_ = nullptr;
};

TEST_F(SignalsTest, NodeMethodConnectionsAreUniqueFunctionsAreNot) {
  emitter_ = tree_->root()->add_child(make("Emitter", "emitter.luau"));
  a_ = tree_->root()->add_child(make("A", "listener.luau"));
  lua_State* L = vm_.state();
  game::push_node_handle(L, emitter_);
  lua_setfield(L, LUA_GLOBALSINDEX, "e");
  game::push_node_handle(L, a_);
  lua_setfield(L, LUA_GLOBALSINDEX, "a");
  // The repeated a.hit is the same receiver and method, so it is kept once. The function f has no
  // such identity and is kept twice. One plus two gives the count of 3.
  ASSERT_TRUE(run(R"(
    e.signals.ping:connect(a.hit)
    e.signals.ping:connect(a.hit)
    local f = function(v) print("fn", v) end
    e.signals.ping:connect_unmanaged(f)
    e.signals.ping:connect_unmanaged(f)
    print("ran", e.signals.ping:emit(1))
  )"));
  EXPECT_EQ(printed(), (std::vector<std::string>{"listener\thit\t1", "fn\t1", "fn\t1", "ran\t3"}));
}

TEST_F(SignalsTest, ChangesDuringAnEmissionTakeEffectAtTheNext) {
  emitter_ = tree_->root()->add_child(make("Emitter", "emitter.luau"));
  a_ = tree_->root()->add_child(make("A", "listener.luau"));
  lua_State* L = vm_.state();
  game::push_node_handle(L, emitter_);
  lua_setfield(L, LUA_GLOBALSINDEX, "e");
  game::push_node_handle(L, a_);
  lua_setfield(L, LUA_GLOBALSINDEX, "a");
  // The first emission still calls a.hit, although it was just disconnected, and does not call the
  // new handler: 2 ran. The second calls "first" and "late": again 2. The added flag stops a
  // second "late" connection, and repeating the disconnect with nothing left to remove does not
  // raise.
  ASSERT_TRUE(run(R"(
    local added = false
    e.signals.ping:connect_unmanaged(function(v)
      print("first", v)
      e.signals.ping:disconnect(a.hit)
      if not added then
        added = true
        e.signals.ping:connect_unmanaged(function(w) print("late", w) end)
      end
    end)
    e.signals.ping:connect(a.hit)
    print("ran", e.signals.ping:emit(1))
    print("ran", e.signals.ping:emit(2))
  )"));
  EXPECT_EQ(printed(), (std::vector<std::string>{"first\t1", "listener\thit\t1", "ran\t2", "first\t2", "late\t2",
                                                 "ran\t2"}));
}

TEST_F(SignalsTest, FailingHandlersAreLoggedAndCounted) {
  emitter_ = tree_->root()->add_child(make("Emitter", "emitter.luau"));
  game::push_node_handle(vm_.state(), emitter_);
  lua_setfield(vm_.state(), LUA_GLOBALSINDEX, "e");
  ASSERT_TRUE(run(R"(
    e.signals.ping:connect_unmanaged(function() error("boom") end)
    e.signals.ping:connect_unmanaged(function() print("after") end)
    print("ran", e.signals.ping:emit())
  )"));
  EXPECT_EQ(printed(), (std::vector<std::string>{"after", "ran\t2"}));
  EXPECT_TRUE(log_.contains("signal 'ping' handler errored: test:2: boom"));
}

TEST_F(SignalsTest, FreeingTheEmitterStopsTheEmissionAndFreedReceiversDropOut) {
  emitter_ = tree_->root()->add_child(make("Emitter", "emitter.luau"));
  a_ = tree_->root()->add_child(make("A", "listener.luau"));
  lua_State* L = vm_.state();
  game::push_node_handle(L, a_);
  lua_setfield(L, LUA_GLOBALSINDEX, "a");
  game::push_node_handle(L, emitter_);
  lua_setfield(L, LUA_GLOBALSINDEX, "e");
  // sig is a global on purpose: later chunks need the Signal object itself, even after its emitter
  // is gone.
  ASSERT_TRUE(run("e.signals.ping:connect(a.hit); sig = e.signals.ping"));
  tree_->root()->remove_child(a_);  // the receiver is freed
  ASSERT_TRUE(run("print('ran', sig:emit(1))"));
  // The connection to the freed node is neither called nor counted.
  EXPECT_EQ(printed().back(), "ran\t0");

  // A lambda converts to the plain function pointer Lua takes only if it captures nothing. Static
  // variables can be used without a capture, so they carry the tree and the node into it.
  static Node* s_emitter;
  static game::SceneTree* s_tree;
  s_emitter = emitter_;
  s_tree = tree_.get();
  lua_pushcfunction(L, [](lua_State*) -> int {
    s_tree->root()->remove_child(s_emitter);
    return 0;
  });
  lua_setfield(L, LUA_GLOBALSINDEX, "free_emitter");
  // The first handler frees the emitter in the middle of the emission. The second must then not
  // run, so "two" is not printed and the count is 1. The emission goes through sig, which outlives
  // the node.
  ASSERT_TRUE(run(R"(
    e.signals.ping:connect_unmanaged(function() print("one"); free_emitter() end)
    e.signals.ping:connect_unmanaged(function() print("two") end)
    print("ran", sig:emit())
  )"));
  EXPECT_EQ(printed().back(), "ran\t1");
  // With its owner gone, the Signal object must raise instead of quietly returning 0.
  EXPECT_FALSE(run("sig:emit()"));
  EXPECT_TRUE(log_.contains("emit: signal owner was freed"));
}

TEST_F(SignalsTest, MisuseRaisesTheNamedErrors) {
  build();
  struct Case {
    const char* body;
    const char* error;
  };
  // The bodies run in order against the same nodes. A refused call must leave no connection
  // behind, because the emission near the end of this test expects exactly the two handlers
  // connected there.
  const Case cases[] = {
      {"e.signals.ping:connect(function() end)", "connect: a bare function has no receiver identity"},
      {"e.signals.ping:connect({})", "connect: a table receiver must use Signal:connect_table"},
      {"e.signals.ping:connect(5)", "connect: handler must be self.on.<method>"},
      {"e.signals.ping:connect_table({}, 'nope')", "connect_table: table receiver has no method 'nope'"},
      {"local x = e.signals.nope", "signals.nope: signal is not declared. Add it to M.signals on '"},
      {"local x = e.signals[string.rep('x', 64)]", "signal name too long"},
      {"e:emit('nope')", "emit: signal 'nope' is not declared. Add it to M.signals on 'Emitter'."},
      {"e:emit('#x')", "emit: '#x' is emitted by the engine (an AnimationTrack / Input signal)"},
      {"e:disconnect('ping', {}, 'hit')", "disconnect: receiver must be a node handle"},
      {"e:connect('ping', a, 'missing')", "connect: receiver 'A' has no method 'missing'"},
      {"e.on.hit()", "this is a method reference (self.on.<method>)"},
  };
  for (const Case& c : cases) {
    // Cleared for each case so that a message from an earlier one cannot satisfy the check.
    log_.clear();
    EXPECT_FALSE(run(c.body)) << c.body;
    EXPECT_TRUE(log_.contains(c.error)) << c.body;
  }
  // An undeclared name points at the script to add it to, not the node, by
  // the path the scene gives (as the chunk name does).
  log_.clear();
  EXPECT_FALSE(run("local x = e.signals.nope"));
  EXPECT_TRUE(log_.contains("signals.nope: signal is not declared. Add it to M.signals on 'scripts/emitter.luau'."))
      << testing::PrintToString(log_.messages());
  // The message must use the project-relative path, so the absolute project folder may not appear
  // anywhere in the log.
  EXPECT_FALSE(log_.contains(project_)) << testing::PrintToString(log_.messages());
  EXPECT_FALSE(log_.contains("on 'Emitter'"));
  Node* plain = tree_->root()->add_child(make("Plain"));
  game::push_node_handle(vm_.state(), plain);
  lua_setfield(vm_.state(), LUA_GLOBALSINDEX, "plain");
  EXPECT_FALSE(run("local x = plain.signals.nope"));
  // A node without a script has no path to name, so the message shows '?' in its place.
  EXPECT_TRUE(log_.contains("signals.nope: signal is not declared. Add it to M.signals on '?'."));
  // The node member accepts what Signal:connect refuses.
  ASSERT_TRUE(run("e:connect('ping', function(v) print('bare', v) end); e:connect('ping', b, 'other'); print(e:emit('ping', 3))"));
  EXPECT_EQ(printed(), (std::vector<std::string>{"bare\t3", "other\t3", "2"}));
  // The first call removes the connection and returns true. The second finds nothing and returns
  // false without raising.
  ASSERT_TRUE(run("print(e:disconnect('ping', b, 'other'), e:disconnect('ping', b, 'other'))"));
  EXPECT_EQ(printed().back(), "true\tfalse");
}

TEST_F(SignalsTest, ReceiversInAnotherTreeAreRefused) {
  build();
  // A local tree, so it and its node are destroyed at the end of the test body, before TearDown()
  // uninstalls the host.
  game::SceneTree other;
  Node* far = other.root()->add_child(make("Far", "listener.luau"));
  game::push_node_handle(vm_.state(), far);
  lua_setfield(vm_.state(), LUA_GLOBALSINDEX, "far");
  EXPECT_FALSE(run("e.signals.ping:connect(far.hit)"));
  EXPECT_TRUE(log_.contains("connect: receiver 'Far' must be in the same scene tree as the emitter"));
}

TEST_F(SignalsTest, LongEngineSignalNamesReachTheirHandlers) {
  // Engine code makes Signal objects for names of any length; the hub must
  // see the same name that the handlers were connected under.
  build();
  // At 80 characters the name is longer than the 64 that e.signals refuses above, so the test
  // connects through the node member and gets its Signal object from the function below.
  const std::string name(80, 's');
  lua_State* L = vm_.state();
  // Stands in for engine code: takes a node handle and a name from the script and returns a Signal
  // built from the node's id and tree.
  lua_pushcfunction(L, [](lua_State* S) -> int {
    auto* node = game::live_node_at(S, 1);
    game::push_signal(S, node->node_id(), node->tree(), lua_tostring(S, 2));
    return 1;
  });
  lua_setfield(L, LUA_GLOBALSINDEX, "engine_signal");
  // Declare the long name on the emitter's script for the test.
  auto* inst = dynamic_cast<game::LuauScriptInstance*>(emitter_->script());
  // Changes the shared class, not only this instance, and must happen before the connect, which
  // refuses undeclared names. The class belongs to this test's own VM, so later tests do not see
  // the extra signal.
  const_cast<game::ScriptClass*>(inst->script())->signals.push_back(name);
  // Connects by name through the node but emits through the engine-made object. The handler runs,
  // and is counted once, only if both sides use the full name; a shortened one would not match.
  ASSERT_TRUE(run("local n = '" + name + "'\n" +
                  "e:connect(n, function(v) print('long', v) end)\n"
                  "print(engine_signal(e, n):emit(9))"));
  EXPECT_EQ(printed(), (std::vector<std::string>{"long\t9", "1"}));
}

TEST_F(SignalsTest, TreeSignalsCarryTheNodeHandle) {
  build();
  // The handler receives the handle of the node that is leaving. is_alive must still be true, so
  // the signal has to be sent before the node is freed by the removal below.
  ASSERT_TRUE(run("a:connect('tree_exited', function(h) print('left', h.is_alive) end)"));
  tree_->root()->remove_child(a_);
  EXPECT_EQ(printed().back(), "left\ttrue");
}

}  // namespace
}  // namespace script_test
