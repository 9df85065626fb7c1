// The fixture project run headless: every hook, require with a cycle,
// coroutines resumed by the host's waits, signals (connect, emit, disconnect
// during emit, a long name), refs and Master.
#include <SDL.h>

#include "scene/nodes2d/sprite_2d.h"
#include "script/host/master_data.h"
#include "script_host_fixture.h"

namespace script_test {
namespace {

using game::LuauScriptInstance;
using game::Node;
using game::Node2D;

class FixtureProjectTest : public ScriptHostTest {};

TEST_F(FixtureProjectTest, RunsEveryPartOfTheHostAndPrintsTheExpectedLines) {
  game::MasterData master;
  ASSERT_TRUE(master.attach_vm(&vm_));

  auto player = make<Node2D>("Player", "player.luau");
  player->add_child(make<game::Sprite2D>("target"));
  player->add_child(make("buddy", "receiver.luau"));
  auto* inst = dynamic_cast<LuauScriptInstance*>(player->script());
  ASSERT_NE(inst, nullptr);
  inst->add_scene_prop("target", "target");
  inst->add_scene_prop("buddy", "buddy");
  Node* p = tree_->root()->add_child(std::move(player));
  tree_->root()->add_child(make("Failing", "failing.luau"));

  for (int frame = 0; frame < 4; ++frame) tree_->update(0.2f);
  SDL_Event event{};
  p->script()->call_input(event);
  tree_->root()->remove_child(p);

  const std::vector<std::string> expected = {
      "receiver ready",
      "ready\thello player\ttrue",
      "refs\ttrue\ttrue\tnil",
      "cycle caught\ttrue",
      "master\tSword\t7\tSword",
      "co start",
      "first\t10",
      "receiver hit\t10",
      "emit\t1\t2",
      "physics\ttrue",
      "first\t20",
      "emit\t2\t1",
      "long handler\t7",
      "long emit\t1",
      "co after wait\t3",
      "co done\t4",
      "input\ttable",
      "exit\t4",
  };
  EXPECT_EQ(printed(), expected);

  const std::string a = project_ + "scripts/lib/CycA.luau";
  const std::string b = project_ + "scripts/lib/CycB.luau";
  EXPECT_TRUE(log_.contains("require: circular dependency: " + a + " -> " + b + " -> " + a));
  EXPECT_EQ(vm_.modules().count(a), 0u);
  EXPECT_EQ(vm_.modules().count(b), 0u);
  EXPECT_EQ(vm_.modules().count(project_ + "scripts/domain/Util.luau"), 1u);

  // The failing hook is reported every frame, with its hint, and the frame went on.
  const std::string failing = project_ + "scripts/failing.luau";
  const std::string line = "luau _process error in " + failing + ": scripts/failing.luau" +
                           ":6: attempt to index nil with 'connect'\n  hint: `self.thing.hit` is nil: a node's "
                           "signals live under `.signals`";
  EXPECT_EQ(log_.count(line), 4);
}

}  // namespace
}  // namespace script_test
