// The script_api_project fixture run headless: every hook, require, wait and
// wait_unscaled, signals, refs, Master, the value constructors, node members
// (move, rotate, scale, find, free, sprite frame and flip), an Input action
// fed by a synthetic key event, and Engine basics (time scale, hit stop,
// spawn, scene change).
#include <SDL.h>

#include "api_fixture.h"
#include "core/input/input_events.h"
#include "scene/nodes2d/animated_sprite_2d.h"
#include "scene/nodes2d/node2d.h"
#include "scene/nodes3d/node3d.h"

namespace api_test {
namespace {

class FixtureProjectTest : public ScriptApiTest {};

SDL_Event key_event(Uint32 type, SDL_Scancode code) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.scancode = code;
  e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  return e;
}

TEST_F(FixtureProjectTest, RunsHeadlessAndPrintsTheExpectedLines) {
  game::InputAction right;
  right.name = "right";
  right.events.push_back({game::InputBindingKind::Key, SDL_SCANCODE_D, 0, -1});
  game::Input::instance().set_actions({right});

  ASSERT_TRUE(loader_->load_scene("scenes/main.json", *tree_));
  auto* body = dynamic_cast<game::AnimatedSprite2D*>(tree_->root()->get_node("Player/Body"));
  ASSERT_NE(body, nullptr);
  game::SpriteAnimation walk;
  walk.frames.resize(3);
  body->animations["walk"] = walk;
  auto* player = dynamic_cast<game::Node2D*>(tree_->root()->get_node("Player"));
  ASSERT_NE(player, nullptr);
  // 3D scene loading is not part of this build: the 3D node joins by hand.
  auto cube = std::make_unique<game::Node3D>("Cube");
  ASSERT_TRUE(game::attach_script(vm_, *cube, project_ + "scripts/cube.luau"));
  tree_->root()->add_child(std::move(cube));

  for (int frame = 0; frame < 9; ++frame) {
    if (frame == 0) {
      const SDL_Event down = key_event(SDL_KEYDOWN, SDL_SCANCODE_D);
      game::input_event_hook(down);
      tree_->dispatch_input(down);
    }
    tree_->update(0.1f);
    game::Input::instance().end_frame();
    loader_->change_scene();
    if (frame == 1) {
      // Members wrote the node itself, not a copy.
      EXPECT_FLOAT_EQ(player->position().x, 20.0f);
      EXPECT_FLOAT_EQ(player->rotation(), 0.5f);
      EXPECT_EQ(body->frame, 2);
      EXPECT_TRUE(body->flip_h);
    }
  }

  const std::vector<std::string> expected = {
      "hud ready",
      "ready\tPlayer\t10\t20",
      "master\tSword\t7",
      "values\t3\t4\t0.5\t1\t1\t1\t3",
      "cube\t2\t-1\t0\ttrue",
      "input\tkey_pressed\td",
      "find\tGun\tnil\t3",
      "sprite\t2\ttrue\tfalse",
      "hud moved\t15",
      "refuse\tscripts/player.luau:46: Node2D.rotation must be a finite number (got inf)",
      "rotation kept\t0.5",
      "physics\ttrue",
      "moved\t20\t0.5\t3\tfalse",
      "spawned\tBullet\ttrue",
      "bullet ready\t3\t0",
      "freed\tfalse\tscripts/player.luau:54: NodeHandle.name: handle refers to a freed node",
      "bullet parent\t1",
      "readonly\tscripts/player.luau:56: attempt to modify a readonly table",
      "readonly\tscripts/player.luau:57: attempt to modify a readonly table",
      "readonly\tscripts/player.luau:58: attempt to modify a readonly table",
      "time\t0.5\t0",
      "waited\t3",
      "waited unscaled\t4",
      "hud exit",
      "exit\t6\t40",
      "second ready\t0.5",
  };
  EXPECT_EQ(printed(), expected);
  EXPECT_EQ(tree_->root()->child_count(), 1u);
  EXPECT_EQ(tree_->root()->child(0)->name(), "Second");
}

}  // namespace
}  // namespace api_test
