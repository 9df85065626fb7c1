// The calls other areas make into the host: the start-up hello script, the
// scene loader's script step (attach, props, refs), tree teardown.
#include "assets/asset_resolver.h"
#include "script_host_fixture.h"

namespace script_test {
namespace {

using game::LuauScriptInstance;

// Works on the checked-in fixture project from SetUp(), not a temporary one, so the script paths
// below name files under tests/fixtures/script_project.
class ScriptHostWiringTest : public ScriptHostTest {};

TEST_F(ScriptHostWiringTest, StartUpRunsHelloWhenItExists) {
  ASSERT_TRUE(game::asset_exists("scripts/hello.luau"));
  EXPECT_TRUE(vm_.run_file("scripts/hello.luau"));
  // Comparing the whole vector also proves that nothing else was printed. The tab stands between
  // two arguments of one print call.
  EXPECT_EQ(printed(), std::vector<std::string>{"hello from\tscripts/hello.luau"});
}

TEST_F(ScriptHostWiringTest, TheSceneLoadersScriptStep) {
  // What the loader does per node: resolve, get_script, set_script, props, refs.
  const std::string path = game::resolve_project_path("scripts/receiver.luau");
  game::ScriptClass* cls = vm_.get_script(path);
  ASSERT_NE(cls, nullptr);
  auto node = std::make_unique<game::Node>("Scripted");
  node->set_script(cls);
  ASSERT_NE(node->script(), nullptr);
  EXPECT_TRUE(game::set_script_instance_prop(vm_, *node->script(), "speed", "3.5"));
  EXPECT_TRUE(game::set_script_instance_prop(vm_, *node->script(), "tags", R"({"a": [1, "two", true, null]})"));
  // Values arrive as JSON text. This one does not parse, so the call returns false and h.bad reads
  // as nil below, while the two good values before it stay set.
  EXPECT_FALSE(game::set_script_instance_prop(vm_, *node->script(), "bad", "{nope"));
  node->script()->add_scene_prop("kid", "Kid");
  // The tree takes ownership here, so node is empty afterwards and the returned raw pointer must
  // be used instead.
  game::Node* n = tree_->root()->add_child(std::move(node));
  game::push_node_handle(vm_.state(), n);
  lua_setfield(vm_.state(), LUA_GLOBALSINDEX, "h");
  // Luau arrays count from 1, so the JSON null in fourth place is a[4] and reads as nil.
  ASSERT_TRUE(run("print(h.speed, h.tags.a[1], h.tags.a[2], h.tags.a[3], h.tags.a[4], h.bad)"));
  EXPECT_EQ(printed().back(), "3.5\t1\ttwo\ttrue\tnil\tnil");
  auto* inst = dynamic_cast<LuauScriptInstance*>(n->script());
  ASSERT_EQ(inst->scene_refs().size(), 1u);
}

TEST_F(ScriptHostWiringTest, TearingDownATreeDropsItsConnections) {
  // A tree of its own, so that it can be destroyed while the VM and the signal hub are still
  // running.
  auto tree = std::make_unique<game::SceneTree>();
  game::Node* n = tree->root()->add_child(make("Buddy", "receiver.luau"));
  game::push_node_handle(vm_.state(), n);
  lua_setfield(vm_.state(), LUA_GLOBALSINDEX, "h");
  ASSERT_TRUE(run("h:connect('tree_exited', function() end)"));
  EXPECT_NE(game::signal_hub().tree_signals(tree.get()), nullptr);
  // Counted after the connect, so this tree is included, and compared as a difference because the
  // hub may hold other trees.
  const size_t trees = game::signal_hub().tree_count();
  tree.reset();
  EXPECT_EQ(game::signal_hub().tree_count(), trees - 1);
}

}  // namespace
}  // namespace script_test
